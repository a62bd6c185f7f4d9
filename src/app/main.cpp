// The IDE's program: hands its paths to an IDE already running for this user, or starts one: the
// welcome window, and the project folder given on the command line (or by the file manager).

#include "app/TestDriver.h"
#include "app/welcome/DocumentationPages.h"
#include "assistant/SystemPrompt.h"
#include "app/WindowRouter.h"
#include "host/QtProcessSetup.h"
#include "ide/state/AppSettings.h"
#include "ide/state/LaunchCoordinator.h"
#include "platform/Version.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

using namespace tolvarine;

namespace {

// The socket later starts of this user on this display find this one by; TOLVARINE_INSTANCE names another
// (a path), and set to the empty text starts an IDE of its own.
QString instanceName() {
    if (qEnvironmentVariableIsSet("TOLVARINE_INSTANCE")) return qEnvironmentVariable("TOLVARINE_INSTANCE");
    return InstanceKey::current().socketPath();
}

} // namespace

int main(int argc, char** argv) {
    // Answered before any window system is reached: it works on a console without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Tolvarine IDE %s\n", kVersion);
        return 0;
    }
    auto app = makeQtApplication<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvarine IDE"));
    QApplication::setApplicationVersion(QLatin1String(kVersion));
    app->setProperty("buildVersion", QString::fromLatin1(kBuild)); // the about line's build number
    QApplication::setDesktopFileName(QStringLiteral("tolvarine-ide"));
    theme::apply(*app, theme::desktopPrefersDark());

    QStringList paths;
    for (const QString& argument : app->arguments().mid(1))
        paths << QFileInfo(argument).absoluteFilePath();

    LaunchCoordinator& launch = LaunchCoordinator::shared();
    const QString name = instanceName();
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
    return app->exec();
}
