/*
 * Runs one program on its own thread and returns its output, outcome and timings. The request
 * carries callbacks that append to the result and register the modules, along with the stop flag.
 * The calling thread polls `stopWhen`, sets the flag and then joins, so the result is read only
 * after the run has ended.
 */
#include "NetRun.h"

#include "stdlib/lazy/LazyModules.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace tolvarine::testing {

NetRun runProgramWith(const std::string& source, RunHost& host, std::function<bool()> stopWhen,
                      std::optional<std::filesystem::path> folder,
                      std::function<void(Interpreter&)> prepare) {
    NetRun result;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    RunRequest request;
    request.source = source;
    request.importBase = std::move(folder);
    request.output = [&result](const std::string& text) { result.output += text + "\n"; };
    request.input = [](const std::string&) { return std::string(); };
    request.registerModules = [&prepare](Interpreter& interpreter) {
        // The headless host's table: the plugin's modules register on their first call.
        registerStandardModulesLazily(interpreter);
        if (prepare) prepare(interpreter);
    };
    request.host = &host;
    request.stopFlag = stop;
    const auto started = std::chrono::steady_clock::now();
    // Without `stopWhen` this stays at the start, and `secondsAfterStop` then equals `seconds`.
    auto stopped = started;
    {
        std::atomic<bool> ended{false};
        RunThread thread([&] {
            result.outcome = runProgram(request);
            ended = true;
        });
        if (stopWhen) {
            const auto ceiling = started + std::chrono::minutes(1);
            // `ended` cuts the wait short when the program finishes by itself; the flag is set
            // afterwards in either case, as it is after the one-minute ceiling.
            while (!ended && !stopWhen() && std::chrono::steady_clock::now() < ceiling)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stopped = std::chrono::steady_clock::now();
            stop->store(true);
        }
        thread.join();
    }
    const auto end = std::chrono::steady_clock::now();
    result.seconds = std::chrono::duration<double>(end - started).count();
    result.secondsAfterStop = std::chrono::duration<double>(end - stopped).count();
    return result;
}

} // namespace tolvarine::testing
