#include "ui/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace tolvarine::theme {

void paintRoundedPanel(QPainter& painter, const QRectF& area, qreal radius, const QColor& fill,
                       const QPen& outline) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    if (fill.alpha() > 0) painter.fillPath(shape, fill);
    if (outline.style() != Qt::NoPen) painter.strokePath(shape, outline);
}

RoundedPanel::RoundedPanel(qreal radius, LookOf look, QWidget* parent)
    : QWidget(parent), radius(radius), look(std::move(look)) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Look colours = look(palette());
    if (colours.outline.alpha() == 0) {
        paintRoundedPanel(painter, QRectF(rect()), radius, colours.fill);
        return;
    }
    // A one-pixel line lies on whole pixels only when the rectangle it strokes is half a pixel inside them.
    paintRoundedPanel(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, colours.fill,
                      QPen(colours.outline, 1));
}

} // namespace tolvarine::theme
