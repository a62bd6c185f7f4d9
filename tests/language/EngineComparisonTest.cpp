// The syntax tree is the reference for the bytecode: seeded random programs (names, scopes, classes,
// recursion, Try/Catch, every value kind, numbers at 2^53 and 2^63, texts, arrays changed while iterated)
// must give the same output, error text and line, call stack and status on both engines.
#include "EngineComparison.h"
#include "ProgramGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// The sanitizers make each run many times slower: fewer programs there, the same first seeds.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPrograms = 100;
#else
constexpr int kPrograms = 300;
#endif
// No watchdog: every generated program ends by its construction (a hang is ctest's timeout to report).
constexpr std::chrono::milliseconds kCeiling{0};

std::string numbered(const std::string& program) {
    std::istringstream lines(program);
    std::string line, out;
    for (int n = 1; std::getline(lines, line); ++n) out += std::to_string(n) + "  " + line + "\n";
    return out;
}

std::string programFor(std::uint64_t seed) {
    SeededChoices choices(seed);
    return generateProgram(choices);
}

} // namespace

TEST(EngineComparisonTest, GeneratedProgramsComeFromTheirSeedOrBytesAlone) {
    EXPECT_EQ(programFor(7), programFor(7));
    EXPECT_NE(programFor(7), programFor(8));
    const std::uint8_t bytes[] = {3, 200, 17, 99, 250, 1, 0, 64, 128, 33};
    ByteChoices first(bytes, sizeof bytes), second(bytes, sizeof bytes);
    EXPECT_EQ(generateProgram(first), generateProgram(second));
    // No bytes at all: the plainest program, which still runs to its end.
    ByteChoices none(nullptr, 0);
    EngineRun run = runOnEngine(generateProgram(none), RunRequest::Engine::tree, kCeiling);
    EXPECT_EQ(outcomeSummary(run), "finished") << run.output;
}

TEST(EngineComparisonTest, SeededProgramsRunAlikeOnTheTreeAndTheBytecode) {
    std::map<std::string, int> endings; // finished, failed (parse / runtime), stopped
    std::size_t outputBytes = 0;
    for (std::uint64_t seed = 1; seed <= kPrograms; ++seed) {
        const std::string program = programFor(seed);
        EngineRun tree = runOnEngine(program, RunRequest::Engine::tree, kCeiling);
        ASSERT_FALSE(tree.cutShort) << "seed " << seed << " ran away on the tree:\n" << numbered(program);
        EngineRun bytecode = runOnEngine(program, RunRequest::Engine::bytecode, kCeiling);
        const std::string difference = engineDifference(tree, bytecode);
        EXPECT_EQ(difference, "") << "seed " << seed << "\n" << numbered(program);
        const std::string summary = outcomeSummary(tree);
        if (summary.starts_with("failed: Parse Error")) {
            ADD_FAILURE() << "seed " << seed << " does not parse: " << summary << "\n" << numbered(program);
            ++endings["parse error"];
        } else {
            ++endings[summary.starts_with("failed") ? "runtime error" : summary.starts_with("stopped") ? "exit" : summary];
            if (std::getenv("TOLVARINE_SHOW_ENDINGS")) std::cout << seed << ": " << summary << "\n";
        }
        outputBytes += tree.output.size();
    }
    // Most programs run to their end, so that what comes late in them is compared too.
    EXPECT_GT(endings["finished"], kPrograms / 2);
    std::string tally;
    for (auto& [ending, count] : endings) tally += " " + ending + "=" + std::to_string(count);
    std::cout << "[ endings ]" << tally << "; output " << outputBytes / kPrograms << " bytes per program\n";
}

TEST(EngineComparisonTest, EveryPartOfARunCountsAsADifference) {
    EngineRun reference;
    reference.output = "a\nb\n";
    reference.outcome.status = RunOutcome::Status::failed;
    reference.outcome.errorText = "Division by zero (line 3)";
    reference.outcome.fileName = "Main.code";
    reference.outcome.callStack = "  at F() — Main.code:2";
    EXPECT_EQ(engineDifference(reference, reference), "");
    struct Change {
        const char* part;
        void (*apply)(EngineRun&);
    };
    const Change changes[] = {
        {"output (from line 2)", [](EngineRun& r) { r.output = "a\nc\n"; }},
        {"status", [](EngineRun& r) { r.outcome.status = RunOutcome::Status::finished; }},
        {"error text", [](EngineRun& r) { r.outcome.errorText = "Division by zero (line 4)"; }},
        {"file of the error", [](EngineRun& r) { r.outcome.fileName = "Other.code"; }},
        {"call stack", [](EngineRun& r) { r.outcome.callStack = ""; }},
        {"exit status", [](EngineRun& r) { r.outcome.exitStatus = 2; }},
        {"ending", [](EngineRun& r) { r.cutShort = true; }},
    };
    for (const Change& change : changes) {
        EngineRun other = reference;
        change.apply(other);
        EXPECT_TRUE(engineDifference(reference, other).starts_with(std::string(change.part) + " differs"))
            << change.part << ": " << engineDifference(reference, other);
    }
}
