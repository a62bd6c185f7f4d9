// The syntax tree is the reference for the bytecode: seeded random programs (names, scopes, classes,
// recursion, Try/Catch, every value kind, numbers at 2^53 and 2^63, texts, arrays changed while iterated)
// must give the same output, error text and line, call stack and status on both engines.
#include "EngineComparison.h"

#include "ProgramGenerator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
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
    for (int n = 1; std::getline(lines, line); ++n)
        out += std::to_string(n) + "  " + line + "\n";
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
    // 1 .. kPrograms, or TOLVARINE_ENGINE_SEEDS="first-last" for a longer local run.
    const auto [firstSeed, lastSeed] = seedRange("TOLVARINE_ENGINE_SEEDS", kPrograms);
    for (std::uint64_t seed = firstSeed; seed <= lastSeed; ++seed) {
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
            ++endings[summary.starts_with("failed")    ? "runtime error"
                      : summary.starts_with("stopped") ? "exit"
                                                       : summary];
            if (std::getenv("TOLVARINE_SHOW_ENDINGS")) std::cout << seed << ": " << summary << "\n";
        }
        outputBytes += tree.output.size();
    }
    // Most programs run to their end, so that what comes late in them is compared too.
    const std::uint64_t programs = lastSeed - firstSeed + 1;
    EXPECT_GT(std::uint64_t(endings["finished"]), programs / 2);
    std::string tally;
    for (auto& [ending, count] : endings)
        tally += " " + ending + "=" + std::to_string(count);
    std::cout << "[ endings ]" << tally << "; output " << outputBytes / programs << " bytes per program\n";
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
        {"variables at the end", [](EngineRun& r) { r.variables = "x: Integer = 1\n"; }},
    };
    for (const Change& change : changes) {
        EngineRun other = reference;
        change.apply(other);
        EXPECT_TRUE(engineDifference(reference, other).starts_with(std::string(change.part) + " differs"))
            << change.part << ": " << engineDifference(reference, other);
    }
}

// The bytecode computes numbers, comparisons and branch conditions itself and leaves the rest to the
// general operators: every pair of value kinds through every operator, inside loops (where bodies run as
// bytecode), must give the tree's results and error texts.
TEST(EngineComparisonTest, EveryOperatorOnEveryPairOfKindsRunsAlike) {
    const char* const programs[] = {
        // Integers, doubles, 2^53 + 1, the ends of the 64-bit range, -0.0 and a huge double.
        R"(Var vals As Array = [7, -7, 0, 3, -3, 2.5, -2.5, 9007199254740993, 9223372036854775807, -9223372036854775807, 0.0, -0.0, 100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000.0]
For Each x In vals
  For Each y In vals
    Var line As String = x + " " + y + ":"
    Try
      line = line + " " + (x Mod y)
    Catch e
      line = line + " E" + e
    End Try
    Try
      line = line + " " + (x \ y)
    Catch e
      line = line + " E" + e
    End Try
    Try
      line = line + " " + (x / y)
    Catch e
      line = line + " E" + e
    End Try
    Try
      line = line + " " + (x * y) + " " + (x + y) + " " + (x - y)
    Catch e
      line = line + " E" + e
    End Try
    line = line + " " + (x < y) + (x <= y) + (x > y) + (x >= y) + (x = y) + (x <> y)
    If x < y Then line = line + "L"
    If x = y Then line = line + "Q"
    If x <> y Then line = line + "N"
    If x >= y Then line = line + "G"
    Try
      line = line + " " + (-x) + " " + (x ^ 2)
    Catch e
      line = line + " E" + e
    End Try
    Print line
  Next
Next
)",
        // Truth of every kind in And, Or, Not, Xor, = and < as values and as conditions.
        R"(Var vals As Array = [Nil, 0, 1, "", "a", "0", 0.0, [], {}, True, False]
Function Side(v)
  Print "side " + TypeOf(v)
  Return v
End Function
For Each x In vals
  For Each y In vals
    Var line As String = ""
    Try
      If x And Side(y) Then line = line + "A"
      If x Or y Then line = line + "O"
      If Not x Then line = line + "N"
      If x Xor y Then line = line + "X"
      If x = y Then line = line + "Q"
      If x < y Then line = line + "L"
    Catch e
      line = line + " E" + e
    End Try
    Try
      Var z As Boolean = x And y
    Catch e
      line = line + " Z" + e
    End Try
    Try
      line = line + " " + (x Or y) + (Not y)
    Catch e
      line = line + " W" + e
    End Try
    Print line
  Next
Next
Var n As Integer = 0
While n
  Print "never"
End While
Do
  n = n + 1
Loop While "yes" And n < 3
Print n
While Nil
End While
)",
    };
    for (const char* program : programs) {
        EngineRun tree = runOnEngine(program, RunRequest::Engine::tree, kCeiling);
        EngineRun bytecode = runOnEngine(program, RunRequest::Engine::bytecode, kCeiling);
        EXPECT_EQ(outcomeSummary(tree), "finished") << tree.output;
        EXPECT_GT(tree.output.size(), 1000u);
        EXPECT_EQ(engineDifference(tree, bytecode), "") << numbered(program);
    }
}
