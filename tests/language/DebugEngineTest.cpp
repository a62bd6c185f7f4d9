// Scripted debug sessions: a program runs on its own thread through the run pipeline while the test's
// main thread runs a queue of its own (posted blocks run there, as on the GUI thread), records every
// pause with its frames and variables and answers it with the next command. Then stops at every place a
// program waits, breakpoints, the variable list, and the frame publishing of recursive programs.
#include "language/debugger/DebugEngine.h"

#include "DebugSession.h"
#include "language/debugger/VariableInspector.h"
#include "language/run/RunPipeline.h"
#include "language/tree/Interpreter.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace tolvarine;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Command = tolvarine::testing::DebugCommand;
using SessionOptions = tolvarine::testing::DebugSessionOptions;

// "line file | frames | variables", frames as name@line oldest first, variables as name:Type=value in
// the inspector's order; user functions (type Function) are left out to keep the rows short.
std::string describePause(const DebugEngine& engine) {
    std::string text = std::to_string(engine.state().line) + " " + engine.state().fileName + " |";
    for (const auto& frame : engine.callStack())
        text += " " + frame.name + "@" + std::to_string(frame.line);
    text += " |";
    for (const InspectedVariable& v : engine.variableInspector().variables())
        if (v.typeName != "Function") text += " " + v.name + ":" + v.typeName + "=" + v.value;
    return text;
}

// Options under which the program's call Looping() (made just before its endless loop) lets `act` run on
// the test's thread: what it does then never comes before the program is where the test wants it.
SessionOptions actingOnceLooping(std::function<void(DebugEngine&)> act) {
    auto looping = std::make_shared<std::atomic<bool>>(false);
    SessionOptions options;
    options.registerModules = [looping](Interpreter& in) {
        in.globals->define(Symbol::intern("Looping"),
                           TolvarineValue::makeCallable("Looping", 0, [looping](Arguments, Interpreter&) {
                               looping->store(true);
                               return TolvarineValue();
                           }));
    };
    options.whileRunning = [looping, act = std::move(act)](DebugEngine& e) {
        while (!looping->load())
            std::this_thread::yield();
        act(e);
    };
    return options;
}

struct Session {
    std::vector<std::string> pauses;
    std::string output;
    RunOutcome outcome;
};

// One session of the shared runner (DebugSession.h), its pauses described and answered from a list of
// commands (Continue once it runs out).
Session runSession(QueuedMainThread& loop, DebugEngine& engine, const std::string& source,
                   std::vector<Command> commands, SessionOptions options = {}) {
    Session session;
    std::deque<Command> queued(commands.begin(), commands.end());
    auto atPause = [&](const DebugEngine& paused) {
        session.pauses.push_back(describePause(paused));
        if (queued.empty()) return Command::continueRun;
        Command next = queued.front();
        queued.pop_front();
        return next;
    };
    tolvarine::testing::DebugSessionResult result =
        tolvarine::testing::runDebugSession(loop, engine, source, atPause, options);
    EXPECT_FALSE(result.hung) << "the run did not end; pauses so far: " << session.pauses.size();
    session.output = std::move(result.output);
    session.outcome = std::move(result.outcome);
    return session;
}

const char* const kTwiceProgram = "Function Twice(n)\n"           // 1
                                  "  Var r As Integer = n * 2\n"  // 2
                                  "  Return r\n"                  // 3
                                  "End Function\n"                // 4
                                  "Var a As String = \"hi\"\n"    // 5
                                  "Var b As Integer = Twice(1)\n" // 6
                                  "Print b\n";                    // 7

class DebugEngineTest : public ::testing::Test {
protected:
    QueuedMainThread loop;
    DebugEngine engine;
};

} // namespace

TEST_F(DebugEngineTest, ScriptedSessionsPauseWithTheExpectedLinesFramesAndVariables) {
    using C = Command;
    struct Case {
        const char* what;
        std::vector<std::int64_t> breakpoints;
        bool fromFirstLine;
        std::vector<Command> commands;
        std::vector<std::string> pauses;
    };
    const Case cases[] = {
        {"step over at top level skips the function body",
         {},
         true,
         {C::stepOver, C::stepOver, C::stepOver, C::stepOver},
         {"1 Main.code | |", "5 Main.code | |", "6 Main.code | | a:String=hi",
          "7 Main.code | | a:String=hi b:Integer=2"}},
        {"step into enters the called function",
         {},
         true,
         {C::stepInto, C::stepInto, C::stepInto, C::stepInto, C::stepInto},
         {"1 Main.code | |", "5 Main.code | |", "6 Main.code | | a:String=hi",
          "2 Main.code | Twice@6 | a:String=hi n:Integer=1",
          "3 Main.code | Twice@6 | a:String=hi n:Integer=1 r:Integer=2",
          "7 Main.code | | a:String=hi b:Integer=2"}},
        {"step over inside a function pauses again after it returned",
         {2},
         false,
         {C::stepOver, C::stepOver, C::continueRun},
         {"2 Main.code | Twice@6 | a:String=hi n:Integer=1",
          "3 Main.code | Twice@6 | a:String=hi n:Integer=1 r:Integer=2",
          "7 Main.code | | a:String=hi b:Integer=2"}},
        {"step out leaves the function",
         {2},
         false,
         {C::stepOut, C::continueRun},
         {"2 Main.code | Twice@6 | a:String=hi n:Integer=1", "7 Main.code | | a:String=hi b:Integer=2"}},
        {"step out at top level runs to the end", {5}, false, {C::stepOut}, {"5 Main.code | |"}},
        {"continue runs to the next breakpoint",
         {5, 3},
         false,
         {C::continueRun, C::continueRun},
         {"5 Main.code | |", "3 Main.code | Twice@6 | a:String=hi n:Integer=1 r:Integer=2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Breakpoint> breakpoints;
        for (std::int64_t line : c.breakpoints)
            breakpoints.push_back(Breakpoint{Uuid::make(), "Main.code", line, true, std::nullopt});
        engine.setBreakpoints(breakpoints);
        Session s = runSession(loop, engine, kTwiceProgram, c.commands, {.fromFirstLine = c.fromFirstLine});
        EXPECT_EQ(s.pauses, c.pauses);
        EXPECT_EQ(s.output, "2\n");
        EXPECT_EQ(s.outcome.status, RunOutcome::Status::finished) << s.outcome.errorText;
        EXPECT_EQ(engine.state(), DebugState::finished());
    }
}

TEST_F(DebugEngineTest, RecursionAndMethodsShowOneFrameForEveryCallInProgress) {
    const char* program = "Class Counter\n"                       // 1
                          "  Var count As Integer = 0\n"          // 2
                          "  Sub Add(k)\n"                        // 3
                          "    Me.count = Me.count + k\n"         // 4
                          "  End Sub\n"                           // 5
                          "End Class\n"                           // 6
                          "Function Down(n)\n"                    // 7
                          "  If n = 0 Then\n"                     // 8
                          "    Var c As Object = New Counter()\n" // 9
                          "    c.Add(5)\n"                        // 10
                          "    Return c.count\n"                  // 11
                          "  End If\n"                            // 12
                          "  Return Down(n - 1)\n"                // 13
                          "End Function\n"                        // 14
                          "Print Down(2)\n";                      // 15
    engine.addBreakpoint("Main.code", 4);
    Session s = runSession(loop, engine, program, {Command::stepOut, Command::continueRun});
    ASSERT_EQ(s.pauses.size(), 2u);
    EXPECT_EQ(s.pauses[0], "4 Main.code | Down@15 Down@13 Down@13 Add@10 | Me:Counter=<Counter instance> "
                           "Self:Counter=<Counter instance> k:Integer=5")
        << "a method's scope has Me, Self and its parameters, then the globals";
    EXPECT_EQ(s.pauses[1],
              "11 Main.code | Down@15 Down@13 Down@13 | c:Counter=<Counter instance> n:Integer=0");
    EXPECT_EQ(s.output, "5\n");
}

TEST_F(DebugEngineTest, BreakpointsInALoopPauseEveryPassAndDisabledOnesNever) {
    const char* program = "Var total As Integer = 0\n"
                          "For i = 1 To 3\n"
                          "  total = total + i\n"
                          "Next\n"
                          "Print total\n";
    engine.addBreakpoint("Main.code", 3);
    engine.addBreakpoint("Main.code", 5);
    engine.addBreakpoint("Other.code", 1);
    std::vector<Breakpoint> edited = engine.breakpoints();
    edited[1].isEnabled = false;
    edited[0].condition = "i = 2"; // shown, never evaluated: every enabled breakpoint pauses
    engine.setBreakpoints(edited);
    Session s = runSession(loop, engine, program, {});
    EXPECT_EQ(s.pauses, (std::vector<std::string>{"3 Main.code | | i:Integer=1 total:Integer=0",
                                                  "3 Main.code | | i:Integer=2 total:Integer=1",
                                                  "3 Main.code | | i:Integer=3 total:Integer=3"}));
    EXPECT_EQ(s.output, "6\n");
}

TEST_F(DebugEngineTest, BreakpointsPauseOnTheirLinesOnBothEnginesAcrossWordsOfLinesAndPastTheMarkedOnes) {
    // Lines 63, 64 and 128 lie on either side of a 64-line word of the bytecode's line marks; a
    // breakpoint far past any statement must cost nothing and pause nowhere. In a Sub, so that the
    // debug run compiles it to bytecode.
    std::string program = "Sub Count()\n  Var n As Integer = 0\n";
    for (int line = 3; line <= 130; ++line)
        program += "  n = n + 1\n";
    program += "  Print n\nEnd Sub\nCount()\n";
    for (std::int64_t line : {std::int64_t(63), std::int64_t(64), std::int64_t(128), std::int64_t(1) << 40})
        engine.addBreakpoint("Main.code", line);
    for (RunRequest::Engine which : {RunRequest::Engine::tree, RunRequest::Engine::bytecode}) {
        SCOPED_TRACE(which == RunRequest::Engine::tree ? "tree" : "bytecode");
        Session s = runSession(loop, engine, program, {}, {.engine = which});
        EXPECT_EQ(s.pauses, (std::vector<std::string>{"63 Main.code | Count@133 | n:Integer=60",
                                                      "64 Main.code | Count@133 | n:Integer=61",
                                                      "128 Main.code | Count@133 | n:Integer=125"}));
        EXPECT_EQ(s.output, "128\n");
    }
}

TEST_F(DebugEngineTest, StopAndBreakPauseWithoutBreakpointsAndAStatementWithANestedOneOnItsLinePausesTwice) {
    Session s = runSession(loop, engine, "Print 1\nStop\nPrint 2\nBreak\nIf True Then Print 3\n", {});
    EXPECT_EQ(s.pauses, (std::vector<std::string>{"2 Main.code | |", "4 Main.code | |"}));
    EXPECT_EQ(s.output, "1\n2\n3\n");

    engine.addBreakpoint("Main.code", 5);
    Session nested = runSession(loop, engine, "Print 1\nStop\nPrint 2\nBreak\nIf True Then Print 3\n", {});
    EXPECT_EQ(nested.pauses, (std::vector<std::string>{"2 Main.code | |", "4 Main.code | |",
                                                       "5 Main.code | |", "5 Main.code | |"}));
}

TEST_F(DebugEngineTest, PausesInAnImportedFileNameThatFileAndUseItsBreakpoints) {
    fs::path folder = fs::temp_directory_path() / ("tolvarine-debug-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "Lib.code") << "Function Half(x)\n"            // 1
                                          "  Var h As Integer = x - 4\n"  // 2
                                          "  Return h\n"                  // 3
                                          "End Function\n"                // 4
                                          "Var fromLib As Integer = 1\n"; // 5
    engine.addBreakpoint("Lib.code", 2);
    engine.addBreakpoint("Lib.code", 5);
    // Line 3 of Main.code: a call into Lib.code must not pause at that file's line 3.
    engine.addBreakpoint("Main.code", 3);
    Session s =
        runSession(loop, engine, "Import Lib\nPrint Half(8)\nPrint \"done\"\n", {}, {.importBase = folder});
    fs::remove_all(folder);
    EXPECT_EQ(s.pauses, (std::vector<std::string>{"5 Lib.code | |",
                                                  "2 Lib.code | Half@2 | fromLib:Integer=1 x:Integer=8",
                                                  "3 Main.code | | fromLib:Integer=1"}));
    EXPECT_EQ(s.output, "4\ndone\n");
}

TEST_F(DebugEngineTest,
       AMainFileLoopCallingIntoAnotherFileKeepsPausingOnItsLinesAndMeetsBreakpointsAddedMeanwhile) {
    // The loop runs as bytecode in the debug run; each call into Lib.code puts that file's breakpoint
    // lines in place (those of the engine as they are by then) and the return puts the main file's back,
    // the lines its own statements are tested against.
    fs::path folder = fs::temp_directory_path() / ("tolvarine-debug-loop-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "Lib.code") << "Function Half(x)\n"           // 1
                                          "  Var h As Integer = x * 2\n" // 2
                                          "  Return h\n"                 // 3
                                          "End Function\n";              // 4
    const char* program = "Import Lib\n"                                 // 1
                          "Var total As Integer = 0\n"                   // 2
                          "For i = 1 To 3\n"                             // 3
                          "  total = total + Half(i)\n"                  // 4
                          "  total = total + 1\n"                        // 5
                          "Next\n"                                       // 6
                          "Print total\n";                               // 7
    for (RunRequest::Engine which : {RunRequest::Engine::tree, RunRequest::Engine::bytecode}) {
        SCOPED_TRACE(which == RunRequest::Engine::tree ? "tree" : "bytecode");
        engine.setBreakpoints({});
        engine.addBreakpoint("Main.code", 5);
        std::vector<std::string> pauses;
        auto atPause = [&](const DebugEngine& paused) {
            pauses.push_back(describePause(paused));
            if (pauses.size() == 1) engine.addBreakpoint("Lib.code", 2);
            return Command::continueRun;
        };
        SessionOptions options;
        options.importBase = folder;
        options.engine = which;
        tolvarine::testing::DebugSessionResult result =
            tolvarine::testing::runDebugSession(loop, engine, program, atPause, options);
        EXPECT_FALSE(result.hung);
        EXPECT_EQ(pauses, (std::vector<std::string>{"5 Main.code | | i:Integer=1 total:Integer=2",
                                                    "2 Lib.code | Half@4 | total:Integer=3 x:Integer=2",
                                                    "5 Main.code | | i:Integer=2 total:Integer=7",
                                                    "2 Lib.code | Half@4 | total:Integer=8 x:Integer=3",
                                                    "5 Main.code | | i:Integer=3 total:Integer=14"}));
        EXPECT_EQ(result.output, "15\n");
    }
    fs::remove_all(folder);
}

// A plain run goes on the bytecode, whose calls between bodies in registers run in one loop; an Import
// of a file holding Stop turns it to the tree mid-run. Each pause then shows every call in progress,
// those the bytecode entered too, as the same program run on the tree throughout shows them: with a
// native level between the bytecode's calls (a module function calling back), and after calls the
// bytecode entered before the turn or after it have returned.
TEST_F(DebugEngineTest, APlainRunTurnedToTheTreeByAnImportShowsTheCallsTheBytecodeEntered) {
    struct Case {
        const char* what;
        std::string program;
        std::string output;
        std::size_t pauses;
    };
    const Case cases[] = {
        {"nested calls",
         "Function Inner(n)\n"      // 1
         "  Import Lib\n"           // 2
         "  Return n\n"             // 3
         "End Function\n"           // 4
         "Function Middle(n)\n"     // 5
         "  Return Inner(n) + 1\n"  // 6
         "End Function\n"           // 7
         "Function Outer(n)\n"      // 8
         "  Return Middle(n) * 2\n" // 9
         "End Function\n"           // 10
         "Print Outer(1)\n",        // 11
         "4\n", 1},
        {"a module function calling back between",
         "Sub PauseHere()\n"                // 1
         "  Import Lib\n"                   // 2
         "End Sub\n"                        // 3
         "Function Deeper(n)\n"             // 4
         "  PauseHere()\n"                  // 5
         "  Return n\n"                     // 6
         "End Function\n"                   // 7
         "Function Inner(n)\n"              // 8
         "  Return Deeper(n) + 10\n"        // 9
         "End Function\n"                   // 10
         "Function Middle(n)\n"             // 11
         "  Return Apply(Inner, n) + 100\n" // 12
         "End Function\n"                   // 13
         "Function Outer(n)\n"              // 14
         "  Return Middle(n) * 2\n"         // 15
         "End Function\n"                   // 16
         "For j = 1 To 1\n"                 // 17
         "  Print Outer(1)\n"               // 18
         "Next\n",                          // 19
         "222\n", 1},
        // Again runs on the bytecode after the turn too (compiled before it, entered from the same
        // call); Middle, entered before it, returns after it.
        {"calls entered before and after the turn returning",
         "Sub PauseOne()\n"                 // 1
         "  Import Lib\n"                   // 2
         "End Sub\n"                        // 3
         "Sub PauseTwo()\n"                 // 4
         "  Import Second\n"                // 5
         "End Sub\n"                        // 6
         "Sub PauseThree()\n"               // 7
         "  Import Third\n"                 // 8
         "End Sub\n"                        // 9
         "Function Again(k)\n"              // 10
         "  If k = 1 Then PauseTwo()\n"     // 11
         "  Return k\n"                     // 12
         "End Function\n"                   // 13
         "Function Middle(n)\n"             // 14
         "  Var t As Integer = 0\n"         // 15
         "  For i = 0 To 1\n"               // 16
         "    If i = 1 Then PauseOne()\n"   // 17
         "    t = t + Again(i)\n"           // 18
         "  Next\n"                         // 19
         "  Return t + n\n"                 // 20
         "End Function\n"                   // 21
         "Function Outer(n)\n"              // 22
         "  Var m As Integer = Middle(n)\n" // 23
         "  PauseThree()\n"                 // 24
         "  Return m * 2\n"                 // 25
         "End Function\n"                   // 26
         "For j = 1 To 1\n"                 // 27
         "  Print Outer(1)\n"               // 28
         "Next\n",                          // 29
         "4\n", 3},
        // Fail, entered on the bytecode after the turn, fails: its frame goes as the error leaves it.
        {"a call entered after the turn failing",
         "Sub PauseOne()\n"               // 1
         "  Import Lib\n"                 // 2
         "End Sub\n"                      // 3
         "Sub PauseTwo()\n"               // 4
         "  Import Second\n"              // 5
         "End Sub\n"                      // 6
         "Function Fail(k)\n"             // 7
         "  If k = 1 Then Return k / 0\n" // 8
         "  Return k\n"                   // 9
         "End Function\n"                 // 10
         "Function Middle(n)\n"           // 11
         "  Var t As Integer = 0\n"       // 12
         "  For i = 0 To 1\n"             // 13
         "    If i = 1 Then PauseOne()\n" // 14
         "    t = t + Fail(i)\n"          // 15
         "  Next\n"                       // 16
         "  Return t\n"                   // 17
         "End Function\n"                 // 18
         "Function Outer(n)\n"            // 19
         "  Try\n"                        // 20
         "    n = Middle(n)\n"            // 21
         "  Catch e\n"                    // 22
         "    Print e\n"                  // 23
         "  End Try\n"                    // 24
         "  PauseTwo()\n"                 // 25
         "  Return n\n"                   // 26
         "End Function\n"                 // 27
         "Print Outer(1)\n",              // 28
         "Division by zero (line 8)\n1\n", 2},
        // The call in a closing condition, compiled among its loop's first instructions, shows its own
        // line.
        {"a call in a loop's closing condition",
         "Sub PauseHere()\n"             // 1
         "  Import Lib\n"                // 2
         "End Sub\n"                     // 3
         "Function Outer(n)\n"           // 4
         "  If n = 1 Then PauseHere()\n" // 5
         "  Return n < 2\n"              // 6
         "End Function\n"                // 7
         "Var w As Integer = 0\n"        // 8
         "Do\n"                          // 9
         "  w = w + 1\n"                 // 10
         "Loop While Outer(w)\n"         // 11
         "Print w\n",                    // 12
         "2\n", 1},
    };
    fs::path folder = fs::temp_directory_path() / ("tolvarine-debug-turn-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "Lib.code") << "Stop\n";
    std::ofstream(folder / "Second.code") << "Var second As Integer = 2\nStop\n";
    std::ofstream(folder / "Third.code") << "Stop\n";
    SessionOptions options{.importBase = folder, .plainRun = true};
    options.registerModules = [](Interpreter& in) {
        in.globals->define(Symbol::intern("Apply"),
                           TolvarineValue::makeCallable("Apply", 2, [](Arguments a, Interpreter& called) {
                               return called.call(a[0], a.subspan(1));
                           }));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session plain = runSession(loop, engine, c.program, {}, options);
        // The word Stop in the main file sends the whole run to the tree.
        Session tree = runSession(loop, engine, c.program + "If False Then Stop\n", {}, options);
        ASSERT_EQ(tree.pauses.size(), c.pauses);
        EXPECT_NE(tree.pauses[0].find("Outer@"), std::string::npos) << tree.pauses[0];
        EXPECT_EQ(plain.pauses, tree.pauses);
        EXPECT_EQ(plain.output, c.output);
        EXPECT_EQ(tree.output, c.output);
    }
    fs::remove_all(folder);
}

TEST_F(DebugEngineTest, StopWhilePausedEndsTheRunAndResetClearsThePicture) {
    Session s = runSession(loop, engine, kTwiceProgram,
                           {Command::stepInto, Command::stepInto, Command::stepInto, Command::stop},
                           {.fromFirstLine = true});
    EXPECT_EQ(s.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(s.pauses.size(), 4u);
    EXPECT_EQ(s.output, "");
    EXPECT_EQ(engine.state(), DebugState::idle());
    EXPECT_FALSE(engine.isDebugging());
    EXPECT_TRUE(engine.callStack().empty());
    EXPECT_TRUE(engine.variableInspector().variables().empty());
    EXPECT_EQ(engine.currentFileName(), "Main.code") << "reset keeps the file";
    EXPECT_EQ(engine.currentLine(), 0);
    EXPECT_EQ(engine.callDepth(), 0);
    EXPECT_EQ(engine.stepMode(), StepMode::run);
}

TEST_F(DebugEngineTest, TheShownStateFollowsTheRunAndStaysAfterStopUntilReset) {
    // Observed from the pause itself: the state is paused there; after resuming it goes back to running.
    std::vector<DebugState::Kind> states;
    struct Watcher : DebugEngine::Listener {
        std::vector<DebugState::Kind>* states;
        void debugEngineChanged(const DebugEngine& engine, unsigned changes) override {
            if (changes & DebugEngine::stateChanged) states->push_back(engine.state().kind);
        }
    } watcher;
    watcher.states = &states;
    engine.addListener(&watcher);
    runSession(loop, engine, "Print 1\nStop\nPrint 2\n", {});
    engine.removeListener(&watcher);
    using K = DebugState::Kind;
    EXPECT_EQ(states, (std::vector<K>{K::running, K::paused, K::running, K::finished}));
}

TEST_F(DebugEngineTest, AFinishedRunKeepsItsPictureAndAFailedOneKeepsTheLastPause) {
    Session s = runSession(loop, engine, "Var x As Integer = 1\nStop\nVar y As String = \"two\"\n", {});
    EXPECT_EQ(engine.state(), DebugState::finished());
    EXPECT_FALSE(engine.isDebugging());
    EXPECT_EQ(engine.currentLine(), 2);
    EXPECT_EQ(engine.currentFileName(), "Main.code");
    ASSERT_EQ(engine.variableInspector().variables().size(), 2u) << "the final scope, not the pause's";
    EXPECT_EQ(engine.variableInspector().variables()[1].value, "two");

    Session failed = runSession(loop, engine, "Var x As Integer = 1\nStop\nVar y As Integer = 1 / 0\n", {});
    EXPECT_EQ(failed.outcome.status, RunOutcome::Status::failed);
    EXPECT_EQ(engine.state(), DebugState::finished());
    ASSERT_EQ(engine.variableInspector().variables().size(), 1u);
    EXPECT_EQ(engine.variableInspector().variables()[0].name, "x");
}

TEST_F(DebugEngineTest, StopEndsALongLoop) {
    SessionOptions options = actingOnceLooping([](DebugEngine& e) { e.stop(); });
    Session s =
        runSession(loop, engine,
                   "Var n As Integer = 0\nPrint \"started\"\nLooping()\nWhile True\n  n = n + 1\nEnd While\n",
                   {}, options);
    EXPECT_EQ(s.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(s.output, "started\n");
    EXPECT_EQ(engine.state(), DebugState::idle());
    EXPECT_TRUE(s.pauses.empty());
}

TEST_F(DebugEngineTest, AStepAskedForWhileALoopRunsPausesAtItsNextStatement) {
    SessionOptions options = actingOnceLooping([](DebugEngine& e) { e.stepInto(); });
    Session s =
        runSession(loop, engine, "Var n As Integer = 0\nLooping()\nWhile True\n  n = n + 1\nEnd While\n",
                   {Command::stop}, options);
    EXPECT_EQ(s.outcome.status, RunOutcome::Status::stopped);
    ASSERT_EQ(s.pauses.size(), 1u);
    EXPECT_TRUE(s.pauses[0].starts_with("3 Main.code") || s.pauses[0].starts_with("4 Main.code"))
        << s.pauses[0];
}

TEST_F(DebugEngineTest, StopEndsAWaitForConsoleInputAndTheLineIsNotUsed) {
    // The host's input waits for the console and gives up when the run's stop flag is set.
    auto stopFlag = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> waiting{false};
    SessionOptions options;
    options.stopFlag = stopFlag;
    options.input = [&](const std::string&) {
        waiting = true;
        while (!stopFlag->load())
            std::this_thread::sleep_for(1ms);
        return std::string("too late");
    };
    options.registerModules = [](Interpreter& in) {
        in.globals->define(Symbol::intern("ReadLine"),
                           TolvarineValue::makeCallable("ReadLine", 0, [](Arguments, Interpreter& i) {
                               return TolvarineValue::makeText(i.inputHandler("? "));
                           }));
    };
    options.whileRunning = [&](DebugEngine& e) {
        while (!waiting)
            std::this_thread::sleep_for(1ms);
        e.stop();
    };
    Session s = runSession(loop, engine, "Print \"before\"\nPrint \"got \" + ReadLine()\nPrint \"after\"\n",
                           {}, options);
    EXPECT_EQ(s.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(s.output, "before\n");
}

TEST_F(DebugEngineTest, StopEndsASleepInAModuleFunction) {
    // Module functions that wait poll the run's stop flag, as System.Sleep does.
    std::atomic<bool> napping{false};
    SessionOptions options;
    options.registerModules = [&napping](Interpreter& in) {
        in.globals->define(Symbol::intern("Nap"),
                           TolvarineValue::makeCallable("Nap", 0, [&napping](Arguments, Interpreter& i) {
                               napping = true;
                               auto until = std::chrono::steady_clock::now() + 30s;
                               while (std::chrono::steady_clock::now() < until) {
                                   if (i.stopRequested()) throw TolvarineError::debugStopSignal();
                                   std::this_thread::sleep_for(1ms);
                               }
                               return TolvarineValue();
                           }));
    };
    options.whileRunning = [&](DebugEngine& e) {
        while (!napping)
            std::this_thread::yield();
        e.stop();
    };
    auto started = std::chrono::steady_clock::now();
    Session s = runSession(loop, engine, "Nap()\nPrint \"woke\"\n", {}, options);
    EXPECT_EQ(s.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(s.output, "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(DebugEngineTest, AResumeLeftFromAnEarlierRunDoesNotPassTheFirstPauseOfTheNext) {
    engine.continueRun();
    engine.stop();
    Session s =
        runSession(loop, engine, "Print 1\nPrint 2\n", {Command::continueRun}, {.fromFirstLine = true});
    EXPECT_EQ(s.pauses, std::vector<std::string>{"1 Main.code | |"});
    EXPECT_EQ(s.output, "1\n2\n");
}

TEST_F(DebugEngineTest, BreakpointsAreAddedOnceAndListedPerFileWhenEnabled) {
    engine.addBreakpoint("Main.code", 3);
    engine.addBreakpoint("Main.code", 5);
    engine.addBreakpoint("main.code", 3);
    engine.addBreakpoint("Other.code", 3);
    engine.addBreakpoint("Main.code", 3);
    ASSERT_EQ(engine.breakpoints().size(), 4u);
    std::vector<Breakpoint> edited = engine.breakpoints();
    edited[1].isEnabled = false;
    engine.setBreakpoints(edited);
    engine.addBreakpoint("Main.code", 5); // stays disabled
    ASSERT_EQ(engine.breakpoints().size(), 4u);
    EXPECT_FALSE(engine.breakpoints()[1].isEnabled);
    EXPECT_EQ(engine.breakpointLines("Main.code"), (std::set<std::int64_t>{3}));
    EXPECT_TRUE(engine.breakpointLines("Nothing.code").empty());
    EXPECT_NE(engine.breakpoints()[0].id, engine.breakpoints()[2].id);
}

TEST_F(DebugEngineTest, FramesCountDepthAndNeverGoBelowZero) {
    engine.start(false);
    engine.popFrame();
    EXPECT_EQ(engine.callDepth(), 0);
    engine.pushFrame("Outer", 8, "Main.code");
    engine.pushFrame("Inner", 3, "Lib.code");
    loop.drain();
    ASSERT_EQ(engine.callStack().size(), 2u);
    Uuid outerId = engine.callStack()[0].id;
    EXPECT_EQ(engine.callStack()[1],
              (DebugEngine::CallFrame{engine.callStack()[1].id, "Inner", 3, "Lib.code"}));
    engine.popFrame();
    engine.pushFrame("Again", 4, "Main.code");
    loop.drain();
    ASSERT_EQ(engine.callStack().size(), 2u);
    EXPECT_EQ(engine.callStack()[0].id, outerId) << "a frame still there keeps its id";
    EXPECT_EQ(engine.callStack()[1].name, "Again");
    engine.popFrame();
    engine.popFrame();
    engine.popFrame();
    loop.drain();
    EXPECT_EQ(engine.callDepth(), 0);
    EXPECT_TRUE(engine.callStack().empty());
    engine.stepOut();
    EXPECT_EQ(engine.pauseDepth(), 0);
    engine.reset();
}

TEST_F(DebugEngineTest, DeepStacksKeepEveryFrameAndReuseTheirSlots) {
    engine.start(false);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 700; ++i)
            engine.pushFrame("F" + std::to_string(i % 7), i + round, "Main.code");
        loop.drain();
        ASSERT_EQ(engine.callStack().size(), 700u);
        EXPECT_EQ(engine.callStack()[699],
                  (DebugEngine::CallFrame{engine.callStack()[699].id, "F6", 699 + round, "Main.code"}));
        EXPECT_EQ(engine.callStack()[256].line, 256 + round);
        for (int i = 0; i < 700; ++i)
            engine.popFrame();
        loop.drain();
        EXPECT_TRUE(engine.callStack().empty());
    }
    engine.reset();
}

// A pause copies the variables on the run thread, before the window's part of it: that part only shows
// rows made already, so a program holding a million entries does not hold the window while they are
// copied. The window's thread here finds the scope changed when its block comes (as it would, were the
// program still running): the rows show the scope as the run thread left it.
TEST_F(DebugEngineTest, APauseCopiesTheVariablesOnTheRunThreadAndTheWindowOnlyShowsThem) {
    struct ChangingOnTheWay final : MainThreadDispatcher {
        QueuedMainThread& loop;
        Environment* scope = nullptr;
        explicit ChangingOnTheWay(QueuedMainThread& loop) : loop(loop) {}
        bool isMainThread() const override { return loop.isMainThread(); }
        void post(std::function<void()> block) override { loop.post(std::move(block)); }
        void runAndWait(std::function<void()> block) override {
            scope->assign(Symbol::intern("x"), TolvarineValue::makeText("changed on the way"), 1);
            loop.runAndWait(std::move(block));
        }
    } dispatcher(loop);
    EnvironmentRef scope = Environment::make();
    scope->define(Symbol::intern("x"), TolvarineValue::makeText("at the pause"));
    dispatcher.scope = scope.get();
    engine.start(false);
    engine.runStarting(nullptr, &dispatcher);
    RunThread thread([&] { engine.checkpoint(3, "Main.code", *scope, {3}); });
    ASSERT_TRUE(loop.runUntil([&] { return engine.state().isPaused(); }));
    ASSERT_EQ(engine.variableInspector().variables().size(), 1u);
    EXPECT_EQ(engine.variableInspector().variables()[0].value, "at the pause");
    engine.continueRun();
    thread.join();
    loop.drain();
    engine.runEnded(RunOutcome::Status::finished, nullptr);
}

TEST_F(DebugEngineTest, ARecursiveProgramDoesNotFloodTheMainQueueWithFrames) {
    // The main thread is busy for the whole run: every frame change rides along with one queued block.
    const char* program = "Function Fib(n)\n"
                          "  If n < 2 Then Return n\n"
                          "  Return Fib(n - 1) + Fib(n - 2)\n"
                          "End Function\n"
                          "Print Fib(15)\n";
    RunRequest request;
    request.source = program;
    request.debugEngine = &engine;
    request.host = loop.host();
    std::string output;
    request.output = [&](const std::string& text) { output += text; };
    engine.start(false);
    std::size_t before = loop.postedCount();
    RunOutcome outcome;
    RunThread thread([&] { outcome = runProgram(request); });
    thread.join();
    EXPECT_LE(loop.postedCount() - before, 1u) << "Fib(15) makes 1973 calls";
    loop.drain();
    engine.runEnded(outcome.status, nullptr);
    EXPECT_EQ(output, "610");
    EXPECT_TRUE(engine.callStack().empty());
}

// A debug run whose breakpoint is never reached calls as a plain run does, also where its main file runs
// on the tree: a statement there with nothing that may pause on it takes no look of the debugger, so the
// calls the bytecode enters below it push no frame (before, the first such statement made every call of
// the run report itself).
TEST_F(DebugEngineTest, ADebugRunThatNeverPausesReportsNoCallTheBytecodeEnters) {
    struct CountingHook final : DebugHook {
        CountingHook() { setAttention(false); }
        bool checkpoint(std::int64_t, const std::string&, Environment&, const std::set<std::int64_t>&) override {
            ++looks;
            return true;
        }
        bool pauseAtStop(std::int64_t, const std::string&, Environment&) override { return true; }
        void pushFrame(Symbol, std::int64_t, Symbol) override {
            ++pushed;
            ++depth;
        }
        void popFrame() override { --depth; }
        std::size_t frameDepth() const override { return depth; }
        void insertFrames(std::size_t, const std::vector<EnteredFrame>& frames) override {
            pushed += frames.size();
            depth += frames.size();
        }
        bool isDebugging() const override { return true; }
        std::set<std::int64_t> breakpointLines(const std::string&) override { return {8}; }
        std::size_t looks = 0, pushed = 0, depth = 0;
    } hook;
    RunRequest request;
    request.source = "Function Fib(n)\n"                 // 1
                     "  If n < 2 Then Return n\n"         // 2
                     "  Return Fib(n - 1) + Fib(n - 2)\n" // 3
                     "End Function\n"                     // 4
                     "Print Fib(15)\n"                    // 5
                     "Sub NeverCalled()\n"                // 6
                     "  Print 0\n"                        // 7
                     "End Sub\n";                         // 8 (its breakpoint: never reached)
    request.debugEngine = &hook;
    request.breakpointLines = {8};
    request.host = loop.host();
    std::string output;
    request.output = [&](const std::string& text) { output += text; };
    RunOutcome outcome;
    RunThread thread([&] { outcome = runProgram(request); });
    thread.join();
    loop.drain();
    EXPECT_EQ(outcome.status, RunOutcome::Status::finished) << outcome.errorText;
    EXPECT_EQ(output, "610");
    EXPECT_EQ(hook.looks, 0u);
    EXPECT_LE(hook.pushed, 1u) << "Fib(15) makes 1973 calls";
    EXPECT_EQ(hook.depth, 0u);
}

TEST_F(DebugEngineTest, APublishingBlockLeftFromTheLastRunDoesNotLetASecondOneQueue) {
    // The last run ended (and showed its frames) while its publishing block still waited.
    auto stopFlag = std::make_shared<std::atomic<bool>>(false);
    engine.start(false);
    engine.runStarting(stopFlag, &loop);
    engine.pushFrame("Outer", 1, "Main.code");
    engine.finish();
    engine.start(false);
    engine.runStarting(stopFlag, &loop);
    const std::size_t before = loop.postedCount();
    engine.pushFrame("First", 2, "Main.code");
    int ran = 0;
    loop.runUntil([&] { return ran++ == 1; }, 1s); // the last run's block alone
    engine.pushFrame("Second", 3, "Main.code");
    EXPECT_EQ(loop.postedCount() - before, 1u) << "one publishing block waits at a time";
    loop.drain();
    ASSERT_EQ(engine.callStack().size(), 2u);
    EXPECT_EQ(engine.callStack()[1].name, "Second");
    engine.reset();
}

TEST_F(DebugEngineTest, CallStacksShownWhileTheProgramRunsAreOnesItHad) {
    // The main thread publishes as fast as it can while the program goes down two chains of calls in
    // turn: every stack it shows must be one the program had, never frames of both chains at once.
    const char* program = "Function A(n)\n"            // 1
                          "  If n = 0 Then Return 0\n" // 2
                          "  Return B(n - 1)\n"        // 3
                          "End Function\n"             // 4
                          "Function B(n)\n"            // 5
                          "  If n = 0 Then Return 0\n" // 6
                          "  Return A(n - 1)\n"        // 7
                          "End Function\n"             // 8
                          "Function C(n)\n"            // 9
                          "  If n = 0 Then Return 0\n" // 10
                          "  Return D(n - 1)\n"        // 11
                          "End Function\n"             // 12
                          "Function D(n)\n"            // 13
                          "  If n = 0 Then Return 0\n" // 14
                          "  Return C(n - 1)\n"        // 15
                          "End Function\n"             // 16
                          "For i = 1 To 5000\n"        // 17
                          "  A(3)\n"                   // 18
                          "  C(3)\n"                   // 19
                          "Next\n";                    // 20
    struct Checker : DebugEngine::Listener {
        std::vector<std::string> faults;
        void debugEngineChanged(const DebugEngine& engine, unsigned changes) override {
            if (!(changes & DebugEngine::callStackChanged) || engine.callStack().empty()) return;
            // name@line of each frame: the chain's first call, then the two calls inside it in turn.
            const bool chainA = engine.callStack()[0].name == "A";
            const std::string first = chainA ? "A@18" : "C@19";
            const std::string inside[2] = {chainA ? "B@3" : "D@11", chainA ? "A@7" : "C@15"};
            std::string shown, expected;
            for (std::size_t i = 0; i < engine.callStack().size(); ++i) {
                const DebugEngine::CallFrame& frame = engine.callStack()[i];
                shown += " " + frame.name + "@" + std::to_string(frame.line) + " " + frame.fileName;
                expected += " " + (i == 0 ? first : inside[(i - 1) % 2]) + " Main.code";
            }
            if (shown != expected) faults.push_back(shown);
        }
    } checker;
    engine.addListener(&checker);
    Session s = runSession(loop, engine, program, {});
    engine.removeListener(&checker);
    EXPECT_EQ(s.outcome.status, RunOutcome::Status::finished);
    EXPECT_TRUE(checker.faults.empty())
        << checker.faults.size() << " stacks never had, first:" << checker.faults[0];
    EXPECT_TRUE(engine.callStack().empty());
}

TEST(VariableInspectorTest, ListsProgramVariablesSortedByNameWithTypesAndShadowing) {
    EnvironmentRef globals = Environment::make();
    auto define = [](Environment& scope, const char* name, TolvarineValue value) {
        scope.define(Symbol::intern(name), std::move(value));
    };
    define(*globals, "b", TolvarineValue::makeInteger(2));
    define(*globals, "a", TolvarineValue::makeText("x"));
    define(*globals, "Zebra", TolvarineValue::makeDouble(1.5));
    define(*globals, "Math", TolvarineValue::makeObject(TolvarineInstance::make("Math")));
    globals->stdlibNames.insert(Symbol::intern("Math"));
    define(*globals, "math", TolvarineValue::makeBoolean(true));
    define(*globals, "f",
           TolvarineValue::makeCallable("f", 0, [](Arguments, Interpreter&) { return TolvarineValue(); }));
    define(*globals, "nothing", TolvarineValue());
    EnvironmentRef local = Environment::make(globals);
    define(*local, "b", TolvarineValue::makeText("inner"));

    VariableInspector inspector;
    int changes = 0;
    struct Counter : VariableInspector::Listener {
        int* count;
        void variablesChanged(const VariableInspector&) override { ++*count; }
    } counter;
    counter.count = &changes;
    inspector.addListener(&counter);
    inspector.update(*local);
    std::vector<std::string> rows;
    for (const InspectedVariable& v : inspector.variables())
        rows.push_back(v.name + ":" + v.typeName + "=" + v.value);
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Zebra:Double=1.5", "a:String=x", "b:String=inner", "b:Integer=2",
                                        "f:Function=<f>", "math:Boolean=True", "nothing:Nil=Nil"}));
    EXPECT_EQ(changes, 1);

    std::vector<Uuid> firstIds;
    for (const InspectedVariable& v : inspector.variables())
        firstIds.push_back(v.id);
    inspector.update(*local);
    EXPECT_NE(inspector.variables()[0].id, firstIds[0]) << "rows of two rebuilds never share an id";
    inspector.clear();
    EXPECT_TRUE(inspector.variables().empty());
    EXPECT_EQ(changes, 3);
    inspector.removeListener(&counter);
}

TEST(VariableInspectorTest, ChildrenUnfoldArraysInOrderAndDictionariesAndObjectsByName) {
    auto names = [](const std::vector<InspectedVariable>& rows) {
        std::string text;
        for (const InspectedVariable& v : rows)
            text += v.name + ":" + v.typeName + "=" + v.value + " ";
        return text;
    };
    TolvarineValue array = TolvarineValue::makeArray(
        {TolvarineValue::makeInteger(3), TolvarineValue::makeArray({TolvarineValue::makeText("deep")})});
    InspectedVariable arrayRow = InspectedVariable::make("list", array);
    EXPECT_EQ(names(arrayRow.children()), "[0]:Integer=3 [1]:Array=[deep] ");
    EXPECT_EQ(names(arrayRow.children()[1].children()), "[0]:String=deep ");

    Dictionary entries;
    entries.set("z", TolvarineValue::makeInteger(1));
    entries.set("B", TolvarineValue::makeInteger(2));
    entries.set("a", TolvarineValue::makeInteger(3));
    EXPECT_EQ(names(InspectedVariable::make("d", TolvarineValue::makeDictionary(entries)).children()),
              "B:Integer=2 a:Integer=3 z:Integer=1 ");

    InstanceRef point = TolvarineInstance::make("Point");
    point->properties.set("y", TolvarineValue::makeInteger(2));
    point->properties.set("_id", TolvarineValue::makeText("p1"));
    point->properties.set("X", TolvarineValue::makeInteger(1));
    point->addMethod("Move", "Point.Move", 0, [](Arguments, Interpreter&) { return TolvarineValue(); });
    InspectedVariable pointRow = InspectedVariable::make("p", TolvarineValue::makeObject(point));
    EXPECT_EQ(pointRow.typeName, "Point");
    EXPECT_EQ(names(pointRow.children()), "X:Integer=1 _id:String=p1 y:Integer=2 ");

    for (const TolvarineValue& empty :
         {TolvarineValue::makeArray(), TolvarineValue::makeDictionary(),
          TolvarineValue::makeObject(TolvarineInstance::make("Empty")), TolvarineValue::makeText("abc"),
          TolvarineValue::makeInteger(1), TolvarineValue()})
        EXPECT_TRUE(InspectedVariable::make("v", empty).children().empty()) << empty.description();
}

// A pause never builds the whole text of a huge value: the row's text stops near the limit (not inside
// a character) while a small value shows its whole text form; parts are made one at a time.
TEST(VariableInspectorTest, RowTextsOfHugeValuesAreCutAndPartsAreMadeOneAtATime) {
    std::vector<TolvarineValue> items;
    for (int i = 0; i < 100000; ++i)
        items.push_back(TolvarineValue::makeInteger(i));
    TolvarineValue huge = TolvarineValue::makeArray(std::move(items));
    InspectedVariable row = InspectedVariable::make("a", huge);
    EXPECT_LE(row.value.size(), InspectedVariable::kValuePreviewLimit + 3);
    EXPECT_EQ(row.value.substr(0, 10), "[0, 1, 2, ");
    EXPECT_EQ(row.value.substr(row.value.size() - 3), "\u2026");

    InspectedChildren parts(huge);
    ASSERT_EQ(parts.size(), 100000u);
    EXPECT_EQ(parts.at(99999).name, "[99999]");
    EXPECT_EQ(parts.at(99999).value, "99999");

    // Cut at a character boundary: "é" is two bytes and never split.
    std::string accents;
    for (int i = 0; i < 600; ++i)
        accents += "\u00e9";
    std::string cut = InspectedVariable::make("t", TolvarineValue::makeText(accents)).value;
    EXPECT_EQ(cut, accents.substr(0, 1000) + "\u2026");
    cut = InspectedVariable::make("t", TolvarineValue::makeText("a" + accents)).value;
    EXPECT_EQ(cut, "a" + accents.substr(0, 998) + "\u2026");

    Dictionary entries;
    entries.set("k",
                TolvarineValue::makeArray({TolvarineValue::makeText("x"), TolvarineValue::makeDouble(1.5)}));
    TolvarineValue small = TolvarineValue::makeDictionary(entries);
    EXPECT_EQ(InspectedVariable::make("d", small).value, small.description());
    EXPECT_EQ(previewText(small, 6), "{k: [x\u2026");
}

// Opening a dictionary of 100,000 entries puts its first rows in key order, not all of its keys; the
// rows asked for one after another, or from anywhere, still come in key order to the last.
TEST(VariableInspectorTest, ADictionaryPutsItsKeysInOrderAsItsRowsAreAskedFor) {
    constexpr std::size_t kEntries = 100000;
    Dictionary entries;
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::size_t k = (i * 7919) % kEntries; // the keys come in no order
        entries.set("key" + std::to_string(k), TolvarineValue::makeInteger(std::int64_t(k)));
    }
    const TolvarineValue dictionary = TolvarineValue::makeDictionary(entries);
    InspectedChildren opened(dictionary);
    EXPECT_EQ(opened.at(0).name, "key0");
    EXPECT_EQ(opened.at(1).name, "key1");
    EXPECT_EQ(opened.at(2).name, "key10");
    EXPECT_LE(opened.ordered(), 1000u) << "the first rows, not all " << kEntries;

    std::vector<std::string> keys;
    for (std::size_t i = 0; i < kEntries; ++i)
        keys.push_back("key" + std::to_string(i));
    std::sort(keys.begin(), keys.end());
    InspectedChildren walked(dictionary);
    for (std::size_t i = 0; i < kEntries; ++i)
        ASSERT_EQ(walked.at(i).name, keys[i]) << i;
    EXPECT_EQ(walked.ordered(), kEntries);
    InspectedChildren jumped(dictionary);
    for (std::size_t i : {std::size_t(70000), std::size_t(5), kEntries - 1, std::size_t(69999)})
        EXPECT_EQ(jumped.at(i).name, keys[i]) << i;
}

// The rows a pause replaces go to where the inspector's owner lets them go, and a SlicedRelease frees a
// copy of 100,000 entries a bounded number of parts per call; a value another holder still shares (a
// detail view left open) is only let go, whole for that holder.
TEST(VariableInspectorTest, ReplacedRowsAreLetGoASliceAtATime) {
    EnvironmentRef scope = Environment::make();
    Dictionary entries;
    for (int i = 0; i < 100000; ++i)
        entries.set("k" + std::to_string(i), TolvarineValue::makeArray({TolvarineValue::makeInteger(i),
                                                                        TolvarineValue::makeText("v")}));
    scope->define(Symbol::intern("table"), TolvarineValue::makeDictionary(entries));
    scope->define(Symbol::intern("words"), TolvarineValue::makeArray(std::vector<TolvarineValue>(
                                               50000, TolvarineValue::makeText("a text of some length"))));
    SlicedRelease released;
    VariableInspector inspector;
    inspector.setLetGo([&](std::vector<InspectedVariable> rows) { released.add(std::move(rows)); });
    inspector.update(*scope);
    EXPECT_TRUE(released.empty());
    const TolvarineValue stillShown = inspector.variables()[1].rawValue; // "words", held by a view
    inspector.update(*scope);
    EXPECT_FALSE(released.empty()) << "the first pause's copies wait to be let go";
    ASSERT_EQ(inspector.variables().size(), 2u);
    int calls = 0;
    while (released.releaseSome(1000))
        ++calls;
    EXPECT_GE(calls, 200) << "100,000 entries and their 200,000 parts, 1,000 a call";
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(stillShown.arrayCount(), 50000u);
    EXPECT_EQ(stillShown.arrayElement(49999).textValue(), "a text of some length");
    inspector.clear();
    EXPECT_FALSE(released.empty());
    while (released.releaseSome(100000)) {
    }
}

// The rows outlive the pause on the main thread while the program runs on: they must share no counted
// storage with it, show the values of the pause, and copy a self-containing object without looping.
TEST(VariableInspectorTest, RowsKeepACopyOfThePauseThatSharesNothingWithTheProgram) {
    EnvironmentRef scope = Environment::make();
    TolvarineValue list = TolvarineValue::makeArray({TolvarineValue::makeText("before")});
    InstanceRef node = TolvarineInstance::make("Node");
    node->properties.set("Label", TolvarineValue::makeText("n"));
    node->properties.set("Next", TolvarineValue::makeObject(node)); // a cycle through the object itself
    scope->define(Symbol::intern("list"), list);
    scope->define(Symbol::intern("node"), TolvarineValue::makeObject(node));

    VariableInspector inspector;
    inspector.update(*scope);

    TolvarineValue* stored = scope->findLocal(Symbol::intern("list"));
    list = TolvarineValue();
    EXPECT_TRUE(stored->isUniquelyReferenced()) << "no row holds the program's array";
    stored->mutableArrayItems().front() = TolvarineValue::makeText("after"); // changed in place
    ASSERT_EQ(inspector.variables().size(), 2u);
    const InspectedVariable& listRow = inspector.variables()[0];
    EXPECT_EQ(listRow.children().front().value, "before");

    const InspectedVariable& nodeRow = inspector.variables()[1];
    std::vector<InspectedVariable> properties = nodeRow.children();
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[1].name, "Next");
    EXPECT_EQ(properties[1].children()[0].value, "n");
    EXPECT_EQ(&properties[1].rawValue.instance(), &nodeRow.rawValue.instance()) << "the cycle is kept";
    EXPECT_EQ(node->useCount(), 3) << "the scope, the cycle and the test's reference; no row";
    node->properties.set("Next", TolvarineValue()); // let the test's cycle go
    nodeRow.rawValue.instance().properties.set("Next", TolvarineValue());
}

// Arrays and dictionaries are copied on write, so a program holds `a = [a, a]` nested 64 deep in 64
// arrays: a pause copies each shared storage once (2^64 copies held the window for ever), and the rows
// still share nothing with the program.
TEST(VariableInspectorTest, APauseCopiesStorageThatManyValuesShareOnce) {
    EnvironmentRef scope = Environment::make();
    TolvarineValue lattice = TolvarineValue::makeArray({TolvarineValue::makeInteger(7)});
    Dictionary entries;
    entries.set("k", TolvarineValue::makeInteger(1));
    TolvarineValue dictionary = TolvarineValue::makeDictionary(entries);
    for (int i = 0; i < 64; ++i) {
        lattice = TolvarineValue::makeArray({lattice, lattice});
        dictionary = TolvarineValue::makeArray({dictionary, dictionary});
    }
    scope->define(Symbol::intern("lattice"), lattice);
    scope->define(Symbol::intern("tables"), dictionary);

    VariableInspector inspector;
    inspector.update(*scope);
    ASSERT_EQ(inspector.variables().size(), 2u);
    for (const InspectedVariable& row : inspector.variables()) {
        const TolvarineValue& program = *scope->findLocal(Symbol::intern(row.name));
        const auto& items = row.rawValue.arrayItems();
        EXPECT_NE(&items, &program.arrayItems()) << row.name;
        EXPECT_EQ(&items[0].arrayItems(), &items[1].arrayItems()) << row.name << ": one copy, shared";
        EXPECT_EQ(row.children()[1].children().size(), 2u);
    }
    const TolvarineValue* bottom = &inspector.variables()[1].rawValue;
    while (bottom->isArray())
        bottom = &bottom->arrayItems()[1];
    EXPECT_NE(&bottom->dictionaryEntries(), &entries);
    EXPECT_EQ(bottom->dictionaryEntries().find("k")->integerValue(), 1);
}

// Once a run is over nothing changes its values: the rows of its end keep what is data alone as it is (a
// program ending with a million entries is shown without a copy of them), and still copy whatever
// reaches an object or a function, whose methods, setter and body belong to the run. Rows read the same
// either way.
TEST(VariableInspectorTest, RowsOfAnEndedRunKeepItsDataAndCopyItsObjectsAndFunctions) {
    EnvironmentRef scope = Environment::make();
    Dictionary entries;
    entries.set("k1", TolvarineValue::makeInteger(1));
    entries.set("nested",
                TolvarineValue::makeArray({TolvarineValue::makeText("x"), TolvarineValue::makeDouble(2.5)}));
    scope->define(Symbol::intern("d"), TolvarineValue::makeDictionary(entries));
    // An array reached many times over: walked once, not once per way to it.
    TolvarineValue shared = TolvarineValue::makeArray({TolvarineValue::makeInteger(7)});
    for (int i = 0; i < 64; ++i)
        shared = TolvarineValue::makeArray({shared, shared});
    InstanceRef point = TolvarineInstance::make("Point");
    point->properties.set("X", TolvarineValue::makeInteger(1));
    point->addMethod("Move", "Point.Move", 0, [](Arguments, Interpreter&) { return TolvarineValue(); });
    scope->define(
        Symbol::intern("withObject"),
        TolvarineValue::makeArray({TolvarineValue::makeInteger(0), TolvarineValue::makeObject(point)}));
    scope->define(Symbol::intern("f"), TolvarineValue::makeCallable(
                                           "f", 1, [](Arguments, Interpreter&) { return TolvarineValue(); }));

    VariableInspector ended, paused;
    paused.update(*scope);
    // 2^64 ways into its first element: only the ended run's rows, which copy none of it, show it.
    scope->define(Symbol::intern("lattice"), shared);
    ended.updateAfterRun(*scope);
    auto texts = [](const VariableInspector& inspector) {
        std::vector<std::string> rows;
        for (const InspectedVariable& v : inspector.variables())
            if (v.name != "lattice") rows.push_back(v.name + ":" + v.typeName + "=" + v.value);
        return rows;
    };
    EXPECT_EQ(texts(ended), texts(paused));
    ASSERT_EQ(ended.variables().size(), 4u);
    const auto row = [&](std::size_t k) -> const TolvarineValue& { return ended.variables()[k].rawValue; };
    auto program = [&](const char* name) -> const TolvarineValue& {
        return *scope->findLocal(Symbol::intern(name));
    };

    EXPECT_EQ(&row(0).dictionaryEntries(), &program("d").dictionaryEntries()) << "kept, not copied";
    EXPECT_EQ(&row(2).arrayItems(), &program("lattice").arrayItems());
    EXPECT_NE(&row(3).arrayItems(), &program("withObject").arrayItems()) << "an object inside: copied";
    const TolvarineInstance& copied = row(3).arrayItems()[1].instance();
    EXPECT_NE(&copied, point.get());
    EXPECT_TRUE(copied.methods.empty()) << "a copy carries none of the run's methods";
    EXPECT_EQ(copied.properties.find("X")->integerValue(), 1);
    EXPECT_EQ(ended.variables()[1].value, "<f>");
    EXPECT_NE(&row(1).callable(), &program("f").callable()) << "a function: a copy that calls nothing";
}

// A pause in a program holding a long linked list and a deeply nested array: the rows copy both without
// running out of stack, and rows and program let them go the same way.
TEST(VariableInspectorTest, PausedValuesOfAnyDepthAreCopiedAndLetGo) {
    constexpr int kLevels = 300000;
    EnvironmentRef scope = Environment::make();
    TolvarineValue head;
    TolvarineValue nested = TolvarineValue::makeArray();
    for (int i = 0; i < kLevels; ++i) {
        InstanceRef node = TolvarineInstance::make("Node");
        node->properties.set("Value", TolvarineValue::makeInteger(i));
        node->properties.set("Next", std::move(head));
        head = TolvarineValue::makeObject(std::move(node));
        nested = TolvarineValue::makeArray({std::move(nested)});
    }
    scope->define(Symbol::intern("head"), std::move(head));
    scope->define(Symbol::intern("nested"), std::move(nested));

    VariableInspector inspector;
    inspector.update(*scope);
    ASSERT_EQ(inspector.variables().size(), 2u);
    int length = 0;
    for (TolvarineValue node = inspector.variables()[0].rawValue; node.isObject();
         node = *node.instance().properties.find("Next"))
        ++length;
    EXPECT_EQ(length, kLevels);
    EXPECT_EQ(inspector.variables()[1].rawValue.description().size(), std::size_t(2 * kLevels + 2));

    scope = nullptr;
    inspector.clear();
    EXPECT_TRUE(inspector.variables().empty());
}
