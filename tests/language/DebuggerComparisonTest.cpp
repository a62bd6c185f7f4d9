// The debugger on generated programs: breakpoints in both files of a program, Step Over, Into and Out,
// Continue, Stop statements and a stop asked for while the program runs. The tree is the reference; the
// debug run's engine (kDebugRunEngine, chosen by the run pipeline) must pause where it pauses, show the
// same variables and call stack and end alike, and the tree's own pauses must follow the steps.
#include "DebuggerComparison.h"
#include "EngineComparison.h"
#include "platform/ProgramFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace tolvarine;
using namespace tolvarine::testing;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kPrograms = 60;
#else
constexpr std::uint64_t kPrograms = 300;
#endif

// The program from the seed, as the engine comparison makes it; the debugging from a stream of its own.
DebugScript scriptFor(std::uint64_t seed) {
    SeededChoices programChoices(seed);
    const std::string program = generateProgram(programChoices, LargeTexts::none);
    SeededChoices scriptChoices(seed ^ 0x5DEECE66Dull);
    return makeDebugScript(program, scriptChoices);
}

const char* engineName(RunRequest::Engine engine) {
    return engine == RunRequest::Engine::bytecode ? "bytecode" : "tree";
}

class DebuggerComparisonTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    // Where Lib.code is written for each run.
    fs::path folder =
        fs::temp_directory_path() / ("tolvarine-debugger-comparison-" + std::to_string(::getpid()));
};

} // namespace

TEST_F(DebuggerComparisonTest, SeededProgramsPauseAndEndAlikeUnderScriptedDebugging) {
    // 1 .. kPrograms, or TOLVARINE_DEBUGGER_SEEDS="first-last" for a longer local run.
    const auto [firstSeed, lastSeed] = seedRange("TOLVARINE_DEBUGGER_SEEDS", kPrograms);
    std::size_t pauses = 0, plainCompared = 0, twoFiles = 0;
    std::map<std::string, int> compared, endings;
    for (std::uint64_t seed = firstSeed; seed <= lastSeed; ++seed) {
        const DebugScript script = scriptFor(seed);
        const DebugComparison comparison = compareDebugRuns(script, folder);
        pauses += comparison.pauses;
        plainCompared += comparison.plainCompared;
        twoFiles += !script.library.empty();
        ++compared[engineName(comparison.compared)];
        ++endings[comparison.ending.starts_with("failed")    ? "runtime error"
                  : comparison.ending.starts_with("stopped") ? "stopped"
                                                             : comparison.ending];
        if (std::getenv("TOLVARINE_SHOW_ENDINGS"))
            std::cout << seed << ": " << comparison.ending << ", " << comparison.pauses << " pauses\n";
        if (comparison.difference.empty()) continue;
        // Shortened and written out, ready to be kept in debugger-cases/.
        const DebugScript shortened = shortenFailure(script, folder);
        const std::string caseText = "# seed " + std::to_string(seed) + ": " +
                                     differenceKind(comparison.difference) + "\n" +
                                     debugScriptText(shortened);
        const fs::path kept = fs::current_path() / ("debugger-case-seed-" + std::to_string(seed) + ".case");
        std::ofstream(kept) << caseText;
        ADD_FAILURE() << "seed " << seed << ": " << comparison.difference << "\nshortened (" << kept.string()
                      << "):\n"
                      << caseText;
    }
    const std::uint64_t programs = lastSeed - firstSeed + 1;
    // The sessions must exercise the debugger: many pauses, both files, and most ends held to a plain run.
    EXPECT_GT(pauses, programs * 5);
    EXPECT_GT(twoFiles, programs / 4);
    EXPECT_GT(plainCompared, programs / 2);
    std::string engines;
    for (const auto& [engine, count] : compared)
        engines += " " + engine + "=" + std::to_string(count);
    std::string tally;
    for (const auto& [ending, count] : endings)
        tally += " " + ending + "=" + std::to_string(count);
    std::cout << "[ debugger ] " << pauses << " pauses; tree against" << engines << "; " << plainCompared
              << " ends held to a plain run; endings" << tally << "\n";
}

// Failures the comparison once found, shortened: each must now run alike.
TEST_F(DebuggerComparisonTest, KeptCasesRunAlike) {
    int cases = 0;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(tolvarine::besideProgram(TOLVARINE_DEBUGGER_CASES))) {
        if (entry.path().extension() != ".case") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::optional<DebugScript> script = parseDebugScript(text.str());
        ASSERT_TRUE(script) << entry.path() << " is not a case";
        ++cases;
        EXPECT_EQ(compareDebugRuns(*script, folder).difference, "") << entry.path();
    }
    EXPECT_GT(cases, 0);
}

TEST_F(DebuggerComparisonTest, ScriptsComeFromTheirSeedAndSurviveTheirCaseText) {
    const DebugScript script = scriptFor(11);
    EXPECT_EQ(debugScriptText(script), debugScriptText(scriptFor(11)));
    EXPECT_NE(debugScriptText(script), debugScriptText(scriptFor(12)));
    const std::optional<DebugScript> again = parseDebugScript(debugScriptText(script));
    ASSERT_TRUE(again);
    EXPECT_EQ(debugScriptText(*again), debugScriptText(script));
    EXPECT_FALSE(parseDebugScript("commands over sideways\n--- Main.code\nPrint 1\n"));
    EXPECT_FALSE(parseDebugScript("first-line\n"));
}

// Shortening drops runs of lines that the failure does not need, keeps each breakpoint on its
// statement as the lines above it go, and drops the answers and breakpoints it does not need.
TEST_F(DebuggerComparisonTest, ShorteningKeepsWhatTheFailureNeedsAndMovesBreakpointsWithTheirLines) {
    DebugScript script;
    for (int i = 1; i <= 40; ++i)
        script.main += "Print " + std::to_string(i) + "\n";
    script.main += "Print 42\n";
    for (int i = 1; i <= 9; ++i)
        script.main += "Print " + std::to_string(100 + i) + "\n";
    script.library = "Sub Unused()\nEnd Sub\n";
    script.breakpoints = {{"Main.code", 41}, {"Main.code", 7}, {"Lib.code", 2}};
    script.commands = {DebugCommand::stepInto, DebugCommand::stepOut, DebugCommand::stop};
    script.stopAfterOutput = 3;
    int tries = 0;
    // Fails while "Print 42" is there with a breakpoint on its line.
    const DebugScript shortened = shortenDebugScript(script, [&](const DebugScript& candidate) {
        ++tries;
        const std::size_t at = candidate.main.find("Print 42\n");
        if (at == std::string::npos) return false;
        const auto line = std::int64_t(
            std::count(candidate.main.begin(), candidate.main.begin() + std::ptrdiff_t(at), '\n') + 1);
        return std::find(candidate.breakpoints.begin(), candidate.breakpoints.end(),
                         std::pair(std::string("Main.code"), line)) != candidate.breakpoints.end();
    });
    EXPECT_EQ(debugScriptText(shortened), "breakpoint Main.code 1\n--- Main.code\nPrint 42\n");
    EXPECT_LT(tries, 200);
}
