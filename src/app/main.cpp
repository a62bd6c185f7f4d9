// The IDE's program: hands its paths to an IDE already running for this user, or starts one: the
// welcome window, and the project folder given on the command line (or by the file manager). A package
// (".tApp") runs in a process of its own, never inside a running IDE: its end quits that process only.

#include "app/TestDriver.h"
#include "app/welcome/DocumentationPages.h"
#include "assistant/SystemPrompt.h"
#include "app/WindowRouter.h"
#include "host/QtProcessSetup.h"
#include "ide/state/AppSettings.h"
#include "ide/state/LaunchCoordinator.h"
#include "language/run/RunPipeline.h"
#include "packaging/RuntimeSession.h"
#include "packaging/RuntimeWindow.h"
#include "packaging/UnpackFolder.h"
#include "platform/Version.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace tolvarine;

namespace {

// The socket later starts of this user on this display find this one by; TOLVARINE_INSTANCE names another
// (a path), and set to the empty text starts an IDE of its own.
QString instanceName() {
    if (qEnvironmentVariableIsSet("TOLVARINE_INSTANCE")) return qEnvironmentVariable("TOLVARINE_INSTANCE");
    return InstanceKey::current().socketPath();
}

// Qt ends in an abort when it finds no window system; a platform named by the caller (offscreen for the
// tests, "-platform" on the command line) is the caller's to answer for.
bool graphicalSessionReachable(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// No program may still run once main returns: the exit handlers take apart what a run uses (OpenSSL's
// tables, the allocator's arenas, Qt's objects). Every run is stopped and waited for; one that does not
// end in time (blocked in a call that never looks at its stop) is not waited for: the process then ends
// without its exit handlers.
int endEveryRun(int status) {
    constexpr auto kStopCeiling = std::chrono::seconds(3);
    if (RunThread::endEveryRun(kStopCeiling, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }))
        return status;
    std::fflush(nullptr);
    std::_Exit(status);
}

// This process runs one package: a later start of the same package, while it runs, brings its window to
// the front instead of a second copy (both would share the app's Storage).
int runPackage(QApplication& app, const QString& package, const QString& ideInstance) {
    LaunchCoordinator& launch = LaunchCoordinator::shared();
    if (!ideInstance.isEmpty()) {
        const QString name = WindowRouter::packageInstanceName(ideInstance, package);
        if (LaunchCoordinator::handToRunningInstance(name, {package})) return 0;
        launch.listenForLaterStarts(name);
    }
    // SIGTERM and SIGHUP (a log-out, a closed terminal) end the event loop as a quit does, so that the
    // instance socket goes on every way out but a crash or SIGKILL (a later start removes that one).
    unpack_folder::removeOnTerminationSignals();
    AppSettings::shared().load();
    WindowRouter& router = WindowRouter::shared();
    router.start({package});
    QPointer<RuntimeWindow> window = router.runtimeWindow();
    // Closing the window ends the process at once: a program still waiting on something outside (a
    // server that never answers) is not waited for. Its unpacked sources and its socket go first.
    if (window)
        window->session().setWhenRunOutlivesSession([] {
            LaunchCoordinator::shared().stopListening();
            unpack_folder::removeAll();
            std::fflush(nullptr);
            std::_Exit(0);
        });
    startTestDriverFromEnvironment(router);
    const int status = app.exec();
    launch.stopListening();
    delete window.data();
    return endEveryRun(status);
}

// The soft limit on open files is often far below the hard one: the IDE takes what it may, so that many
// open projects, pipes of runs and connections from outside never leave a save without a descriptor.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int main(int argc, char** argv) {
    // Answered before any window system is reached: it works on a console without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Tolvarine IDE %s\n", kVersion);
        return 0;
    }
    if (!graphicalSessionReachable(argc, argv)) {
        std::fprintf(stderr, "Tolvarine IDE needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY "
                             "is set (start it from a desktop, or under Xvfb).\n");
        return 1;
    }
    raiseOpenFileLimit();
    auto app = makeQtApplication<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvarine IDE"));
    QApplication::setApplicationVersion(QLatin1String(kVersion));
    app->setProperty("buildVersion", QString::fromLatin1(kBuild)); // the about line's build number
    QApplication::setDesktopFileName(QStringLiteral("tolvarine-ide"));
    theme::apply(*app, theme::desktopPrefersDark());

    QStringList paths;
    QStringList packages;
    for (const QString& argument : app->arguments().mid(1)) {
        const QString path = QFileInfo(argument).absoluteFilePath();
        (LaunchCoordinator::isPackagePath(path) ? packages : paths) << path;
    }
    const QString name = instanceName();
    // Every package in a process of its own; this one runs the first when it was given nothing else.
    const bool packageHere = !packages.isEmpty() && paths.isEmpty();
    for (qsizetype i = packageHere ? 1 : 0; i < packages.size(); ++i)
        WindowRouter::startPackageProcess(packages[i]);
    if (packageHere) return runPackage(*app, packages.first(), name);

    LaunchCoordinator& launch = LaunchCoordinator::shared();
    if (!name.isEmpty()) {
        if (LaunchCoordinator::handToRunningInstance(name, paths)) return 0;
        launch.listenForLaterStarts(name);
    }

    AppSettings::shared().load();
    ClaudeService::setHandbookFile(documentationFile(DocTab::language));
    WindowRouter& router = WindowRouter::shared();
    startStartupReportFromEnvironment(router);
    router.start(paths);
    startTestDriverFromEnvironment(router);
    return endEveryRun(app->exec());
}
