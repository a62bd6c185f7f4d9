// Makes a Tolvarine program from the bytes (tests/support/ProgramGenerator.h) and a debugging script
// for it (breakpoints, steps, Stop statements, a stop request), runs it under the debugger on the tree
// and on the debug run's engine, and stops at the first difference or fault of the tree's own pauses.
// The case is written to standard error, then shortened and written again; either goes into
// tests/language/debugger-cases/ as it stands.

#include "DebuggerComparison.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarine::testing;
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("tolvarine-debugger-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    ByteChoices programChoices(data, size);
    const std::string program = generateProgram(programChoices, LargeTexts::none);
    // The debugging from a stream of its own, so that a change of the bytes' tail changes the script too.
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    SeededChoices scriptChoices(hash);
    const DebugScript script = makeDebugScript(program, scriptChoices);
    const DebugComparison comparison = compareDebugRuns(script, folder);
    if (comparison.difference.empty()) return 0;
    // The whole case first: the shortening may outlast the fuzzer's time-out for one input.
    std::fprintf(stderr, "The debug runs differ:\n%s\nCase:\n# %s\n%s", comparison.difference.c_str(),
                 differenceKind(comparison.difference).c_str(), debugScriptText(script).c_str());
    const DebugScript shortened = shortenFailure(script, folder);
    std::fprintf(stderr, "Shortened case:\n# %s\n%s", differenceKind(comparison.difference).c_str(),
                 debugScriptText(shortened).c_str());
    std::abort();
}
