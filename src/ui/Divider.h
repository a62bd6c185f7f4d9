#pragma once
// The one divider of every view: a one-pixel line painted in `separatorColor` of the palette it has when
// it paints, never through a colour role, which a parent's palette or style sheet may resolve to the
// background. A horizontal line stretches across its layout; a vertical one is `length` high (0: as its
// layout makes it).

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace tolvarine::theme {

// The separator colour of a palette: about a fifth of the way from its window colour to its text colour,
// faint but seen in both appearances.
QColor separatorColor(const QPalette& palette);

class Divider : public QWidget {
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr, int length = 0);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvarine::theme
