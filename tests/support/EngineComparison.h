#pragma once
// Runs one program on the syntax tree and on the bytecode, in this process, and says how the two runs
// differ: their output, status, error text (with its line), file, call stack, exit status and the
// variables they ended with. The tree is the reference; any difference is a fault of the bytecode.

#include "language/debugger/VariableInspector.h"
#include "language/run/RunPipeline.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarine::testing {

struct EngineRun {
    std::string output; // each text the program wrote, followed by a line end
    RunOutcome outcome;
    // The variables the run ended with, one "name: Type = value" line each, as the debugger's list shows
    // them after the run.
    std::string variables;
    // The run was stopped from outside: it wrote more than the cap, or it outlived its ceiling. What it did
    // then depends on where the stop met it, so such a run is not compared.
    bool cutShort = false;
};

// Runs the program with the modules Core, Math and System (what the generated programs use), on the
// calling thread. A ceiling of zero sets no watchdog: the run ends when the program does. Imports are
// looked for in `importBase`.
EngineRun runOnEngine(const std::string& source, RunRequest::Engine engine, std::chrono::milliseconds ceiling,
                      const std::optional<std::filesystem::path>& importBase = std::nullopt);

// Registers the modules the generated programs use (Core, Math, System), bound on first use as in every
// host.
void registerGeneratedProgramModules(Interpreter& interpreter);

// The variables of a scope, one "name: Type = value" line each, as the debugger's list shows them.
std::string shownVariables(const std::vector<InspectedVariable>& rows);

// Empty when both runs agree; otherwise which part differs, with both sides.
std::string engineDifference(const EngineRun& tree, const EngineRun& bytecode);

// The seeds a bounded test runs: 1 .. `programs`, or the range "first-last" that the environment
// variable names, for a longer local run.
std::pair<std::uint64_t, std::uint64_t> seedRange(const char* variable, std::uint64_t programs);

// "finished", "failed: <error text>" or "stopped (exit N)": for counting what the programs do.
std::string outcomeSummary(const EngineRun& run);

} // namespace tolvarine::testing
