#pragma once
// Runs a program with the whole standard library on a run thread, the way hosts do, and collects its
// output; optionally stops it once it has come far enough, or after a delay.

#include "language/run/RunPipeline.h"
#include "language/tree/Interpreter.h"
#include "stdlib/StandardModules.h"
#include "stdlib/lazy/LazyModules.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tolvarine::testing {

struct ModuleRun {
    RunOutcome outcome;
    std::string output; // every text the program wrote, each followed by a line feed
    double seconds = 0; // wall time until the run thread had ended
    double secondsAfterStop = 0; // wall time from the stop until the run thread had ended (0: not stopped)
};

struct ModuleRunOptions {
    std::optional<std::filesystem::path> importBase;
    // Sets the stop flag this long after the start, or after the conditions below hold (at most a
    // minute later), so that a stop never comes before the program has reached what the test stops.
    std::optional<std::chrono::milliseconds> stopAfter;
    // The stop waits until the output holds this text ...
    std::string stopOnceOutput;
    // ... and until this answers true (asked from the test's thread).
    std::function<bool()> stopWhen;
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
    std::mutex outputLock;
    std::condition_variable outputGrew;
    request.output = [&](const std::string& text) {
        std::lock_guard lock(outputLock);
        result.output += text + "\n";
        outputGrew.notify_all();
    };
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
    std::optional<std::chrono::steady_clock::time_point> stopped;
    {
        RunThread thread([&] { result.outcome = runProgram(request); });
        const bool waits = !options.stopOnceOutput.empty() || options.stopWhen;
        if (options.stopAfter || waits) {
            if (waits) {
                std::unique_lock lock(outputLock);
                const auto ceiling = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (std::chrono::steady_clock::now() < ceiling &&
                       !(result.output.find(options.stopOnceOutput) != std::string::npos &&
                         (!options.stopWhen || options.stopWhen())))
                    outputGrew.wait_for(lock, std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(options.stopAfter.value_or(std::chrono::milliseconds(0)));
            stopped = std::chrono::steady_clock::now();
            stop->store(true);
        }
        thread.join();
    }
    const auto ended = std::chrono::steady_clock::now();
    result.seconds = std::chrono::duration<double>(ended - started).count();
    if (stopped) result.secondsAfterStop = std::chrono::duration<double>(ended - *stopped).count();
    return result;
}

} // namespace tolvarine::testing
