// The window state's fields: defaults, which assignments announce, the error lines of the current file.

#include "StateTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tolvarine::testing {
namespace {

// Reads through a const reference, so only what construction set up is seen, with no file, project
// or tab opened first.
TEST(AppStateFields, ANewStateHasTheDefaults) {
    Window window;
    const AppState& s = *window.state;
    EXPECT_EQ(s.editor().cursorLine(), 1);
    EXPECT_EQ(s.editor().cursorColumn(), 1);
    EXPECT_TRUE(s.openTabs().empty());
    EXPECT_FALSE(s.activeTabId());
    EXPECT_TRUE(s.program().consoleOutput().isEmpty());
    EXPECT_EQ(s.windowLayout().bottomPanel(), BottomPanel::console);
    EXPECT_EQ(s.windowLayout().navigatorMode(), NavigatorMode::files);
    EXPECT_EQ(s.editor().editorMode(), EditorMode::code);
    EXPECT_TRUE(s.windowLayout().showInspector() && s.windowLayout().showNavigator());
    EXPECT_EQ(s.project().projectName(), QStringLiteral("Tolvarine Project"));
    EXPECT_TRUE(s.project().projectURL().isEmpty());
    EXPECT_FALSE(s.windowLayout().isDarkMode());
    EXPECT_EQ(s.project().projectConfig().settings.apiModel, kDefaultApiModel);
}

// Each field has its own idea of a change: tabs ignore a new text, console errors announce even an
// equal list, and the running flag announces only when its value differs. The spies count from
// their construction, so they come before the first assignment.
TEST(AppStateFields, AssignmentsAnnounceByTheFieldsEquality) {
    Window window;
    AppState& s = *window.state;
    QSignalSpy tabs(&s, &AppState::tabsChanged);
    QSignalSpy console(&s.program(), &ProgramRunState::consoleChanged);
    QSignalSpy run(&s.program(), &ProgramRunState::runChanged);

    s.newFile();
    // Opening a file may announce more than once, so the later check compares with this count and
    // not with a fixed number.
    const int afterNew = tabs.count();
    EXPECT_GE(afterNew, 1);
    // The same tabs in the same order with another text: stored, but not announced.
    std::vector<EditorTab> changed = s.openTabs();
    changed[0].content = QStringLiteral("other");
    s.setOpenTabs(changed);
    EXPECT_EQ(tabs.count(), afterNew);
    EXPECT_EQ(s.openTabs()[0].content, QStringLiteral("other"));

    // Two equal, empty lists still give two signals.
    s.program().setConsoleErrors({});
    s.program().setConsoleErrors({});
    EXPECT_EQ(console.count(), 2);

    // The second call repeats the value, so the count stays at 1.
    s.program().setIsRunning(true);
    s.program().setIsRunning(true);
    EXPECT_EQ(run.count(), 1);
}

// The mail client and the chat see the window only through what it hands them: the project, the editor's
// text and the console, and the signals that say when those changed.
TEST(AppStateFields, ThePartsFollowTheWindowTheyBelongTo) {
    // The spies are in place before the project opens, and the first checks fix the state without
    // a project, so that the later ones prove a change.
    Window window;
    AppState& s = *window.state;
    QSignalSpy project(&s.mail(), &MailClientState::projectChanged);
    QSignalSpy context(&s.chat(), &ChatState::contextChanged);
    EXPECT_FALSE(s.mail().hasProject());
    EXPECT_FALSE(s.chat().window().projectFolder());

    const QString folder = window.makeProject(QStringLiteral("Parts"),
                                              {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}});
    // An assertion and not an expectation, because everything below needs the open project.
    ASSERT_TRUE(s.openProject(folder));
    EXPECT_GE(project.count(), 1);
    EXPECT_TRUE(s.mail().hasProject());
    EXPECT_EQ(s.chat().window().projectFolder(), s.project().projectURL());

    // Opening the project may already have signalled a context change, so the edit and the console
    // output are each measured from a fresh count.
    const int beforeEdit = context.count();
    s.editText(QStringLiteral("Print 2\n"));
    EXPECT_GT(context.count(), beforeEdit);
    const int beforeConsole = context.count();
    s.program().appendConsole(QStringLiteral("said\n"));
    EXPECT_GT(context.count(), beforeConsole);
    // Fetched after both changes, so it must hold the edited text, not the "Print 1" the project
    // was made with. The console is checked by its end only, which leaves room for earlier output.
    const ChatContext sent = s.chat().window().context();
    EXPECT_EQ(sent.fileText, QStringLiteral("Print 2\n"));
    EXPECT_EQ(sent.fileName, s.editor().currentFileName());
    EXPECT_TRUE(sent.console.endsWith(QStringLiteral("said\n")));
}

TEST(AppStateFields, ErrorLinesBelongToTheCurrentFileByExactName) {
    Window window;
    AppState& s = *window.state;
    std::vector<ConsoleError> errors(3);
    errors[0].fileName = QStringLiteral("Main.code");
    errors[0].line = 3;
    errors[1].fileName = QStringLiteral("Other.code");
    errors[1].line = 2;
    errors[2].fileName = QStringLiteral("Main.code");
    errors[2].line = 7;
    s.program().setConsoleErrors(errors);
    s.editor().setCurrentFileName(QStringLiteral("Main.code"));
    EXPECT_EQ(s.program().currentFileErrorLines(), (std::vector<std::int64_t>{3, 7}));
    // The errors stay as they are and only the case of the current name changes. The empty result
    // shows that the lines are worked out from the current name and that the match is
    // case-sensitive.
    s.editor().setCurrentFileName(QStringLiteral("main.code"));
    EXPECT_TRUE(s.program().currentFileErrorLines().empty());
}

} // namespace
} // namespace tolvarine::testing
