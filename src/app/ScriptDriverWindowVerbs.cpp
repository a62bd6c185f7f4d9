// The test driver's verbs for windows of any kind, the script itself, and packages' runtime windows.
#include "app/MainWindow.h"
#include "app/ScriptDriver.h"
#include "app/TestInput.h"
#include "app/WindowRouter.h"
#include "packaging/RuntimeSession.h"
#include "packaging/RuntimeWindow.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace tolvarine {

namespace {

// The runtime window of a package lives in a process of its own, which may start slowly on a busy machine.
constexpr qint64 kSlowStart = 120000;

// Only shown windows count, and the first match in Qt's list wins. inherits() compares with the
// full meta-object name, namespace included, and accepts base classes too: QDialog also finds a
// shown QMessageBox. A minimized window still counts as visible. The result is null when nothing
// matches.
QWidget* topLevel(const QString& className) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits(className.toLatin1().constData())) return top;
    return nullptr;
}

// The cast holds because topLevel() returns only widgets that inherit the class of this very name,
// so the name and the type must change together. Null passes through, and callers test for it.
RuntimeWindow* runtimeWindow() {
    return static_cast<RuntimeWindow*>(topLevel(QStringLiteral("tolvarine::RuntimeWindow")));
}

} // namespace

// Windows of any kind, before there is a main window too, the script itself, and a package's runtime
// window (in its own process: the waits allow for a slow start).
std::vector<ScriptDriver::Verb> ScriptDriver::windowVerbs() {
    // Serves both package-keys and package-press, told apart by call.verb, so that both find the
    // window and choose the target widget in the same way.
    const auto packageKeys = [this](const Call& call) {
        const QString& verb = call.verb;
        const QString& argument = call.argument;
        RuntimeWindow* runtime = runtimeWindow();
        if (!runtime) return fail(QStringLiteral("no runtime window"));
        // Activated first, so that the focus widget can be one of this window's. With no focus, or
        // a focus in another window, the keys go to the runtime window itself.
        QApplication::setActiveWindow(runtime);
        QWidget* focus = QApplication::focusWidget();
        QWidget& target = focus && focus->window() == runtime ? *focus : *runtime;
        // Moved on before the keys go out: a key may open a modal dialog whose event loop runs
        // inside this call, and index must already be past this verb then.
        ++index;
        if (verb == QLatin1String("package-keys")) return input::typeText(target, unescape(argument));
        // Only the first combination of a sequence is pressed: "Ctrl+K, Ctrl+C" presses Ctrl+K
        // alone.
        const QKeyCombination combination = QKeySequence(argument)[0];
        input::pressKey(target, combination.key(), combination.keyboardModifiers(),
                        input::keyText(combination.key(), combination.keyboardModifiers()));
    };
    // An entry holds the verb, its usage text and its action. Actions that finish at once move
    // index on themselves; on the paths through wait() or fail() they leave it alone here. The
    // lambdas keep this, so the table must not outlive the driver.
    return {
        {"help", "(prints this list of verbs to the standard output)",
         [this](const Call&) {
             printHelp();
             ++index;
         }},
        {"wait-window", "(until the newest main window is shown)",
         [this](const Call&) { wait([this] { return window() && window()->isVisible(); }); }},
        {"wait-windows", "COUNT (until so many main windows are open; other processes may start slowly)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Other windows come from other processes, which may take long to start on a busy machine.
             const int count = argument.toInt();
             // Equal, not at least: with COUNT 2 and three windows open, the condition stays false
             // until one closes. An argument that is no number reads as 0.
             wait([this, count] { return router.mainWindows().size() == count; }, 120000);
         }},
        {"screenshot-window", "PATH TITLE (any top-level window by its title)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // The first space ends the path, so the path can hold none while the title may:
             // "a.png Project Settings" gives a.png and "Project Settings".
             const QString path = argument.section(QLatin1Char(' '), 0, 0);
             const QString title = argument.section(QLatin1Char(' '), 1);
             for (QWidget* widget : QApplication::topLevelWidgets())
                 if (widget->isVisible() && widget->windowTitle() == title) {
                     // The first shown window with exactly this title is taken; returning here
                     // keeps a second one from overwriting the picture and moving index twice.
                     widget->grab().save(path);
                     ++index;
                     return;
                 }
             return fail(QStringLiteral("no window titled ") + title);
         }},
        {"open-window", "documentation|settings|about|welcome",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Moved on first, so that code run while the window opens already finds the next
             // line. Any argument other than the three words tested opens the welcome window,
             // whose result is kept in openedWelcome.
             ++index;
             if (argument == QLatin1String("documentation"))
                 router.openDocumentation();
             else if (argument == QLatin1String("settings"))
                 router.openSettings();
             else if (argument == QLatin1String("about"))
                 router.openAbout();
             else
                 openedWelcome = router.openWelcome();
         }},
        {"close-window", "TITLE (any top-level window by its title)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Closes every shown window of that title, and finding none is no failure.
             // topLevelWidgets() returns a list of its own, so closing a window does not change
             // the list being walked.
             for (QWidget* widget : QApplication::topLevelWidgets())
                 if (widget->isVisible() && widget->windowTitle() == argument) widget->close();
             ++index;
         }},
        {"click-named", "OBJECT (a button of any window by its object name)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // findChild() looks through all descendants. A hidden window with a button of that
             // name is passed over and the search goes on. A disabled button ignores click(), yet
             // the script moves on.
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (auto* button = top->findChild<QAbstractButton*>(argument); button && top->isVisible()) {
                     // Before click(), which returns only after a modal dialog it opens has
                     // closed.
                     ++index;
                     button->click();
                     return;
                 }
             return fail(QStringLiteral("no button named ") + argument);
         }},
        {"theme", "light|dark (for windows opened after it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Any word but dark applies the light theme.
             theme::apply(*qApp, argument == QLatin1String("dark"));
             ++index;
         }},
        {"answer-dialogs", "BUTTON (every message box from now on, answered with that button)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Stored before dialogs starts, so the answer is in place from the first box on; a
             // later answer-dialogs replaces it.
             dialogButton = argument;
             dialogs.start();
             ++index;
         }},
        {"reopen", "(a main window on the folder the last close closed)",
         [this](const Call&) {
             ++index;
             router.openMain(closedFolder);
         }},
        {"quit", "(the script ends here)", [this](const Call&) { index = int(lines.size()); }},
        {"wait-path", "PATH (until it exists)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // The condition holds its own copy of the path, so it does not depend on how long
             // call lives.
             wait([argument] { return QFileInfo::exists(argument); }, kSlowStart);
         }},
        {"wait-top-level", "CLASS (a shown top-level window)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             wait([argument] { return topLevel(argument) != nullptr; });
         }},
        {"expect-no-top-level", "CLASS (no shown top-level window of that class)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Checked once, with no wait: a window of that class still shown at this moment fails
             // the script.
             if (topLevel(argument)) return fail(QStringLiteral("a window of that class is shown"));
             ++index;
         }},
        {"save-panel",
         "FOLDER|NAME (a file panel shown in that folder, proposing that name, its accept button "
         "enabled)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Split at the first bar, so the name may hold further ones: "/tmp/out|a|b.txt" gives
             // /tmp/out and "a|b.txt".
             const QString folder = argument.section(QLatin1Char('|'), 0, 0);
             const QString name = argument.section(QLatin1Char('|'), 1);
             wait([folder, name] {
                 for (QWidget* top : QApplication::topLevelWidgets()) {
                     auto* panel = qobject_cast<QFileDialog*>(top);
                     if (!panel || !panel->isVisible()) continue;
                     // Both object names come from Qt's own widget dialog. A native panel of the
                     // platform has no such children, so the condition does not hold for it.
                     auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                     auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                     QPushButton* accept = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
                     // Qt's dialog has a Save button when saving and an Open button otherwise, so
                     // either kind of panel can match.
                     if (!accept && buttons) accept = buttons->button(QDialogButtonBox::Open);
                     // The folder is compared as text with an absolute path, so "/tmp/out/" with
                     // its trailing slash does not match /tmp/out.
                     if (panel->directory().absolutePath() == folder && field && field->text() == name &&
                         accept && accept->isEnabled())
                         return true;
                 }
                 return false;
             });
         }},
        {"expect-dialog", "TEXT (a message box saying it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             // Waits for the box instead of checking once. The text need only be contained, in the
             // same case, and only the box's main text is read.
             wait([argument] {
                 for (QWidget* top : QApplication::topLevelWidgets())
                     if (auto* box = qobject_cast<QMessageBox*>(top);
                         box && box->isVisible() && box->text().contains(argument))
                         return true;
                 return false;
             });
         }},
        {"package-status", "TEXT (a package's runtime window, in its own process, shows it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             wait(
                 [argument] {
                     // Looked up again at each check, since the window may not exist yet when the
                     // wait begins.
                     RuntimeWindow* runtime = runtimeWindow();
                     return runtime && runtime->session().statusText().contains(argument);
                 },
                 kSlowStart);
         }},
        {"package-console", "TEXT (a line of the runtime window's console holding it)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             wait(
                 [argument] {
                     RuntimeWindow* runtime = runtimeWindow();
                     if (!runtime) return false;
                     // Any line will do, so output written before this verb ran counts as well.
                     for (const QString& line : runtime->session().console().lines())
                         if (line.contains(argument)) return true;
                     return false;
                 },
                 kSlowStart);
         }},
        {"package-input", "(the runtime window's input row shown)",
         [this](const Call&) {
             wait(
                 [] {
                     RuntimeWindow* runtime = runtimeWindow();
                     return runtime && runtime->session().consoleInputWaiting();
                 },
                 kSlowStart);
         }},
        {"package-keys", "TEXT (real keys into the runtime window)", packageKeys},
        {"package-press", "KEYS (real keys into the runtime window)", packageKeys},
        {"package-minimize", "(the runtime window minimized)",
         [this](const Call&) {
             RuntimeWindow* runtime = runtimeWindow();
             if (!runtime) return fail(QStringLiteral("no runtime window"));
             runtime->showMinimized();
             ++index;
         }},
        {"package-raised", "(the runtime window shown again, not minimized)",
         [this](const Call&) {
             wait(
                 [] {
                     // A minimized window is still visible to Qt, hence the second test. All
                     // windows are walked because runtimeWindow() gives only the first, which may
                     // be minimized while another is not.
                     for (QWidget* top : QApplication::topLevelWidgets())
                         if (top->inherits("tolvarine::RuntimeWindow") && top->isVisible() &&
                             !top->isMinimized())
                             return true;
                     return false;
                 },
                 kSlowStart);
         }},
        {"package-screenshot", "PATH (the runtime window's picture)",
         [this](const Call& call) {
             const QString& argument = call.argument;
             RuntimeWindow* runtime = runtimeWindow();
             if (!runtime) return fail(QStringLiteral("no runtime window"));
             // grab() renders the widget itself, so windows lying over it do not show in the
             // picture.
             runtime->grab().save(argument);
             ++index;
         }},
    };
}

} // namespace tolvarine
