// The app shell's real widgets offscreen: window routing, menus and their shortcuts, the command
// handlers, the tab bar, the status bar's figures and breadcrumb, the bottom panel and the project
// settings page.

#include "Loopback.h"
#include "TestSupport.h"
#include "app/BottomPanelView.h"
#include "app/CommandBus.h"
#include "app/FindBar.h"
#include "app/MainWindow.h"
#include "app/ProjectSettingsView.h"
#include "app/ShellWidgets.h"
#include "app/StatusBarView.h"
#include "app/TabBarView.h"
#include "app/TestInput.h"
#include "app/ToolbarView.h"
#include "app/WindowRouter.h"
#include "app/panels/ProjectNavigatorView.h"
#include "assistant/ClaudeChatView.h"
#include "ide/designer/DesignCanvas.h"
#include "ide/designer/FormEditorView.h"
#include "ide/designer/StyleEditorPane.h"
#include "ide/designer/StyleEditorView.h"
#include "ide/editor/CallStackPage.h"
#include "ide/editor/Capsule.h"
#include "ide/editor/ConsoleRows.h"
#include "ide/editor/ConsoleView.h"
#include "ide/editor/DebuggerView.h"
#include "ide/editor/LinePieces.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/inspector/InspectorView.h"
#include "ide/mail/MailInboxView.h"
#include "ide/state/AppState.h"
#include "ide/state/FormsOfText.h"
#include "ide/state/LaunchCoordinator.h"
#include "language/debugger/DebugEngine.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <clocale>

using namespace tolvarine;

namespace {

using testing::readText;

// `QVERIFY` in a helper marks the test as failed but returns from the helper alone, so the calling
// test runs on to its next check.
void writeFile(const QString& path, const QString& text) {
    QVERIFY(testing::writeText(path, text));
}

// A menu item's text as the menu shows it: "&&" is an ampersand, a single "&" marks the mnemonic letter.
QString shownText(const QAction& action) {
    QString text = action.text();
    // The doubled ampersand is parked as a control character while the single ones are removed.
    // "Find && Replace" keeps its ampersand and comes out as "Find & Replace", where removing them
    // all would lose it.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Clicks the button of that text on the next message box shown, and keeps the box's text in `shown`.
// Nothing is clicked once `stop` is set (a box that must not come).
void answerNextBox(const QString& button, std::shared_ptr<QStringList> shown,
                   std::shared_ptr<bool> stop = std::make_shared<bool>(false)) {
    // The function that polls is kept alive by the timer that will call it next. It holds itself
    // only through a weak pointer: a strong one would be a cycle that never frees it. Once it
    // returns without setting a timer, the last owner goes and it is freed.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [button, shown, stop, weak = std::weak_ptr<std::function<void()>>(poll)] {
        if (*stop) return;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *shown << box->text();
            for (QAbstractButton* choice : box->buttons())
                if (choice->text() == button) choice->click();
            return;
        }
        // No box yet: look again in 5 ms. The strong pointer taken here keeps the function alive
        // until then.
        if (auto again = weak.lock()) QTimer::singleShot(5, [again] { (*again)(); });
    };
    // The first look waits for the event loop, so this is called before the click that opens the
    // box. That click blocks inside the box's own loop, and there the timer runs and answers it.
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Looks through the items directly in one top menu, by the texts as shown, and gives null when the
// menu or the item is missing. Submenus are not searched.
QAction* menuItem(QMainWindow& window, const QString& menu, const QString& title) {
    for (QAction* top : window.menuBar()->actions())
        if (shownText(*top) == menu && top->menu())
            for (QAction* item : top->menu()->actions())
                if (shownText(*item) == title) return item;
    return nullptr;
}

} // namespace

// Runs the shell's windows as the application would, through a router and a launch coordinator
// made anew for each test. A test writes a small project with `project`, opens it with `openMain`,
// acts through widgets, commands or keys, and checks the window's `AppState` together with what
// its views show.
class ShellTest : public QObject {
    Q_OBJECT
private:
    // Shared by all tests and removed with the test object. A project name used twice therefore
    // means the same folder, with its Main.code written again.
    QTemporaryDir dir;
    // The router is built on the coordinator, so it is declared after it and destroyed before it;
    // `cleanup` keeps the same order.
    std::unique_ptr<LaunchCoordinator> launch;
    std::unique_ptr<WindowRouter> router;

    // Writes a project of one source file and returns its folder without a trailing slash. The
    // project file itself is not written here, so one found there later was made by the
    // application.
    QString project(const QString& name, const QString& main = QStringLiteral("Print 1\n")) {
        const QString folder = dir.filePath(name + QStringLiteral(".tolvarine"));
        writeFile(folder + QStringLiteral("/Main.code"), main);
        return folder;
    }
    // Turns the event loop until the program has ended, for at most 10 seconds. It is also true
    // when nothing was started, so a test starts its run first.
    bool runEnds(AppState& state) {
        return QTest::qWaitFor([&] { return !state.program().isRunning(); }, 10000);
    }

private Q_SLOTS:
    // Called by the test framework before each test function, and for data-driven tests before
    // each row.
    void init() {
        launch = std::make_unique<LaunchCoordinator>();
        router = std::make_unique<WindowRouter>(*launch);
    }
    // Called after each test function, also after one that a failed check left early, so no window
    // reaches the next test. The windows go first, then the router that lists them, then the
    // coordinator.
    void cleanup() {
        for (MainWindow* window : router->mainWindows())
            delete window;
        for (QWidget* window : router->welcomeWindows())
            delete window;
        router.reset();
        launch.reset();
    }

    // ---- Routing ---------------------------------------------------------------------------------------
    void oneWindowPerProjectFolder() {
        const QString a = project(QStringLiteral("A"));
        MainWindow* first = router->openMain(a);
        // A trailing slash names the same folder, so the window already open must come back rather
        // than a second one over the same files.
        QCOMPARE(router->openMain(a + QStringLiteral("/")), first);
        MainWindow* second = router->openMain(project(QStringLiteral("B")));
        QVERIFY(second != first);
        QCOMPARE(router->mainWindows().size(), 2);
        // `projectKey` gives the form of the path that the router and the project state use, so
        // the tests compare with it and not with the path they wrote.
        QCOMPARE(first->state().project().projectURL(), WindowRouter::projectKey(a));
        QCOMPARE(first->state().editor().currentFileName(), QStringLiteral("Main.code"));
        QCOMPARE(first->windowTitle(), QStringLiteral("Tolvarine IDE"));
        QVERIFY(first->minimumSize() == QSize(1000, 520));
    }
    void aProjectRecordedAtLaunchOpensOnceWithTheWelcomeWindow() {
        const QString a = project(QStringLiteral("Launch"));
        // The second path names a file that was never written: it must open no window and must not
        // hinder the first.
        router->start({a, dir.filePath(QStringLiteral("other.txt"))});
        QCOMPARE(router->welcomeWindows().size(), 1);
        QCOMPARE(router->mainWindows().size(), 1);
        // The recorded project has been taken. Were it still there, opening another welcome window
        // below could open the project a second time.
        QVERIFY(launch->projectToOpenInIDE().isEmpty());
        router->openWelcome();
        QCOMPARE(router->mainWindows().size(), 1);
    }
    void aProjectFromOutsideOpensWhileOnlyTheWelcomeWindowShows() {
        router->start({});
        QCOMPARE(router->mainWindows().size(), 0);
        const QString a = project(QStringLiteral("Outside"));
        // Hands over the folder twice, the second time in capitals, and one window must come of
        // it.
        launch->openPaths({a, a.toUpper()});
        QCOMPARE(router->mainWindows().size(), 1);
        QCOMPARE(router->mainWindows().first()->projectFolder(), WindowRouter::projectKey(a));
    }
    void aLaterStartWithoutPathsShowsAWelcomeWindow() {
        router->start({});
        // The process number in the name keeps test runs at the same time from reaching each
        // other's listener.
        const QString name =
            QStringLiteral("tolvarine-shell-test-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(launch->listenForLaterStarts(name));
        const QString a = project(QStringLiteral("Later"));
        // Sender and listener are both in this process, so the window can come only once the event
        // loop turns; hence the waits instead of direct checks.
        QVERIFY(LaunchCoordinator::handToRunningInstance(name, {a}));
        QVERIFY(QTest::qWaitFor([&] { return router->mainWindows().size() == 1; }, 30000));
        // No paths means the user merely started the application again: a second welcome window
        // joins the one from `start`.
        QVERIFY(LaunchCoordinator::handToRunningInstance(name, {}));
        QVERIFY(QTest::qWaitFor([&] { return router->welcomeWindows().size() == 2; }, 30000));
    }
    void aPackagesProcessOpensNoProjectHandedToIt() {
        // Sets up the process as one that runs a packaged program, before the launch is finished,
        // so that it counts as such when the later start arrives.
        launch->setRuntimeURL(dir.filePath(QStringLiteral("Game.tApp")));
        launch->setIsRuntimeMode(true);
        launch->finishLaunching();
        const QString name =
            QStringLiteral("tolvarine-shell-package-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(launch->listenForLaterStarts(name));
        // That nothing opens can be checked only after the message has arrived. The spy gives the
        // test something to wait for; without it the check would pass before anything had
        // happened.
        QSignalSpy arrived(launch.get(), &LaunchCoordinator::laterStartArrived);
        const QString a = project(QStringLiteral("Handed"));
        QVERIFY(LaunchCoordinator::handToRunningInstance(name, {a}));
        QVERIFY(QTest::qWaitFor([&] { return arrived.count() == 1; }, 30000));
        QCOMPARE(router->mainWindows().size(), 0);
        // `project` wrote Main.code alone, so a project file here would show that the folder had
        // been opened after all.
        QVERIFY(!QFileInfo::exists(a + QStringLiteral("/Tolvarine.project")));
        launch->stopListening();
    }
    void aPlainProjectFolderOnTheCommandLineOpens() {
        const QString folder = dir.filePath(QStringLiteral("Plain"));
        // The folder lacks the .tolvarine ending and counts as a project by the file inside it.
        // The temporary folder given beside it holds projects but is none, so one window opens.
        writeFile(folder + QStringLiteral("/Tolvarine.project"), QStringLiteral("{}"));
        writeFile(folder + QStringLiteral("/Main.code"), QStringLiteral("Print 2\n"));
        router->start({folder, dir.path()});
        QCOMPARE(router->mainWindows().size(), 1);
    }

    // ---- Menus and commands ----------------------------------------------------------------------------
    void menusCarryTheCommandsWithTheirShortcuts() {
        MainWindow* window = router->openMain(project(QStringLiteral("Menus")));
        QStringList titles;
        // Compared as a whole list, so a menu missing, added or moved fails here.
        for (QAction* top : window->menuBar()->actions())
            titles << shownText(*top);
        QCOMPARE(titles, (QStringList{"Tolvarine", "File", "Edit", "Run", "View", "Help"}));
        const struct {
            const char* menu;
            const char* title;
            const char* shortcut;
        } rows[] = {{"File", "New Project...", "Ctrl+Shift+N"},
                    {"File", "Open Project...", "Ctrl+Shift+O"},
                    {"File", "Save", "Ctrl+S"},
                    {"File", "Project Settings...", "Ctrl+Shift+,"},
                    {"Edit", "Find & Replace", "Ctrl+F"},
                    {"Run", "Run Code", "Ctrl+R"},
                    {"Run", "Run & Debug", "Ctrl+Shift+R"},
                    {"Run", "Stop", "Ctrl+."},
                    {"Run", "Clear Console", "Ctrl+K"},
                    {"Run", "Export App...", "Ctrl+Shift+E"},
                    {"View", "Toggle Navigator", "Ctrl+1"},
                    {"View", "Show AI Chat", "Ctrl+L"},
                    {"Help", "Documentation", ""}};
        for (const auto& row : rows) {
            QAction* item = menuItem(*window, row.menu, row.title);
            QVERIFY2(item, row.title);
            // The empty shortcut in the table's last row makes an empty key sequence, which checks
            // that the item has none.
            QCOMPARE(item->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
            // An ampersand of the title is shown, never taken as a mnemonic.
            QVERIFY2(QKeySequence::mnemonic(item->text()).isEmpty(), row.title);
        }
    }
    void aMenuCommandReachesItsOwnWindowAndAShortcutWorks() {
        MainWindow* a = router->openMain(project(QStringLiteral("RunA"), QStringLiteral("Print \"A\"\n")));
        MainWindow* b = router->openMain(project(QStringLiteral("RunB"), QStringLiteral("Print \"B\"\n")));
        // Two windows are open and the second was opened last. The item of the first window's menu
        // must still run the first window's program, and the second console stays empty.
        menuItem(*a, QStringLiteral("Run"), QStringLiteral("Run Code"))->trigger();
        QVERIFY(runEnds(a->state()));
        QVERIFY(a->state().program().consoleOutput().startsWith(QStringLiteral("A\n")));
        QVERIFY(b->state().program().consoleOutput().isEmpty());
        // A command for every window reaches both.
        CommandBus::shared().post(Command::toggleDebugger);
        QCOMPARE(a->state().windowLayout().bottomPanel(), BottomPanel::debugger);
        QCOMPARE(b->state().windowLayout().bottomPanel(), BottomPanel::debugger);
        // The real key reaches the window's menu item.
        b->activateWindow();
        // Qt matches shortcuts against the active window, so the key may be sent only once the
        // window really is active.
        QVERIFY(QTest::qWaitForWindowActive(b));
        QTest::keyClick(b, Qt::Key_1, Qt::ControlModifier);
        // The key acts on one window, unlike the command posted above: the navigator of the other
        // stays as it was.
        QCOMPARE(b->state().windowLayout().showNavigator(), false);
        QCOMPARE(a->state().windowLayout().showNavigator(), true);
    }
    void handlersChangeTheirWindowsState() {
        MainWindow* window = router->openMain(project(QStringLiteral("Handlers")));
        AppState& state = window->state();
        // Puts an error in place without running a program. Clearing the console must take away
        // the text, the error list and the editor's red marks together.
        state.program().appendConsole(QStringLiteral("[ERROR] boom\n"));
        state.program().setConsoleErrors(
            {ConsoleError{QUuid::createUuid(), QStringLiteral("boom"), 1, QStringLiteral("Main.code")}});
        window->handle(Command::clearConsole);
        QVERIFY(state.program().consoleOutput().isEmpty());
        QVERIFY(state.program().consoleErrors().empty());
        QVERIFY(window->editor().errorLines().isEmpty());
        window->handle(Command::toggleNavigator);
        QVERIFY(window->navigator().isHidden());
        window->handle(Command::toggleNavigator);
        QVERIFY(!window->navigator().isHidden());
        // The inspector hidden and shown again starts anew, on its Properties tabs.
        QVERIFY(window->inspectorView());
        window->inspectorView()->setInspectorTab(InspectorTab::events);
        window->handle(Command::toggleInspector);
        QVERIFY(window->inspector().isHidden());
        // Hiding the inspector removes its view and showing it makes another. A pointer to the
        // view must therefore be asked for again after each toggle.
        QVERIFY(!window->inspectorView());
        window->handle(Command::toggleInspector);
        QVERIFY(!window->inspector().isHidden());
        QVERIFY(window->inspectorView());
        QCOMPARE(window->inspectorView()->inspectorTab(), InspectorTab::properties);
        window->handle(Command::toggleInspector);
        QVERIFY(window->inspector().isHidden());
        window->handle(Command::toggleClaudeChat);
        QCOMPARE(state.windowLayout().bottomPanel(), BottomPanel::chat);
        window->handle(Command::toggleConsole);
        QVERIFY(window->bottomPanel().consoleView());
        // The command flips a flag instead of setting it, so the check compares with the value
        // from before and not with a fixed one.
        const bool find = window->findRequested();
        window->handle(Command::find);
        QCOMPARE(window->findRequested(), !find);
        window->handle(Command::projectSettings);
        QVERIFY(qobject_cast<ProjectSettingsView*>(window->editorAreaContent()));
        // The settings page takes the editor's place while the tab bar stays, so the open files
        // remain within reach.
        QVERIFY(!window->tabBar().isHidden());
        window->handle(Command::newFile);
        QCOMPARE(state.editor().currentFileName(), QStringLiteral("Untitled.code"));
        // The window has one editor widget and puts it back into the area, so the pointers
        // themselves can be compared.
        QCOMPARE(window->editorAreaContent(), &window->editor());
        QCOMPARE(window->editor().toPlainText(), QStringLiteral("// New File\n\n"));
    }
    void runDecisionAndToolbarButtons() {
        // Run, Stop and Export depend on whether a program runs: first Run and Export are enabled,
        // during the run only Stop, afterwards Run again.
        MainWindow* window =
            router->openMain(project(QStringLiteral("Toolbar"), QStringLiteral("Print 1\n")));
        AppState& state = window->state();
        ToolbarView& bar = window->toolbar();
        QVERIFY(bar.runButton().isEnabled() && !bar.stopButton().isEnabled() &&
                bar.exportButton().isEnabled());
        QVERIFY(bar.runButton().toolTip().isEmpty());
        QCOMPARE(bar.stopButton().toolTip(), QStringLiteral("Stop (Ctrl+.)"));
        // Unsaved "Stop" in the editor is saved by the command before it decides: a debug run.
        window->editor().setPlainText(QStringLiteral("Var s As String = Console.ReadLine(\"?\") // Stop\n"));
        // The word Stop stands in a comment of the program, and that is enough for a debug run.
        // `ReadLine` then keeps the program waiting, so the run cannot end before the buttons are
        // checked.
        bar.runButton().click();
        QVERIFY(state.program().isRunning());
        // The source is read, and the Stop word looked for, off the window's thread; the console comes to
        // the front once the program asks for its line.
        QTRY_VERIFY_WITH_TIMEOUT(state.program().debugEngine().isDebugging(), 20000);
        QVERIFY(!bar.runButton().isEnabled() && bar.stopButton().isEnabled() &&
                !bar.exportButton().isEnabled());
        // Nobody answers the question the program asks, so Stop must end a program that is waiting
        // for input.
        bar.stopButton().click();
        QVERIFY(runEnds(state));
        QVERIFY(bar.runButton().isEnabled());
        // Two clicks hide and show the navigator, which ends as it began.
        bar.navigatorToggle().click();
        bar.navigatorToggle().click();
        QVERIFY(!window->navigator().isHidden());
    }

    // A character the language has no use for is marked on its line before anything runs, and its message
    // names it.
    void aCharacterWithNoUseIsMarkedOnItsLine() {
        MainWindow* window = router->openMain(
            project(QStringLiteral("Percent"), QStringLiteral("Print 1\n// 50% off\nPrint 7 % 2\n")));
        AppState& state = window->state();
        state.program().run();
        QVERIFY(runEnds(state));
        QCOMPARE(window->editor().errorLines(), QList<qint64>{3});
        QVERIFY(state.program().consoleOutput().contains(QStringLiteral("Unexpected character '%'")));
    }

    // The red marker of a run's error follows its line as lines above it are typed in and taken out, and
    // goes once its own line is edited; keys typed into the real editor.
    void anErrorMarkerFollowsItsLineAndGoesWhenTheLineIsEdited() {
        MainWindow* window = router->openMain(project(
            QStringLiteral("Marker"), QStringLiteral("Print 1\nPrint 2\nVar x As Integer = 1 / 0\nPrint 3\n")));
        AppState& state = window->state();
        TolvarineEditorView& editor = window->editor();
        state.program().run();
        QVERIFY(runEnds(state));
        QCOMPARE(editor.errorLines(), QList<qint64>{3});
        editor.setFocus();
        QTextCursor cursor = editor.textCursor();
        cursor.movePosition(QTextCursor::Start);
        editor.setTextCursor(cursor);
        QTest::keyClick(&editor, Qt::Key_Return); // a line above it
        QTest::keyClick(&editor, Qt::Key_Return);
        QCOMPARE(editor.errorLines(), QList<qint64>{5});
        // The console's list of errors is renumbered together with the editor's marks, so both
        // name the same line.
        QCOMPARE(state.program().consoleErrors().front().line, 5);
        QTest::keyClick(&editor, Qt::Key_Backspace); // and one taken out again
        QCOMPARE(editor.errorLines(), QList<qint64>{4});
        // Lines below it and the end of the line above it leave it where it is.
        cursor.movePosition(QTextCursor::End);
        editor.setTextCursor(cursor);
        QTest::keyClicks(&editor, QStringLiteral("Print 4"));
        QTest::keyClick(&editor, Qt::Key_Return);
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 2);
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor.setTextCursor(cursor);
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QCOMPARE(editor.errorLines(), QList<qint64>{4});
        // Fixed: the division by zero edited away.
        cursor.movePosition(QTextCursor::Down);
        cursor.movePosition(QTextCursor::EndOfBlock);
        editor.setTextCursor(cursor);
        QTest::keyClick(&editor, Qt::Key_Backspace);
        QTest::keyClick(&editor, Qt::Key_1);
        QVERIFY(editor.errorLines().isEmpty());
        QVERIFY(state.program().consoleErrors().empty());
        QVERIFY(editor.toPlainText().contains(QStringLiteral("Var x As Integer = 1 / 1\n")));
    }

    // `replaceTextAsEdit` joins a replacement to the one before it when both carry the same
    // exchange number and nothing came between them. The parts below try the joining, then typing
    // between, an Undo between, and other exchange numbers or none.
    void theReplacementsOfOneExchangeAreOneUndoStep() {
        MainWindow* window = router->openMain(project(QStringLiteral("Exchange"), QStringLiteral("Print 1\n")));
        AppState& state = window->state();
        TolvarineEditorView& editor = window->editor();
        const QUuid exchange = QUuid::createUuid();
        state.replaceTextAsEdit(QStringLiteral("A"), exchange);
        state.replaceTextAsEdit(QStringLiteral("B"), exchange);
        // One Undo passes over both A and B to the file's text, and one Redo returns to B without
        // stopping at A.
        editor.undo();
        QCOMPARE(editor.toPlainText(), QStringLiteral("Print 1\n"));
        editor.redo();
        QCOMPARE(editor.toPlainText(), QStringLiteral("B"));
        // Typing between: the next replacement of the exchange is a step of its own, the typing kept apart.
        QTextCursor cursor = editor.textCursor();
        cursor.movePosition(QTextCursor::End);
        editor.setTextCursor(cursor);
        QTest::keyClick(&editor, Qt::Key_X);
        state.replaceTextAsEdit(QStringLiteral("C"), exchange);
        // Had C joined the earlier step, this Undo would have taken the typed x with it.
        editor.undo();
        QCOMPARE(editor.toPlainText(), QStringLiteral("Bx"));
        // An Undo between: the text it brought back is not joined over.
        state.replaceTextAsEdit(QStringLiteral("D"), exchange);
        editor.undo();
        // D has been undone, so Bx is a text the user asked to have back. E comes as a step of its
        // own above it, and undoing E ends at Bx again.
        state.replaceTextAsEdit(QStringLiteral("E"), exchange);
        editor.undo();
        QCOMPARE(editor.toPlainText(), QStringLiteral("Bx"));
        // Another exchange, or none, never joins.
        state.replaceTextAsEdit(QStringLiteral("F"), exchange);
        state.replaceTextAsEdit(QStringLiteral("G"), QUuid::createUuid());
        state.replaceTextAsEdit(QStringLiteral("H"));
        state.replaceTextAsEdit(QStringLiteral("I"));
        for (const char* before : {"H", "G", "F", "Bx"}) {
            editor.undo();
            QCOMPARE(editor.toPlainText(), QString::fromLatin1(before));
        }
    }

    // The search ignores case: "print" finds "Print" twice and "print" once.
    void findAndReplaceInTheEditor() {
        MainWindow* window =
            router->openMain(project(QStringLiteral("Find"), QStringLiteral("Print 1\nprint 2\nPrint 3\n")));
        window->handle(Command::find);
        FindBar& bar = window->findBar();
        QVERIFY(!bar.isHidden());
        bar.findField().setText(QStringLiteral("print"));
        QCOMPARE(bar.matchCount(), 3);
        QVERIFY(bar.findNext());
        QCOMPARE(window->editor().textCursor().selectedText(), QStringLiteral("Print"));
        bar.replaceField().setText(QStringLiteral("Show"));
        // Replaces the match selected by `findNext` and no other; the two that remain are the 2
        // that `replaceAll` then reports.
        bar.replaceOne();
        QCOMPARE(window->editor().toPlainText(), QStringLiteral("Show 1\nprint 2\nPrint 3\n"));
        QCOMPARE(bar.replaceAll(), 2);
        QCOMPARE(window->state().editor().currentFileContent(), QStringLiteral("Show 1\nShow 2\nShow 3\n"));
        // Replacing all is a single step: one Undo brings back both lines and leaves the earlier
        // single replacement in place.
        window->editor().undo();
        QCOMPARE(window->editor().toPlainText(), QStringLiteral("Show 1\nprint 2\nPrint 3\n"));
        QTest::keyClick(&bar.findField(), Qt::Key_Escape);
        QVERIFY(bar.isHidden());
    }

    // Each open file has a document of its own: its undo history outlives a visit to another file, and
    // the find bar counts in whichever shows.
    void eachOpenFileKeepsItsHistoryAndTheFindBarFollowsTheShownFile() {
        const QString folder = project(QStringLiteral("Histories"), QStringLiteral("Print 1\n"));
        writeFile(folder + QStringLiteral("/Other.code"), QStringLiteral("Print 2\nPrint 3\n"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        TolvarineEditorView& editor = window->editor();
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("Print 4"));
        state.openFileNamed(QStringLiteral("Other.code"));
        QCOMPARE(editor.toPlainText(), QStringLiteral("Print 2\nPrint 3\n"));
        // Main.code has typing to undo, but the file now shown has none, and Undo is offered for
        // the shown file alone.
        QVERIFY(!window->canUndo());
        window->handle(Command::find);
        window->findBar().findField().setText(QStringLiteral("Print"));
        QCOMPARE(window->findBar().matchCount(), 2);
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("Print 5"));
        // The count follows the typing without a new search: two matches in the file and one just
        // typed.
        QCOMPARE(window->findBar().matchCount(), 3);
        state.openFileNamed(QStringLiteral("Main.code"));
        QCOMPARE(editor.toPlainText(), QStringLiteral("Print 1\nPrint 4"));
        QCOMPARE(editor.textCursor().position(), int(editor.toPlainText().size())); // the caret where it was
        QVERIFY(window->canUndo());
        // Takes back the typing done before the visit to the other file, which shows that the
        // history was kept and not merely the text.
        window->undo();
        QCOMPARE(state.editor().currentFileContent(), QStringLiteral("Print 1\n"));
        // A closed tab's history goes with it.
        QVERIFY(state.closeTab(state.openTabs().back().id));
        QCOMPARE(state.openTabs().size(), std::size_t(1));
    }

    // A file big enough that its document is made off the window's thread: its tab shows an empty editor
    // that takes no keys until the document is there, with the file's text. A second open of the tab
    // meanwhile makes nothing twice; a close drops what comes; an answer put in meanwhile is the first
    // step of the new document's history, the file's text under it.
    void aTabsDocumentMadeMeanwhileTakesWhatHappenedMeanwhile() {
        const QString folder = project(QStringLiteral("Made"));
        // The run of x makes the text longer than the size from which documents are made later,
        // and the CR LF ends let the test tell the file's text from the editor's.
        const QString big = QStringLiteral("Var s = \"") + QString(CodeEditor::kMadeLater, QLatin1Char('x')) +
                            QStringLiteral("\"\r\nPrint s\r\n");
        writeFile(folder + QStringLiteral("/Big.code"), big);
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        TolvarineEditorView& editor = window->editor();
        // Waits until no document is being made, then also asks that the editor takes keys again.
        // Either alone could hold while the other does not.
        const auto made = [&] {
            return QTest::qWaitFor([&] { return !window->makingDocuments(); }, 60000) && !editor.isReadOnly();
        };
        // The editor holds plain line feeds. The file state keeps the CR LF ends, so the two are
        // compared with different strings throughout.
        const QString held = QString(big).remove(QLatin1Char('\r'));

        state.openFileNamed(QStringLiteral("Big.code"));
        QVERIFY(window->makingDocuments());
        QVERIFY(editor.isReadOnly());
        QCOMPARE(editor.text(), QString());
        QTest::keyClicks(&editor, QStringLiteral("typed"));
        state.openFileNamed(QStringLiteral("Main.code"));
        // The file already open can be edited at once; waiting for the big one does not lock the
        // editor for the others.
        QVERIFY(!editor.isReadOnly());
        QCOMPARE(editor.text(), QStringLiteral("Print 1\n"));
        state.openFileNamed(QStringLiteral("Big.code"));
        QVERIFY(made());
        QCOMPARE(editor.text(), held);
        QCOMPARE(state.editor().currentFileContent(), big);
        // Filling the document with the file's text is no edit: nothing to undo, and the file does
        // not count as modified.
        QVERIFY(!window->canUndo() && !state.editor().isModified());
        const QTextDocument* first = editor.document();

        // Closed while it is made, then opened again: a document of its own, the text whole.
        QVERIFY(state.closeTab(state.openTabs().back().id));
        // The file on disk grows by a line, so a text left from the first opening could not pass
        // for the new one.
        writeFile(folder + QStringLiteral("/Big.code"), big + QStringLiteral("Print 2\r\n"));
        state.openFileNamed(QStringLiteral("Big.code"));
        QVERIFY(state.closeTab(state.openTabs().back().id));
        state.openFileNamed(QStringLiteral("Big.code"));
        QVERIFY(made());
        // Lets the work for the closed tab finish too and delivers its result, so a late document
        // would have had its chance to replace the right one before the checks below.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(editor.document() != first);
        QCOMPARE(editor.text(), held + QStringLiteral("Print 2\n"));
        QVERIFY(!window->canUndo());

        // An answer while it is made.
        QVERIFY(state.closeTab(state.openTabs().back().id));
        state.openFileNamed(QStringLiteral("Big.code"));
        QVERIFY(window->makingDocuments());
        state.replaceTextAsEdit(QStringLiteral("Print 3\n"), QUuid::createUuid());
        QVERIFY(made());
        QCOMPARE(editor.text(), QStringLiteral("Print 3\n"));
        // The replacement came with a plain line feed and is kept with CR LF, the line end of the
        // file it goes into.
        QCOMPARE(state.editor().currentFileContent(), QStringLiteral("Print 3\r\n"));
        QVERIFY(state.editor().isModified());
        // Undo leads to the file's own text, though the replacement was made before the document
        // existed: the text lies beneath it in the history.
        window->undo();
        QCOMPARE(editor.text(), held + QStringLiteral("Print 2\n"));
        QCOMPARE(state.editor().currentFileContent(), big + QStringLiteral("Print 2\r\n"));
    }

    // Characters the editor shows as others (a no-break space as a space, a line separator as a line
    // end) are saved as they stand after an edit elsewhere in the file, in a short line and in a line
    // held in pieces.
    void aSaveAfterAnEditKeepsEveryCharacterOfTheFile_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("short lines") << QStringLiteral("Print \"a\u00a0b\"\n// c\u2028d\u00a0\nPrint 2\n");
        // The line is more than three times the longest block, so the editor holds it in several
        // pieces, and the no-break spaces lie on both sides of each join.
        QTest::newRow("a line in pieces") << QStringLiteral("Var s = \"") +
                                                 QString(3 * kLongestBlock, QChar(0x00a0)) +
                                                 QStringLiteral("x\u00a0\"\nPrint 2\n");
    }
    void aSaveAfterAnEditKeepsEveryCharacterOfTheFile() {
        QFETCH(QString, text);
        const QString folder = project(QStringLiteral("Spaces"), text);
        MainWindow* window = router->openMain(folder);
        TolvarineEditorView& editor = window->editor();
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("Print 3"));
        QVERIFY(window->state().saveFile());
        // Compares the file on disk with the original text plus the typed words, so any character
        // changed by passing through the editor shows.
        QCOMPARE(readText(folder + QStringLiteral("/Main.code")), text + QStringLiteral("Print 3"));
    }

    void findBarKeepsFieldsReadableWhenNarrow() {
        // The editor column of the smallest window is under 500 wide: the replacement moves to a line
        // of its own rather than squeezing both fields to a few letters.
        QPlainTextEdit editor;
        // The bar stands alone over a plain editor, without a window around it, so its width can
        // be set freely.
        FindBar bar(editor);
        for (const int width : {480, 900}) {
            bar.resize(width, bar.sizeHint().height());
            bar.show();
            QVERIFY(QTest::qWaitForWindowExposed(&bar));
            // Equal heights mean that both fields share a line, which must hold at 900 and must
            // not at 480. The check waits because the layout may move the fields only after the
            // resize.
            QTRY_COMPARE_WITH_TIMEOUT(bar.findField().y() == bar.replaceField().y(), width == 900, 60000);
            QVERIFY(bar.findField().width() >= 200);
            QVERIFY(bar.replaceField().width() >= 200);
            for (QWidget* child : bar.findChildren<QWidget*>())
                QVERIFY2(bar.rect().contains(child->geometry()), qPrintable(child->objectName()));
        }
    }

    // ---- Mail --------------------------------------------------------------------------------------------
    void closingTheWindowStopsItsMailRefreshWithoutWaitingForTheServer() {
        // A server that takes the connection and never answers.
        std::atomic<bool> hungUp = false;
        // The handler keeps the connection open and sends nothing, looking every 50 ms whether the
        // client has closed it or the listener is ending. A mail refresh is thus still under way
        // when the window closes.
        testing::LoopbackListener silent([&](testing::Peer& peer, const std::atomic<bool>& ending) {
            while (!ending.load() && !peer.clientClosed(50)) {
            }
            hungUp = true;
        });
        // The settings are shared by the whole process, so the values set here are put back at the
        // end and later windows do not try to reach this server.
        AppSettings& settings = AppSettings::shared();
        settings.setImapHost(QStringLiteral("127.0.0.1"));
        settings.setImapPort(silent.port());
        settings.setImapUser(QStringLiteral("tester"));
        settings.setMailRefreshInterval(60);
        MainWindow* window = router->openMain(project(QStringLiteral("MailClose")));
        AppState& state = window->state();
        state.mail().restartMailRefreshTimer();
        QVERIFY(state.mail().hasMailRefreshTimer());
        // Waits for the connection itself; closing earlier would try a refresh that had not yet
        // begun.
        QVERIFY(QTest::qWaitFor([&] { return silent.accepted() >= 1; }, 60000));
        window->close();
        // The timer is gone as soon as `close` returns. That the server sees the connection end
        // may take longer and is waited for.
        QVERIFY(!state.mail().hasMailRefreshTimer());
        QVERIFY(QTest::qWaitFor([&] { return hungUp.load(); }, 60000));
        settings.setImapHost(QString());
        settings.setImapUser(QString());
        settings.setMailRefreshInterval(0);
    }

    // ---- Tab bar and placeholder -----------------------------------------------------------------------
    void aMouseWheelScrollsTheTabsSideways() {
        // More tabs than the smallest window's editor column holds: the wheel brings the hidden ones in.
        const QString folder = project(QStringLiteral("ManyTabs"));
        MainWindow* window = router->openMain(folder);
        for (int i = 0; i < 8; ++i) {
            const QString name = QStringLiteral("ModuleWithALongName%1.code").arg(i);
            writeFile(folder + QLatin1Char('/') + name, QStringLiteral("Print 1\n"));
            window->state().openFileNamed(name);
        }
        // Opens the first file again, which makes nine tabs with the eight modules.
        window->state().openFileNamed(QStringLiteral("Main.code"));
        window->resize(1000, 650);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(window->tabBar().tabItems().size(), 9, 60000);
        auto* scroll = window->tabBar().findChild<QScrollArea*>();
        QVERIFY(scroll);
        QScrollBar* bar = scroll->horizontalScrollBar();
        // A maximum above 0 means that the tabs really are wider than the view; otherwise the
        // wheel would have nothing to scroll.
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, 60000);
        bar->setValue(0);
        const QPointF at(10, 10);
        // One notch of an ordinary wheel towards the user: 120 units down and none sideways. The
        // tab bar must turn the vertical movement into a horizontal one.
        QWheelEvent down(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &down);
        QVERIFY(bar->value() > 0);
        window->close();
    }

    // Opens a second file, goes back to the first with a click on its tab, then closes both with
    // their close buttons.
    void tabsActivateAndClose() {
        const QString folder = project(QStringLiteral("Tabs"));
        writeFile(folder + QStringLiteral("/Other.code"), QStringLiteral("Print 2\n"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        state.openFileNamed(QStringLiteral("Other.code"));
        QTRY_COMPARE_WITH_TIMEOUT(window->tabBar().tabItems().size(), 2, 60000);
        QWidget* first = window->tabBar().tabItems().at(0);
        QCOMPARE(first->property("fileName").toString(), QStringLiteral("Main.code"));
        QCOMPARE(first->property("active").toBool(), false);
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(state.editor().currentFileName(), QStringLiteral("Main.code"));
        QCOMPARE(window->editor().toPlainText(), QStringLiteral("Print 1\n"));
        // Close both: the placeholder takes the editor's place.
        for (int i = 0; i < 2; ++i) {
            // The list of tabs is read again for each round, because closing a tab changes it, and
            // the wait allows for a bar that is filled later.
            QTRY_VERIFY_WITH_TIMEOUT(!window->tabBar().tabItems().isEmpty(), 60000);
            auto* close = window->tabBar().tabItems().at(0)->findChild<QToolButton*>(QStringLiteral("close"));
            close->click();
            QCoreApplication::processEvents();
        }
        QVERIFY(state.openTabs().empty());
        QVERIFY(window->tabBar().isHidden());
        QVERIFY(qobject_cast<EditorPlaceholder*>(window->editorAreaContent()));
        QVERIFY(window->editorAreaContent()->findChildren<QLabel*>().size() >= 2);
    }
    // The switch depends on the number of forms found in the text: hidden for none, a plain Form
    // button for one, a button with a menu for several.
    void modeSwitchAndFormMenuFollowTheFormsOfTheText() {
        const QString one = QStringLiteral("Var f As Object = Form.Window(\"Hello\", 400, 300)\n");
        MainWindow* window = router->openMain(project(QStringLiteral("Forms"), QStringLiteral("Print 1\n")));
        AppState& state = window->state();
        TabBarView& bar = window->tabBar();
        QVERIFY(bar.modeSwitch()->isHidden());
        window->editor().setPlainText(one);
        state.switchToTab(state.openTabs().front()); // the count is taken when a tab is activated
        QCOMPARE(state.editor().detectedFormCount(), 1);
        QVERIFY(!bar.modeSwitch()->isHidden());
        QVERIFY(!bar.formButton()->isHidden() && bar.formMenuButton()->isHidden());
        // Sends the button's signal directly, so the step does not depend on where the button lies
        // in a window that was never shown.
        emit bar.formButton()->clicked();
        QCOMPARE(state.editor().editorMode(), EditorMode::form);
        QVERIFY(qobject_cast<FormEditorView*>(window->editorAreaContent()));
        QCOMPARE(window->statusBarView().nameText(), QStringLiteral("f \u2014 \"Hello\""));
        QCOMPARE(window->statusBarView().detailTexts(), (QStringList{"0 Controls", "400x300"}));
        emit bar.codeButton()->clicked();
        QCOMPARE(state.editor().editorMode(), EditorMode::code);
        QCOMPARE(window->editorAreaContent(), &window->editor());

        window->editor().setPlainText(
            one + QStringLiteral("Var g As Object = Form.Window(\"Second\", 200, 100)\n"));
        state.switchToTab(state.openTabs().front());
        QCOMPARE(state.editor().detectedFormCount(), 2);
        QVERIFY(bar.formButton()->isHidden() && !bar.formMenuButton()->isHidden());
        // Forms are counted from 0, so this chooses "Second", which the menu then ticks.
        bar.chooseForm(1);
        QCOMPARE(state.parsedForms().size(), std::size_t(2));
        // Each entry is the menu text with whether it is ticked.
        QCOMPARE(bar.formMenuItems(),
                 (QList<QPair<QString, bool>>{{"f \u2014 \"Hello\"", false}, {"g \u2014 \"Second\"", true}}));
        QCOMPARE(window->statusBarView().detailTexts().last(), QStringLiteral("200x100"));
        // Project settings: neither side of the switch is on, and Code comes back.
        state.openProjectSettings();
        QCOMPARE(bar.formMenuItems().last().second, false);
        emit bar.codeButton()->clicked();
        QCOMPARE(window->editorAreaContent(), &window->editor());
    }

    // The designer's Undo takes back its own write and nothing before it: a text it brings back that
    // does not parse (the pupil's own, typed before the write) is saved with a console line that says so.
    void theDesignersUndoSaysSoWhenItSavesATextThatDoesNotParse() {
        const QString folder = project(QStringLiteral("Broken"),
                                       QStringLiteral("Var win As Object = Form.Window(\"Shop\", 400, 300)\n"
                                                      "win.AddButton(\"button1\", 40, 40)\nwin.Show()\n"));
        const QString main = folder + QStringLiteral("/Main.code");
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        TolvarineEditorView& editor = window->editor();
        editor.moveCursor(QTextCursor::End);
        QTest::keyClicks(&editor, QStringLiteral("Print (1 +"));
        // The text with the typing and before the designer's write, kept whole: the Undo below
        // must restore exactly this.
        const QString typed = state.editor().currentFileContent();
        state.chooseFirstForm();
        state.editor().setEditorMode(EditorMode::form);
        state.formWriter().updateControlPosition(*state.currentForm()->control("button1"), 80, 100);
        QCoreApplication::processEvents(); // the user action's step closes when the event loop turns
        // File writes are made later; this carries them out now, so that the file on disk can be
        // read in the next line.
        state.flushFileWrites();
        QVERIFY(readText(main).contains(QStringLiteral("win.AddButton(\"button1\", 80, 100)")));
        QVERIFY(window->canUndo());
        window->undo();
        state.flushFileWrites();
        // The typed text reaches the disk although it does not parse. The console line tells the
        // user; the save is not refused.
        QCOMPARE(readText(main), typed);
        QVERIFY2(state.program().consoleOutput().contains(
                     QStringLiteral("[WARN] Main.code was saved with an error in line 4: ")),
                 qPrintable(state.program().consoleOutput()));
        // The typing is the editor's to take back, not the designer's.
        QVERIFY(!window->canUndo());
        // With nothing offered, Undo must do nothing, and the step undone before stays ready for
        // Redo.
        window->undo();
        QCOMPARE(state.editor().currentFileContent(), typed);
        QVERIFY(window->canRedo());
        window->redo();
        state.flushFileWrites();
        QVERIFY(readText(main).contains(QStringLiteral("win.AddButton(\"button1\", 80, 100)")));
        state.editor().setEditorMode(EditorMode::code);
        // Back in Code mode the typing can be undone again: what is offered depends on which side
        // is shown.
        QVERIFY(window->canUndo());
    }

    // The Form menu takes the forms read off the GUI thread once typing pauses, and never those of an
    // earlier text: after an edit in the editor, and after one in the designer, the menu and the designer
    // show the new forms.
    void theFormMenuAndTheDesignerShowTheNewFormsAfterAnEdit() {
        const QString two = QStringLiteral("Var f As Object = Form.Window(\"Hello\", 400, 300)\n"
                                           "Var g As Object = Form.Window(\"Second\", 200, 100)\n");
        MainWindow* window = router->openMain(project(QStringLiteral("Menu"), two));
        AppState& state = window->state();
        TabBarView& bar = window->tabBar();
        // Waits until the forms of exactly this text have been read, so that the edit below starts
        // from a finished result.
        QTRY_VERIFY_WITH_TIMEOUT(state.formsOfText().hasRead(state.editor().currentFileContent()), 30000);
        QCOMPARE(bar.formMenuItems().size(), 2);

        window->editor().setPlainText(two + QStringLiteral("Var h As Object = Form.Window(\"Third\", 300, 200)\n"));
        const QList<QPair<QString, bool>> three = {
            {"f \u2014 \"Hello\"", false}, {"g \u2014 \"Second\"", false}, {"h \u2014 \"Third\"", false}};
        QCOMPARE(bar.formMenuItems(), three); // before the read of the new text is done
        QTRY_VERIFY_WITH_TIMEOUT(state.formsOfText().hasRead(state.editor().currentFileContent()), 30000);
        QCOMPARE(bar.formMenuItems(), three);
        QVERIFY(!bar.formMenuButton()->isHidden());

        // Chooses "Third", the form that exists only in the edited text; the designer could not
        // show it from the earlier reading.
        bar.chooseForm(2);
        auto* designer = qobject_cast<FormEditorView*>(window->editorAreaContent());
        QVERIFY(designer);
        QCOMPARE(QString::fromStdString(designer->form()->title), QStringLiteral("Third"));
        // A write from the designer's side. The form shown, the menu entry and the code must all
        // carry the new title without another wait.
        state.formWriter().updateFormTitle("Last");
        QCOMPARE(QString::fromStdString(designer->form()->title), QStringLiteral("Last"));
        QCOMPARE(bar.formMenuItems().last(), (QPair<QString, bool>{"h \u2014 \"Last\"", true}));
        QVERIFY(window->editor().toPlainText().contains(QStringLiteral("Form.Window(\"Last\", 300, 200)")));
    }

    // Ctrl+Z right after an inspector commit takes the commit back, as Edit > Undo does: the field has no
    // typing of its own left to undo once it has committed.
    void undoRightAfterAnInspectorCommitTakesItBack() {
        const QString source = QStringLiteral("Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
                                              "win.AddTextField(\"txtResult\", 10, 10)\n"
                                              "win.Show()\n");
        MainWindow* window = router->openMain(project(QStringLiteral("Commit"), source));
        AppState& state = window->state();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        emit window->tabBar().formButton()->clicked();
        QCOMPARE(state.editor().editorMode(), EditorMode::form);
        state.setSelectedFormControl(state.currentForm()->control("txtResult"));
        // Finds the field anew at each use and gives null while it is missing or hidden. A commit
        // may rebuild the inspector, and a pointer kept across it could then be stale.
        const auto nameField = [&]() -> QLineEdit* {
            InspectorView* panel = window->inspectorView();
            auto* field = panel && panel->column() ? panel->column()->findChild<QLineEdit*>(QStringLiteral("CONTROL/Name")) : nullptr;
            return field && field->isVisible() ? field : nullptr;
        };
        // Expects to start from the old name, so it can be used again only after the previous
        // rename has been undone. It ends once the code has the new name and the field has the
        // focus again, which the key presses after it rely on.
        const auto rename = [&](const QString& name) {
            QTRY_VERIFY(nameField() && nameField()->text() == QStringLiteral("txtResult"));
            QLineEdit* field = nameField();
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, name);
            QTest::keyClick(field, Qt::Key_Return);
            QTRY_VERIFY(window->editor().toPlainText().contains(QStringLiteral("AddTextField(\"%1\"").arg(name)));
            QTRY_VERIFY(nameField() && nameField()->hasFocus());
        };
        rename(QStringLiteral("txtAnswer"));
        // The key goes to the field that has the focus, and it must reach the designer's step
        // because the field has committed its typing.
        QTest::keyClick(nameField(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(window->editor().toPlainText(), source);
        QTRY_VERIFY(state.currentForm()->control("txtResult"));

        // The control of the name taken back stays selected, under its old name; Redo keeps it too.
        QTRY_VERIFY(state.selectedFormControl() == state.currentForm()->control("txtResult"));
        QTRY_VERIFY(nameField() && nameField()->text() == QStringLiteral("txtResult"));
        // The selection must follow the control through its change of name in both directions,
        // though control and name are read again from the changed text.
        window->redo();
        QTRY_VERIFY(state.selectedFormControl() == state.currentForm()->control("txtAnswer"));
        window->undo();
        QTRY_VERIFY(state.selectedFormControl() == state.currentForm()->control("txtResult"));
        rename(QStringLiteral("txtSum"));
        // The same step taken back through the menu instead of the key, with the same result.
        menuItem(*window, QStringLiteral("Edit"), QStringLiteral("Undo"))->trigger();
        QTRY_COMPARE(window->editor().toPlainText(), source);
        QTRY_VERIFY(state.selectedFormControl() == state.currentForm()->control("txtResult"));
        // Typing not yet committed is still the field's own to take back.
        QTRY_VERIFY(nameField() && nameField()->text() == QStringLiteral("txtResult"));
        QLineEdit* field = nameField();
        field->setFocus();
        field->setCursorPosition(int(field->text().size()));
        // Not committed with Return, so the code is unchanged and Ctrl+Z removes the X from the
        // field alone.
        QTest::keyClicks(field, QStringLiteral("X"));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field->text(), QStringLiteral("txtResult"));
        QCOMPARE(window->editor().toPlainText(), source);
    }

    // The designer's Undo and Redo of a step made in the file's other window show that window.
    void undoOfAStepInTheOtherWindowShowsThatWindow() {
        const QString source = QStringLiteral("Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
                                              "win.AddLabel(\"lblTip\", 10, 10)\n"
                                              "Var about As Object = Form.Window(\"About\", 200, 100)\n"
                                              "about.AddLabel(\"lblAbout\", 10, 10)\n"
                                              "win.Show()\n");
        MainWindow* window = router->openMain(project(QStringLiteral("TwoWindows"), source));
        AppState& state = window->state();
        window->show();
        emit window->tabBar().formButton()->clicked();
        // The forms count from 0 in the order of the text, so 1 is the window "About".
        state.chooseForm(1);
        QCOMPARE(QString::fromStdString(state.currentForm()->title), QStringLiteral("About"));
        state.formWriter().updateControlPosition(*state.currentForm()->control("lblAbout"), 50, 60);
        QTRY_VERIFY(window->editor().toPlainText().contains(QStringLiteral("\"lblAbout\", 50, 60")));
        // Leaves for the first window before the Undo. Turning the event loop then closes the
        // step, so what follows is not added to it.
        state.chooseForm(0);
        QCoreApplication::processEvents();
        window->undo();
        QCOMPARE(window->editor().toPlainText(), source);
        // Undo has moved the selection to the window that the step belongs to; otherwise the user
        // would see no change.
        QCOMPARE(state.selectedFormIndex(), std::int64_t(1));
        auto* designer = qobject_cast<FormEditorView*>(window->editorAreaContent());
        QVERIFY(designer);
        QTRY_COMPARE(QString::fromStdString(designer->form()->title), QStringLiteral("About"));
        // The same for Redo, again from the window that the step does not touch.
        state.chooseForm(0);
        window->redo();
        QVERIFY(window->editor().toPlainText().contains(QStringLiteral("\"lblAbout\", 50, 60")));
        QCOMPARE(state.selectedFormIndex(), std::int64_t(1));
    }

    // Undo and Redo act on what is shown: on the style editor its own edits (a deleted style comes back),
    // on Project Settings nothing, greyed; by key or by menu, never the code out of sight.
    void undoOnAPageNeverReachesTheCodeOutOfSight() {
        const QString source = QStringLiteral("Print 1\n");
        MainWindow* window = router->openMain(project(QStringLiteral("Pages"), source));
        AppState& state = window->state();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->editor().setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == &window->editor());
        input::typeText(*window, QStringLiteral("Print 2\n"));
        const QString typed = state.editor().currentFileContent();
        // The caret was at the start of the file, so the typed line stands before the old one.
        QCOMPARE(typed, QStringLiteral("Print 2\nPrint 1\n"));
        // Opens a project file by its name. It passes a copy of the entry, so the call does not
        // work on a reference into the list being walked.
        const auto openItem = [&](const QString& name) {
            for (const ProjectFileItem& item : state.project().projectFiles())
                if (item.name == name) state.openProjectItem(ProjectFileItem(item));
        };
        QAction* undo = menuItem(*window, QStringLiteral("Edit"), QStringLiteral("Undo"));
        QAction* redo = menuItem(*window, QStringLiteral("Edit"), QStringLiteral("Redo"));
        // The menu brings its items up to date when it is about to show, so the signals of opening
        // and closing are sent around the look at the item. Without them the state would be that
        // of an earlier moment.
        const auto offered = [&](QAction* item) {
            Q_EMIT qobject_cast<QMenu*>(item->parent())->aboutToShow();
            const bool enabled = item->isEnabled();
            Q_EMIT qobject_cast<QMenu*>(item->parent())->aboutToHide();
            QCoreApplication::processEvents();
            return enabled;
        };
        // Tries both ways a user has, the key and the menu item, and lets the event loop handle
        // what they set off.
        const auto both = [&](QAction* item, int key, Qt::KeyboardModifiers modifiers) {
            input::pressKey(*window, key, modifiers, QString());
            item->trigger();
            QCoreApplication::processEvents();
        };

        openItem(QStringLiteral("Styles.style"));
        auto* styles = qobject_cast<StyleEditorView*>(window->editorAreaContent());
        QVERIFY(styles);
        // The typing in the code could be undone, but the style editor has no edits yet, so
        // nothing may be offered.
        QVERIFY(!offered(undo));
        both(undo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(state.editor().currentFileContent(), typed);
        // Makes the style "Big" through the sheet, as a user would, so there is something to
        // delete and bring back.
        styles->showAddSheet();
        styles->newStyleField().setText(QStringLiteral("Big"));
        styles->createStyle();
        // The sheet had the keys: the window has them again once it is gone, as the window manager does.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::mouseClick(styles->editorPane()->findChild<QPushButton*>(QStringLiteral("deleteStyleButton")),
                          Qt::LeftButton);
        QVERIFY(state.styleSheet().userStyles().empty());
        QVERIFY(offered(undo));
        input::pressKey(*window, Qt::Key_Z, Qt::ControlModifier, QString());
        QTRY_VERIFY(state.styleSheet().userStyles().count("Big"));
        // The style comes back selected, so the editor shows what the Undo restored.
        QVERIFY((styles->selectedStyleName()) == (std::optional<std::string>("Big")));
        QCOMPARE(state.editor().currentFileContent(), typed);
        QVERIFY(offered(redo));
        redo->trigger();
        QVERIFY(state.styleSheet().userStyles().empty());

        openItem(QStringLiteral("Tolvarine.project"));
        QVERIFY(qobject_cast<ProjectSettingsView*>(window->editorAreaContent()));
        QVERIFY(!offered(undo));
        QVERIFY(!offered(redo));
        both(undo, Qt::Key_Z, Qt::ControlModifier);
        both(redo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(state.editor().currentFileContent(), typed);
        // Redo was tried on the settings page as well; the style sheet still stands as the style
        // editor left it, so neither step reached it from here.
        QVERIFY(state.styleSheet().userStyles().empty());

        // Back on the code, Undo takes back the typing, which was there all along.
        state.switchToTab(EditorTab(state.openTabs().front()));
        QCOMPARE(state.editor().currentFileContent(), typed);
        // The typing may be held as one step or as several, so Undo is repeated while it is
        // offered, with a limit so that a step always on offer cannot loop forever.
        for (int i = 0; i < 20 && offered(undo); ++i)
            undo->trigger();
        QTRY_COMPARE(state.editor().currentFileContent(), source);
    }

    // "Code" hands the keys to the editor, also after Delete and Ctrl+Z on the designer's canvas: the next
    // key types into the code, never on a tab's close button.
    void codeHandsTheKeysToTheEditor() {
        const QString source = QStringLiteral("Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
                                              "win.AddCheckBox(\"chkRound\", 10, 10)\n"
                                              "win.Show()\n");
        MainWindow* window = router->openMain(project(QStringLiteral("Keys"), source));
        AppState& state = window->state();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        emit window->tabBar().formButton()->clicked();
        auto* designer = qobject_cast<FormEditorView*>(window->editorAreaContent());
        QVERIFY(designer);
        // Selects the check box so that Delete on the canvas has a control to remove; the Ctrl+Z
        // after it restores the source exactly.
        designer->selectControl(state.currentForm()->control("chkRound"));
        designer->canvas().setFocus();
        QTest::keyClick(&designer->canvas(), Qt::Key_Delete);
        QTRY_VERIFY(!window->editor().toPlainText().contains(QStringLiteral("chkRound")));
        QTest::keyClick(&designer->canvas(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(window->editor().toPlainText(), source);
        Capsule* code = window->tabBar().codeButton();
        QTest::mouseClick(code, Qt::LeftButton, {}, code->rect().center());
        QCOMPARE(state.editor().editorMode(), EditorMode::code);
        QTRY_VERIFY(QApplication::focusWidget() == &window->editor());
        // Space is the key that presses a focused button. Had the focus gone to a tab's close
        // button, the tab would close here, which the two checks below would show.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(state.openTabs().size(), std::size_t(1));
        QCOMPARE(window->editor().toPlainText().size(), source.size() + 1);
    }

    // ---- Status bar ------------------------------------------------------------------------------------
    void countsAreOfLinesAndUserPerceivedCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("lines");
        QTest::addColumn<qsizetype>("characters");
        // The text after the last line break counts as a line, even when empty: two breaks make
        // three lines. The 13 characters are the 11 of the comment and the two breaks.
        QTest::newRow("new file") << QStringLiteral("// New File\n\n") << qsizetype(3) << qsizetype(13);
        QTest::newRow("empty") << QString() << qsizetype(1) << qsizetype(0);
        // The letter and its combining accent are one character to the reader; with the line break
        // that makes 2.
        QTest::newRow("combining mark") << QStringLiteral("e\u0301\n") << qsizetype(2) << qsizetype(2);
        // Three people joined by two joiners: five code points that show as a single picture.
        QTest::newRow("family emoji")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467") << qsizetype(1) << qsizetype(1);
        // The two code points of the flag count as one, CR LF counts as one and the x as one,
        // which makes 3.
        QTest::newRow("flag and CR LF")
            << QStringLiteral("\U0001F1E9\U0001F1EA\r\nx") << qsizetype(2) << qsizetype(3);
        // Plain ASCII text with CR LF must be counted as in the row above: a, the line end, b.
        QTest::newRow("CR LF ascii") << QStringLiteral("a\r\nb") << qsizetype(2) << qsizetype(3);
    }
    void countsAreOfLinesAndUserPerceivedCharacters() {
        QFETCH(QString, text);
        QFETCH(qsizetype, lines);
        QFETCH(qsizetype, characters);
        QCOMPARE(lineCount(text), lines);
        QCOMPARE(graphemeCount(text), characters);
    }
    void statusBarFollowsTheState() {
        // An empty path opens a window without a project, so the bar starts with no file name and
        // no breadcrumb.
        MainWindow* window = router->openMain(QString());
        StatusBarView& bar = window->statusBarView();
        QCOMPARE(bar.nameText(), QString());
        QCOMPARE(bar.detailTexts(), (QStringList{"Ln 1, Col 1", "1 Lines", "0 Characters"}));
        QVERIFY(bar.breadcrumbButtons().isEmpty());
        QVERIFY(!bar.showsModifiedDot());
        window->handle(Command::newFile);
        QCOMPARE(bar.nameText(), QStringLiteral("Untitled.code"));
        // Leaves out the first entry, the caret's position, which is checked on its own below.
        QCOMPARE(bar.detailTexts().mid(1), (QStringList{"3 Lines", "13 Characters"}));
        window->editor().moveCursor(QTextCursor::End);
        // The caret is behind the last of two line breaks: in the empty third line, before its
        // first column.
        QCOMPARE(bar.detailTexts().first(), QStringLiteral("Ln 3, Col 1"));
        window->state().editor().setIsModified(true);
        QVERIFY(bar.showsModifiedDot());
        // On the settings page the caret and the counts mean nothing, so the bar gives the name of
        // the project file instead.
        window->state().editor().setEditorMode(EditorMode::projectSettings);
        QCOMPARE(bar.nameText(), QStringLiteral("Project Settings"));
        QCOMPARE(bar.detailTexts(), QStringList{"Tolvarine.project"});
    }
    void breadcrumbSegments_data() {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("ellipsis");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("secondFolder");
        // Inside the home folder the path starts below it, and the last segment is shown without
        // its .tolvarine ending.
        QTest::newRow("in the home folder")
            << "/home/me/Documents/Projects/Demo.tolvarine"
            << "/home/me" << false << QStringList{"Documents", "Projects", "Demo"}
            << "/home/me/Documents/Projects";
        // Five segments lie below the home folder: a, b, c, d and Demo. The last four are kept and
        // the ellipsis stands for the one left out.
        QTest::newRow("five levels down")
            << "/home/me/a/b/c/d/Demo.tolvarine"
            << "/home/me" << true << QStringList{"b", "c", "d", "Demo"} << "/home/me/a/b/c";
        QTest::newRow("another volume")
            << "/Volumes/Disk/Demo.tolvarine"
            << "/home/me" << false << QStringList{"Volumes", "Disk", "Demo"} << "/Volumes/Disk";
        // "/home/meyer" begins with the letters of "/home/me" but does not lie inside it. A
        // comparison of bare prefixes would cut the path in the middle of a name.
        QTest::newRow("neighbour of home")
            << "/home/meyer/Demo.tolvarine"
            << "/home/me" << false << QStringList{"home", "meyer", "Demo"} << "/home/meyer";
    }
    void breadcrumbSegments() {
        QFETCH(QString, project);
        QFETCH(QString, home);
        QFETCH(bool, ellipsis);
        QFETCH(QStringList, segments);
        QFETCH(QString, secondFolder);
        const Breadcrumb crumb = breadcrumbFor(project, home);
        QCOMPARE(crumb.ellipsis, ellipsis);
        QCOMPARE(crumb.segments, segments);
        // `folders` runs alongside `segments`. With a left out, the second segment is c, so the
        // second folder is "/home/me/a/b/c".
        QCOMPARE(crumb.folders.at(1), secondFolder);
        // The last segment opens the project folder itself.
        QCOMPARE(crumb.folders.last(), project);
    }
    void breadcrumbButtonsOpenTheirFolders() {
        const QString folder = project(QStringLiteral("Crumbs"));
        MainWindow* window = router->openMain(folder);
        QString opened;
        // Takes the place of what the bar does with a clicked folder, so the click is recorded and
        // nothing is opened on the desktop.
        window->statusBarView().openFolder = [&](const QString& path) { opened = path; };
        const QList<QWidget*> buttons = window->statusBarView().breadcrumbButtons();
        QVERIFY(!buttons.isEmpty());
        static_cast<QToolButton*>(buttons.last())->click();
        QCOMPARE(opened, WindowRouter::projectKey(folder));
    }

    void breadcrumbsShortenInTheMiddleWhenTheBarIsNarrow() {
        // A deep folder of long names in the smallest window: each crumb shows the start and end of its
        // name rather than a middle cut off at both sides.
        QTemporaryDir deep;
        const QString folder = deep.path() + QStringLiteral("/Riverside-Primary-School/Year-6-Computing-Class/"
                                                             "Autumn-Term-2026/Guessing-Game-With-A-Long-Name.tolvarine");
        QVERIFY(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/Main.code"), QStringLiteral("Print 1\n"));
        MainWindow* window = router->openMain(folder);
        window->resize(1000, 650);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        StatusBarView& bar = window->statusBarView();
        const QList<QWidget*> buttons = bar.breadcrumbButtons();
        QVERIFY(!buttons.isEmpty());
        bool shortened = false;
        for (QWidget* widget : buttons) {
            auto* button = qobject_cast<ElidingToolButton*>(widget);
            QVERIFY(button);
            QVERIFY(bar.rect().contains(button->geometry()));
            // The text as drawn must fit the button, which rules out a name cut off at its edges
            // by the painting.
            QVERIFY(button->fontMetrics().horizontalAdvance(button->shownText()) <= button->width());
            if (button->shownText() != button->text()) {
                shortened = true;
                QVERIFY(button->shownText().contains(QChar(0x2026)));
            }
        }
        // Makes sure the names really were too long for this width; otherwise the checks above
        // would have tried nothing.
        QVERIFY(shortened);
        // With room to spare nothing is shortened.
        window->resize(2400, 650);
        // The same buttons as before, now in a wider window. The check waits for the layout to
        // give them their room.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(buttons.begin(), buttons.end(), [](QWidget* widget) {
            auto* button = static_cast<ElidingToolButton*>(widget);
            return button->shownText() == button->text();
        }), 60000);
        window->close();
    }

    // ---- Bottom panel ----------------------------------------------------------------------------------
    void bottomPanelHeaderAndPanels() {
        MainWindow* window = router->openMain(project(QStringLiteral("Bottom")));
        AppState& state = window->state();
        BottomPanelView& panel = window->bottomPanel();
        QVERIFY(panel.consoleView());
        QVERIFY(panel.errorBadge().isHidden());
        // Copy needs something to copy and so starts disabled; Clear is enabled even with an empty
        // console.
        QVERIFY(!panel.copyButton().isEnabled());
        QVERIFY(panel.clearButton().isEnabled());
        QVERIFY(panel.clearChatButton().isHidden());
        state.program().appendConsole(QStringLiteral("[WARN] careful\nplain\n"));
        QVERIFY(panel.copyButton().isEnabled());
        panel.copyButton().click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("[WARN] careful\nplain\n"));
        // Twelve empty entries are enough, since the badge shows only how many there are.
        std::vector<ConsoleError> errors(12);
        state.program().setConsoleErrors(errors);
        QVERIFY(!panel.errorBadge().isHidden());
        QCOMPARE(static_cast<Capsule&>(panel.errorBadge()).text(), QStringLiteral("12"));
        // Clearing empties the text, hides the badge and removes the rows at once, without waiting
        // for the event loop.
        panel.clearButton().click();
        QVERIFY(state.program().consoleOutput().isEmpty());
        QVERIFY(panel.errorBadge().isHidden());
        QCOMPARE(panel.consoleRows().rowCount(), 0);

        emit panel.tabButton(BottomPanel::debugger).clicked();
        QCOMPARE(state.windowLayout().bottomPanel(), BottomPanel::debugger);
        DebuggerView* debugger = panel.debuggerView();
        QVERIFY(debugger);
        QVERIFY(panel.copyButton().isHidden());
        debugger->selectTab(DebuggerView::breakpointsTab);
        // Another file in the editor must not rebuild the debugger: the same view stays, on the
        // tab chosen before.
        state.editor().setCurrentFileName(QStringLiteral("Other.code"));
        QCOMPARE(panel.debuggerView(), debugger);
        QCOMPARE(debugger->selectedTab(), int(DebuggerView::breakpointsTab));
        // Leaving for the console and coming back does rebuild it, so it opens on its first page,
        // the variables.
        emit panel.tabButton(BottomPanel::console).clicked();
        emit panel.tabButton(BottomPanel::debugger).clicked();
        QCOMPARE(panel.debuggerView()->selectedTab(), int(DebuggerView::variablesTab));
        emit panel.tabButton(BottomPanel::chat).clicked();
        QVERIFY(!panel.clearChatButton().isHidden());
        // With no messages and no answer under way there is nothing to clear, so the button is
        // shown but disabled.
        QVERIFY(!panel.clearChatButton().isEnabled());
        QVERIFY(qobject_cast<ClaudeChatView*>(panel.shownPanel()));
        // Clear chat ends an answer under way as well as emptying the conversation.
        state.chat().setChatMessages(
            {ChatMessage{QUuid::createUuid(), ChatMessageRole::user, QStringLiteral("Hi")}});
        state.chat().setIsChatLoading(true);
        QVERIFY(panel.clearChatButton().isEnabled());
        panel.clearChatButton().click();
        QVERIFY(state.chat().chatMessages().empty());
        QVERIFY(!state.chat().isChatLoading());
        emit panel.tabButton(BottomPanel::search).clicked();
        QCOMPARE(state.windowLayout().bottomPanel(), BottomPanel::search);
        QVERIFY(panel.shownPanel());
    }
    void aFullConsoleShowsAndCopiesWhatItHolds() {
        MainWindow* window = router->openMain(project(QStringLiteral("Full")));
        AppState& state = window->state();
        BottomPanelView& panel = window->bottomPanel();
        const qsizetype limit = state.program().consoleLineLimit();
        QString text;
        for (qsizetype i = 0; i < limit + 5; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        state.program().appendConsole(text);
        // The rows take new text in batches; this brings them up to date now, so they can be read
        // without waiting.
        panel.consoleRows().flush();
        // The first row says what went; the rows are the newest lines, as many as the limit.
        const QString notice =
            QStringLiteral("5 earlier lines were dropped: the console keeps the last %1 lines.").arg(limit);
        QCOMPARE(panel.consoleRows().data(panel.consoleRows().index(0)).toString(), notice);
        // The notice takes a row of its own above the lines kept, hence one more than the limit.
        QCOMPARE(panel.consoleRows().rowCount(), int(limit) + 1);
        QCOMPARE(panel.consoleRows().data(panel.consoleRows().index(1)).toString(), QStringLiteral("line 5"));
        panel.copyButton().click();
        const QString copied = QApplication::clipboard()->text();
        // The copy marks the notice with its level, which the row leaves out, and goes on with the
        // oldest line kept.
        QVERIFY(copied.startsWith(QStringLiteral("[INFO] ") + notice + QStringLiteral("\nline 5\n")));
        QVERIFY(copied.endsWith(QStringLiteral("line %1\n").arg(limit + 4)));
    }
    // Ctrl+C in the console and Edit > Copy take the selected rows: the console's key and the window's
    // never both answer it.
    void consoleCopyTakesTheSelectedRows() {
        MainWindow* window = router->openMain(project(QStringLiteral("CopyRows")));
        AppState& state = window->state();
        BottomPanelView& panel = window->bottomPanel();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        state.program().appendConsole(QStringLiteral("one\n[WARN] two\nthree\n"));
        panel.consoleRows().flush();
        ConsoleView* console = panel.consoleView();
        QVERIFY(console);
        QTableView& output = console->output();
        // Selects whole rows through the selection model, in the order given, so a selection out
        // of order can be tried without mouse positions.
        const auto selectRows = [&](std::initializer_list<int> rows) {
            output.clearSelection();
            for (int row : rows)
                output.selectionModel()->select(output.model()->index(row, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };
        output.setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == &output);

        selectRows({0, 1});
        // A known text first, so a copy that did nothing cannot pass with what the clipboard held
        // before.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        input::pressKey(*window, Qt::Key_C, Qt::ControlModifier, QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\ntwo")); // as the rows show them

        // Chosen from bottom to top; the copy must still follow the order on the screen.
        selectRows({2, 0});
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QAction* copy = menuItem(*window, QStringLiteral("Edit"), QStringLiteral("Copy"));
        QVERIFY(copy);
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\nthree"));

        // Nothing selected: the clipboard keeps what it holds.
        output.clearSelection();
        // Neither the key nor the menu item may put an empty text in the clipboard.
        input::pressKey(*window, Qt::Key_C, Qt::ControlModifier, QString());
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one\nthree"));
    }

    // Plays the user's side of `ReadLine`: waits until the program asks, types into the console's
    // input line and looks for the name in the output.
    void consoleInputReachesTheWaitingProgram() {
        MainWindow* window = router->openMain(
            project(QStringLiteral("Input"),
                    QStringLiteral("Var n As String = Console.ReadLine(\"Name?\")\nPrint \"Hi \" + n\n")));
        AppState& state = window->state();
        window->handle(Command::run);
        // The console takes input only while the program waits for it, so typing earlier would not
        // answer the question.
        QVERIFY(QTest::qWaitFor([&] { return state.program().consoleInputWaiting(); }, 10000));
        ConsoleView* console = window->bottomPanel().consoleView();
        QVERIFY(console && console->isInputWaiting());
        QTest::keyClicks(&console->input(), QStringLiteral("Ann"));
        QTest::keyClick(&console->input(), Qt::Key_Return);
        QVERIFY(runEnds(state));
        QVERIFY(state.program().consoleOutput().contains(QStringLiteral("Hi Ann\n")));
    }
    void theEditorFollowsThePausedFileAndMarksBreakpoints() {
        const QString folder =
            project(QStringLiteral("Paused"), QStringLiteral("Import \"Lib\"\nPrint Twice(2)\n"));
        writeFile(folder + QStringLiteral("/Lib.code"),
                  QStringLiteral("Function Twice(n)\n  Return n * 2\nEnd Function\n"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        // Set in the imported file, which is not open. The editor shows Main.code, and its marks
        // must not include this one.
        state.program().debugEngine().addBreakpoint("Lib.code", 2);
        emit window->editor().breakpointToggleRequested(2);
        QCOMPARE(window->editor().breakpointMarks().size(), std::size_t(1));
        emit window->editor().breakpointToggleRequested(2);
        // The second request removes the mark again, so the run below can pause at the breakpoint
        // in Lib.code alone.
        QVERIFY(window->editor().breakpointMarks().empty());
        window->handle(Command::run);
        QVERIFY(QTest::qWaitFor([&] { return state.program().debugEngine().state().isPaused(); }, 10000));
        // Pausing in a file that is not shown opens it and marks the paused line there. This may
        // come after the engine has paused, so it is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(state.editor().currentFileName(), QStringLiteral("Lib.code"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(window->editor().debugPausedLine(), std::optional<qint64>(2), 60000);
        // The program stands paused and would not end by itself.
        state.program().stop();
        QVERIFY(runEnds(state));
    }

    // A stray Break pauses a plain run as Stop would: the run's first pause brings the debugger forward,
    // and the header says no "Running..." while the run is paused.
    void aRunsFirstPauseShowsTheDebugger() {
        const QString folder =
            project(QStringLiteral("Stray"), QStringLiteral("Print \"one\"\nBreak\nPrint \"two\"\n"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Starts from the console, so the change to the debugger can come only from the pause.
        state.windowLayout().setBottomPanel(BottomPanel::console);
        window->handle(Command::run);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const DebugState& debug = state.program().debugEngine().state();
                return debug.isPaused() && debug.line == 2;
            },
            10000));
        QTRY_COMPARE(state.windowLayout().bottomPanel(), BottomPanel::debugger);
        auto* running = window->bottomPanel().findChild<QLabel*>(QStringLiteral("runningText"));
        QVERIFY(running);
        QTRY_VERIFY(!running->isVisible());
        state.program().debugEngine().continueRun();
        QVERIFY(runEnds(state));
        // The text before and after Break shows that the run went on from where it stood.
        QVERIFY(state.program().consoleOutput().startsWith(QStringLiteral("one\ntwo\n")));
    }

    // Back from the style editor to the file left for it: the designer again when it was on show.
    void backFromTheStyleEditorTheDesignerShowsAgain() {
        const QString folder = project(QStringLiteral("Styled"),
                                       QStringLiteral("Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
                                                      "win.AddLabel(\"lblA\", 10, 10, {\"Text\": \"A\"})\n"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(state.editor().detectedFormCount() > 0);
        emit window->tabBar().formButton()->clicked();
        QCOMPARE(state.editor().editorMode(), EditorMode::form);
        // An item with nothing but a name is enough here: the style editor opens by the name of
        // the file.
        ProjectFileItem styles;
        styles.name = QStringLiteral("Styles.style");
        state.openProjectItem(styles);
        QCOMPARE(state.editor().editorMode(), EditorMode::styleEditor);
        QVERIFY(!state.openTabs().empty());
        // Activating the file's tab brings back the mode it was left in, so the test goes through
        // the same steps once from the designer and once from the code.
        state.switchToTab(state.openTabs().front());
        QCOMPARE(state.editor().editorMode(), EditorMode::form);
        // From Code mode, Code again.
        state.editor().setEditorMode(EditorMode::code);
        state.openProjectItem(styles);
        state.switchToTab(state.openTabs().front());
        QCOMPARE(state.editor().editorMode(), EditorMode::code);
    }

    // Each key is sent to a different widget, and the lines reached tell whether it did its work:
    // 4 at the breakpoint, 2 inside `Twice`, 5 after stepping out, 6 after stepping over.
    void debuggerKeysStepAPausedRunWhereverTheFocusIs() {
        const QString folder =
            project(QStringLiteral("Keys"), QStringLiteral("Function Twice(n)\n  Return n * 2\n"
                                                           "End Function\nPrint Twice(1)\n"
                                                           "Print Twice(2)\nPrint 3\n"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Waits for a pause at exactly this line. Being paused is not enough, since the pause
        // before the key press would satisfy it at once.
        const auto pausedAt = [&](qint64 line) {
            return QTest::qWaitFor(
                [&] {
                    const DebugState& debug = state.program().debugEngine().state();
                    return debug.isPaused() && debug.line == line;
                },
                10000);
        };
        // Not paused: the keys do nothing.
        QTest::keyClick(&window->editor(), Qt::Key_F5);
        QVERIFY(!state.program().isRunning());
        state.program().debugEngine().addBreakpoint("Main.code", 4);
        window->handle(Command::run);
        QVERIFY(pausedAt(4));
        window->editor().setFocus();
        QTest::keyClick(&window->editor(), Qt::Key_F7); // into Twice
        QVERIFY(pausedAt(2));
        state.windowLayout().setBottomPanel(BottomPanel::console);
        ConsoleView* console = window->bottomPanel().consoleView();
        QVERIFY(console);
        // The input line has the focus, the place where a key could most easily be taken as typing
        // instead of a step.
        console->input().setFocus();
        QTest::keyClick(&console->input(), Qt::Key_F8); // out of Twice, to the next line
        QVERIFY(pausedAt(5));
        state.windowLayout().setBottomPanel(BottomPanel::debugger);
        // `Twice(2)` runs to its end without a stop inside it, so the next pause is at the last
        // Print.
        QTest::keyClick(window->bottomPanel().debuggerView(), Qt::Key_F6); // over Twice(2)
        QVERIFY(pausedAt(6));
        QTest::keyClick(&window->editor(), Qt::Key_F5);
        QVERIFY(runEnds(state));
        // The printed values 2, 4 and 3 show that each line ran once and in order in spite of the
        // stepping.
        QVERIFY(state.program().consoleOutput().startsWith(QStringLiteral("2\n4\n3\n")));
    }

    // A breakpoint and the pause marker stay on their statement when lines come or go above it, from the
    // designer or typed; the run goes on by the lines it read.
    void breakpointsAndThePauseFollowTheirLines() {
        const QString folder = project(QStringLiteral("Moves"),
                                       QStringLiteral("Var win As Object = Form.Window(\"Tips\", 300, 200)\n"
                                                      "win.AddLabel(\"lblA\", 10, 10, {\"Text\": \"A\"})\n"
                                                      "Print \"before\"\n"
                                                      "Print \"after\"\n"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        DebugEngine& engine = state.program().debugEngine();
        // Added in the order 4, 3 and listed in that order, so the expected pairs below name the
        // later line first.
        engine.addBreakpoint("Main.code", 4);
        engine.addBreakpoint("Main.code", 3);
        const auto lines = [&] {
            std::vector<std::int64_t> at;
            for (const Breakpoint& b : engine.breakpoints())
                at.push_back(b.line);
            return at;
        };
        window->handle(Command::run);
        QVERIFY(
            QTest::qWaitFor([&] { return engine.state().isPaused() && engine.state().line == 3; }, 10000));
        QTRY_COMPARE(window->editor().debugPausedLine(), std::optional<qint64>(3));

        emit window->tabBar().formButton()->clicked();
        auto* designer = qobject_cast<FormEditorView*>(window->editorAreaContent());
        QVERIFY(designer);
        designer->addControlFromPalette(FormControlType::Button);
        QTRY_VERIFY(window->editor()
                        .toPlainText()
                        .split(QLatin1Char('\n'))
                        .value(2)
                        .contains(QStringLiteral("AddButton")));
        QVERIFY((lines()) == (std::vector<std::int64_t>{5, 4}));
        QTRY_COMPARE(window->editor().debugPausedLine(), std::optional<qint64>(4));

        state.editor().setEditorMode(EditorMode::code);
        window->editor().setFocus();
        window->editor().moveCursor(QTextCursor::Start);
        // A line typed at the very top moves everything once more by one: the breakpoints to 6 and
        // 5, the pause to 5.
        input::typeText(*window, QStringLiteral("// a note\n"));
        QVERIFY((lines()) == (std::vector<std::int64_t>{6, 5}));
        QCOMPARE(window->editor().debugPausedLine(), std::optional<qint64>(5));
        // An Undo takes the line away again, and the marks with it.
        window->undo();
        QTRY_VERIFY((lines()) == (std::vector<std::int64_t>{5, 4}));
        QCOMPARE(window->editor().debugPausedLine(), std::optional<qint64>(4));

        // The run pauses at its next breakpoint by the lines it read: the marker shows where that line is
        // now.
        engine.continueRun();
        QTRY_VERIFY(engine.state().isPaused() && engine.state().line == 4);
        QTRY_COMPARE(window->editor().debugPausedLine(), std::optional<qint64>(5));
        engine.stop();
        QVERIFY(runEnds(state));
    }

    // The debugger panel names the lines the editor shows: its badge and its call stack follow lines typed
    // above them during a pause, as the pause marker does, also in a panel opened after the edit.
    void theDebuggerPanelsLinesFollowEditsDuringAPause() {
        const QString folder = project(QStringLiteral("PanelLines"),
                                       QStringLiteral("Function Twice(n)\n  Return n * 2\nEnd Function\n"
                                                      "Function Outer(n)\n  Return Twice(n) + 1\n"
                                                      "End Function\nPrint Outer(1)\n"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        DebugEngine& engine = state.program().debugEngine();
        engine.addBreakpoint("Main.code", 2);
        state.windowLayout().setBottomPanel(BottomPanel::debugger);
        window->handle(Command::run);
        QVERIFY(
            QTest::qWaitFor([&] { return engine.state().isPaused() && engine.state().line == 2; }, 10000));
        const auto badge = [&] { return window->bottomPanel().debuggerView()->pausedBadge().text(); };
        // Reads the line numbers from the model behind the call stack, from the innermost call
        // outwards.
        const auto stackLines = [&] {
            const CallStackModel& model = window->bottomPanel().debuggerView()->callStackPage().model();
            QList<qint64> at;
            for (int row = 0; row < model.rowCount(); ++row)
                at << model.index(row).data(CallStackModel::LineRole).toLongLong();
            return at;
        };
        QTRY_COMPARE(badge(), QStringLiteral("Line 2"));
        QTRY_COMPARE(stackLines(), (QList<qint64>{5, 7})); // each frame at the line of its call

        window->editor().setFocus();
        window->editor().moveCursor(QTextCursor::Start);
        // Two lines above everything move each number by two: the badge from 2 to 4, the calls
        // from 5 and 7 to 7 and 9.
        input::typeText(*window, QStringLiteral("// a note\n// and another\n"));
        QTRY_COMPARE(window->editor().debugPausedLine(), std::optional<qint64>(4));
        QCOMPARE(badge(), QStringLiteral("Line 4"));
        QCOMPARE(stackLines(), (QList<qint64>{7, 9}));
        state.windowLayout().setBottomPanel(BottomPanel::console);
        // Opens the panel again during the same pause. It must start with the moved numbers and
        // not with those the run reported.
        state.windowLayout().setBottomPanel(BottomPanel::debugger);
        QCOMPARE(badge(), QStringLiteral("Line 4"));
        QCOMPARE(stackLines(), (QList<qint64>{7, 9}));
        engine.stop();
        QVERIFY(runEnds(state));
    }

    // ---- Project settings page -------------------------------------------------------------------------
    // ---- Mail side ---------------------------------------------------------------------------------
    void theMailSideShowsTheColumnWhichLeadsToTheSettingsAndFetchesOnTheFirstVisit() {
        MainWindow* window = router->openMain(project(QStringLiteral("Mail")));
        AppSettings& settings = window->state().settings();
        // The account settings are kept aside and put back at the end, since they outlive this
        // window.
        const QString host = settings.imapHost();
        const QString user = settings.imapUser();
        settings.setImapHost(QString());
        auto* column = window->navigator().findChild<MailInboxView*>();
        QVERIFY(column);
        // Without a host there is nothing to fetch from, so the column shows its way to the
        // settings.
        QCOMPARE(column->page(), MailInboxView::Page::noSettings);
        column->settingsButton().click();
        QVERIFY(router->settingsWindow() && router->settingsWindow()->isVisible());

        // The first visit to the mail side fetches: without a user name the column says what is missing.
        settings.setImapHost(QStringLiteral("127.0.0.1"));
        settings.setImapUser(QString());
        // The host is set and the user name is not, so the fetch fails before any connection and
        // its message is there at once.
        static_cast<ProjectNavigatorView&>(window->navigator()).pressMode(1);
        QCOMPARE(window->state().mail().mailError(), QString::fromLatin1(kNoMailSettingsError));
        QCOMPARE(column->inboxContent(), MailInboxView::InboxContent::error);
        settings.setImapHost(host);
        settings.setImapUser(user);
    }

    void projectSettingsLoadAndSave() {
        const QString folder = project(QStringLiteral("Settings"));
        MainWindow* window = router->openMain(folder);
        AppState& state = window->state();
        ProjectConfig config = state.project().projectConfig();
        // Empties three values to see what the page puts in their place: the folder's name for the
        // program, a dash for the missing version, and a plain 0 for the format.
        config.settings.programName.clear();
        config.tolvarine.createdWith.clear();
        config.tolvarine.formatVersion = 0;
        state.project().setProjectConfig(config);
        window->handle(Command::projectSettings);
        auto* page = qobject_cast<ProjectSettingsView*>(window->editorAreaContent());
        QVERIFY(page);
        QCOMPARE(page->programNameField().text(), QStringLiteral("Settings.tolvarine"));
        QCOMPARE(page->infoValue(QStringLiteral("Created with")), QStringLiteral("-"));
        QCOMPARE(page->infoValue(QStringLiteral("Format version")), QStringLiteral("0"));
        QCOMPARE(page->infoValue(QStringLiteral("Project folder")), WindowRouter::projectKey(folder));
        // The first entry of the picker is the debug level, as the saved configuration shows
        // below.
        page->logLevelPicker().setCurrentIndex(0);
        page->claudeLogToggle().setChecked(true);
        page->saveButton().click();
        QVERIFY(!page->savedBadge().isHidden());
        // Saving stores the name that the page had filled in, so the configuration is no longer
        // empty there.
        QCOMPARE(state.project().projectConfig().settings.programName, std::string("Settings.tolvarine"));
        QCOMPARE(state.project().projectConfig().settings.logLevel, LogLevel::debug);
        QVERIFY(readText(folder + QStringLiteral("/Tolvarine.project"))
                    .contains(QStringLiteral("\"enableClaudeLog\": true")));
        // An edit left without saving is gone when the page comes back.
        page->logLevelPicker().setCurrentIndex(2);
        window->handle(Command::newFile);
        window->handle(Command::projectSettings);
        page = qobject_cast<ProjectSettingsView*>(window->editorAreaContent());
        QCOMPARE(page->logLevelPicker().currentIndex(), 0);
    }

    // Another program changed the project file; "Save Settings" asks, and Reload shows the file's values:
    // the ticked box and the old name are dropped, and the next save writes the file's, asking nothing.
    void projectSettingsShowTheFileAfterReload() {
        const QString folder = project(QStringLiteral("Reload"));
        MainWindow* window = router->openMain(folder);
        window->handle(Command::projectSettings);
        auto* page = qobject_cast<ProjectSettingsView*>(window->editorAreaContent());
        QVERIFY(page);
        const QString file = folder + QStringLiteral("/Tolvarine.project");
        // Edits the file as another program would, past the application. The rest of its content
        // is kept, so the program name is the one difference.
        QJsonObject root = QJsonDocument::fromJson(readText(file).toUtf8()).object();
        QJsonObject settings = root.value(QStringLiteral("settings")).toObject();
        settings.insert(QStringLiteral("programName"), QStringLiteral("Their Program"));
        root.insert(QStringLiteral("settings"), settings);
        writeFile(file, QString::fromUtf8(QJsonDocument(root).toJson()));
        // Read back from disk, so the later check compares the bytes as they really stand there.
        const QString theirs = readText(file);
        QVERIFY(!page->claudeLogToggle().isChecked());
        page->claudeLogToggle().setChecked(true);

        auto asked = std::make_shared<QStringList>();
        // Set up before the click, because the click does not return until the box has been
        // answered.
        answerNextBox(QStringLiteral("Reload"), asked);
        page->saveButton().click();
        QCOMPARE(asked->size(), qsizetype(1));
        // Reload must leave the other program's file as it is: the page takes its values and
        // writes nothing.
        QCOMPARE(readText(file), theirs);
        QCOMPARE(page->programNameField().text(), QStringLiteral("Their Program"));
        QVERIFY(!page->claudeLogToggle().isChecked());
        QVERIFY(page->savedBadge().isHidden());

        const auto stop = std::make_shared<bool>(false);
        // Listens for a box that should not come. If it did, Cancel would end it and add its text
        // to the list, and the count below would be 2 instead of a test that hangs. The flag set
        // after the click ends the polling, so it cannot answer a box of a later test.
        answerNextBox(QStringLiteral("Cancel"), asked, stop);
        page->saveButton().click();
        *stop = true;
        QCOMPARE(asked->size(), qsizetype(1));
        QVERIFY(!page->savedBadge().isHidden());
        const QJsonObject saved = QJsonDocument::fromJson(readText(file).toUtf8())
                                      .object()
                                      .value(QStringLiteral("settings"))
                                      .toObject();
        QCOMPARE(saved.value(QStringLiteral("programName")).toString(), QStringLiteral("Their Program"));
        // The default is true on purpose: a missing entry then fails the check just as a ticked
        // box would.
        QCOMPARE(saved.value(QStringLiteral("enableClaudeLog")).toBool(true), false);
    }

    void projectSettingsFitTheSmallestWindow() {
        // In a window of the smallest size the editor column is under 500 wide: the page scrolls
        // only up and down.
        MainWindow* window = router->openMain(project(QStringLiteral("Narrow")));
        window->handle(Command::projectSettings);
        auto* page = qobject_cast<ProjectSettingsView*>(window->editorAreaContent());
        QVERIFY(page);
        window->resize(1000, 650);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* scroll = page->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // Makes sure the window really is as narrow as the case needs before the widths are
        // compared.
        QVERIFY(scroll->viewport()->width() < 500);
        // The content is exactly as wide as the view, so nothing lies to the right and no sideways
        // scrolling is needed.
        QTRY_COMPARE_WITH_TIMEOUT(scroll->widget()->width(), scroll->viewport()->width(), 60000);
        // The content could also be made no wider than the view by cutting it off; its own
        // smallest width must fit as well.
        QVERIFY(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width());
    }

    void projectSettingsFieldsStandOutFromTheirCardsWhenDark() {
        const QPalette before = QApplication::palette();
        // Set before the window is opened, so the page and its fields are built in the dark
        // appearance.
        QApplication::setPalette(theme::darkPalette());
        MainWindow* window = router->openMain(project(QStringLiteral("Dark")));
        window->handle(Command::projectSettings);
        auto* page = qobject_cast<ProjectSettingsView*>(window->editorAreaContent());
        QVERIFY(page);
        auto* card = page->findChild<QFrame*>(QStringLiteral("card"));
        QVERIFY(card);
        // The card is drawn in the base colour. A field that kept the same colour would vanish
        // into it, so the fields must have another.
        const QColor cardFill = card->palette().color(QPalette::Base);
        QVERIFY(page->programNameField().palette().color(QPalette::Base) != cardFill);
        QVERIFY(page->logLevelPicker().palette().color(QPalette::Base) != cardFill);
        window->close();
        // The palette belongs to the whole application, so the one from before is put back for the
        // tests that follow.
        QApplication::setPalette(before);
    }
};

int main(int argc, char** argv) {
    // Comes before the application object and the tests, so settings and files made during the run
    // go to a private home from the start.
    testing::usePrivateHome();
    QApplication app(argc, argv);
    // The application object has just taken the locale from the environment. Numbers in the C
    // library go back to the decimal point, whatever the language of the machine.
    std::setlocale(LC_NUMERIC, "C");
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ShellTest.moc"
