/*
 * Runs `make` on the GUI thread, shows the widget it returns and, on request, keeps the calling
 * run's thread polling until that widget is destroyed. The two threads share a flag set by the
 * widget's destroyed signal and a guarded pointer to the widget. Both sit behind shared pointers,
 * so they last as long as a lambda still holds them.
 */
#include "stdlib/media/MediaWindow.h"

#include "language/tree/Interpreter.h"
#include "language/tree/RunHost.h"
#include "language/values/MainThread.h"

#include <QApplication>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <thread>

namespace tolvarine {

bool showMediaWindow(Interpreter& interpreter, const std::function<std::unique_ptr<QWidget>()>& make,
                     WindowWait wait) {
    MainThreadDispatcher* gui = interpreter.host().mainThread();
    // Waiting on the GUI thread would hold up the very events that close the window, so a call
    // from there is refused.
    if (!gui || gui->isMainThread()) return false;
    auto closed = std::make_shared<std::atomic<bool>>(false);
    // Touched on the GUI thread only.
    auto window = std::make_shared<QPointer<QWidget>>();
    bool shown = false;
    gui->runAndWait([&] {
        // Widgets need a QApplication; a GUI-only host (QGuiApplication) shows nothing.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        std::unique_ptr<QWidget> made = make();
        if (!made) return;
        made->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(made.get(), &QObject::destroyed, [closed] { closed->store(true); });
        made->show();
        made->raise();
        made->activateWindow();
        *window = made.release();
        shown = true;
    });
    if (!shown) return false;
    if (wait == WindowWait::no) return true;
    using namespace std::chrono_literals;
    while (!closed->load()) {
        if (interpreter.stopRequested()) {
            gui->runAndWait([window] {
                if (*window) (*window)->close();
            });
            break;
        }
        std::this_thread::sleep_for(15ms);
    }
    return true;
}

} // namespace tolvarine
