#include "NetRun.h"

#include "stdlib/lazy/LazyModules.h"

#include <chrono>
#include <memory>
#include <thread>

namespace tolvarine::testing {

NetRun runProgramWith(const std::string& source, RunHost& host, int stopAfterMs,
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
    {
        RunThread thread([&] { result.outcome = runProgram(request); });
        if (stopAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            stop->store(true);
        }
        thread.join();
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

} // namespace tolvarine::testing
