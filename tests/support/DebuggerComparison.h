#pragma once
// Generated programs under scripted debugging (breakpoints in both files of a program, Step Over, Into
// and Out, Continue, Stop statements, a stop asked for while the program runs), each run twice: on the
// tree, the reference, and on the engine the run pipeline chooses for a debug run. Both runs must pause
// on the same lines of the same files with the same variables and call stack, and end with the same
// output; the tree's own pauses must follow the steps, and its output that of a plain run.

#include "DebugSession.h"
#include "ProgramGenerator.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarine::testing {

// A program and what the debugger does with it. Made from a seed or the fuzzer's bytes
// (makeDebugScript); a shortened failure is kept as a case file (debugScriptText, parseDebugScript).
struct DebugScript {
    std::string main;    // Main.code
    std::string library; // Lib.code, which Main.code imports first; empty: a program of one file
    std::vector<std::pair<std::string, std::int64_t>> breakpoints; // file and line
    bool fromFirstLine = false;
    // The answers to the pauses in order; Continue once they have run out.
    std::vector<DebugCommand> commands;
    // A stop asked for from outside once the program has written this many lines; 0: none.
    std::size_t stopAfterOutput = 0;
};

// Takes a generated program apart into two files now and then, puts Stop after some of its Prints, and
// chooses the breakpoints, the answers and the stop request.
DebugScript makeDebugScript(const std::string& program, ProgramChoices& choices);

// The engine the second run asks for: the IDE's own request, which leaves the choice to the run
// pipeline (chosenEngine), the bytecode unless TOLVARINE_ENGINE says otherwise.
inline constexpr RunRequest::Engine kDebugRunEngine = RunRequest::Engine::fromEnvironment;

struct DebugComparison {
    std::string difference;                                 // empty when the runs agree
    RunRequest::Engine compared = RunRequest::Engine::tree; // the engine the second run took
    std::size_t pauses = 0;
    bool plainCompared = false; // the debug run's end was compared with a plain run on the bytecode
    std::string ending;         // of the tree's run: "finished", "failed: <error>", "stopped (exit N)"
};

// Runs the script in `folder` (where Lib.code is written) on both engines and compares.
DebugComparison compareDebugRuns(const DebugScript& script, const std::filesystem::path& folder);

// The first line of a difference: what differs, without the values.
std::string differenceKind(const std::string& difference);

// A shorter script (runs of lines, answers, breakpoints, the stop request) for which `fails` still
// holds; breakpoints move with their lines.
DebugScript shortenDebugScript(DebugScript script, const std::function<bool(const DebugScript&)>& fails);
// The same for a script whose comparison fails: shorter, with a difference of the same kind.
DebugScript shortenFailure(const DebugScript& script, const std::filesystem::path& folder);

std::string debugScriptText(const DebugScript& script);
std::optional<DebugScript> parseDebugScript(const std::string& text);

} // namespace tolvarine::testing
