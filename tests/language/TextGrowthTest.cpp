// Building a text by appends costs linear work on both engines, in every shape a program writes it: the
// bytes a run allocates are counted (this test binary replaces operator new), not timed, so the check
// holds on a loaded machine. A text copied whole at each pass allocates its full length each time: 4N
// passes then cost about 16 times N passes (a megabyte and more), where a text grown in place costs about
// 4 times (its string doubling until a large text moves to a buffer grown in place, uncounted).
#include "EngineComparison.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocated{0};
} // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocated.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Apart, so that the compiler does not see free() given what operator new returned and warn of a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// The program of a shape with its loop running `passes` times; it prints the length it built.
std::string shapeProgram(const std::string& shape, int passes) {
    const std::string n = std::to_string(passes);
    if (shape == "file For")
        return "Var s As String = \"\"\nFor i = 1 To " + n + "\n  s = s + \"ab\"\nNext\nPrint s.Length\n";
    if (shape == "file While")
        return "Var s As String = \"\"\nVar i As Integer = 0\nWhile i < " + n +
               "\n  s = s + \"ab\"\n  i = i + 1\nEnd While\nPrint s.Length\n";
    if (shape == "file Do")
        return "Var s As String = \"\"\nVar i As Integer = 0\nDo\n  s = s + \"ab\"\n  i = i + 1\nLoop While i < " + n +
               "\nPrint s.Length\n";
    if (shape == "two texts in one loop")
        return "Var evens As String = \"\"\nVar odds As String = \"\"\nFor i = 1 To " + n +
               "\n  If i Mod 2 = 0 Then\n    evens = evens + i + \" \"\n  Else\n    odds = odds + i + \" \"\n  End If\n"
               "Next\nPrint evens.Length + odds.Length\n";
    if (shape == "Function")
        return "Function Build(n)\n  Var s As String = \"\"\n  Var t As String = \"cd\"\n  For i = 1 To n\n"
               "    s = s + \"ab\"\n    s = s + t\n    s = s + \"x\" + i\n  Next\n  Return s\nEnd Function\nPrint Build(" +
               n + ").Length\n";
    if (shape == "method on Me")
        return "Class B\n  Var S As String = \"\"\n  Sub Run(n, t)\n    For i = 1 To n\n      Me.S = Me.S + \"ab\"\n"
               "      Me.S = Me.S + t + i\n    Next\n  End Sub\nEnd Class\nVar b As B = New B()\nb.Run(" +
               n + ", \"cd\")\nPrint b.S.Length\n";
    if (shape == "element")
        return "Var a As Array = [\"\", 1]\nFor i = 1 To " + n + "\n  a[0] = a[0] + \"ab\"\nNext\nPrint a[0].Length\n";
    if (shape == "dictionary value")
        return "Var d As Dictionary = {\"k\": \"\"}\nFor i = 1 To " + n +
               "\n  d[\"k\"] = d[\"k\"] + \"ab\" + i\nNext\nPrint d[\"k\"].Length\n";
    if (shape == "interpolation")
        return "Var s As String = \"\"\nFor i = 1 To " + n + "\n  s = s + $\"x{i}\"\nNext\nPrint s.Length\n";
    if (shape == "number")
        return "Var s As String = \"\"\nFor i = 1 To " + n + "\n  s = s + i\nNext\nPrint s.Length\n";
    if (shape == "another variable")
        return "Var s As String = \"\"\nVar t As String = \"ab\"\nFor i = 1 To " + n + "\n  s = s + t\nNext\nPrint s.Length\n";
    return "Var s As String = \"\"\nFor i = 1 To " + n + "\n  s = s + \"a\" + \"b\"\nNext\nPrint s.Length\n";
}

// The bytes a run of the program allocates.
std::size_t bytesAllocated(const std::string& source, RunRequest::Engine engine) {
    allocated = 0;
    counting = true;
    const EngineRun run = runOnEngine(source, engine, std::chrono::milliseconds{0});
    counting = false;
    EXPECT_TRUE(run.outcome.status == RunOutcome::Status::finished) << source << run.output;
    return allocated;
}

} // namespace

TEST(TextGrowthTest, AppendingToATextCopiesLinearBytesInEveryShapeOnBothEngines) {
    const char* shapes[] = {"file For", "file While", "file Do", "two texts in one loop", "Function", "method on Me",
                            "element", "dictionary value", "interpolation", "number", "another variable",
                            "two literals"};
    for (const RunRequest::Engine engine : {RunRequest::Engine::tree, RunRequest::Engine::bytecode}) {
        for (const char* shape : shapes) {
            // A first run allocates what later runs on the thread reuse.
            bytesAllocated(shapeProgram(shape, 0), engine);
            const std::size_t small = bytesAllocated(shapeProgram(shape, 1000), engine);
            const std::size_t large = bytesAllocated(shapeProgram(shape, 4000), engine);
            EXPECT_LE(large, 5 * small) << shape << (engine == RunRequest::Engine::tree ? " (tree)" : " (bytecode)")
                                        << ": " << small << " bytes for 1000 appends, " << large << " for 4000";
        }
    }
}
