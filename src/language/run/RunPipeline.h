#pragma once
// The one way every host runs a program: lex, make the interpreter with the host's output and input,
// register the modules, parse, bind functions, execute, report. The IDE, the runtime window and the test
// host all call it, on a thread of their own made by RunThread.

#include "language/tree/ConsoleHandlers.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tolvarine {

class DebugHook;
class Interpreter;
class RunHost;

struct RunRequest {
    std::string source;
    std::string fileName = "Main.code";
    // The project folder, or the folder of the file being run; none when neither is known.
    std::optional<std::filesystem::path> importBase;
    OutputFunction output;
    // Waits for one line of console input. It should give up (return anything) once the run's stop flag
    // is set; the run then ends as stopped without using the line.
    InputHandler input;
    // Registers the standard library; the language core does not know the modules itself (hosts pass
    // registerStandardModules).
    std::function<void(Interpreter&)> registerModules;
    // The host's services and settings; none: the headless host.
    RunHost* host = nullptr;
    DebugHook* debugEngine = nullptr;
    std::set<std::int64_t> breakpointLines;
    // The IDE's plain run: no breakpoint and no step asked for, the debug engine attached only for Stop
    // and for its state. Unless its main file holds a statement that pauses (holdsPausingStatement) it
    // runs with no place to pause, and an imported file that may pause turns the rest of it to the tree;
    // any other run with a debug engine is a debug run.
    bool plainRun = false;
    // Setting it stops the run before its next statement; module functions that wait see it too. A debug
    // run on the bytecode tests the debug engine's word before its statements instead: the engine's stop
    // (DebugEngine::stop), which sets this flag as well, is the one that reaches every statement of it.
    std::shared_ptr<std::atomic<bool>> stopFlag;
    // Called on the run thread with the interpreter when the run has ended and its module state has been
    // torn down, before the interpreter is dropped.
    std::function<void(Interpreter&)> whenEnded;
    // Set by a host whose process ends with the run (the headless host): the interpreter, the program's
    // values and its syntax tree are then left for the system to take back instead of being freed one
    // by one, which for a program holding a large structure was a good part of its time. The run's
    // module state is torn down and whenEnded called first, as always. Never under the sanitizers,
    // whose checks of the freeing matter more.
    bool processEndsWithRun = false;
    // Which form of the program runs. The syntax tree is the reference every other form is checked
    // against; fromEnvironment lets whoever starts the host choose with TOLVARINE_ENGINE=tree or
    // TOLVARINE_ENGINE=bytecode (anything else, or nothing, gives the default engine). A debug run takes
    // the same engine: on the bytecode it keeps every name in the scopes the debugger reads.
    enum class Engine { fromEnvironment, tree, bytecode };
    Engine engine = Engine::fromEnvironment;
};

// The engine a request runs on once its environment is taken into account: tree or bytecode, never
// fromEnvironment.
RunRequest::Engine chosenEngine(const RunRequest& request);

struct RunOutcome {
    enum class Status { finished, failed, stopped };
    Status status = Status::finished;
    // For a failure: the error text, the file it happened in and the call stack at that point
    // (callStackDescription; empty when no user call was in progress).
    std::string errorText;
    std::string fileName;
    std::string callStack;
    // The status given to System.Exit, when the run ended that way (it then counts as stopped).
    std::optional<int> exitStatus;
    double seconds = 0.0;
};

// Steps 1 to 8 on the calling thread.
RunOutcome runProgram(const RunRequest& request);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The run thread's stack: deep enough for every call the interpreter allows (each user call takes
// about 1.6 KiB of it). Sanitizer builds have frames several times larger, so they get more room for the
// same depth. Only the pages a run reaches are ever touched.
inline constexpr std::size_t kRunThreadStackSize = (kSanitizedBuild ? 256u : 64u) * 1024u * 1024u;

// A thread with a chosen stack size (std::thread cannot choose one). Joined on destruction. The process
// knows every run thread it has, so that it can end them all before its static objects go (see
// endEveryRun).
class RunThread {
public:
    // `stop`, when given, asks the run to end (called on the main thread by endEveryRun); a thread without
    // one ends with its owner.
    explicit RunThread(std::function<void()> body, std::function<void()> stop = {},
                       std::size_t stackSize = kRunThreadStackSize);
    ~RunThread();
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;
    void join();
    bool joinable() const;
    // Main thread: lets the thread go on without this owner (whose end then neither waits for it nor
    // forgets it): it stays among the process's runs, which endEveryRun stops and joins.
    void handOver();

    // Main thread, as the process ends and before its exit handlers run (OpenSSL's tables, the
    // allocator's arenas and Qt's objects go then, under any thread still using them): asks every run
    // thread to stop, then waits until each has ended and is joined, calling `meanwhile` between looks (a
    // run may be waiting for the main thread). False when some were still going after `ceiling`.
    static bool endEveryRun(std::chrono::milliseconds ceiling, const std::function<void()>& meanwhile);

    struct State;

private:
    std::shared_ptr<State> state;
};
} // namespace tolvarine
