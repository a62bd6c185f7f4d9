#pragma once
// A narrow overview of the whole text beside the editor: two pixels a line, each word a bar in its
// colour, the visible part shaded; a click or drag scrolls the editor there.

#include <QMouseEvent>
#include <QWidget>

namespace tolvarine {

class CodeEditor;

class Minimap : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineHeight = 2;
    explicit Minimap(CodeEditor& editor);
    // The first block drawn at the top (the minimap scrolls when the text is taller than it).
    int firstDrawnBlock() const;
    // Top and height of the shaded part that the editor shows.
    QRect visibleBand() const;
    // The block drawn at a height of the minimap.
    int blockAt(int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int visibleBlockCount() const;
    void scrollEditorTo(int y);
    CodeEditor& editor;
};

} // namespace tolvarine
