#pragma once
// Small pieces the shell's views share: thin dividers, a borderless symbol button, a pill button of a
// named colour and a small spinning progress mark.

#include "ui/Spinner.h"
#include "ui/Theme.h"

#include <QTimer>
#include <QToolButton>
#include <QWidget>

class QFrame;
class QLabel;

namespace tolvarine {

// A colour as a style sheet writes it, alpha included.
QString cssColor(const QColor& color);
// A vertical divider line `height` high.
QWidget* makeVerticalDivider(int height, QWidget* parent);
// A horizontal divider line across its parent.
QWidget* makeHorizontalDivider(QWidget* parent);
// A borderless button showing only a symbol, with its tool-tip.
QToolButton* makeSymbolButton(const QString& symbol, int symbolPixels, const QString& tip, QWidget* parent);
// A label in the system font at a pixel size, weight and text style.
QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, TextStyle style, QWidget* parent);

// A rounded button of a symbol and a title on a fill of its colour; the fill is weaker while `weak`.
class PillButton : public QToolButton {
    Q_OBJECT
public:
    PillButton(const QString& symbol, const QString& title, NamedColor color, QWidget* parent = nullptr);
    void setWeak(bool weak);
    bool isWeak() const { return weak; }
    NamedColor color() const { return color_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QString symbol;
    NamedColor color_;
    bool weak = false;
};

// A tool button of text that may be narrower than its text: it then shows the text shortened in the
// middle, where a plain tool button would cut both ends.
class ElidingToolButton : public QToolButton {
    Q_OBJECT
public:
    using QToolButton::QToolButton;
    QSize minimumSizeHint() const override;
    // The text as drawn at the present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvarine
