// Runs of a window: the console text of each way a run ends, input, Stop, logs and error markers.

#include "StateTestSupport.h"
#include "ide/state/FileStore.h"
#include "ide/state/LineEnds.h"
#include "language/debugger/DebugEngine.h"
#include "language/debugger/VariableInspector.h"
#include "language/run/RunPipeline.h"
#include "language/tree/Interpreter.h"
#include "language/tree/RunHost.h"
#include "stdlib/StandardModules.h"
#include "stdlib/core/ModuleSupport.h"

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>

namespace tolvarine::testing {
namespace {

struct RunCase {
    const char* title;
    const char* program;
    const char* console;
    int errorLine; // 0: no error marker
};

TEST(Runs, EachEndGivesItsConsoleText) {
    const RunCase cases[] = {
        {"two lines", "Print \"Hello\"\nPrint \"World\"\n", "Hello\nWorld\n\n--- Program finished (T) ---",
         0},
        {"empty program", "", "\n--- Program finished (T) ---", 0},
        {"runtime error with call stack",
         "Function Inner()\n  Return 1 / 0\nEnd Function\nPrint \"before\"\nPrint Inner()\n",
         "before\n\n[ERROR] [Main.code] Division by zero (line 2)\n  at Inner() — Main.code:1", 2},
        {"parse error runs nothing", "Print \"never\"\nIf\n", nullptr, 2},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.title);
        Window window;
        window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
        window.state->editor().setCurrentFileContent(QString::fromUtf8(c.program));
        const QString console = withoutElapsedTime(window.runToEnd());
        if (c.console)
            EXPECT_EQ(console.toStdString(), c.console);
        else
            EXPECT_TRUE(console.startsWith(QStringLiteral("\n[ERROR] [Main.code] Parse Error (line 2)")))
                << console.toStdString();
        const auto& errors = window.state->program().consoleErrors();
        if (c.errorLine) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].line, c.errorLine);
            EXPECT_EQ(window.state->editor().scrollToLine(), std::optional<std::int64_t>(c.errorLine));
            EXPECT_EQ(window.state->program().debugEngine().state().kind, DebugState::Kind::finished);
        } else {
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_FALSE(window.state->program().isRunning());
    }
}

// A parse error names the token where the parser gave up (for a call left open at the end of line 1,
// the first token after the line breaks), and its mark goes with any edit at or above that line: the
// fault may lie anywhere the parser read. A runtime error's mark goes only with its own line.
TEST(Runs, AParseErrorsMarkGoesWithAnEditOfWhatTheParserRead) {
    Window window;
    window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
    window.state->editor().setCurrentFileContent(QStringLiteral("Print Len(\"ab\"\n\nPrint 2\n"));
    EXPECT_TRUE(withoutElapsedTime(window.runToEnd()).contains(QStringLiteral("Parse Error (line 3)")));
    ASSERT_EQ(window.state->program().consoleErrors().size(), 1u);
    EXPECT_EQ(window.state->program().consoleErrors()[0].line, 3);
    window.state->editText(QStringLiteral("Print Len(\"ab\")\n\nPrint 2\n"));
    EXPECT_TRUE(window.state->program().consoleErrors().empty());

    window.state->editText(QStringLiteral("Print 1\nPrint 2\nPrint 1 / 0\n"));
    window.runToEnd();
    ASSERT_EQ(window.state->program().consoleErrors().size(), 1u);
    window.state->editText(QStringLiteral("Print 10\nPrint 2\nPrint 1 / 0\n"));
    ASSERT_EQ(window.state->program().consoleErrors().size(), 1u);
    EXPECT_EQ(window.state->program().consoleErrors()[0].line, 3);
}

// Each run carries its own window's named styles (as the style file writes them): two windows with two
// projects never hand one another's styles to their programs.
TEST(Runs, EachRunCarriesItsWindowsStyles) {
    auto registerModules = [](Interpreter& in) {
        registerStandardModules(in);
        bindGlobalFunction(in, "StyleText", 0, [](Arguments, Interpreter& interpreter) {
            return TolvarineValue::makeText(interpreter.host().settingOr(RunSetting::formStyles, "(none)"));
        });
    };
    Window first, second;
    for (Window* window : {&first, &second}) {
        AppStateOptions options;
        options.settings = window->settings.get();
        options.prompts = &window->prompts;
        options.registerModules = registerModules;
        window->state = std::make_unique<AppState>(std::move(options));
    }
    const QString program = QStringLiteral("Print StyleText()\n");
    ASSERT_TRUE(first.state->openProject(
        first.makeProject(QStringLiteral("One"),
                          {{QStringLiteral("Main.code"), program},
                           {QStringLiteral("Styles.style"),
                            QStringLiteral(R"({"version": 1, "styles": {"Big": {"fontSize": 40}}})")}})));
    ASSERT_TRUE(second.state->openProject(
        second.makeProject(QStringLiteral("Two"), {{QStringLiteral("Main.code"), program}})));
    const QString one = first.runToEnd(), two = second.runToEnd();
    EXPECT_TRUE(one.contains(QStringLiteral("\"Big\": {\n      \"fontSize\": 40"))) << one.toStdString();
    EXPECT_TRUE(two.startsWith(QStringLiteral("{\n  \"styles\": {},\n  \"version\": 1\n}")))
        << two.toStdString();
    // A style edited in the window reaches the next run.
    FormStyleDefinition small;
    small.fontSize = 9;
    second.state->styleSheet().setUserStyle("Small", small);
    EXPECT_TRUE(second.runToEnd().contains(QStringLiteral("\"Small\"")));
}

TEST(Runs, InputIsAnsweredFromTheConsole) {
    Window window;
    window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
    window.state->editor().setCurrentFileContent(
        QStringLiteral("Print \"start\"\nVar n As String = Console.ReadLine(\"Name?\")\nVar e As String = "
                       "Console.ReadLine(\"\")\nPrint \"Hi \" + n + \"[\" + e + \"]\"\n"));
    window.state->program().submitConsoleInput(
        QStringLiteral("early")); // nothing waits yet: echoed and dropped
    window.state->program().run();
    ASSERT_TRUE(waitUntil([&] { return window.state->program().consoleInputWaiting(); }))
        << window.state->program().consoleOutput().toStdString();
    window.state->program().submitConsoleInput(QStringLiteral("Ann"));
    ASSERT_TRUE(waitUntil([&] { return window.state->program().consoleInputWaiting(); }));
    window.state->program().submitConsoleInput(QString());
    ASSERT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
    EXPECT_EQ(withoutElapsedTime(window.state->program().consoleOutput()).toStdString(),
              "start\nName? > Ann\n> \nHi Ann[]\n\n--- Program finished (T) ---");
}

// What a running program tells the test: Started() that it reached its endless part, Hold() (its first
// call) that it is inside a loop or a call and waits there until a stop is asked for; and on which engine
// it runs.
struct RunProbe {
    std::atomic<bool> started{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> bytecode{false};

    std::function<void(AppStateOptions&)> options() {
        return [this](AppStateOptions& options) {
            options.registerModules = [this](Interpreter& in) {
                registerStandardModules(in);
                bindGlobalFunction(in, "Started", 0, [this](Arguments, Interpreter& interpreter) {
                    bytecode = interpreter.runsBytecode();
                    started = true;
                    return TolvarineValue();
                });
                bindGlobalFunction(in, "Hold", 0, [this](Arguments, Interpreter& interpreter) {
                    bytecode = interpreter.runsBytecode();
                    if (holding.exchange(true)) return TolvarineValue();
                    // Returns normally once the stop is asked for: what stops the program is its own
                    // next check, at the loop's way back or the next call's entry.
                    while (!interpreter.stopRequested())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return TolvarineValue();
                });
            };
        };
    }
};

// A plain run runs on the bytecode with the debugger's engine attached: Stop ends it wherever it is, in
// every loop kind, a call, a native wait or an input wait; the engine runs, then rests idle.
TEST(Runs, StopEndsAPlainRunWhereverItIs) {
    struct Case {
        const char* title;
        const char* program;
        const char* printed; // before the stop; nullptr: anything
    };
    const Case cases[] = {
        {"input wait",
         "Started()\nFor i = 1 To 3\n  Var n As String = Console.ReadLine(\"Name?\")\n  Print "
         "\"after\"\nNext\n",
         nullptr},
        {"endless While", "Var i As Integer = 0\nStarted()\nWhile True\n  i = i + 1\nEnd While\n", nullptr},
        {"endless recursion",
         "Function F(n)\n  If n < 2 Then Return n\n  Return F(n - 1) + F(n - 2)\nEnd Function\nStarted()\n"
         "Print F(90)\n",
         nullptr},
        {"long native call", "Started()\nFor i = 1 To 3\n  System.Sleep(600000)\n  Print \"after\"\nNext\n",
         nullptr},
        {"While", "Var i As Integer = 0\nWhile True\n  i = i + 1\n  Print i\n  Hold()\nEnd While\n", "1\n"},
        {"For", "For i = 1 To 1000000\n  Print i\n  Hold()\nNext\n", "1\n"},
        {"For Each", "For Each x In [7, 8, 9]\n  Print x\n  Hold()\nNext\n", "7\n"},
        {"Do Loop While", "Var i As Integer = 0\nDo\n  i = i + 1\n  Print i\n  Hold()\nLoop While i < 100\n",
         "1\n"},
        {"Do While Loop", "Var i As Integer = 0\nDo While i < 100\n  i = i + 1\n  Print i\n  Hold()\nLoop\n",
         "1\n"},
        {"loop in a Sub",
         "Sub Count()\n  Var i As Integer = 0\n  While True\n    i = i + 1\n    Print i\n    Hold()\n  End "
         "While\n"
         "End Sub\nCount()\n",
         "1\n"},
        {"recursion", "Function F(n)\n  Print n\n  Hold()\n  Return F(n + 1)\nEnd Function\nPrint F(1)\n",
         "1\n"},
        {"method recursion",
         "Class C\n  Function F(n)\n    Print n\n    Hold()\n    Return Me.F(n + 1)\n  End Function\nEnd "
         "Class\n"
         "Var c As C = New C()\nPrint c.F(1)\n",
         "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        RunProbe probe;
        Window window(probe.options());
        ProgramRunState& program = window.state->program();
        program.setExecutionTime(7.0);
        window.state->editor().setCurrentFileContent(QString::fromUtf8(c.program));
        program.runCommand();
        ASSERT_TRUE(waitUntil([&] { return probe.started || probe.holding; }))
            << program.consoleOutput().toStdString();
        EXPECT_TRUE(probe.bytecode);
        EXPECT_TRUE(program.debugEngine().isDebugging());
        EXPECT_EQ(program.debugEngine().state().kind, DebugState::Kind::running);
        EXPECT_NE(window.state->windowLayout().bottomPanel(), BottomPanel::debugger);
        // A second run cannot start while this one runs.
        program.run();
        program.stop();
        ASSERT_TRUE(waitUntil([&] { return !program.isRunning(); }));
        const QString console = program.consoleOutput();
        EXPECT_TRUE(console.endsWith(QStringLiteral("\n--- Execution stopped ---"))) << console.toStdString();
        if (c.printed) {
            EXPECT_EQ(console.toStdString(), std::string(c.printed) + "\n--- Execution stopped ---");
        }
        EXPECT_FALSE(console.contains(QStringLiteral("after")));
        EXPECT_EQ(console.count(QStringLiteral("---")), 2);
        EXPECT_FALSE(program.consoleInputWaiting());
        EXPECT_EQ(program.executionTime(), 7.0);
        EXPECT_EQ(program.debugEngine().state().kind, DebugState::Kind::idle);
        EXPECT_FALSE(program.debugEngine().isDebugging());
    }
}

// Which engine a window's run takes: the bytecode for a plain run and for a debug run (the Debug command,
// or a pausing statement in the main file); a plain run turns to the tree where it imports a file that
// may pause.
TEST(Runs, PlainAndDebugRunsTakeTheBytecodeAndAnImportThatMayPauseTurnsAPlainRunToTheTree) {
    RunProbe probe;
    Window window(probe.options());
    const QString project = window.makeProject(
        QStringLiteral("Demo"),
        {{QStringLiteral("Main.code"), QStringLiteral("Started()\n")},
         {QStringLiteral("Pausing.code"), QStringLiteral("If False Then\n  Stop\nEnd If\n")}});
    ASSERT_TRUE(window.state->openProject(project));
    struct Case {
        const char* program;
        bool debug;
        bool bytecode;
    };
    for (const Case& c : {Case{"Started()\n", false, true}, Case{"Started()\n", true, true},
                          Case{"Import Pausing\nStarted()\n", false, false},
                          Case{"Started()\nIf False Then\n  Break\nEnd If\n", false, true}}) {
        SCOPED_TRACE(c.program);
        EXPECT_TRUE(writeText(project + QStringLiteral("/Main.code"), QString::fromUtf8(c.program)));
        probe.started = false;
        probe.bytecode = !c.bytecode;
        EXPECT_TRUE(withoutElapsedTime(window.runToEnd(c.debug))
                        .endsWith(QStringLiteral("--- Program finished (T) ---")));
        EXPECT_TRUE(probe.started);
        EXPECT_EQ(probe.bytecode, c.bytecode);
        EXPECT_EQ(window.state->program().debugEngine().state().kind, DebugState::Kind::finished);
        EXPECT_FALSE(window.state->program().debugEngine().isDebugging());
    }
}

// The variables the overview lists after a plain run, ended or stopped, are the tree's.
TEST(Runs, TheLastRunsVariablesAreTheTreesOnTheBytecode) {
    const char* programs[] = {
        "Var total As Integer = 0\nFor i = 1 To 5\n  Var sq As Integer = i * i\n  total = total + sq\nNext\n"
        "Var names As Array = [\"a\", \"b\"]\nFor Each n In names\n  Var up As String = n + n\nNext\n",
        "Function Sum(n)\n  Var s As Integer = 0\n  For k = 1 To n\n    s = s + k\n  Next\n  Return s\nEnd "
        "Function\n"
        "Class P\n  Var X As Integer = 1\nEnd Class\nVar p As P = New P()\nVar d As Dictionary = {\"k\": "
        "Sum(4)}\n"
        "Var count As Integer = 0\nWhile count < 3\n  count = count + 1\n  Var inner As Double = count / "
        "2\nEnd While\n",
        // Stopped inside a loop that keeps the file's variables in registers.
        "Var a As Integer = 0\nVar b As Double = 0.5\nStarted()\nWhile True\n  a = a + 1\n  b = b * 1.0\nEnd "
        "While\n",
    };
    auto rows = [](const std::vector<InspectedVariable>& variables) {
        std::string text;
        for (const InspectedVariable& row : variables)
            text +=
                row.name + ": " + row.typeName + " = " + (row.name == "a" ? "(counted)" : row.value) + "\n";
        return text;
    };
    const char* before = std::getenv("TOLVARINE_ENGINE");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        std::string listed[2];
        for (int tree = 0; tree < 2; ++tree) {
            if (tree)
                ::setenv("TOLVARINE_ENGINE", "tree", 1);
            else
                ::unsetenv("TOLVARINE_ENGINE");
            RunProbe probe;
            Window window(probe.options());
            ProgramRunState& run = window.state->program();
            window.state->editor().setCurrentFileContent(QString::fromUtf8(program));
            run.runCommand();
            if (QString::fromUtf8(program).contains(QStringLiteral("Started()"))) {
                ASSERT_TRUE(waitUntil([&] { return probe.started.load(); }));
                run.stop();
            }
            ASSERT_TRUE(waitUntil([&] { return !run.isRunning(); }));
            EXPECT_EQ(probe.started && !tree, probe.bytecode.load());
            const VariableInspector* stopped = run.stoppedRunVariables();
            listed[tree] =
                rows(stopped ? stopped->variables() : run.debugEngine().variableInspector().variables());
        }
        EXPECT_FALSE(listed[1].empty());
        EXPECT_EQ(listed[0], listed[1]);
    }
    if (saved)
        ::setenv("TOLVARINE_ENGINE", saved->c_str(), 1);
    else
        ::unsetenv("TOLVARINE_ENGINE");
}

TEST(Runs, ClosingTheWindowEndsAWaitingRun) {
    Window window;
    window.state->editor().setCurrentFileContent(
        QStringLiteral("Var n As String = Console.ReadLine(\"Name?\")\n"));
    window.state->program().run();
    ASSERT_TRUE(waitUntil([&] { return window.state->program().consoleInputWaiting(); }));
    window.state.reset(); // returns only once the run has ended
    SUCCEED();
}

// A window closes whatever its run does: a run held in a library call that never looks at the stop is
// waited for no longer than a ceiling and then left to the process, which ends it with its other runs.
TEST(Runs, ClosingTheWindowDoesNotWaitForARunHeldInACall) {
    struct Held {
        std::mutex lock;
        std::condition_variable changed;
        bool inside = false;
        bool released = false;
    } held;
    Window window([&held](AppStateOptions& options) {
        options.registerModules = [&held](Interpreter& in) {
            registerStandardModules(in);
            bindGlobalFunction(in, "Block", 0, [&held](Arguments, Interpreter&) {
                std::unique_lock guard(held.lock);
                held.inside = true;
                held.changed.notify_all();
                held.changed.wait_for(guard, std::chrono::seconds(60), [&] { return held.released; });
                held.inside = false;
                return TolvarineValue();
            });
        };
    });
    window.state->editor().setCurrentFileContent(QStringLiteral("Print \"before\"\nBlock()\nPrint \"after\"\n"));
    window.state->program().runCommand();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(held.lock);
        return held.inside;
    }));
    window.state.reset();
    {
        std::lock_guard guard(held.lock);
        EXPECT_TRUE(held.inside) << "the close waited for the call to end";
        held.released = true;
    }
    held.changed.notify_all();
    // The process's end takes the run: it ends at its next look at the stop.
    EXPECT_TRUE(RunThread::endEveryRun(std::chrono::seconds(30), {}));
}

TEST(Runs, ProjectRunsItsRootMainCodeFromDiskAndLogsByLevel) {
    Window window;
    const QString project =
        window.makeProject(QStringLiteral("Demo"),
                           {{QStringLiteral("a/Main.code"), QStringLiteral("Print \"from a\"\n")},
                            {QStringLiteral("Main.code"), QStringLiteral("Print \"from root\"\n")},
                            {QStringLiteral(".hidden/Main.code"), QStringLiteral("Print \"hidden\"\n")},
                            {QStringLiteral("Project-Logs/Main.code"), QStringLiteral("Print \"logs\"\n")}});
    ASSERT_TRUE(window.state->openProject(project));
    // A copy in a folder listed before the root's file is never the program.
    EXPECT_EQ(window.state->program().programSource(), QStringLiteral("Print \"from root\"\n"));
    EXPECT_TRUE(window.runToEnd().startsWith(QStringLiteral("from root\n")));
    // The default threshold "Error" writes nothing for a good run.
    EXPECT_EQ(readText(project + QStringLiteral("/Project-Logs/app.log")), QStringLiteral("<missing>"));

    ProjectConfig config = window.state->project().projectConfig();
    config.settings.logLevel = LogLevel::info;
    window.state->project().setProjectConfig(config);
    window.runToEnd();
    window.state->editor().setCurrentFileName(QStringLiteral("Other.code"));
    EXPECT_TRUE(writeText(project + QStringLiteral("/Main.code"), QStringLiteral("Print 1 / 0\n")));
    window.runToEnd(true);
    const QStringList lines =
        readText(project + QStringLiteral("/Project-Logs/app.log")).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('\n')).toStdString();
    const QRegularExpression line(
        QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\[(INFO|ERROR)\\] (.*)$"));
    QStringList messages;
    for (int i = 0; i < 4; ++i) {
        auto match = line.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        messages << match.captured(1) + QLatin1Char(' ') + withoutElapsedTime(match.captured(2));
    }
    EXPECT_EQ(
        messages.join(QLatin1Char('|')).toStdString(),
        "INFO Program started: Main.code|INFO Program finished: Main.code (T)|INFO Debug started: Main.code|"
        "ERROR Execution error in Main.code: Division by zero (line 1)");
    // The error was in another file than the editor's: it is opened, and the scroll follows later.
    EXPECT_EQ(window.state->editor().currentFileName(), QStringLiteral("Main.code"));
    EXPECT_TRUE(
        waitUntil([&] { return window.state->editor().scrollToLine() == std::optional<std::int64_t>(1); }));
    EXPECT_EQ(window.state->windowLayout().bottomPanel(), BottomPanel::debugger);
}

// A write of a file held under way on the writer's thread until released, or until a ceiling passes.
class HeldWrite {
public:
    void hold() {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        if (!changed.wait_for(guard, std::chrono::seconds(20), [this] { return released; })) outwaited = true;
    }
    // Whether a hold ended by its ceiling: nothing released it in time.
    bool ceilingPassed() {
        std::lock_guard guard(lock);
        return outwaited;
    }
    bool waitEntered() {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [this] { return entered; });
    }
    void release() {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool outwaited = false;
};

// A run reads its source on a thread of its own: while Main.code cannot be read yet (a write of it is
// under way, as a file of hundreds of megabytes is read for long), the Run command has come back and the
// window goes on; the run starts when the bytes are there, and a Stop meanwhile ends it with nothing run.
TEST(Runs, TheSourceIsReadOffTheWindowsThreadAndAStopEndsTheRead) {
    Window window;
    const QString project = window.makeProject(
        QStringLiteral("Demo"), {{QStringLiteral("Main.code"), QStringLiteral("Print \"old\"\n")}});
    const QString main = project + QStringLiteral("/Main.code");
    ASSERT_TRUE(window.state->openProject(project));
    // Only the run reads the file: the window waits for no write of a file it has open.
    for (const EditorTab& tab : std::vector<EditorTab>(window.state->openTabs()))
        window.state->closeTab(tab.id);
    ProgramRunState& program = window.state->program();
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped while reading" : "run");
        HeldWrite held;
        {
            BackgroundFileWriter writer({}, [&](const QString&, const QByteArray&) { held.hold(); });
            writer.write(main, stopped ? "Print \"second\"\n" : "Print \"queued\"\n");
            ASSERT_TRUE(held.waitEntered());
            program.runCommand();
            EXPECT_FALSE(held.ceilingPassed()) << "the Run command waited for the read";
            EXPECT_TRUE(program.isRunning());
            if (stopped) program.stop();
            held.release();
            ASSERT_TRUE(waitUntil([&] { return !program.isRunning(); }));
        }
        const QString console = withoutElapsedTime(program.consoleOutput());
        EXPECT_EQ(console.toStdString(),
                  stopped ? "\n--- Execution stopped ---" : "queued\n\n--- Program finished (T) ---");
    }
}

TEST(Runs, RunCommandChoosesADebugRunForStopOrBreakpoints) {
    struct Case {
        const char* program;
        bool breakpoint;
        bool debug;
    };
    for (const Case& c :
         {Case{"Print 1 ' stop here\n", false, true}, Case{"Var Stopwatch As Integer = 1\n", false, false},
          Case{"Print 1\n", true, true}, Case{"Print \"é\" ' STOP\n", false, true},
          Case{"Var _stop As Integer = 1\nVar stop2 As Integer = 1\n", false, false},
          Case{"Print 1 ' éstopé\n", false, true}}) {
        SCOPED_TRACE(c.program);
        Window window;
        window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
        window.state->editor().setCurrentFileContent(QString::fromUtf8(c.program));
        if (c.breakpoint) window.state->program().debugEngine().addBreakpoint("Other.code", 1);
        window.state->program().runCommand();
        // The choice is made once the source is read.
        EXPECT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
        EXPECT_EQ(window.state->windowLayout().bottomPanel() == BottomPanel::debugger, c.debug);
    }
}

TEST(Runs, RunCommandSavesEditedTabsBeforeItReadsTheRootMainCode) {
    Window window;
    const QString project = window.makeProject(QStringLiteral("Demo"),
                                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}});
    ASSERT_TRUE(window.state->openProject(project));
    ASSERT_EQ(window.state->editor().currentFileName(), QStringLiteral("Main.code"));
    // The word is only in the editor: the command writes it first, so the decision sees it.
    window.state->editText(QStringLiteral("Print 1 ' Stop here\n"));
    window.state->program().runCommand();
    EXPECT_EQ(readText(project + QStringLiteral("/Main.code")), QStringLiteral("Print 1 ' Stop here\n"));
    EXPECT_TRUE(
        waitUntil([&] { return window.state->windowLayout().bottomPanel() == BottomPanel::debugger; }));
    window.state->program().stop();
    EXPECT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
}

// Another program saved Main.code after the window read it: a run shows and runs the same text. An
// unedited tab is reloaded with one console line; an edited one asks, and Cancel starts no run.
TEST(Runs, ARunTakesInWhatAnotherProgramSavedOrAsksFirst) {
    Window window;
    const QString project = window.makeProject(
        QStringLiteral("Demo"), {{QStringLiteral("Main.code"), QStringLiteral("Print \"old\"\n")}});
    const QString main = project + QStringLiteral("/Main.code");
    ASSERT_TRUE(window.state->openProject(project));
    ASSERT_TRUE(writeText(main, QStringLiteral("Print \"from elsewhere\"\n")));
    window.state->program().runCommand();
    EXPECT_EQ(window.state->editor().currentFileContent(), QStringLiteral("Print \"from elsewhere\"\n"));
    EXPECT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
    EXPECT_TRUE(window.state->program().consoleOutput().startsWith(
        QStringLiteral("\"Main.code\" was changed on disk by another program and has been reloaded.\n"
                       "from elsewhere\n")))
        << window.state->program().consoleOutput().toStdString();
    EXPECT_TRUE(window.prompts.asked.isEmpty());

    // Edited here and there: Cancel leaves both texts and runs nothing; the question comes again at the
    // next Run, and Keep Mine runs the window's text.
    window.state->editText(QStringLiteral("Print \"mine\"\n"));
    ASSERT_TRUE(writeText(main, QStringLiteral("Print \"theirs, second\"\n")));
    window.state->program().setConsoleOutput(QString());
    window.state->program().runCommand();
    EXPECT_FALSE(window.state->program().isRunning());
    EXPECT_EQ(window.state->program().consoleOutput(), QString());
    EXPECT_EQ(readText(main), QStringLiteral("Print \"theirs, second\"\n"));
    EXPECT_EQ(window.state->editor().currentFileContent(), QStringLiteral("Print \"mine\"\n"));
    // Coming back to the window asks no more about the version the user left alone.
    EXPECT_TRUE(window.state->takeChangesOnDisk(false));
    EXPECT_EQ(window.prompts.asked, QStringList{QStringLiteral("changed? Main.code")});
    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::keepMine};
    window.state->program().runCommand();
    EXPECT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
    EXPECT_EQ(window.prompts.asked.size(), 2);
    EXPECT_EQ(readText(main), QStringLiteral("Print \"mine\"\n"));
    EXPECT_TRUE(window.state->program().consoleOutput().startsWith(QStringLiteral("mine\n")))
        << window.state->program().consoleOutput().toStdString();

    // Reload takes the other text into the editor, and that is what runs.
    window.state->editText(QStringLiteral("Print \"mine again\"\n"));
    ASSERT_TRUE(writeText(main, QStringLiteral("Print \"theirs, third time\"\n")));
    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::reload};
    window.state->program().runCommand();
    EXPECT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
    EXPECT_EQ(window.state->editor().currentFileContent(), QStringLiteral("Print \"theirs, third time\"\n"));
    EXPECT_FALSE(window.state->editor().isModified());
    EXPECT_TRUE(window.state->program().consoleOutput().startsWith(QStringLiteral("theirs, third time\n")))
        << window.state->program().consoleOutput().toStdString();
}

TEST(Runs, DebugFromTheFirstLinePausesAndShowsVariablesAtTheEnd) {
    Window window;
    window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
    window.state->editor().setCurrentFileContent(
        QStringLiteral("Var a As Integer = 1\nVar b As Integer = a + 1\n"));
    window.state->program().runAndDebugFromFirstLine();
    EXPECT_EQ(window.state->windowLayout().bottomPanel(), BottomPanel::debugger);
    DebugEngine& engine = window.state->program().debugEngine();
    ASSERT_TRUE(waitUntil([&] { return engine.state().isPaused(); }));
    EXPECT_EQ(engine.state().line, 1);
    // The paused-line marker belongs to the paused file only.
    EXPECT_EQ(window.state->program().debugPausedLine(), std::optional<std::int64_t>(1));
    window.state->editor().setCurrentFileName(QStringLiteral("Other.code"));
    EXPECT_FALSE(window.state->program().debugPausedLine());
    window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
    engine.continueRun();
    ASSERT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
    EXPECT_FALSE(window.state->program().debugPausedLine());
    std::vector<std::string> names;
    for (const auto& row : engine.variableInspector().variables())
        names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

// Where a line of an edited text stood before the edit, which is where a run that read the text before
// takes a breakpoint on it.
TEST(LineEnds, ALineOfAnEditedTextFindsItsLineBeforeTheEdit) {
    struct Case {
        const char* before;
        const char* after;
        std::int64_t line;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"a\nb\nc\n", "x\na\nb\nc\n", 3, 2},            // a line typed above
        {"a\nb\nc\n", "x\na\nb\nc\n", 1, std::nullopt}, // the typed line itself
        {"a\nb\nc\n", "a\nb\nx\nc\n", 2, 2},            // above the edit
        {"a\nb\nc\n", "b\nc\n", 2, 3},                  // a line deleted above
        {"a\nb\nc\nd\n", "a\nd\n", 2, 4},               // on the line that followed deleted ones
        {"a\nb\n", "a\nB\n", 2, 2},                     // its line edited in place
        {"a\nbc\nd\n", "a\nb\nc\nd\n", 3, 2},           // the second half of a line broken in two
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            lineBeforeChange(c.line, changedLines(QString::fromUtf8(c.before), QString::fromUtf8(c.after))),
            c.expected)
            << c.before << " -> " << c.after << " line " << c.line;
}

// Lines typed above a breakpoint of an imported file during a pause: the breakpoint follows its statement
// in the editor, and the run, which goes on with the text it read, pauses there on that same statement.
// A line typed during the pause, which the run's text lacks, holds no pause of that run.
TEST(Runs, ABreakpointMovedInAnImportedFileDuringAPauseStaysOnItsStatementInTheRun) {
    Window window;
    const QString project =
        window.makeProject(QStringLiteral("Demo"),
                           {{QStringLiteral("Main.code"),
                             QStringLiteral("Import Lib\nPrint Twice(1)\nPrint Twice(2)\nPrint Twice(3)\n")},
                            {QStringLiteral("Lib.code"), QStringLiteral("Function Twice(n)\n"          // 1
                                                                        "  Var r As Integer = n * 2\n" // 2
                                                                        "  Var s As Integer = r + 0\n" // 3
                                                                        "  Return s\n"                 // 4
                                                                        "End Function\n")}});          // 5
    ASSERT_TRUE(window.state->openProject(project));
    window.state->openFileNamed(QStringLiteral("Lib.code"));
    const std::string lib = window.state->editor().currentFileName().toStdString();
    ASSERT_EQ(lib, "Lib.code");
    DebugEngine& engine = window.state->program().debugEngine();
    engine.addBreakpoint(lib, 3);
    window.state->program().runDebug(false);
    ASSERT_TRUE(waitUntil([&] { return engine.state().isPaused(); }));
    EXPECT_EQ(engine.state().line, 3);

    // Two lines typed at the top: the breakpoint moves to line 5, and one is set on a new line (2).
    window.state->editText(QStringLiteral("// one\n// two\n") + window.state->editor().currentFileContent());
    ASSERT_EQ(engine.breakpoints().size(), 1u);
    EXPECT_EQ(engine.breakpoints()[0].line, 5);
    engine.addBreakpoint(lib, 2);
    EXPECT_EQ(engine.breakpointLines(lib), std::set<std::int64_t>{3});
    struct Pauses final : DebugEngine::Listener {
        int count = 0;
        void debugEngineChanged(const DebugEngine& changed, unsigned changes) override {
            if ((changes & DebugEngine::stateChanged) && changed.state().isPaused()) ++count;
        }
    } pauses;
    engine.addListener(&pauses);
    for (int call = 2; call <= 3; ++call) {
        SCOPED_TRACE(call);
        engine.continueRun();
        ASSERT_TRUE(
            waitUntil([&] { return pauses.count == call - 1 || !window.state->program().isRunning(); }));
        ASSERT_TRUE(engine.state().isPaused());
        EXPECT_EQ(engine.state().line, 3);
        EXPECT_EQ(window.state->program().debugPausedLine(), std::optional<std::int64_t>(5));
        std::string r;
        for (const InspectedVariable& row : engine.variableInspector().variables())
            if (row.name == "r") r = row.value;
        EXPECT_EQ(r, std::to_string(2 * call));
    }
    engine.continueRun();
    ASSERT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
    // The next run reads the edited file: the breakpoints stand where the window shows them.
    window.state->program().runDebug(false);
    ASSERT_TRUE(waitUntil([&] { return engine.state().isPaused() || !window.state->program().isRunning(); }));
    EXPECT_EQ(engine.breakpointLines(lib), (std::set<std::int64_t>{2, 5}));
    engine.stop();
    ASSERT_TRUE(waitUntil([&] { return !window.state->program().isRunning(); }));
    engine.removeListener(&pauses);
}

} // namespace
} // namespace tolvarine::testing
