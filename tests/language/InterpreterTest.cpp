// What program tables cannot reach: the run pipeline's outcome fields, stopping from outside, the
// debugger hook, native callbacks, import failures with known folders, release on the main thread.
#include "language/tree/Interpreter.h"

#include "ProgramToItsEnd.h"
#include "language/run/RunPipeline.h"
#include "language/syntax/Lexer.h"
#include "language/syntax/Parser.h"
#include "language/tree/RunState.h"
#include "language/values/MainThread.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace tolvarine;
namespace fs = std::filesystem;
using tolvarine::testing::FinishedRun;
using tolvarine::testing::runToItsEnd;

namespace {

// A fresh folder for files a test imports.
class TempFolder {
public:
    // The process id keeps test processes that run side by side apart, and the counter keeps the
    // folders of one process apart.
    TempFolder() {
        path = fs::temp_directory_path() /
               ("tolvarine-interp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempFolder() {
        // With an error code, remove_all reports a failure there instead of throwing, and an
        // exception leaving a destructor would end the whole test process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Binary mode writes the bytes exactly as given, which the test with bytes that are not UTF-8
    // needs. The stream is a temporary, so the file is closed, and its content complete, when this
    // returns.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
    fs::path path;

private:
    // A plain int shared by all folders of the process, so folders are to be made on one thread at
    // a time.
    static inline int counter = 0;
};

} // namespace

TEST(RunPipelineTest, ParseErrorEndsTheRunBeforeAnyStatement) {
    FinishedRun r = runToItsEnd("Print \"first\"\nPrint \"second\"\n\n\n\n\nIf x Then Else\n");
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.outcome.status, RunOutcome::Status::failed);
    EXPECT_EQ(r.outcome.errorText, "Parse Error (line 7): Unexpected token: 'Else'");
    EXPECT_EQ(r.outcome.fileName, "Main.code");
    EXPECT_EQ(r.outcome.callStack, "");
    // A Sub that is never called is checked all the same, though its body is read again only when called.
    r = runToItsEnd("Print \"first\"\nSub Never()\n  Print 1\n  Var x As\nEnd Sub\n");
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.outcome.errorText, "Parse Error (line 4): Expected type name");
}

TEST(RunPipelineTest, FinishedRunAndFileName) {
    RunRequest request;
    request.fileName = "Other.code";
    FinishedRun r = runToItsEnd("Sub S()\n  Print 1 / 0\nEnd Sub\nS()\n", request);
    EXPECT_EQ(r.outcome.status, RunOutcome::Status::failed);
    EXPECT_EQ(r.outcome.errorText, "Division by zero (line 2)");
    EXPECT_EQ(r.outcome.fileName, "Other.code");
    EXPECT_EQ(r.outcome.callStack, "  at S() \u2014 Other.code:1");

    // A source without any statement is a normal run that finishes, not an error.
    FinishedRun ok = runToItsEnd("// only a comment\n");
    EXPECT_EQ(ok.outcome.status, RunOutcome::Status::finished);
}

TEST(RunPipelineTest, RunawayRecursionEndsWithAnErrorAndItsFrames) {
    FinishedRun r = runToItsEnd("Function Down(n)\n  Return Down(n + 1)\nEnd Function\nDown(1)\n");
    // The checks below count frames in the call stack, which means something only for a failed
    // run, so the test ends here otherwise.
    ASSERT_EQ(r.outcome.status, RunOutcome::Status::failed);
    // Every frame is in the report, gathered as the error left each call; sanitizer builds go as deep.
    const auto frames = std::count(r.outcome.callStack.begin(), r.outcome.callStack.end(), '\n') + 1;
    // The frames are joined by line breaks with none after the last, hence the one added to the
    // count above. The call that would go one deeper is refused and has no frame of its own.
    EXPECT_EQ(frames, Interpreter::kMaxCallDepth);
    EXPECT_EQ(r.outcome.errorText, "Runtime Error (line 1): Too many nested calls (more than " +
                                       std::to_string(frames) +
                                       ") when calling 'Down'. Is there a recursion that never ends?");
}

TEST(RunPipelineTest, RecursionOnASmallStackEndsWithAnError) {
    // The depth limit assumes the run thread's own stack; on a smaller one the stack check ends it first.
    RunRequest request;
    request.source = "Function Down(n)\n  Return Down(n + 1)\nEnd Function\nDown(1)\n";
    RunOutcome outcome;
    // The last argument gives this thread a stack of 2 MiB. The outcome is written on that thread
    // and may be read only after the join.
    RunThread thread([&] { outcome = runProgram(request); }, {}, 2 * 1024 * 1024);
    thread.join();
    EXPECT_EQ(outcome.status, RunOutcome::Status::failed);
    // Only part of the text is compared: how deep the recursion gets before the small stack is
    // used up depends on the build, so the number in the message is not fixed.
    EXPECT_NE(outcome.errorText.find("Too many nested calls"), std::string::npos);
}

namespace {
// Runs `loop` after a file that prints "started", sets the stop flag once that is printed, and
// checks that the run ends stopped with nothing more printed.
void expectStoppedAfterItStarts(const std::string& loop) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    RunRequest request;
    request.source = "Var n As Integer = 0\nPrint \"started\"\n" + loop;
    request.stopFlag = stop;
    std::string output;
    // Orders the two threads: the run thread releases it from the output callback, and the test
    // thread waits on it before setting the flag. Without it the flag could be set before the loop
    // was ever entered.
    std::binary_semaphore printed(0);
    request.output = [&](const std::string& text) {
        output += text;
        printed.release();
    };
    RunOutcome outcome;
    RunThread thread([&] { outcome = runProgram(request); });
    // EXPECT rather than ASSERT: after a timeout the flag must still be set and the thread joined,
    // because the run uses this function's local variables by reference.
    EXPECT_TRUE(printed.try_acquire_for(std::chrono::seconds(60))) << loop;
    stop->store(true);
    thread.join();
    EXPECT_EQ(outcome.status, RunOutcome::Status::stopped) << loop;
    // The output callback gets the text of a Print without its line end, so none is expected here,
    // unlike in the outputs that runToItsEnd collects.
    EXPECT_EQ(output, "started") << loop;
}
} // namespace

TEST(RunPipelineTest, AStopFlagEndsAProgramThatRunsForever) {
    expectStoppedAfterItStarts("While True\n  n = n + 1\nEnd While\n");
}

TEST(RunPipelineTest, AStopFlagEndsALoopWithoutStatements) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    RunRequest request;
    request.source = "While True\nEnd While\n";
    request.stopFlag = stop;
    RunOutcome outcome;
    RunThread thread([&] { outcome = runProgram(request); });
    // This program prints nothing that could signal its start, so a short sleep gives it time to
    // enter the loop. A slow start does no harm: a flag set before the loop ends the run as
    // stopped too.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop->store(true);
    thread.join();
    EXPECT_EQ(outcome.status, RunOutcome::Status::stopped);
}

// Loops check the stop flag once per pass: every kind of loop, also one that only ever continues, one
// whose passes run no statement, and one in a Function's body, stops once the flag is set; so does a
// recursion without loops, whose calls check it.
TEST(RunPipelineTest, AStopFlagEndsEveryKindOfLoop) {
    // Each program must be unable to end in practice without reaching an error first. The Both
    // functions nest only 61 calls deep, from k = 1 to k = 61, but each level calls twice, which
    // makes about 2^60 calls. The For loops run towards or from the largest 64-bit integer, and `n
    // > 0` holds from the first pass on.
    const char* loops[] = {
        "For i = 1 To 9223372036854775807\n  n = n + 1\nNext\n",
        "For i = 9223372036854775807 To 0 Step -1\nNext\n",
        "Do\n  n = n + 1\nLoop While n > 0\n",
        "Do\nLoop Until False\n",
        "While True\n  n = n + 1\n  If n > 0 Then Continue\n  Print \"never\"\nEnd While\n",
        "Do\n  n = n + 1\n  Continue\nLoop While True\n",
        "For Each x In [1, 2]\n  While x > 0\n    n = n + x\n  End While\nNext\n",
        "Function Spin(k)\n  While k > 0\n    k = k + 1\n  End While\n  Return k\nEnd Function\nPrint Spin(1)\n",
        // No loop at all: calls that never end, each checking once.
        "Function Both(k)\n  If k > 60 Then Return 0\n  Var m As Integer = k + 1\n  Return Both(m) + Both(m)\nEnd Function\n"
        "Print Both(1)\n",
        // The same where a call enters its body on its parameters alone, with one parameter or two.
        "Function Both(k)\n  If k > 60 Then Return 0\n  Return Both(k + 1) + Both(k + 1)\nEnd Function\n"
        "Print Both(1)\n",
        "Function Both(k, s)\n  If k > 60 Then Return s\n  Return Both(k + 1, s) + Both(k + 1, 1)\n"
        "End Function\nPrint Both(1, 0)\n",
    };
    for (const char* loop : loops)
        expectStoppedAfterItStarts(loop);
}

TEST(RunPipelineTest, ModuleFunctionsSeeTheStopFlag) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    RunRequest request;
    request.stopFlag = stop;
    std::binary_semaphore waiting(0);
    // Wait is a native function that blocks the run from inside a statement. It tells the test
    // thread that it was entered, then polls the interpreter until the stop request shows.
    request.registerModules = [&waiting](Interpreter& in) {
        in.globals->define(Symbol::intern("Wait"),
                           TolvarineValue::makeCallable("Wait", 0, [&waiting](Arguments, Interpreter& i) {
                               waiting.release();
                               // Native code is not interrupted by the flag, so a function that
                               // waits has to ask for it, here once every millisecond.
                               while (!i.stopRequested())
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                               return TolvarineValue::makeText("woken");
                           }));
    };
    std::string output;
    request.output = [&output](const std::string& text) { output += text; };
    request.source = "Print Wait()\nPrint \"never\"\n";
    RunOutcome outcome;
    RunThread thread([&] { outcome = runProgram(request); });
    // The flag is set only once the run is inside Wait(): set earlier, the run stops before the call.
    EXPECT_TRUE(waiting.try_acquire_for(std::chrono::seconds(60)));
    stop->store(true);
    thread.join();
    // The flag does not cut off the statement under way: Wait returns normally and its Print still
    // writes "woken". The run then ends before the second Print.
    EXPECT_EQ(output, "woken");
    EXPECT_EQ(outcome.status, RunOutcome::Status::stopped);
}

// A C++ exception that is not the language's own error passes through the program's Catch, yet the
// Finally block still runs and the call stack is still gathered.
TEST(RunPipelineTest, ErrorsOfOtherTypesReportThePlaceTheyHappened) {
    RunRequest request;
    request.registerModules = [](Interpreter& in) {
        in.globals->define(
            Symbol::intern("Fail"),
            TolvarineValue::makeCallable("Fail", 0, [](Arguments, Interpreter&) -> TolvarineValue {
                // Thrown from within S(), so that the report has a frame to show.
                throw std::runtime_error("platform failure");
            }));
    };
    FinishedRun r =
        runToItsEnd("Sub S()\n  Fail()\nEnd Sub\nTry\n  S()\nCatch e\n  Print \"not caught\"\nFinally\n  "
                    "Print \"finally\"\nEnd Try\n",
                    request);
    // "not caught" is missing because Catch does not take this error; "finally" is there because
    // the block runs while the error is on its way out.
    EXPECT_EQ(r.output, "finally\n");
    // The exception's own text is reported unchanged, without the line number that the language's
    // errors carry.
    EXPECT_EQ(r.outcome.errorText, "platform failure");
    EXPECT_EQ(r.outcome.callStack, "  at S() \u2014 Main.code:1");
}

namespace {

// A slot of kind K that notes its tear-down in a shared log.
template <RunSlotKind K> struct NotingSlot final : RunSlot {
    static constexpr RunSlotKind kKind = K;
    // Not owned: the string must outlive the slot. While it is null, the tear-down notes nothing.
    std::string* log = nullptr;
    char mark = '?';
    // Runs after the mark is written, so whatever it does to other slots shows later in the log.
    std::function<void()> alsoOnTearDown;
    void tearDown() override {
        if (log) *log += mark;
        if (alsoOnTearDown) alsoOnTearDown();
    }
};
using WindowsSlot = NotingSlot<RunSlotKind::formWindows>;
using DatabasesSlot = NotingSlot<RunSlotKind::databases>;
using XmlSlot = NotingSlot<RunSlotKind::xmlElements>;
using PicturesSlot = NotingSlot<RunSlotKind::pictures>;

} // namespace

TEST(RunStateTest, SlotsEndInTheListsOrderWhateverOrderTheyWereMadeIn) {
    // Declared before the state, so it is destroyed after it and the slots never hold the address
    // of a string that is gone.
    std::string log;
    RunState state;
    // Generic over the slot type, as each alias of NotingSlot is a type of its own.
    auto note = [&log](auto& slot, char mark) {
        slot.log = &log;
        slot.mark = mark;
    };
    // The slots are made in the order p, d, w, which differs from the order expected at the end.
    note(state.slot<PicturesSlot>(), 'p');
    note(state.slot<DatabasesSlot>(), 'd');
    note(state.slot<WindowsSlot>(), 'w');
    // Comparing addresses shows that asking again gives the same object and does not replace it.
    EXPECT_EQ(&state.slot<DatabasesSlot>(), state.existingSlot<DatabasesSlot>()) << "made once";
    // Closing a window may touch a slot that was not there yet: it ends too.
    state.slot<WindowsSlot>().alsoOnTearDown = [&] { note(state.slot<XmlSlot>(), 'x'); };
    state.tearDown();
    // The window slot writes 'w' and then makes the XML slot in the middle of the tear-down.
    // Databases follow with 'd', then the new slot with 'x', and the pictures, although made
    // first, end last with 'p'.
    EXPECT_EQ(log, "wdxp");
    // existingSlot only looks, while slot would make a new one here and hide that the old one is
    // gone.
    EXPECT_EQ(state.existingSlot<WindowsSlot>(), nullptr);
    state.tearDown();
    EXPECT_EQ(log, "wdxp") << "a second tear-down finds nothing";
}

TEST(RunStateTest, TheRunsStateEndsBeforeTheHostHearsOfTheEndWhateverWayTheRunEnded) {
    // One program for each way to end: running out of statements, an unknown name, a thrown error,
    // and a stop from inside. Each calls Touch first, so that there is a slot to tear down.
    const struct {
        const char* program;
        RunOutcome::Status status;
    } cases[] = {
        {"Touch()\nPrint 1\n", RunOutcome::Status::finished},
        {"Touch()\nPrint nothingHere\n", RunOutcome::Status::failed},
        {"Touch()\nThrow \"no\"\n", RunOutcome::Status::failed},
        {"Touch()\nStopNow()\nPrint \"not reached\"\n", RunOutcome::Status::stopped},
    };
    for (const auto& c : cases) {
        std::string log;
        // Starts as false, so the test also fails if whenEnded is never called.
        bool slotGoneAtEnd = false;
        RunRequest request;
        request.registerModules = [&log](Interpreter& interpreter) {
            interpreter.globals->define(
                Symbol::intern("Touch"),
                TolvarineValue::makeCallable("Touch", 0, [&log](Arguments, Interpreter& i) {
                    // The first request for the slot makes it in this run's state, and the log
                    // pointer lets the test see its end from outside.
                    DatabasesSlot& slot = i.runState().slot<DatabasesSlot>();
                    slot.log = &log;
                    slot.mark = 'd';
                    return TolvarineValue();
                }));
            interpreter.globals->define(
                Symbol::intern("StopNow"),
                TolvarineValue::makeCallable("StopNow", 0, [](Arguments, Interpreter& i) {
                    // Sets the run's own stop flag from inside the run. The call itself returns
                    // normally, and the run stops before the next statement.
                    i.stopFlag()->store(true);
                    return TolvarineValue();
                }));
        };
        request.whenEnded = [&](Interpreter& interpreter) {
            // The host's callback must find the slot already gone, so the tear-down comes before
            // the callback.
            slotGoneAtEnd = interpreter.runState().existingSlot<DatabasesSlot>() == nullptr;
        };
        FinishedRun r = runToItsEnd(c.program, request);
        EXPECT_EQ(r.outcome.status, c.status) << c.program;
        // Exactly one 'd': the slot was torn down, and not a second time.
        EXPECT_EQ(log, "d") << c.program;
        EXPECT_TRUE(slotGoneAtEnd) << c.program;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos);
    }
}

// A main-file loop keeps the file's variables in registers around a library call; program code that the
// call runs (a library function's callback, a Function held in a property) finds them in their scope.
// Where that code fails, the run ends with the variables as the code and the loop left them.
TEST(InterpreterTest, AFailedCallbackOfALoopHoldingTheFilesVariablesLeavesThemInTheFile) {
    // Tick changes two of the file's variables and returns the third one's next value. It throws
    // in its third call, once log has become "sss", after it has already raised total.
    const std::string step = "Var total As Integer = 0\n"
                             "Var log As String = \"\"\n"
                             "Function Tick()\n"
                             "  total = total + 1\n"
                             "  log = log + \"s\"\n"
                             "  If log = \"sss\" Then Throw \"enough\"\n"
                             "  Return total\n"
                             "End Function\n"
                             "Class Holder\n"
                             "  Var Run As Object = Nil\n"
                             "End Class\n"
                             "Var h As Holder = New Holder()\n"
                             "h.Run = Tick\n"
                             "Var f As Object = Tick\n"
                             "Var r As Integer = 0\n";
    // The same loop with two ways into Tick: through a native method that calls back, and through
    // a Function stored in an object's property.
    const std::string loops[] = {
        "For i = 1 To 5\n  r = Hook.Call(f)\n  total = total + 10\nNext\n",
        "For i = 1 To 5\n  r = h.Run()\n  total = total + 10\nNext\n",
    };
    for (const std::string& loop : loops) {
        RunRequest request;
        // Asked for by name, because only the bytecode keeps variables in registers, and the test
        // must not depend on the environment's choice.
        request.engine = RunRequest::Engine::bytecode;
        request.registerModules = [](Interpreter& in) {
            InstanceRef hook = TolvarineInstance::make("Hook");
            hook->methods.set("Call", TolvarineCallable::make("Call", 1, [](Arguments args, Interpreter& i) {
                                  // Calls the program's function back with no arguments, on the
                                  // interpreter that is in the middle of the loop.
                                  return i.call(args[0], {});
                              }));
            in.globals->define(Symbol::intern("Hook"), TolvarineValue::makeObject(hook));
        };
        std::string seen;
        // Reads the variables from the scope after the run has failed. A name that is not found is
        // left out, which makes the comparison below fail as well.
        request.whenEnded = [&seen](Interpreter& in) {
            for (const char* name : {"total", "log", "r"})
                if (const TolvarineValue* v = in.environment->lookup(Symbol::intern(name)))
                    seen += std::string(name) + "=" + v->description() + " ";
        };
        const FinishedRun run = runToItsEnd(step + loop, request);
        EXPECT_EQ(run.outcome.status, RunOutcome::Status::failed) << loop << run.outcome.errorText << run.output;
        // First pass: Tick makes total 1, r becomes 1, and the loop adds 10, giving 11. Second
        // pass: 12, r = 12, then 22. Third pass: Tick makes total 23 and log "sss" and throws, so
        // r keeps 12 and the 10 is not added. A register written back late, or over a newer value,
        // would change one of these.
        EXPECT_EQ(seen, "total=23 log=sss r=12 ") << loop << run.outcome.errorText << run.output;
    }
}

TEST(InterpreterTest, CallStackAndExpressionTexts) {
    // Frames are given from the outermost call inwards, and the description lists them the other
    // way round, innermost first.
    std::vector<CallFrame> frames = {{Symbol::intern("Outer"), Symbol::intern("Main.code"), 8},
                                     {Symbol::intern("Inner"), Symbol::intern("Main.code"), 3}};
    EXPECT_EQ(Interpreter::callStackDescription(frames),
              "  at Inner() \u2014 Main.code:3\n  at Outer() \u2014 Main.code:8");
    EXPECT_EQ(Interpreter::callStackDescription({}), "");
    Interpreter fresh(nullptr);
    EXPECT_EQ(fresh.callStackDescription(), "");

    // Names, members and literal indexes are repeated as written, and any other index shrinks to
    // "...". An expression of another form, even a name in parentheses, becomes the word
    // "expression".
    const std::pair<const char*, const char*> expressions[] = {
        {"a[0]", "a[0]"},       {"user.Name", "user.Name"}, {"a[i]", "a[...]"}, {"d[\"k\"].x", "d[\"k\"].x"},
        {"f(x)", "expression"}, {"(a)", "expression"},
    };
    for (const auto& [source, text] : expressions)
        EXPECT_EQ(Interpreter::describeExpression(*Parser(tokenize(source)).parseExpression()), text)
            << source;
}

TEST(InterpreterTest, NativeCodeCallsProgramFunctionsWithDefaults) {
    RunRequest request;
    request.registerModules = [](Interpreter& in) {
        in.globals->define(Symbol::intern("CallBack"),
                           TolvarineValue::makeCallable("CallBack", 1, [](Arguments args, Interpreter& i) {
                               // Arguments gets a pointer and a count, so this local value has to
                               // stay alive until the call has returned.
                               TolvarineValue one = TolvarineValue::makeInteger(1);
                               return i.call(args[0], Arguments(&one, 1));
                           }));
    };
    FinishedRun r = runToItsEnd(
        "Function Handler(a, b = 10)\n  Return a + b\nEnd Function\nPrint CallBack(Handler)\n", request);
    // The native code passes only a = 1, and the missing b takes its default: 1 + 10 = 11.
    EXPECT_EQ(r.output, "11\n");
}

TEST(InterpreterTest, ArraysOfOneKindStayUnboxedThroughTheirOwnMembersOnBothEngines) {
    // Which form an array is in is seen by no program, so a lost packed form would only show as memory:
    // `Packed(a)` tells it here. The element paths, the members that keep the kind and For Each keep it;
    // an element of another kind ends it; reading elements in a loop (the bytecode's own path) keeps it.
    const std::string program =
        "Var a As Array = []\nFor i = 1 To 50\n  a.Append(i)\nNext\nVar s As Integer = 0\n"
        "For i = 0 To 49\n  Var x As Integer = a[i]\n  s = s + x\nNext\nPrint Packed(a) + \" \" + s\n"
        "a[3] = a[4] * 2\na.Insert(0, 7)\na.Remove(2)\nPrint a.Pop()\na.Reverse()\na.Sort()\n"
        "Var t As Integer = 0\nFor Each x In a\n  t = t + x\nNext\nPrint t + a.Sum + a.Max\n"
        "Print a.Slice(0, 3)\nPrint Packed(a) + \" \" + Packed(a.Slice(1, 4))\n"
        "Var d As Array = [0.5, 1.5]\nd.Append(2.0)\nVar f As Array = [True]\nf[0] = False\n"
        "Print Packed(d) + \" \" + Packed(f)\n"
        "d.Append(3)\nf.Append(\"x\")\na[0] = 1.5\nPrint Packed(d) + \" \" + Packed(f) + \" \" + Packed(a)\n";
    // The same text is expected from both engines, so a packed form lost on just one of them shows
    // too.
    for (RunRequest::Engine engine : {RunRequest::Engine::tree, RunRequest::Engine::bytecode}) {
        RunRequest request;
        request.engine = engine;
        request.registerModules = [](Interpreter& in) {
            in.globals->define(Symbol::intern("Packed"),
                               TolvarineValue::makeCallable("Packed", 1, [](Arguments args, Interpreter&) {
                                   return TolvarineValue::makeBoolean(args[0].arrayIsPacked());
                               }));
        };
        FinishedRun r = runToItsEnd(program, request);
        // 1 to 50 sum to 1275. Then a[3] turns from 4 to 10 (1281), 7 goes in front (1288), the 2
        // at index 2 goes (1286) and Pop takes 50 (1236). The loop's sum, a.Sum and the maximum
        // give 1236 + 1236 + 49 = 2521. In the last line each array has just received an element
        // of another kind: an integer among doubles, a text among booleans, a double among
        // integers.
        EXPECT_EQ(r.output, "True 1275\n50\n2521\n[1, 3, 5]\nTrue True\nTrue True\nFalse False False\n")
            << (engine == RunRequest::Engine::tree ? "tree" : "bytecode");
    }
}

TEST(InterpreterTest, ACallFrameHeldPastItsCallKeepsItsVariables) {
    // Calls reuse the frames of finished calls; one that native code still holds must stay as its call
    // left it, and later calls at its depth must get frames of their own.
    std::vector<EnvironmentRef> kept;
    // The tree's scopes are what native code can hold (the bytecode keeps these bodies' variables in
    // registers, where no native code reaches them).
    RunRequest request;
    request.engine = RunRequest::Engine::tree;
    request.registerModules = [&kept](Interpreter& in) {
        in.globals->define(Symbol::intern("Keep"), TolvarineValue::makeCallable(
                                                       "Keep", 0, [&kept](Arguments, Interpreter& i) {
                                                           // A native call has no scope of its own here, so the
                                                           // current environment is that of F, the function
                                                           // that called Keep. Storing the reference keeps the
                                                           // scope alive after F has returned.
                                                           kept.push_back(i.environment);
                                                           return TolvarineValue();
                                                       }));
        in.globals->define(Symbol::intern("Show"),
                           TolvarineValue::makeCallable("Show", 1, [&kept](Arguments args, Interpreter&) {
                               // Lists the bindings of one kept scope with their present values,
                               // so any later call that wrote into that scope would show in the
                               // text.
                               std::string text;
                               for (const Environment::Binding& b :
                                    kept.at(std::size_t(args[0].integerValue()))->values())
                                   text += b.name.str() + "=" + b.value.description() + " ";
                               return TolvarineValue::makeText(text);
                           }));
    };
    FinishedRun r =
        runToItsEnd("Function F(a)\n  Var b As Integer = a * 2\n  Keep()\n  Return b\nEnd Function\n"
                    "Function G(x, y)\n  Var z As Integer = x + y\n  Return z\nEnd Function\n"
                    "Print F(3)\nPrint G(10, 1)\nPrint F(4)\nPrint G(20, 2)\nPrint Show(0)\nPrint Show(1)\n",
                    request);
    // Each call of G and the second call of F run at the depth where a scope was kept. Had F(4)
    // taken over the first scope, Show(0) would print a=4 b=8 instead of a=3 b=6.
    EXPECT_EQ(r.output, "6\n11\n8\n22\na=3 b=6 \na=4 b=8 \n");
    EXPECT_EQ(r.outcome.status, RunOutcome::Status::finished);
    // The next line reads both elements, so the test must end here if one is missing.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_NE(kept[0].get(), kept[1].get());
}

namespace {

// A debugger that stops at one line and records every checkpoint.
class RecordingDebugger : public DebugHook {
public:
    // The result decides whether the run goes on: false, returned at the line in stopAt, ends it
    // before that line's statement is carried out. The line is recorded first, so it still appears
    // in visited, with a star if it holds a breakpoint.
    bool checkpoint(std::int64_t line, const std::string& fileName, Environment&,
                    const std::set<std::int64_t>& breakpoints) override {
        visited += std::to_string(line) + (breakpoints.count(line) ? "*" : "") + " ";
        lastFile = fileName;
        return line != stopAt;
    }
    // Called where the program itself pauses. It records the line and the variables in sight, and
    // returns true so that the run carries on at once.
    bool pauseAtStop(std::int64_t line, const std::string&, Environment& environment) override {
        pauses += std::to_string(line) + " ";
        for (const auto& [name, value] : environment.allUserVariables())
            seenAtPauses += name + "=" + value.description() + " ";
        return true;
    }
    void pushFrame(Symbol name, std::int64_t, Symbol) override {
        frames.push_back(name.str());
    }
    // Needs an earlier pushFrame or insertFrames for the same call, as pop_back on an empty vector
    // is undefined.
    void popFrame() override { frames.pop_back(); }
    std::size_t frameDepth() const override { return frames.size(); }
    // Puts frames that were entered earlier into the middle of the list and keeps their order,
    // since the position moves on with each one. With frames A, D, depth 1 and entered B, C, the
    // result is A, B, C, D.
    void insertFrames(std::size_t depth, const std::vector<EnteredFrame>& entered) override {
        for (const EnteredFrame& frame : entered)
            frames.insert(frames.begin() + std::ptrdiff_t(depth++), frame.name.str());
    }
    bool isDebugging() const override { return true; }
    std::set<std::int64_t> breakpointLines(const std::string&) override { return {}; }

    // No line has the number -1, so by default the debugger lets the run go on.
    std::int64_t stopAt = -1;
    std::string visited, pauses, lastFile, seenAtPauses;
    std::vector<std::string> frames;
};

} // namespace

TEST(InterpreterTest, TheDebuggerSeesEveryStatementAndCanStopTheRun) {
    RecordingDebugger debugger;
    debugger.stopAt = 4;
    RunRequest request;
    request.debugEngine = &debugger;
    request.breakpointLines = {2};
    FinishedRun r = runToItsEnd("Print 1\nPrint 2\nStop\nPrint 4\nPrint 5\n", request);
    EXPECT_EQ(r.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(r.output, "1\n2\n");
    EXPECT_EQ(debugger.visited, "1 2* 3 4 ");
    EXPECT_EQ(debugger.pauses, "3 ");
}

TEST(RunPipelineTest, TheEngineComesFromTheRequestThenTheEnvironmentForDebugRunsToo) {
    using Engine = RunRequest::Engine;
    const char* before = std::getenv("TOLVARINE_ENGINE");
    // A copy, because the pointer from getenv may no longer be valid once setenv or unsetenv has
    // changed the variable.
    std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    RunRequest request;
    struct Case {
        const char* environment; // nullptr: unset
        Engine asked, expected;
    };
    // A request that names an engine wins over the environment. Otherwise only the exact text
    // "tree" selects the tree: "Tree ", with a capital and a space, gives the bytecode, as does an
    // unset variable.
    for (const Case& c : {Case{nullptr, Engine::fromEnvironment, Engine::bytecode},
                          Case{"tree", Engine::fromEnvironment, Engine::tree},
                          Case{"bytecode", Engine::fromEnvironment, Engine::bytecode},
                          Case{"Tree ", Engine::fromEnvironment, Engine::bytecode},
                          Case{"tree", Engine::bytecode, Engine::bytecode},
                          Case{nullptr, Engine::tree, Engine::tree}}) {
        // The 1 lets setenv replace a value that is already there, which most of these cases rely
        // on.
        if (c.environment) ::setenv("TOLVARINE_ENGINE", c.environment, 1);
        else ::unsetenv("TOLVARINE_ENGINE");
        request.engine = c.asked;
        EXPECT_EQ(chosenEngine(request), c.expected) << (c.environment ? c.environment : "(unset)");
    }
    // A debug run takes the same engine as any other.
    RecordingDebugger debugger;
    ::unsetenv("TOLVARINE_ENGINE");
    request.engine = Engine::fromEnvironment;
    request.debugEngine = &debugger;
    EXPECT_EQ(chosenEngine(request), Engine::bytecode);
    request.breakpointLines = {3};
    EXPECT_EQ(chosenEngine(request), Engine::bytecode);
    // Puts the variable back for the tests that run later in this process. The checks above are
    // EXPECTs, so a failed one does not skip this.
    if (saved) ::setenv("TOLVARINE_ENGINE", saved->c_str(), 1);
    else ::unsetenv("TOLVARINE_ENGINE");
}

TEST(InterpreterTest, BreakOutsideALoopPausesWhileDebuggingAndFailedCallsPopTheirFrames) {
    RecordingDebugger debugger;
    RunRequest request;
    request.debugEngine = &debugger;
    FinishedRun r = runToItsEnd(
        "Sub Bad()\n  Throw \"x\"\nEnd Sub\nTry\n  Bad()\nCatch\nEnd Try\nBreak\nPrint \"after\"\n", request);
    EXPECT_EQ(r.outcome.status, RunOutcome::Status::finished);
    EXPECT_EQ(r.output, "after\n");
    EXPECT_EQ(debugger.pauses, "8 ");
    // Bad() ended by an error, not by returning, and its frame must be taken off on that way out
    // too, or the debugger would show a call that is over.
    EXPECT_TRUE(debugger.frames.empty());
}

TEST(RunPipelineTest, PausingStatementsAreFoundAtAnyDepth) {
    struct Case {
        const char* program;
        bool pauses;
    };
    // The word Stop in a text, in a comment or at the start of a name does not count, nor does a
    // Break that leaves a loop, even from within a Select Case. A Break in a Sub declared inside a
    // loop does count, since the loop around the declaration is not the Sub's own.
    for (const Case& c :
         {Case{"Stop\n", true}, Case{"Print \"Stop\" // Stop here\nVar Stopwatch As Integer = 1\n", false},
          Case{"For i = 1 To 3\n  If i = 2 Then\n    Break\n  End If\nNext\n", false}, Case{"Break\n", true},
          Case{"While True\n  Sub S()\n    Break\n  End Sub\n  Break\nEnd While\n", true},
          Case{"Class C\n  Sub M()\n    Try\n      Stop\n    Catch\n    End Try\n  End Sub\nEnd Class\n",
               true},
          Case{"Select Case 1\n  Case 1\n    Print 1\n  Case Else\n    Stop\nEnd Select\n", true},
          Case{"Do\n  Select Case 1\n    Case 1\n      Break\n  End Select\nLoop While False\n", false}}) {
        // The program is only parsed, not run, so a pausing statement counts even in a method that
        // nothing calls.
        EXPECT_EQ(holdsPausingStatement(Parser::parseSource(c.program)), c.pauses) << c.program;
    }
}

// A plain run with the debugger attached runs on the bytecode with no place to pause; an imported file
// that may pause turns it to the tree from its Import on. A main file that may pause makes it a debug
// run, which stays on the bytecode with its names in the tree's scopes.
TEST(RunPipelineTest, APlainRunWalksTheTreeWhereAnImportedFileMayPause) {
    TempFolder folder;
    folder.write("Helper.code", "Function Twice(n)\n  Var local As Integer = n * 2\n  Stop\n  Return local\n"
                                "End Function\n");
    folder.write("Quiet.code",
                 "Function Same(n)\n  Var local As Integer = n\n  Return local\nEnd Function\n");
    struct Case {
        const char* program;
        bool bytecodeAtEnd;
        const char* output;
        const char* pauses;
        const char* seen;
    };
    // Twice pauses in both passes before its result is added, so total is seen as 0 and then 2.
    // The loop's i is missing there, as the function's scope does not reach into the loop. In the
    // last program Stop follows the addition, so total is seen as 1 and then 3.
    for (const Case& c :
         {Case{"Import Quiet\nVar total As Integer = 0\nFor i = 1 To 2\n  total = total + Same(i)\nNext\n"
               "Print total\n",
               true, "3\n", "", ""},
          Case{"Import Helper\nVar total As Integer = 0\nFor i = 1 To 2\n  total = total + Twice(i)\nNext\n"
               "Print total\n",
               false, "6\n", "3 3 ", "n=1 local=2 Twice=<Twice> total=0 n=2 local=4 Twice=<Twice> total=2 "},
          Case{"Var total As Integer = 0\nFor i = 1 To 2\n  total = total + i\n  Stop\nNext\nPrint total\n",
               true, "3\n", "4 4 ", "i=1 total=1 i=2 total=3 "}}) {
        SCOPED_TRACE(c.program);
        RecordingDebugger debugger;
        RunRequest request;
        request.importBase = folder.path;
        request.debugEngine = &debugger;
        request.plainRun = true;
        request.engine = RunRequest::Engine::bytecode;
        bool bytecode = false;
        // The engine is asked for at the end of the run, after the Import has had its chance to
        // change it.
        request.whenEnded = [&](Interpreter& interpreter) { bytecode = interpreter.runsBytecode(); };
        FinishedRun r = runToItsEnd(c.program, request);
        EXPECT_EQ(r.outcome.status, RunOutcome::Status::finished) << r.outcome.errorText;
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(bytecode, c.bytecodeAtEnd);
        EXPECT_EQ(debugger.pauses, c.pauses);
        EXPECT_EQ(debugger.seenAtPauses, c.seen);
    }
}

TEST(ImportTest, MissingFilesSuggestACloseName) {
    TempFolder folder;
    folder.write("Utils.code", "Print \"utils\"\n");
    RunRequest request;
    request.importBase = folder.path;
    FinishedRun r = runToItsEnd("Print 1\nImport Utlis\n", request);
    // Only the folder's own name appears in the message, not the whole path. 'Utlis' is close
    // enough to the existing 'Utils' for a suggestion.
    EXPECT_EQ(r.outcome.errorText, "File Error: Cannot find module 'Utlis' (searched in " +
                                       folder.path.filename().string() +
                                       "/). Did you mean 'Utils'? (line 2)");
    FinishedRun far = runToItsEnd("Import Math\n", request);
    // The folder is searched as before, but Utils is not close to Math, so no suggestion is made.
    EXPECT_EQ(far.outcome.errorText, "File Error: Cannot find module 'Math' (searched in " +
                                         folder.path.filename().string() + "/) (line 1)");
    // This run has no import folder, so the message leaves out the part about where it searched.
    FinishedRun none = runToItsEnd("Import Nowhere.Deep\n");
    EXPECT_EQ(none.outcome.errorText, "File Error: Cannot find module 'Nowhere.Deep' (line 1)");
}

TEST(ImportTest, AFileThatIsNotUtf8FailsCatchablyAndIsNotMarkedImported) {
    TempFolder folder;
    // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8.
    folder.write("Bad.code", "Print \"\xff\xfe\"\n");
    RunRequest request;
    request.importBase = folder.path;
    FinishedRun r = runToItsEnd(
        "For i = 1 To 2\n  Try\n    Import Bad\n  Catch e\n    Print e\n  End Try\nNext\n", request);
    EXPECT_EQ(r.outcome.status, RunOutcome::Status::finished);
    // The Import is tried twice, and the second try must fail with the same text. If the first
    // failure had marked the file as imported, the second pass would print nothing.
    EXPECT_EQ(r.output, "File Error: Cannot read 'Bad.code' as UTF-8 text (line 3)\n"
                        "File Error: Cannot read 'Bad.code' as UTF-8 text (line 3)\n");
}

TEST(ImportTest, AFolderNamedLikeACodeFileFailsCatchably) {
    TempFolder folder;
    // A folder satisfies a search by name but cannot be read as a file, so the failure comes at
    // the reading step, with a message that says nothing of UTF-8.
    fs::create_directories(folder.path / "Dir.code");
    RunRequest request;
    request.importBase = folder.path;
    FinishedRun r = runToItsEnd("Try\n  Import Dir\nCatch e\n  Print e\nEnd Try\n", request);
    EXPECT_EQ(r.output, "File Error: Cannot read 'Dir.code' (line 2)\n");
}

namespace {

class QueueingDispatcher : public MainThreadDispatcher {
public:
    bool isMainThread() const override { return std::this_thread::get_id() == mainId; }
    // The queue has no lock. The tests join the thread that posts before they read it.
    void post(std::function<void()> block) override { queue.push_back(std::move(block)); }
    void runAndWait(std::function<void()> block) override { block(); }
    // The thread that creates the dispatcher counts as the main thread.
    std::thread::id mainId = std::this_thread::get_id();
    std::vector<std::function<void()>> queue;
};

} // namespace

TEST(MainThreadTest, MarkedInstancesAreReleasedOnTheirMainThread) {
    QueueingDispatcher dispatcher;
    QueueingDispatcher otherRunsDispatcher;
    // Both instances lose their last reference when the lambda ends, on this other thread. The
    // join makes sure that has happened before the queue is read.
    std::thread([&] {
        InstanceRef plain = TolvarineInstance::make("Plain");
        InstanceRef window = TolvarineInstance::make("Window");
        window->releaseOnMainThread = &dispatcher;
    }).join();
    EXPECT_EQ(dispatcher.queue.size(), 1u); // only the marked one waits for the main thread
    // No instance was marked with this dispatcher, so nothing may arrive here: a release goes to
    // the dispatcher that its instance names.
    EXPECT_TRUE(otherRunsDispatcher.queue.empty());
    for (auto& block : dispatcher.queue)
        block();
}

// The main thread releases a marked object while the program runs on, so it must not touch values the
// program still shares: those are let go on the releasing thread; only the native part (here a method
// body owning a resource) ends on the main thread, and a method value the program kept stays callable.
TEST(MainThreadTest, AMarkedInstanceLetsGoOfSharedValuesWhereItIsReleased) {
    QueueingDispatcher dispatcher;
    // Stands for a native part of the window and writes down which thread destroyed it.
    struct Resource {
        explicit Resource(std::thread::id* where) : endedOn(where) {}
        std::thread::id* endedOn;
        ~Resource() { *endedOn = std::this_thread::get_id(); }
    };
    // An id made this way belongs to no thread, so it means that the resource has not ended yet.
    std::thread::id resourceEndedOn;
    TolvarineValue kept;
    bool sharedIsUnique = false;
    std::thread([&] {
        // Held by the program and by the window at once, like an array that the running program
        // goes on using.
        TolvarineValue shared = TolvarineValue::makeArray({TolvarineValue::makeInteger(1)});
        {
            InstanceRef window = TolvarineInstance::make("Window");
            window->releaseOnMainThread = &dispatcher;
            window->properties.set("Items", shared);
            // The local pointer goes at the end of the block, which leaves the body of Close as
            // the only owner. The resource therefore ends exactly when that body is destroyed.
            auto resource = std::make_shared<Resource>(&resourceEndedOn);
            window->addMethod("Close", "Window.Close", 0,
                              [resource](Arguments, Interpreter&) { return TolvarineValue(); });
            window->addMethod("Title", "Window.Title", 0,
                              [](Arguments, Interpreter&) { return TolvarineValue::makeText("w"); });
            // Takes one method out of the window before the window is released, as a program does
            // when it stores a method in a variable.
            kept = TolvarineValue::makeCallable(*window->methods.find("Title"));
        }
        // The window was released at the brace above. That this thread is now the array's only
        // owner shows that the window's share was dropped at once and does not wait in the queue.
        sharedIsUnique = shared.isUniquelyReferenced();
    }).join();
    EXPECT_TRUE(sharedIsUnique);
    EXPECT_EQ(resourceEndedOn, std::thread::id()) << "the native part waits for the main thread";
    ASSERT_EQ(dispatcher.queue.size(), 1u);
    // Carries out the waiting release on the test's thread, where the dispatcher was made. This
    // destroys the body of Close and, with it, the resource.
    dispatcher.queue.front()();
    EXPECT_EQ(resourceEndedOn, std::this_thread::get_id());
    Interpreter interpreter(nullptr);
    // The window is gone by now, but the method value kept its own hold on the body and can still
    // be called.
    EXPECT_EQ(kept.callable().body({}, interpreter).description(), "w");
}

// Chains of the longest length the parser takes run and are released without deep recursion (under the
// address sanitizer as well); one operator more is refused.
TEST(RunPipelineTest, OperatorChainsOfTheLongestLengthRun) {
    // Builds `first` followed by terms - 1 links. With a first operand that is `terms` operands;
    // with an empty one, as for the text chain, the operand stands in front of the call.
    auto chain = [](const std::string& first, const std::string& link, int terms) {
        std::string text = first;
        for (int i = 1; i < terms; ++i)
            text += link;
        return text;
    };
    // One operand more than operators, so this gives exactly kMaxOperatorChain operators.
    const int terms = kMaxOperatorChain + 1;
    FinishedRun r =
        runToItsEnd("Print " + chain("1", " + 1", terms) + "\nPrint " + chain("False", " Or False", terms) +
                    "\nVar s As String = \"\"\ns = s" + chain("", " + \"x\"", terms) + "\nPrint s.Length\n");
    EXPECT_EQ(r.outcome.status, RunOutcome::Status::finished) << r.outcome.errorText;
    // The ones add up to the number of operands. The text starts empty and gains one "x" per link,
    // so its length is one less.
    EXPECT_EQ(r.output, std::to_string(terms) + "\nFalse\n" + std::to_string(terms - 1) + "\n");
    // One more operand means one more operator than the limit, and the parser must refuse it
    // before anything runs.
    FinishedRun tooLong = runToItsEnd("Print " + chain("1", " * 1", terms + 1) + "\n");
    EXPECT_EQ(tooLong.outcome.errorText, "Parse Error (line 1): Expression nested too deeply");
}
