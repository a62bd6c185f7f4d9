// Draws the welcome window, its example gallery, the settings window (both tabs), the about window and
// the documentation window with a search into PNG files, light and dark, for a person to look at (run
// under xvfb-run with QT_QPA_PLATFORM=xcb). Not a test.
//   welcome_screenshots OUTPUT_FOLDER

#include "app/welcome/AboutWindow.h"
#include "app/welcome/DocumentationWindow.h"
#include "app/welcome/SettingsWindow.h"
#include "app/welcome/WelcomeWindow.h"
#include "ide/state/AppSettings.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvarine;

namespace {

void save(QWidget& widget, const QString& path) {
    widget.show();
    widget.raise();
    QTest::qWait(150);
    widget.grab().save(path);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);
    QTemporaryDir settingsFolder;
    for (bool dark : {false, true}) {
        theme::apply(app, dark);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral(".png");
        {
            WelcomeWindow welcome;
            welcome.setAttribute(Qt::WA_DeleteOnClose, false);
            save(welcome, folder + QStringLiteral("/welcome") + suffix);
            auto* scroll = welcome.findChild<QScrollArea*>(QStringLiteral("examplesScroll"));
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
            save(welcome, folder + QStringLiteral("/gallery") + suffix);
            scroll->widget()->grab().save(folder + QStringLiteral("/gallery-full") + suffix);
            welcome.showExampleProjectPanel(QStringLiteral("Hello World"), QStringLiteral("kidshello"));
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* panel = qobject_cast<QFileDialog*>(top)) {
                    save(*panel, folder + QStringLiteral("/example-panel") + suffix);
                    panel->reject(); // cancelled: nothing is created
                }
        }
        {
            AppSettings settings(settingsFolder.path());
            settings.setSmtpHost(QStringLiteral("smtp.example.com"));
            settings.setEmailFrom(QStringLiteral("ada@example.com"));
            SettingsWindow window(settings);
            save(window, folder + QStringLiteral("/settings-ai") + suffix);
            window.findChild<QTabWidget*>()->setCurrentIndex(1);
            window.saveSettings();
            save(window, folder + QStringLiteral("/settings-email") + suffix);
        }
        {
            AboutWindow about;
            save(about, folder + QStringLiteral("/about") + suffix);
        }
        {
            DocumentationWindow docs;
            docs.resize(900, 700);
            docs.setSearchText(QStringLiteral("print"));
            docs.nextMatch();
            save(docs, folder + QStringLiteral("/documentation") + suffix);
        }
    }
    return 0;
}
