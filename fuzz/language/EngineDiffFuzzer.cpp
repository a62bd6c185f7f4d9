// Makes a Tolvarine program from the bytes (tests/support/ProgramGenerator.h), runs it on the syntax tree
// and on the bytecode in this process, and stops at the first difference in output, error text or line,
// call stack or status: the tree is the reference, so the difference is a fault of the bytecode. The
// program and both sides are written to standard error before the abort.

#include "EngineComparison.h"
#include "ProgramGenerator.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Generated programs end in milliseconds; a run that reaches this is cut short and not compared.
constexpr std::chrono::milliseconds kCeiling{4000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using tolvarine::RunRequest;
    using namespace tolvarine::testing;
    ByteChoices choices(data, size);
    const std::string program = generateProgram(choices);
    const EngineRun tree = runOnEngine(program, RunRequest::Engine::tree, kCeiling);
    if (tree.cutShort) return 0; // a program that runs away on the reference too says nothing of the bytecode
    const EngineRun bytecode = runOnEngine(program, RunRequest::Engine::bytecode, kCeiling);
    const std::string difference = engineDifference(tree, bytecode);
    if (difference.empty()) return 0;
    std::fprintf(stderr, "The engines differ on this program:\n%s\n%s", program.c_str(), difference.c_str());
    std::abort();
}
