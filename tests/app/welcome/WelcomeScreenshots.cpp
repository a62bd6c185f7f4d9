// Draws the welcome window, its example gallery, the settings window (both tabs), the about window and
// the documentation window with a search into PNG files, light and dark, for a person to look at (run
// under xvfb-run with QT_QPA_PLATFORM=xcb). Not a test.
//   welcome_screenshots OUTPUT_FOLDER

#include "ScreenshotSupport.h"
#include "app/welcome/AboutWindow.h"
#include "app/welcome/DocumentationWindow.h"
#include "app/welcome/SettingsWindow.h"
#include "app/welcome/WelcomeWindow.h"
#include "ide/state/AppSettings.h"

#include <QApplication>
#include <QFileDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace tolvarine;
using namespace tolvarine::testing;

int main(int argc, char** argv) {
    // One settings folder for both appearances: the dark pictures show what the light run saved.
    QTemporaryDir settingsFolder;
    return runScreenshots(argc, argv, "welcome_screenshots", [&](const Appearance& look) {
        // These pictures keep the names they have always had: "welcome.png" and "welcome-dark.png".
        auto file = [&](const char* stem) {
            return look.folder + QLatin1Char('/') + QLatin1String(stem) +
                   (look.dark ? QStringLiteral("-dark.png") : QStringLiteral(".png"));
        };
        bool ok = true;
        {
            WelcomeWindow welcome;
            welcome.setAttribute(Qt::WA_DeleteOnClose, false);
            ok &= saveGrab(welcome, file("welcome"));
            auto* scroll = welcome.findChild<QScrollArea*>(QStringLiteral("examplesScroll"));
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
            ok &= saveGrab(welcome, file("gallery"));
            ok &= saveGrab(*scroll->widget(), file("gallery-full"));
            welcome.showExampleProjectPanel(QStringLiteral("Hello World"), QStringLiteral("kidshello"));
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* panel = qobject_cast<QFileDialog*>(top)) {
                    ok &= saveGrab(*panel, file("example-panel"));
                    panel->reject(); // cancelled: nothing is created
                }
        }
        {
            AppSettings settings(settingsFolder.path());
            settings.setSmtpHost(QStringLiteral("smtp.example.com"));
            settings.setEmailFrom(QStringLiteral("ada@example.com"));
            SettingsWindow window(settings);
            ok &= saveGrab(window, file("settings-ai"));
            window.findChild<QTabWidget*>()->setCurrentIndex(1);
            window.saveSettings();
            ok &= saveGrab(window, file("settings-email"));
        }
        {
            AboutWindow about;
            ok &= saveGrab(about, file("about"));
        }
        {
            DocumentationWindow docs;
            docs.resize(900, 700);
            docs.setSearchText(QStringLiteral("print"));
            docs.nextMatch();
            ok &= saveGrab(docs, file("documentation"));
        }
        return ok;
    });
}
