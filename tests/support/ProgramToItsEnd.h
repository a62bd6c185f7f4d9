#pragma once
// Runs a program through the run pipeline on a run thread, the way hosts do, and collects what it wrote:
// the language tests that look at the outcome's fields beside the output.

#include "language/run/RunPipeline.h"

#include <string>

namespace tolvarine::testing {

struct FinishedRun {
    RunOutcome outcome;
    std::string output; // each message followed by a line end
};

inline FinishedRun runToItsEnd(const std::string& source, RunRequest request = {}) {
    FinishedRun result;
    request.source = source;
    request.output = [&result](const std::string& text) { result.output += text + "\n"; };
    RunThread thread([&] { result.outcome = runProgram(request); });
    thread.join();
    return result;
}

} // namespace tolvarine::testing
