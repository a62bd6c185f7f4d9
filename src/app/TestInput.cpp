/*
 * Turns a script's keys, clicks, drags and wheel turns into Qt input events. Key and mouse events
 * are handed to the QWindow of the widget's top-level window, so Qt itself picks the receiver,
 * while wheel events go straight to a widget looked up here. Typing is built from single key
 * presses, and clicks and drags from single mouse events that share one running time stamp.
 */
#include "app/TestInput.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

// Qt's own entry points for input as the window system delivers it (Qt Test uses them).
Q_GUI_EXPORT bool qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                                    Qt::KeyboardModifiers modifiers, const QString& text, bool autorepeat,
                                    ushort count);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers modifiers, int timestamp);

namespace tolvarine::input {

// Qt's codes for printable keys equal their ASCII codes, with letters in upper case, hence the
// lowering: Qt::Key_A (0x41) gives "a". Shift is not looked at, so it gives "a" with Shift too.
QString keyText(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key == Qt::Key_Tab) return QStringLiteral("\t");
    if (key == Qt::Key_Backspace) return QStringLiteral("\b");
    if (key == Qt::Key_Delete) return QString(QChar(0x7f));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return QString(QChar(key)).toLower();
    return {};
}

void pressKey(QWidget& inWindow, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    // There is no QWindow until the top-level widget has a native window; until then the key is
    // dropped silently.
    QWindow* handle = inWindow.window()->windowHandle();
    if (!handle) return;
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers, text, false, 1);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers, text, false, 1);
}

void typeText(QWidget& inWindow, const QString& text) {
    // The key code is the upper-case form while the text keeps its case: "a" is Key_A with "a",
    // "A" is Key_A with Shift and "A".
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            pressKey(inWindow, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        else
            pressKey(inWindow, int(c.toUpper().unicode()), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier,
                     c);
    }
}

void mouseEvent(QWidget& widget, QPointF at, Qt::MouseButtons held, Qt::MouseButton button,
                QEvent::Type type) {
    QWidget* top = widget.window();
    QWindow* handle = top->windowHandle();
    if (!handle) return;
    // Far apart in time, so that two clicks never make a double click.
    static int stamp = 0;
    // In milliseconds and shared by all widgets: the presses of two clicks in a row are 2000
    // apart.
    stamp += 1000;
    const QPointF local = widget.mapTo(top, at);
    qt_handleMouseEvent(handle, local, handle->mapToGlobal(local.toPoint()), held, button, type,
                        Qt::NoModifier, stamp);
}

void click(QWidget& widget, QPointF at) {
    mouseEvent(widget, at, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    mouseEvent(widget, at, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void click(QWidget& widget) {
    click(widget, QRectF(widget.rect()).center());
}

void drag(QWidget& widget, QPointF at, QPointF by) {
    // With `by` at (80, 0) the moves land 10, 20 and so on up to 80 from `at`, so the release adds
    // no jump.
    mouseEvent(widget, at, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    // A hand moves in steps; the first ones are short, as a drag starts.
    for (int i = 1; i <= 8; ++i)
        mouseEvent(widget, at + by * (i / 8.0), Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
    mouseEvent(widget, at + by, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

void wheel(QWidget& widget, QPointF at, int notches) {
    // As QApplication routes a wheel event from the window system: to the widget under the pointer.
    QWidget* top = widget.window();
    const QPoint inTop = widget.mapTo(top, at.toPoint());
    QWidget* under = top->childAt(inTop);
    if (!under) under = top;
    // Each notch is an event of its own, 120 being Qt's delta for one wheel step: -3 sends three
    // events of -120, 0 sends none.
    for (int i = 0; i < std::abs(notches); ++i) {
        // Mapped anew for each notch, since the scroll before it may have moved the widget.
        const QPoint local = under->mapFrom(top, inTop);
        QWheelEvent event(local, under->mapToGlobal(local), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(under, &event);
    }
}

} // namespace tolvarine::input
