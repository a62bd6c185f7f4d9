/*
 * Runs a program on its own thread under a debug engine while the calling thread works through the
 * main-thread queue. A listener on the engine turns each pause into a command posted to that
 * queue, and the end of the run is posted there too, which ends the wait. Both threads use locals
 * of the session function, so it joins the thread, empties the queue and removes the listener
 * before it returns.
 */
#include "DebugSession.h"

#include "language/tree/Interpreter.h"

#include <mutex>

namespace tolvarine::testing {

void applyDebugCommand(DebugEngine& engine, DebugCommand command) {
    switch (command) {
    case DebugCommand::continueRun:
        return engine.continueRun();
    case DebugCommand::stepOver:
        return engine.stepOver();
    case DebugCommand::stepInto:
        return engine.stepInto();
    case DebugCommand::stepOut:
        return engine.stepOut();
    case DebugCommand::stop:
        return engine.stop();
    }
}

DebugSessionResult runDebugSession(QueuedMainThread& loop, DebugEngine& engine, const std::string& source,
                                   const std::function<DebugCommand(const DebugEngine&)>& atPause,
                                   const DebugSessionOptions& options) {
    DebugSessionResult session;
    struct Recorder : DebugEngine::Listener {
        QueuedMainThread* loop;
        const std::function<DebugCommand(const DebugEngine&)>* atPause;
        void debugEngineChanged(const DebugEngine& engine, unsigned changes) override {
            if (!(changes & DebugEngine::stateChanged) || !engine.state().isPaused()) return;
            const DebugCommand next = (*atPause)(engine);
            auto* target = const_cast<DebugEngine*>(&engine);
            // Posted, not called here, so the engine finishes telling its listeners about this
            // pause before the command changes its state.
            loop->post([target, next] { applyDebugCommand(*target, next); });
        }
    } recorder;
    recorder.loop = &loop;
    recorder.atPause = &atPause;
    engine.addListener(&recorder);

    std::mutex outputMutex;
    RunRequest request;
    request.source = source;
    request.fileName = options.fileName;
    request.importBase = options.importBase;
    request.engine = options.engine;
    request.output = [&](const std::string& text) {
        {
            // The lock ends before afterOutput is called, so a callback that waits for another
            // thread does not hold it meanwhile.
            std::lock_guard held(outputMutex);
            session.output += text + "\n";
        }
        if (options.afterOutput) options.afterOutput(text);
    };
    request.input = options.input;
    request.registerModules = options.registerModules;
    request.stopFlag = options.stopFlag;
    request.plainRun = options.plainRun;
    request.debugEngine = options.runHook ? options.runHook : &engine;
    request.host = loop.host();
    request.breakpointLines = engine.breakpointLines(options.fileName);
    EnvironmentRef finalScope;
    // Keeps the program's last scope alive past the run, since runEnded needs it after the thread
    // has finished.
    request.whenEnded = [&](Interpreter& interpreter) { finalScope = interpreter.environment; };
    engine.start(options.fromFirstLine);

    std::atomic<bool> ended{false};
    RunThread thread([&] {
        session.outcome = runProgram(request);
        loop.post([&] { ended = true; });
    });
    if (options.whileRunning) options.whileRunning(engine);
    if (!loop.runUntil([&] { return ended.load(); }, options.ceiling)) {
        session.hung = true;
        engine.stop(); // do not leave the run thread parked when the session hangs
        // This wait has no ceiling: the run thread refers to locals of this function, so returning
        // before it ends is not possible.
        loop.runUntil([&] { return ended.load(); });
    }
    thread.join();
    engine.runEnded(session.outcome.status, finalScope.get());
    finalScope = nullptr;
    loop.drain();
    engine.removeListener(&recorder);
    return session;
}

} // namespace tolvarine::testing
