#pragma once
// The line-number ruler of the code editor: numbers right-aligned and centred on their whole (possibly
// wrapped) line, breakpoint dots, error and pause marks; a click on a number asks for a breakpoint.

#include <QMouseEvent>
#include <QWidget>

namespace tolvarine {

class CodeEditor;

class LineNumberGutter : public QWidget {
    Q_OBJECT
public:
    explicit LineNumberGutter(CodeEditor& editor);
    QSize sizeHint() const override;
    // The one-based line whose number is at a point of the gutter, or 0.
    int lineAt(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

private:
    CodeEditor& editor;
};

} // namespace tolvarine
