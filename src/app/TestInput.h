#pragma once
// The test driver's hands: every key press, click, drag and wheel turn a script asks for reaches the IDE
// the way the window system delivers a person's input. A key goes through the shortcut map and then to
// the focused widget of its window; a mouse event goes to the widget under the pointer (or the one holding
// the grab), and a press gives focus as a click does. Both the main driver and its mail commands use
// these, one function an action.

#include <QEvent>
#include <QPointF>
#include <QString>

class QWidget;

namespace tolvarine::input {

// The text a key types: none while Ctrl, Alt or Meta is held; Return, Tab, Backspace and Delete as
// their control characters; a printable key as its lower-case character.
QString keyText(int key, Qt::KeyboardModifiers modifiers);
// A key pressed and let go in the window of `inWindow`, with the text it types (see `keyText`).
void pressKey(QWidget& inWindow, int key, Qt::KeyboardModifiers modifiers, const QString& text);
// Types `text` into the focused widget of the window of `inWindow`, a key a character ("\n" is Return).
void typeText(QWidget& inWindow, const QString& text);
// One mouse event at `at` (in `widget`'s coordinates) with the buttons held after it.
void mouseEvent(QWidget& widget, QPointF at, Qt::MouseButtons held, Qt::MouseButton button,
                QEvent::Type type);
// The left button pressed and let go at `at` of `widget`.
void click(QWidget& widget, QPointF at);
// The same at the middle of `widget`.
void click(QWidget& widget);
// Pressed at `at`, moved by `by` in a hand's eight steps, let go there.
void drag(QWidget& widget, QPointF at, QPointF by);
// The wheel turned `notches` notches over `at` of `widget` (positive: away from the user). The widget
// under the pointer takes it first; what it leaves goes to its parents.
void wheel(QWidget& widget, QPointF at, int notches);

} // namespace tolvarine::input
