#pragma once
// One scripted debug session through the run pipeline: the program runs on a run thread while the
// calling thread plays the GUI thread (QueuedMainThread), is told of every pause and answers it with a
// command, as a click would. The debugger tests and the debugger comparison both run their sessions here.

#include "QueuedMainThread.h"
#include "language/debugger/DebugEngine.h"
#include "language/run/RunPipeline.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvarine::testing {

enum class DebugCommand { continueRun, stepOver, stepInto, stepOut, stop };

void applyDebugCommand(DebugEngine& engine, DebugCommand command);

struct DebugSessionOptions {
    bool fromFirstLine = false;
    std::string fileName = "Main.code";
    std::optional<std::filesystem::path> importBase{};
    // The engine the request asks for; the run pipeline decides (chosenEngine).
    RunRequest::Engine engine = RunRequest::Engine::fromEnvironment;
    // Runs on the test's main thread once the run thread has started (a stop from outside a pause).
    std::function<void(DebugEngine&)> whileRunning{};
    // Run thread, after each text the program wrote was recorded.
    std::function<void(const std::string&)> afterOutput{};
    InputHandler input{};
    std::function<void(Interpreter&)> registerModules{};
    std::shared_ptr<std::atomic<bool>> stopFlag{};
    // The Run command's run (no breakpoint, no Stop in the text goes on the bytecode).
    bool plainRun = false;
    // What the run is handed in place of the engine: a hook that watches the run and passes every call
    // on to the engine. None: the engine itself.
    DebugHook* runHook = nullptr;
    // How long the whole run may take before the session stops it and counts it as hung.
    std::chrono::milliseconds ceiling = std::chrono::seconds(10);
};

struct DebugSessionResult {
    std::string output; // each text the program wrote, followed by a line end
    RunOutcome outcome;
    // The run outlived the ceiling and was stopped.
    bool hung = false;
};

// The IDE's order for one run: breakpoint lines of the file, start, run, then finish or reset.
// `atPause` runs on the calling thread at every pause, while the run thread waits; its command is
// given afterwards, from a block of its own, like a click.
DebugSessionResult runDebugSession(QueuedMainThread& loop, DebugEngine& engine, const std::string& source,
                                   const std::function<DebugCommand(const DebugEngine&)>& atPause,
                                   const DebugSessionOptions& options = {});

} // namespace tolvarine::testing
