/*
 * Draws a three-quarter arc that a timer turns step by step, ticking only between the show and
 * hide events.
 */
#include "ui/Spinner.h"

#include "ui/Theme.h"

#include <QPainter>

namespace tolvarine {

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(12, 12);
    timer.setInterval(80);
    connect(&timer, &QTimer::timeout, this, [this] {
        // Wraps from 330 to 0, so a turn takes twelve ticks, about 960 ms.
        angle = (angle + 30) % 360;
        QWidget::update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(theme::text(TextStyle::secondary, palette()), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts sixteenths of a degree counter-clockwise, so the minus sign makes the arc turn
    // clockwise.
    painter.drawArc(QRectF(2, 2, 8, 8), -angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) {
    timer.start();
}

void Spinner::hideEvent(QHideEvent*) {
    timer.stop();
}

} // namespace tolvarine
