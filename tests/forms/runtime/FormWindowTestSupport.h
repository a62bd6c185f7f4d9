#pragma once
// What the tests that drive a program's form windows reach for: a widget of a window by its control name,
// and a real mouse click on it.

#include <QString>
#include <QTest>
#include <QWidget>

namespace tolvarine::testing {

// The window's widget named `name`, or null (also when there is no window yet).
template <class T> T* child(QWidget* window, const char* name) {
    return window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// A missing widget fails the test (and clicks nothing).
inline void click(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace tolvarine::testing
