#include "ui/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>

namespace tolvarine {

WheelGuard::WheelGuard(QAbstractScrollArea& scroll) : QObject(&scroll), scroll(scroll) {}

void WheelGuard::watch(QWidget& content) {
    for (QWidget* widget : content.findChildren<QWidget*>())
        if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
            qobject_cast<QAbstractSlider*>(widget)) {
            // A wheel turn would otherwise hand it the focus, and with it the wheel.
            if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
            // Installing twice keeps one filter.
            widget->installEventFilter(this);
        }
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->hasFocus()) return false;
    QCoreApplication::sendEvent(scroll.viewport(), event);
    return true;
}

} // namespace tolvarine
