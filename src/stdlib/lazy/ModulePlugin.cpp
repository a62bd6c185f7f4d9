// The module plugin's entry point: the modules marked PLUGIN in StandardModuleList.h and the Qt
// application a host makes for them on demand.

#include "stdlib/lazy/ModulePlugin.h"

#include "host/QtMainThread.h"
#include "host/QtProcessSetup.h"
#include "stdlib/core/StandardModuleList.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

namespace tolvarine {

namespace {

void registerPluginModules(Interpreter& interpreter) {
#define TOLVARINE_SKIP_MODULE(name)
#define TOLVARINE_REGISTER_MODULE(name) register##name##Module(interpreter);
    TOLVARINE_STANDARD_MODULES(TOLVARINE_SKIP_MODULE, TOLVARINE_REGISTER_MODULE)
#undef TOLVARINE_REGISTER_MODULE
#undef TOLVARINE_SKIP_MODULE
}

class QtGuiSession final : public GuiSession {
public:
    QtGuiSession(int& argc, char** argv, bool widgets) {
        // Deliberately never destroyed: tearing the application down loads the font configuration only
        // to free it again, which costs every run several milliseconds; the process ends right after.
        application = widgets ? static_cast<QGuiApplication*>(makeQtApplication<QApplication>(argc, argv).release())
                              : makeQtApplication<QGuiApplication>(argc, argv).release();
        // A program's form windows end with the program, not with the last window: the run decides.
        application->setQuitOnLastWindowClosed(false);
    }
    MainThreadDispatcher* dispatcher() override { return &mainThread; }
    void exec() override { application->exec(); }
    void quit() override {
        QMetaObject::invokeMethod(application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
    void finish() override { QCoreApplication::sendPostedEvents(); }

private:
    QGuiApplication* application = nullptr;
    QtMainThreadDispatcher mainThread;
};

GuiSession* makeGuiSession(int& argc, char** argv, bool widgets) {
    // One application per process; the session lives as long as it.
    static QtGuiSession* const session = new QtGuiSession(argc, argv, widgets);
    return session;
}

const ModulePluginApi kApi{registerPluginModules, makeGuiSession};

} // namespace

} // namespace tolvarine

extern "C" __attribute__((visibility("default"))) const tolvarine::ModulePluginApi* tolvarineModulePlugin() {
    return &tolvarine::kApi;
}
