// The IDE's program: hands its paths to an IDE already running for this user, or starts one: the
// welcome window, and the project folder given on the command line (or by the file manager).

#include "app/TestDriver.h"
#include "app/welcome/DocumentationPages.h"
#include "assistant/SystemPrompt.h"
#include "app/WindowRouter.h"
#include "host/QtProcessSetup.h"
#include "ide/state/AppSettings.h"
#include "ide/state/LaunchCoordinator.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFileInfo>

using namespace tolvarine;

namespace {

// The name later starts find this one by; TOLVARINE_INSTANCE set to the empty text starts an IDE of its own.
QString instanceName() {
    if (qEnvironmentVariableIsSet("TOLVARINE_INSTANCE")) return qEnvironmentVariable("TOLVARINE_INSTANCE");
    return QStringLiteral("tolvarine-ide-") + qEnvironmentVariable("USER", QStringLiteral("user"));
}

} // namespace

int main(int argc, char** argv) {
    auto app = makeQtApplication<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvarine IDE"));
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
