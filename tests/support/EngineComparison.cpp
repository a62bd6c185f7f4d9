#include "EngineComparison.h"

#include "language/debugger/VariableInspector.h"
#include "language/tree/Interpreter.h"
#include "stdlib/core/LateModules.h"
#include "stdlib/core/StandardModuleList.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvarine::testing {

namespace {

// Beyond this a program is taken to have run away (the generated ones write a few kilobytes).
constexpr std::size_t kOutputCap = 4u << 20;

const char* statusName(RunOutcome::Status status) {
    switch (status) {
    case RunOutcome::Status::finished:
        return "finished";
    case RunOutcome::Status::failed:
        return "failed";
    case RunOutcome::Status::stopped:
        return "stopped";
    }
    return "?";
}

std::string side(const std::string& what, const std::string& tree, const std::string& bytecode) {
    return what + " differs\n--- tree:\n" + tree + "\n--- bytecode:\n" + bytecode + "\n";
}

// The first line at which two outputs part, with a little of what comes before it.
std::string outputDifference(const std::string& tree, const std::string& bytecode) {
    std::size_t at = 0, lineStart = 0, line = 1;
    while (at < tree.size() && at < bytecode.size() && tree[at] == bytecode[at]) {
        if (tree[at] == '\n') lineStart = at + 1, ++line;
        ++at;
    }
    auto rest = [&](const std::string& text) { return text.substr(lineStart, 400); };
    return side("output (from line " + std::to_string(line) + ")", rest(tree), rest(bytecode));
}

} // namespace

void registerGeneratedProgramModules(Interpreter& interpreter) {
    // Bound on first use, as in every host: a module's first look-up happens wherever a program has it.
    std::vector<ModuleRegistrar> registrars(standardModuleCount());
    for (std::size_t i = 0; i < registrars.size(); ++i) {
        const std::string_view name = standardModuleNames(i).back();
        registrars[i] = name == "Core"     ? registerCoreModule
                        : name == "Math"   ? registerMathModule
                        : name == "System" ? registerSystemModule
                                           : nullptr;
    }
    bindModulesOnFirstUse(interpreter, registrars);
}

std::string shownVariables(const std::vector<InspectedVariable>& rows) {
    std::string text;
    for (const InspectedVariable& row : rows)
        text += row.name + ": " + row.typeName + " = " + row.value + "\n";
    return text;
}

EngineRun runOnEngine(const std::string& source, RunRequest::Engine engine, std::chrono::milliseconds ceiling,
                      const std::optional<std::filesystem::path>& importBase) {
    EngineRun run;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> cut{false};
    RunRequest request;
    request.source = source;
    request.engine = engine;
    request.stopFlag = stop;
    request.output = [&](const std::string& text) {
        if (run.output.size() > kOutputCap) {
            cut = true;
            stop->store(true);
            return;
        }
        run.output += text;
        run.output += '\n';
    };
    request.registerModules = registerGeneratedProgramModules;
    request.importBase = importBase;
    request.whenEnded = [&run](Interpreter& interpreter) {
        VariableInspector inspector;
        inspector.update(*interpreter.environment);
        run.variables = shownVariables(inspector.variables());
    };
    // A watchdog only for programs that never end; a program that ends lets it go at once.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog;
    if (ceiling.count() > 0)
        watchdog = std::thread([&] {
            std::unique_lock lock(mutex);
            if (!ended.wait_for(lock, ceiling, [&] { return done; })) {
                cut = true;
                stop->store(true);
            }
        });
    // On a run thread with the language's own stack, as every host runs a program and as the debugger
    // comparison's sessions run: a generated recursion of a few dozen levels with Trys in it outgrew the
    // calling thread's 8 MB (a fuzzer's main thread) in the sanitizer trees, whose dispatch loop is
    // unoptimised, and was refused there but not in a debug session.
    RunThread thread([&] { run.outcome = runProgram(request); });
    thread.join();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    if (watchdog.joinable()) watchdog.join();
    run.cutShort = cut;
    run.outcome.seconds = 0;
    return run;
}

std::string engineDifference(const EngineRun& tree, const EngineRun& bytecode) {
    const RunOutcome& a = tree.outcome;
    const RunOutcome& b = bytecode.outcome;
    if (tree.cutShort != bytecode.cutShort)
        return side("ending", tree.cutShort ? "cut short" : "ran to its end",
                    bytecode.cutShort ? "cut short" : "ran to its end");
    if (tree.output != bytecode.output) return outputDifference(tree.output, bytecode.output);
    if (a.status != b.status) return side("status", statusName(a.status), statusName(b.status));
    if (a.errorText != b.errorText) return side("error text", a.errorText, b.errorText);
    if (a.fileName != b.fileName) return side("file of the error", a.fileName, b.fileName);
    if (a.callStack != b.callStack) return side("call stack", a.callStack, b.callStack);
    auto exit = [](const RunOutcome& o) {
        return o.exitStatus ? std::to_string(*o.exitStatus) : std::string("none");
    };
    if (exit(a) != exit(b)) return side("exit status", exit(a), exit(b));
    if (tree.variables != bytecode.variables)
        return side("variables at the end", tree.variables, bytecode.variables);
    return {};
}

std::pair<std::uint64_t, std::uint64_t> seedRange(const char* variable, std::uint64_t programs) {
    std::pair<std::uint64_t, std::uint64_t> range{1, programs};
    if (const char* text = std::getenv(variable)) {
        unsigned long long first = 0, last = 0;
        if (std::sscanf(text, "%llu-%llu", &first, &last) == 2 && first >= 1 && first <= last)
            range = {first, last};
    }
    return range;
}

std::string outcomeSummary(const EngineRun& run) {
    if (run.cutShort) return "cut short";
    switch (run.outcome.status) {
    case RunOutcome::Status::finished:
        return "finished";
    case RunOutcome::Status::failed:
        return "failed: " + run.outcome.errorText;
    case RunOutcome::Status::stopped:
        return "stopped (exit " +
               (run.outcome.exitStatus ? std::to_string(*run.outcome.exitStatus) : std::string("-")) + ")";
    }
    return "?";
}

} // namespace tolvarine::testing
