#pragma once
// The one divider of every view: a one-pixel line painted in `separatorColor` of the palette it has when
// it paints, never through a colour role, which a parent's palette or style sheet may resolve to the
// background. A horizontal line stretches across its layout; a vertical one is `length` high (0: as its
// layout makes it). Rows a delegate paints take their divider from `paintDivider`.

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <optional>

class QPainter;

namespace tolvarine::theme {

// The separator colour of a palette: about a fifth of the way from its window colour to its text colour,
// faint but seen in both appearances.
QColor separatorColor(const QPalette& palette);
// A divider line filling `line` (one pixel thick) in the separator colour of `palette`.
void paintDivider(QPainter& painter, const QRect& line, const QPalette& palette);

class Divider : public QWidget {
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr, int length = 0);

    // Leaves `inset` pixels free at both ends of the line (a horizontal line inset from a panel's sides).
    void setInset(int inset);
    // For a divider on a picture that looks the same in both appearances (the about pages' gradients): the
    // line takes this colour instead of the palette's.
    void setInk(const QColor& ink);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int inset = 0;
    std::optional<QColor> ink;
};

} // namespace tolvarine::theme
