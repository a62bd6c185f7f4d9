#pragma once
// Runs a program with the whole standard library on a run thread, the way hosts do, and collects its
// output; optionally stops it after a delay.

#include "language/RunPipeline.h"
#include "stdlib/StandardModules.h"
#include "stdlib/lazy/LazyModules.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tolvarine::testing {

struct ModuleRun {
    RunOutcome outcome;
    std::string output; // every text the program wrote, each followed by a line feed
    double seconds = 0; // wall time until the run thread had ended
};

struct ModuleRunOptions {
    std::optional<std::filesystem::path> importBase;
    // Sets the stop flag this long after the start.
    std::optional<std::chrono::milliseconds> stopAfter;
    std::function<void(Interpreter&)> whenEnded;
    // The run's host; none: the headless one.
    RunHost* host = nullptr;
    // Binds more globals after the standard library (test probes).
    std::function<void(Interpreter&)> alsoRegister;
};

inline ModuleRunOptions stoppedAfter(std::chrono::milliseconds delay) {
    ModuleRunOptions options;
    options.stopAfter = delay;
    return options;
}
inline ModuleRunOptions inFolder(std::filesystem::path folder) {
    ModuleRunOptions options;
    options.importBase = std::move(folder);
    return options;
}
inline ModuleRunOptions whenEnded(std::function<void(Interpreter&)> hook) {
    ModuleRunOptions options;
    options.whenEnded = std::move(hook);
    return options;
}

inline ModuleRun runWithModules(const std::string& source, const ModuleRunOptions& options = {}) {
    ModuleRun result;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    RunRequest request;
    request.source = source;
    request.importBase = options.importBase;
    request.output = [&result](const std::string& text) { result.output += text + "\n"; };
    request.input = [](const std::string&) { return std::string(); };
    request.registerModules = [&options](Interpreter& interpreter) {
        // The headless host's table: the plugin's modules are bound as stand-ins and registered on their
        // first call, so every module test goes through that path.
        registerStandardModulesLazily(interpreter);
        if (options.alsoRegister) options.alsoRegister(interpreter);
    };
    request.stopFlag = stop;
    request.whenEnded = options.whenEnded;
    request.host = options.host;
    const auto started = std::chrono::steady_clock::now();
    {
        RunThread thread([&] { result.outcome = runProgram(request); });
        if (options.stopAfter) {
            std::this_thread::sleep_for(*options.stopAfter);
            stop->store(true);
        }
        thread.join();
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

} // namespace tolvarine::testing
