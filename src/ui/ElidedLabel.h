#pragma once
// A label that shows its text verbatim (never as rich text) on one line, cut at its right end with an
// ellipsis when wider than the label: long names (a control's, a project's, an app's, a mail's
// addresses) in places that cannot grow. `text()` stays the whole text.

#include <QLabel>

namespace tolvarine {

// Paints `label`'s text in its place on one line, cut with an ellipsis to the label's width.
void paintElidedText(QLabel& label);

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    ElidedLabel(const QString& text, QWidget* parent);
    void setFullText(const QString& text);
    QString fullText() const { return text(); }
    // The layout decides the width, never the text.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvarine
