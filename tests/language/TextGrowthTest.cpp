// Building a text by appends costs linear work on both engines, in every shape a program writes it: the
// bytes a run allocates are counted (this test binary replaces operator new), not timed, so the check
// holds on a loaded machine. A text copied whole at each pass allocates its full length each time: 4N
// passes then cost about 16 times N passes (a megabyte and more), where a text grown in place costs about
// 4 times (its string doubling until a large text moves to a buffer grown in place, uncounted).
#include "EngineComparison.h"
#include "language/values/UnicodeText.h"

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
// The library's temporary buffers (std::stable_sort's) come from the nothrow form: replaced too, so that
// every block the deletes below free is one malloc gave (the address sanitizer keeps its own otherwise).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocated.fetch_add(size, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
// Apart, so that the compiler does not see free() given what operator new returned and warn of a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Each shape's program, its loop running PASSES times; it prints the length it built.
struct Shape {
    const char* name;
    const char* program;
};
const Shape kShapes[] = {
    {"file For", "Var s As String = \"\"\nFor i = 1 To PASSES\n  s = s + \"ab\"\nNext\nPrint s.Length\n"},
    {"file While",
     "Var s As String = \"\"\nVar i As Integer = 0\nWhile i < PASSES\n  s = s + \"ab\"\n  i = i + 1\n"
     "End While\nPrint s.Length\n"},
    {"file Do", "Var s As String = \"\"\nVar i As Integer = 0\nDo\n  s = s + \"ab\"\n  i = i + 1\n"
                "Loop While i < PASSES\nPrint s.Length\n"},
    {"two texts in one loop",
     "Var evens As String = \"\"\nVar odds As String = \"\"\nFor i = 1 To PASSES\n"
     "  If i Mod 2 = 0 Then\n    evens = evens + i + \" \"\n  Else\n"
     "    odds = odds + i + \" \"\n  End If\nNext\nPrint evens.Length + odds.Length\n"},
    {"Function",
     "Function Build(n)\n  Var s As String = \"\"\n  Var t As String = \"cd\"\n  For i = 1 To n\n"
     "    s = s + \"ab\"\n    s = s + t\n    s = s + \"x\" + i\n  Next\n  Return s\nEnd Function\n"
     "Print Build(PASSES).Length\n"},
    {"method on Me", "Class B\n  Var S As String = \"\"\n  Sub Run(n, t)\n    For i = 1 To n\n"
                     "      Me.S = Me.S + \"ab\"\n      Me.S = Me.S + t + i\n    Next\n  End Sub\nEnd Class\n"
                     "Var b As B = New B()\nb.Run(PASSES, \"cd\")\nPrint b.S.Length\n"},
    {"element", "Var a As Array = [\"\", 1]\nFor i = 1 To PASSES\n  a[0] = a[0] + \"ab\"\nNext\n"
                "Print a[0].Length\n"},
    {"dictionary value", "Var d As Dictionary = {\"k\": \"\"}\nFor i = 1 To PASSES\n"
                         "  d[\"k\"] = d[\"k\"] + \"ab\" + i\nNext\nPrint d[\"k\"].Length\n"},
    {"interpolation", "Var s As String = \"\"\nFor i = 1 To PASSES\n  s = s + $\"x{i}\"\nNext\n"
                      "Print s.Length\n"},
    {"interpolation that begins with the text",
     "Var s As String = \"\"\nFor i = 1 To PASSES\n  s = $\"{s}x{i}\"\nNext\nPrint s.Length\n"},
    {"sum that begins with an empty text",
     "Var s As String = \"\"\nFor i = 1 To PASSES\n  s = \"\" + s + \"x\" + i\nNext\nPrint s.Length\n"},
    {"both beginnings in a Function",
     "Function Build(n)\n  Var s As String = \"\"\n  For i = 1 To n\n    s = $\"{s}x{i}\"\n"
     "    s = \"\" + s + \"y\"\n  Next\n  Return s\nEnd Function\nPrint Build(PASSES).Length\n"},
    {"interpolation of a loop's Var",
     "Var s As String = \"\"\nFor i = 1 To PASSES\n  Var k As Integer = i * 2\n  s = $\"{s}{k},\"\nNext\n"
     "Print s.Length\n"},
    {"number", "Var s As String = \"\"\nFor i = 1 To PASSES\n  s = s + i\nNext\nPrint s.Length\n"},
    {"another variable",
     "Var s As String = \"\"\nVar t As String = \"ab\"\nFor i = 1 To PASSES\n  s = s + t\n"
     "Next\nPrint s.Length\n"},
    {"two literals", "Var s As String = \"\"\nFor i = 1 To PASSES\n  s = s + \"a\" + \"b\"\nNext\n"
                     "Print s.Length\n"},
    {"property of an object in a variable",
     "Class B\n  Var S As String = \"\"\nEnd Class\nVar b As B = New B()\n"
     "For i = 1 To PASSES\n  b.S = b.S + \"ab\"\n  b.S = b.S + i\nNext\n"
     "Print b.S.Length\n"},
    {"property of an object in a Function's variable",
     "Class B\n  Var S As String = \"\"\nEnd Class\nFunction Build(n)\n  Var b As B = New B()\n"
     "  For i = 1 To n\n    b.S = b.S + \"ab\"\n  Next\n  Return b.S\nEnd Function\nPrint "
     "Build(PASSES).Length\n"},
    {"element by an expression",
     "Var a As Array = []\nFor k = 0 To 9\n  a.Append(\"\")\nNext\n"
     "For i = 1 To PASSES\n  a[i Mod 10] = a[i Mod 10] + \"ab\"\n"
     "  a[(i + 1) Mod 10] = a[(i + 1) Mod 10] + \"c\" + i\nNext\nPrint a[3].Length\n"},
    {"entry by an expression",
     "Var d As Dictionary = {}\nFor k = 0 To 9\n  d[\"k\" + k] = \"\"\nNext\n"
     "For i = 1 To PASSES\n  d[\"k\" + (i Mod 10)] = d[\"k\" + (i Mod 10)] + \"ab\"\nNext\n"
     "Print d[\"k3\"].Length\n"},
    {"element by an expression in a Function",
     "Function Build(n)\n  Var a As Array = [\"\", \"\", \"\"]\n  Var d As Dictionary = {\"k0\": \"\", "
     "\"k1\": \"\"}\n"
     "  For i = 1 To n\n    a[i Mod 3] = a[i Mod 3] + \"ab\"\n    d[\"k\" + i Mod 2] = d[\"k\" + i Mod 2] + "
     "\"ab\"\n"
     "  Next\n  Return a[0] + d[\"k1\"]\nEnd Function\nPrint Build(PASSES).Length\n"},
};

std::string program(const Shape& shape, int passes) {
    std::string text = shape.program;
    const std::size_t at = text.find("PASSES");
    return text.replace(at, 6, std::to_string(passes));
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
    for (const RunRequest::Engine engine : {RunRequest::Engine::tree, RunRequest::Engine::bytecode}) {
        for (const Shape& shape : kShapes) {
            // A first run allocates what later runs on the thread reuse.
            bytesAllocated(program(shape, 0), engine);
            const std::size_t small = bytesAllocated(program(shape, 1000), engine);
            const std::size_t large = bytesAllocated(program(shape, 4000), engine);
            const char* engineName = engine == RunRequest::Engine::tree ? " (tree)" : " (bytecode)";
            EXPECT_LE(large, 5 * small) << shape.name << engineName << ": " << small << " bytes for 1000 appends, "
                                        << large << " for 4000";
        }
    }
}

namespace {

// Programs that read a text of umlauts by character, PASSES long: each read costs a bounded walk however
// long the text is, so the character work (the bytes the character functions step through) and the bytes
// allocated grow about fourfold from N to 4N; a read that walked the whole text would grow sixteenfold.
const Shape kReadShapes[] = {
    {"Length after each append", "Var s As String = \"\"\nVar n As Integer = 0\nFor i = 1 To PASSES\n"
                                 "  s = s + \"\u00e9\"\n  n = s.Length\nNext\nPrint n\n"},
    {"Right(1) after each append", "Var s As String = \"\"\nVar r As String = \"\"\nFor i = 1 To PASSES\n"
                                   "  s = s + \"\u00e9\"\n  r = s.Right(1)\nNext\nPrint r\n"},
    {"Right(3) after each append", "Var s As String = \"a\"\nVar r As String = \"\"\nFor i = 1 To PASSES\n"
                                   "  s = s + \"e\u0301\"\n  r = s.Right(3)\nNext\nPrint r.Length\n"},
    {"index after each append",
     "Var s As String = \"\"\nVar r As String = \"\"\nFor i = 1 To PASSES\n"
     "  s = s + \"\u00e4\"\n  r = s[(i - 1) - ((i - 1) Mod 5)] + s[(i - 1) Mod 100]\nNext\nPrint r\n"},
    {"index in order", "Var s As String = \"\u00e4\".Repeat(PASSES)\nVar n As Integer = 0\n"
                       "For i = 0 To s.Length - 1\n  If s[i] = \"\u00e4\" Then n = n + 1\nNext\nPrint n\n"},
    {"index backwards", "Var s As String = \"\u00e4b\".Repeat(PASSES)\nVar r As String = \"\"\n"
                        "For i = s.Length - 1 To 0 Step -1\n  r = s[i]\nNext\nPrint r\n"},
    {"Left and SubString in order",
     "Var s As String = \"\u00fc\".Repeat(PASSES)\nVar n As Integer = 0\n"
     "For i = 0 To s.Length - 1\n  n = n + s.SubString(i, 2).Length + s.Left(1).Length\n"
     "Next\nPrint n\n"},
    // One character of thousands of code points grown a piece at a time, and a run of flags grown half
    // a flag at a time: an append decides only what follows the text's last code point.
    {"a joiner chain grown a piece at a time",
     "Var s As String = \"\"\nFor i = 1 To PASSES\n  s = s + \"\\u200d\xF0\x9F\x91\xA8\"\n"
     "Next\nPrint s.Length\n"},
    {"a letter under marks grown a mark at a time",
     "Var s As String = \"e\"\nFor i = 1 To PASSES\n  s = s + \"\\u0301\"\nNext\nPrint s.Length\n"},
    {"flags grown half a flag at a time",
     "Var s As String = \"\"\nFor i = 1 To PASSES\n  s = s + \"\xF0\x9F\x87\xA9\"\nNext\nPrint s.Length\n"},
    {"For Each and Chars", "Var s As String = \"\u00f6\u0308\".Repeat(PASSES)\nVar n As Integer = 0\n"
                           "For Each c In s\n  n = n + 1\nNext\nPrint n + s.Chars.Count\n"},
};

struct Work {
    std::size_t allocated = 0;
    std::uint64_t characterBytes = 0;
};

Work workOf(const std::string& source, RunRequest::Engine engine) {
    const std::uint64_t before = characterBytesRead();
    const std::size_t bytes = bytesAllocated(source, engine);
    return {bytes, characterBytesRead() - before};
}

} // namespace

TEST(TextGrowthTest, ReadingATextByCharacterCostsWorkLinearInTheReadsOnBothEngines) {
    for (const RunRequest::Engine engine : {RunRequest::Engine::tree, RunRequest::Engine::bytecode}) {
        for (const Shape& shape : kReadShapes) {
            workOf(program(shape, 0), engine);
            const Work small = workOf(program(shape, 2000), engine);
            const Work large = workOf(program(shape, 8000), engine);
            const char* engineName = engine == RunRequest::Engine::tree ? " (tree)" : " (bytecode)";
            EXPECT_LE(large.allocated, 5 * small.allocated)
                << shape.name << engineName << ": " << small.allocated
                << " bytes allocated for 2000 characters, " << large.allocated << " for 8000";
            EXPECT_LE(large.characterBytes, 5 * small.characterBytes)
                << shape.name << engineName << ": " << small.characterBytes
                << " bytes walked for 2000 characters, " << large.characterBytes << " for 8000";
        }
    }
}

TEST(TextGrowthTest, AForEachOverATextReadsOnlyTheCharactersItReachesOnBothEngines) {
    // A loop left at its third character: nothing past it is walked or made, however long the text.
    const Shape shape{
        "For Each left early",
        "Var s As String = \"\u00e4\u0308\".Repeat(PASSES)\nVar n As Integer = 0\n"
        "For Each c In s\n  n = n + 1\n  If n = 3 Then\n    Exit For\n  End If\nNext\nPrint n\n"};
    for (const RunRequest::Engine engine : {RunRequest::Engine::tree, RunRequest::Engine::bytecode}) {
        workOf(program(shape, 0), engine);
        const Work small = workOf(program(shape, 2000), engine);
        const Work large = workOf(program(shape, 8000), engine);
        const char* engineName = engine == RunRequest::Engine::tree ? " (tree)" : " (bytecode)";
        EXPECT_LE(large.characterBytes, small.characterBytes + 64)
            << engineName << ": " << small.characterBytes << " bytes walked over 2000 characters, "
            << large.characterBytes << " over 8000";
    }
}
