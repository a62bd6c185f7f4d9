#include "language/run/RunPipeline.h"

#include "language/bytecode/BytecodeMachine.h"
#include "language/syntax/Lexer.h"
#include "language/syntax/Parser.h"
#include "language/tree/Interpreter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tolvarine {

namespace {

// The report of a Return, Break or Continue that escaped the whole program.
std::string escapedSignalText(Completion completion, std::int64_t line) {
    std::string where = "Runtime Error (line " + std::to_string(line) + "): ";
    switch (completion) {
    case Completion::returnValue:
        return where + "'Return' can only be used inside a Sub or Function";
    case Completion::breakLoop:
        return where + "'Break' can only be used inside a loop";
    case Completion::continueLoop:
        return where + "'Continue' can only be used inside a loop";
    case Completion::normal:
        break;
    }
    return {};
}

} // namespace

RunRequest::Engine chosenEngine(const RunRequest& request) {
    using Engine = RunRequest::Engine;
    if (request.engine != Engine::fromEnvironment) return request.engine;
    if (const char* named = std::getenv("TOLVARINE_ENGINE")) {
        std::string_view name(named);
        if (name == "tree") return Engine::tree;
        if (name == "bytecode") return Engine::bytecode;
    }
    return Engine::bytecode;
}

RunOutcome runProgram(const RunRequest& request) {
    auto started = std::chrono::steady_clock::now();
    RunOutcome outcome;

    // 1. and 2. (Lexing goes along with parsing, below.) The interpreter with the host's output and input.
    auto made = std::make_unique<Interpreter>(request.output);
    Interpreter& interpreter = *made;
    if (request.input) {
        // A stop asked for while the program waited for input ends the run before the line is used.
        interpreter.inputHandler = [&interpreter, input = request.input](const std::string& prompt) {
            std::string line = input(prompt);
            if (interpreter.stopRequested()) throw TolvarineError::debugStopSignal();
            return line;
        };
    }
    if (request.stopFlag) interpreter.setStopFlag(request.stopFlag);
    interpreter.setHost(request.host);
    // 3. The standard library.
    if (request.registerModules) request.registerModules(interpreter);
    // 4. The run's fields.
    interpreter.currentFileName = Symbol::intern(request.fileName);
    interpreter.debugEngine = request.debugEngine;
    if (request.debugEngine)
        request.debugEngine->runStarting(interpreter.stopFlag(), interpreter.host().mainThread());
    interpreter.setBreakpointLines(request.breakpointLines);
    interpreter.importBaseURL = request.importBase;

    auto fail = [&](std::string text, Symbol file, std::string stack) {
        outcome.status = RunOutcome::Status::failed;
        outcome.errorText = std::move(text);
        outcome.fileName = file.str();
        outcome.callStack = std::move(stack);
    };

    auto program = std::make_shared<const StmtList>();
    try {
        // 5. Parse, the main file refused on the same terms as an imported one.
        if (!isValidUtf8(request.source))
            throw TolvarineError::fileError("Cannot read '" + request.fileName + "' as UTF-8 text");
        try {
            program = std::make_shared<const StmtList>(Parser::parseSource(request.source));
        } catch (const ParseError& e) {
            throw TolvarineError::parseError(e.message, e.line);
        }
        // The engine, now that the main file shows whether it may pause.
        interpreter.bytecodeEnabled = chosenEngine(request) == RunRequest::Engine::bytecode;
        // A debug run (the Debug command, a breakpoint, a pausing statement in the main file) stops at
        // every statement where anything may pause; on the bytecode its calls report their frames from
        // the debugger's first look on (Interpreter::checkStatement), and a pause moves the running
        // body's register variables into the scope the debugger reads.
        // The Run command's run goes as fast as it can and turns to the tree where an imported file may
        // pause.
        const bool debugRun = request.debugEngine && (!request.plainRun || !request.breakpointLines.empty() ||
                                                      holdsPausingStatement(*program));
        if (interpreter.bytecodeEnabled && debugRun) interpreter.pausable = true;
        interpreter.pauseWalksTree = interpreter.bytecodeEnabled && request.debugEngine && !debugRun;
        interpreter.currentProgram = &program;
        // The request outlives the interpreter: its text is borrowed, not copied (a program may be megabytes).
        interpreter.programSources[program.get()] =
            std::shared_ptr<const std::string>(&request.source, BorrowedSource{});
        // 6. and 7. Bind the functions, then run the statements in the global scope.
        interpreter.frameScope = interpreter.environment.get();
        Completion completion = interpreter.executeProgram(*program);
        if (completion != Completion::normal)
            fail(escapedSignalText(completion, interpreter.signalLine), interpreter.currentFileName,
                 interpreter.callStackDescription());
    } catch (TolvarineError& e) {
        // 8. Report.
        if (e.kind() == TolvarineError::Kind::debugStopSignal) {
            outcome.status = RunOutcome::Status::stopped;
        } else if (e.kind() == TolvarineError::Kind::breakSignal ||
                   e.kind() == TolvarineError::Kind::continueSignal) {
            fail(escapedSignalText(e.kind() == TolvarineError::Kind::breakSignal ? Completion::breakLoop
                                                                                 : Completion::continueLoop,
                                   interpreter.signalLine),
                 interpreter.currentFileName, interpreter.callStackDescription());
        } else if (e.hasOrigin()) {
            fail(e.errorDescription(), e.originFileName(),
                 Interpreter::callStackDescription(e.originCallStack()));
        } else {
            fail(e.errorDescription(), interpreter.currentFileName, interpreter.callStackDescription());
        }
    } catch (const std::exception& e) {
        const auto& origin = interpreter.foreignFailure();
        bool known = origin && origin->error == std::current_exception();
        fail(e.what(), known ? origin->fileName : interpreter.currentFileName,
             Interpreter::callStackDescription(known ? origin->callStack : interpreter.callStack));
    } catch (...) {
        fail("Unknown error", interpreter.currentFileName, interpreter.callStackDescription());
    }

    // 9. The run's module state goes, in its fixed order, whatever way the run ended.
    try {
        interpreter.runState().tearDown();
    } catch (...) {
        // A clean-up that fails must not hide how the run ended.
    }
    outcome.exitStatus = interpreter.runState().exitStatus;
    if (request.whenEnded) request.whenEnded(interpreter);
    interpreter.currentProgram = nullptr;
    if (request.processEndsWithRun && !kSanitizedBuild) {
        // Neither the interpreter nor the syntax tree is ever freed: the process is about to end.
        (void)made.release();
        (void)new std::shared_ptr<const StmtList>(std::move(program));
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

// ---------------------------------------------------------------------------------------------------

struct RunThread::State {
    std::function<void()> body;
    std::function<void()> stop;
    pthread_t thread{};
    std::atomic<bool> over{false};
    std::mutex joining;
    bool joined = false;
    bool handedOver = false;

    void join() {
        std::lock_guard held(joining);
        if (joined) return;
        pthread_join(thread, nullptr);
        joined = true;
    }
};

namespace {

// The run threads of the process. Never destroyed: a thread may end after the statics.
struct LiveRuns {
    std::mutex lock;
    std::vector<std::shared_ptr<RunThread::State>> threads;
};
LiveRuns& liveRuns() {
    static auto* runs = new LiveRuns;
    return *runs;
}

void* runThreadMain(void* argument) {
    auto* state = static_cast<RunThread::State*>(argument);
    state->body();
    state->over.store(true);
    return nullptr;
}

} // namespace

RunThread::RunThread(std::function<void()> body, std::function<void()> stop, std::size_t stackSize)
    : state(std::make_shared<State>()) {
    state->body = std::move(body);
    state->stop = std::move(stop);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    LiveRuns& runs = liveRuns();
    std::lock_guard held(runs.lock);
    int error = pthread_create(&state->thread, &attributes, runThreadMain, state.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::runtime_error("Cannot start the program's thread");
    runs.threads.push_back(state);
}

RunThread::~RunThread() {
    if (state->handedOver) return;
    join();
    LiveRuns& runs = liveRuns();
    std::lock_guard held(runs.lock);
    std::erase(runs.threads, state);
}

void RunThread::join() {
    state->join();
}

void RunThread::handOver() {
    state->handedOver = true;
}

bool RunThread::joinable() const {
    std::lock_guard held(state->joining);
    return !state->joined;
}

bool RunThread::endEveryRun(std::chrono::milliseconds ceiling, const std::function<void()>& meanwhile) {
    std::vector<std::shared_ptr<State>> threads;
    {
        LiveRuns& runs = liveRuns();
        std::lock_guard held(runs.lock);
        threads = runs.threads;
    }
    for (const auto& thread : threads)
        if (thread->stop) thread->stop();
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    const auto going = [&threads] {
        return std::any_of(threads.begin(), threads.end(), [](const auto& t) { return !t->over.load(); });
    };
    while (going()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const auto& thread : threads)
        thread->join();
    return true;
}

} // namespace tolvarine
