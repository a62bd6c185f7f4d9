#pragma once
// The one rounded panel of every view: a rounded rectangle filled in a colour and, where it has one,
// stroked by a line. A widget that paints its own face (a bubble, a card, a pill button, a badge) or a
// delegate that paints a row's background calls `paintRoundedPanel`; a panel that is nothing but its face
// around a layout is a `RoundedPanel`.

#include <QColor>
#include <QPen>
#include <QWidget>
#include <functional>

class QPainter;

namespace tolvarine::theme {

// Fills the rounded rectangle `area` in `fill` (nothing where it is transparent) and strokes it with
// `outline` (none by default), antialiased; the painter keeps the antialiasing and its own pen and brush.
void paintRoundedPanel(QPainter& painter, const QRectF& area, qreal radius, const QColor& fill,
                       const QPen& outline = QPen(Qt::NoPen));

class RoundedPanel : public QWidget {
public:
    struct Look {
        QColor fill;
        QColor outline = Qt::transparent; // a one-pixel line just inside the edge, unless transparent
    };
    // The colours are worked out from the panel's palette each time it paints, so a change of appearance
    // reaches them.
    using LookOf = std::function<Look(const QPalette&)>;

    RoundedPanel(qreal radius, LookOf look, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius;
    LookOf look;
};

} // namespace tolvarine::theme
