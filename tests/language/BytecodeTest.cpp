// The bytecode against the tree, which is the reference: programs whose control flow crosses between
// the two forms (signals thrown out of calls into compiled loops, returns from inside loop scopes,
// declarations on paths not taken, failures deep in calls) end with the same output, status, error text
// and call stack on both; and the constructs the bytecode is for compile to instructions of their own.
#include "language/bytecode/Bytecode.h"
#include "language/run/RunPipeline.h"
#include "language/syntax/Parser.h"
#include "language/syntax/Resolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tolvarine;

namespace {

struct Ran {
    RunOutcome outcome;
    std::string output;
};

Ran runOn(RunRequest::Engine engine, const std::string& source) {
    Ran ran;
    RunRequest request;
    request.engine = engine;
    request.source = source;
    request.output = [&ran](const std::string& text) { ran.output += text + "\n"; };
    RunThread thread([&] { ran.outcome = runProgram(request); });
    thread.join();
    return ran;
}

// `Function F(n)` with the body given, parsed, resolved and compiled (the chunk points into the tree).
struct CompiledFunction {
    std::string source;
    StmtList program;
    std::unique_ptr<bytecode::Chunk> chunk;
};
CompiledFunction compileFunction(const char* body) {
    CompiledFunction f;
    f.source = std::string("Function F(n)\n") + body + "End Function\n";
    f.program = Parser::parseSource(f.source);
    resolveNames(f.program);
    const auto& declaration = f.program.front()->as<FunctionDeclarationStmt>();
    f.chunk = bytecode::compileBody(declaration.body.statements(), &declaration.params);
    return f;
}

} // namespace

TEST(BytecodeTest, BothEnginesEndEveryProgramAlike) {
    const char* programs[] = {
        // Break and Continue thrown out of a Sub into compiled loops, also from a loop's condition.
        "Sub Out()\n  Break\nEnd Sub\nSub Skip()\n  Continue\nEnd Sub\nFor i = 1 To 5\n  If i = 2 Then Skip()\n"
        "  If i = 4 Then Out()\n  Print i\nNext\nVar k As Integer = 0\nWhile k < 10\n  k = k + 1\n  If k Mod 2 = 0 Then Skip()\n"
        "  If k > 6 Then Out()\n  Print \"k\" + k\nEnd While\nPrint \"after \" + i\n",
        // Return from inside nested loop scopes, then names of the caller's scope.
        "Function Find(a, x)\n  For Each v In a\n    For j = 0 To 3\n      If v * j = x Then Return v\n    Next\n"
        "  Next\n  Return -1\nEnd Function\nVar j As String = \"outer\"\nPrint Find([1, 2, 3], 9)\nPrint Find([1], 99)\nPrint j\n",
        // A Var on a path not taken reads the scope around it; a loop variable ends with its loop.
        "Var x As String = \"global\"\nSub Show(flag)\n  If flag Then\n    Var x As String = \"local\"\n  End If\n  Print x\nEnd Sub\n"
        "Show(False)\nShow(True)\nFor n = 1 To 2\n  Var inner As Integer = n * 10\n  Print inner\nNext\nPrint n\n",
        // Integer and Double mixes, overflow to the general operator, comparisons of every kind.
        "Var big As Integer = 9223372036854775807\nPrint big - 1 + 1\nPrint 7 \\ 2\nPrint 7 Mod 3\nPrint 2 ^ 10\nPrint 1 / 4\n"
        "Print 1 < 1.5\nPrint 2.5 >= 2\nPrint \"a\" < \"b\"\nPrint 3 = 3.0\nPrint Nil = Nil\nPrint -(-5)\n"
        "Print Not 0\nPrint -2.5 * 2\nPrint 0.1 + 0.2 > 0.3\nPrint 2.0 <> 2\n"
        "Var t As String = \"\"\nFor i = 1 To 3 Step 1\n  t = t + i\nNext\nPrint t\nFor i = 3 To 1 Step -1\n  Print i\nNext\n"
        "For i = 1 To 2 Step 0\n  Print \"never\"\nNext\nPrint big + 1\n",
        // And and Or decide without evaluating their right side; Do loops test after each pass.
        "Function Loud(v)\n  Print \"loud\"\n  Return v\nEnd Function\nIf False And Loud(True) Then Print 1\n"
        "If True Or Loud(False) Then Print 2\nIf (1 < 2 And Not (2 < 1)) Or Loud(0) Then Print 3\nVar d As Integer = 0\n"
        "Do\n  d = d + 1\n  If d = 2 Then Continue\n  Print \"d\" + d\nLoop While d < 4\nDo\n  d = d - 1\n"
        "Loop Until d = 0\nPrint d\n",
        // A failure deep in calls from compiled loops: its text, line and call stack.
        "Function Inner(a, i)\n  Return a[i] * 2\nEnd Function\nFunction Outer(a)\n  Var total As Integer = 0\n"
        "  For i = 0 To 5\n    total = total + Inner(a, i)\n  Next\n  Return total\nEnd Function\n"
        "Print Outer([1, 2, 3])\n",
        // Functions declared in a loop body are bound at each pass; For Each over texts and dictionaries.
        "For Each c In \"héllo\"\n  Function Twice(s)\n    Return s + s\n  End Function\n  Print Twice(c)\nNext\n"
        "For Each key In {\"b\": 1, \"a\": 2}\n  Print key\nNext\nFor Each x In 5\n  Print x\nNext\n",
        // Methods and members from compiled loops; an array changed while it is visited.
        "Class P\n  Var X As Integer = 0\n  Sub Move(d)\n    Me.X = Me.X + d\n  End Sub\nEnd Class\n"
        "Var ps As Array = []\nFor i = 1 To 3\n  ps.Append(New P())\nNext\nFor Each p In ps\n  p.Move(2)\n"
        "  ps.Append(New P())\nNext\nPrint ps.Count\nPrint ps[0].X\nVar s As Integer = 0\nWhile s < 3\n  s = s + 1\n"
        "End While\nReturn\n",
        // Break outside a loop fails; an undefined name fails with its line.
        "Sub Bad()\n  Print missing + 1\nEnd Sub\nTry\n  Bad()\nCatch e\n  Print e\nEnd Try\nWhile True\n"
        "  Break\nEnd While\nBreak\n",
    };
    for (const char* program : programs) {
        Ran tree = runOn(RunRequest::Engine::tree, program);
        Ran bytecode = runOn(RunRequest::Engine::bytecode, program);
        EXPECT_EQ(bytecode.output, tree.output) << program;
        EXPECT_EQ(bytecode.outcome.status, tree.outcome.status) << program;
        EXPECT_EQ(bytecode.outcome.errorText, tree.outcome.errorText) << program;
        EXPECT_EQ(bytecode.outcome.callStack, tree.outcome.callStack) << program;
    }
}

TEST(BytecodeTest, LoopsBranchesArithmeticAndAssignmentsCompileToInstructionsOfTheirOwn) {
    StmtList program = Parser::parseSource("Var total As Integer = 0\nFor i = 1 To 10\n  If i Mod 2 = 0 And i > 2 Then\n"
                                           "    total = total + i * 2\n  Else\n    Continue\n  End If\nNext\n"
                                           "While total > 0\n  total = total - 1.5\nEnd While\nReturn total\n");
    std::unique_ptr<bytecode::Chunk> chunk = bytecode::compileBody(program);
    ASSERT_TRUE(chunk);
    const std::string ops = bytecode::opNames(*chunk);
    EXPECT_EQ(ops.find("execute"), std::string::npos) << ops;
    EXPECT_EQ(ops.find("evaluate"), std::string::npos) << ops;
    EXPECT_NE(ops.find("forTest"), std::string::npos) << ops;
    EXPECT_EQ(chunk->loops.size(), 2u);
    // A body with nothing to gain walks the tree.
    EXPECT_FALSE(bytecode::compileBody(Parser::parseSource("Print 1\n")));
}

// A literal number beside a register in an add, subtract, multiply or order's compare-and-jump (an Integer
// in = and <>, an Integer above 0 on the right of Mod and \) is kept in the instruction (on the left of an
// add, a multiply, = or <> or an order too, an order then mirrored), so a call places no register for it;
// a literal any other instruction reads, or one beside a main file variable read in its scope, stays a
// register the frame fills.
TEST(BytecodeTest, ALiteralBesideARegisterIsKeptInItsInstruction) {
    // The chunks keep the programs' nodes.
    std::vector<StmtList> programs;
    const auto compiled = [&programs](const std::string& function) {
        StmtList& program = programs.emplace_back(Parser::parseSource(function));
        resolveNames(program);
        const auto& f = program.front()->as<FunctionDeclarationStmt>();
        return bytecode::compileBody(f.body.statements(), &f.params);
    };
    const auto fib = compiled("Function Fib(n)\n  If n < 2 Then Return n\n  Return Fib(n - 1) + Fib(n - 2)\nEnd Function\n");
    ASSERT_TRUE(fib);
    EXPECT_EQ(bytecode::opNames(*fib),
              "check lessJumpInteger returnLocal subtractInteger callName subtractInteger callName add "
              "returnValue end ");
    EXPECT_TRUE(fib->preloaded.empty());
    const std::string listing = bytecode::disassemble(*fib);
    // The compare-and-jump shows its register and its literal, and no register it would write.
    const std::size_t jump = listing.find("lessJumpInteger");
    ASSERT_NE(jump, std::string::npos) << listing;
    const std::string jumpLine = listing.substr(jump, listing.find('\n', jump) - jump);
    EXPECT_NE(jumpLine.find("  b r0  literal 2  target"), std::string::npos) << jumpLine;
    EXPECT_EQ(jumpLine.find(" a "), std::string::npos) << jumpLine;

    const auto mixed = compiled("Function F(x)\n  If 2.5 > x Then Return 2 * x + 0.5\n  Return x Mod 3 - 1.5 * 2\nEnd Function\n");
    ASSERT_TRUE(mixed);
    const std::string ops = bytecode::opNames(*mixed);
    EXPECT_NE(
        ops.find(
            "lessJumpDouble multiplyInteger addDouble returnValue moduloInteger multiplyDoublePair subtract"),
        std::string::npos)
        << ops;
    const auto left = std::find_if(mixed->code.begin(), mixed->code.end(), [](const bytecode::Instruction& i) {
        return i.op == bytecode::Op::lessJumpDouble;
    });
    ASSERT_NE(left, mixed->code.end());
    EXPECT_TRUE(left->flag & bytecode::kImmediateLeft);
    // Both literals of 1.5 * 2 stay registers.
    EXPECT_EQ(mixed->preloaded.size(), 2u);
    // = and <> keep an Integer on either side, not a Double.
    const auto equal = compiled("Function E(x)\n  If 0 = x Or x <> 2 Then Return 1\n  If x = 0.5 Then Return 2\n"
                                "  Return 3 > x\nEnd Function\n");
    ASSERT_TRUE(equal);
    EXPECT_NE(bytecode::opNames(*equal).find("equalJumpInteger notEqualJumpInteger constant returnValue compareJump "
                                             "constant returnValue lessInteger returnValue"),
              std::string::npos)
        << bytecode::opNames(*equal);
}

// Two For counters in their registers hold Integers while their loops run (forPrepare makes them so and
// only the step writes them): their product tests no kinds, also added to a sum, and in a debug run's
// bodies too. A counter the body assigns, or a product stored next (its stored twin's), keeps the pair form.
TEST(BytecodeTest, APairOfCountersSteppedInTheirRegistersTakesTheCounterForm) {
    struct Case {
        const char* source;
        const char* ops; // instructions that must follow one another
        bool present = true;
    };
    const Case cases[] = {
        {"Var s As Integer = 0\nFor i = 1 To 3\n  For j = 1 To 3\n    s = s + i * j\n  Next\nNext\n",
         "multiplyCounters addIntegerPairStored storeLocal forStep"},
        {"Var s As Integer = 0\nFor i = 1 To 3\n  For j = 1 To 3\n    s = (s + i * j) + 1\n  Next\nNext\n",
         "multiplyAddCounters addIntegerPair addIntegerStored storeLocal forStep"},
        {"Var s As Integer = 0\nFor i = 1 To 3\n  For j = 1 To 3\n    s = i * j\n  Next\nNext\n",
         "multiplyIntegerPairStored storeLocal"},
        {"Var s As Integer = 0\nFor i = 1 To 3\n  For j = 1 To 3\n    s = (s + i * j) + 1\n    j = j + 0\n  "
         "Next\nNext\n",
         "Counters", false},
    };
    for (const bool pausable : {false, true}) {
        const bytecode::CompilingForPauses pauses(pausable);
        for (const Case& c : cases) {
            StmtList program = Parser::parseSource(c.source);
            resolveNames(program);
            const auto chunk = bytecode::compileMainFile(program);
            ASSERT_TRUE(chunk) << c.source;
            const std::string ops = bytecode::opNames(*chunk);
            EXPECT_EQ(ops.find(c.ops) != std::string::npos, c.present) << c.source << ops;
        }
    }
}

// A Sub's or Function's own variables live in registers where nothing reaches them by name; anything that
// might (an Import, a declaration inside the body, a node left to the tree that names one, an inner scope
// binding one of their names) keeps them in the scope.
// An add, subtract or multiply of two registers takes the pair form for the kinds the body suggests there
// (For counters, literals, what an operator made, a variable as last stored or declared before it), a
// register multiplied by itself the square form; one of unknown kinds, or reading a main file variable in
// its scope or a counter by name, stays the general op.
TEST(BytecodeTest, ArithmeticOnRegistersOfLikelyKindsTakesThePairForm) {
    struct Case {
        const char* source;
        const char* ops; // instructions that must follow one another
    };
    const Case cases[] = {
        {"Var x As Double = 0.0\nFor i = 1 To 3\n  For j = 1 To 3\n    x = i * j + i * j + 0.5\n  "
         "Next\nNext\n",
         "forTest multiplyCounters multiplyAddCounters addIntegerPair addDoubleStored storeLocal forStep"},
        {"Function F(n)\n  Var a As Integer = 2\n  Var s As Integer = 0\n  For i = 1 To n\n    s = s + (a + i * "
         "a)\n  Next\n  Return s\nEnd Function\n",
         "forTest multiplyAddIntegerPair addIntegerPair addIntegerPairStored storeLocal forStep"},
        {"Function F(n)\n  Var a As Double = 0.5\n  Var b As Integer = 2\n  For i = 1 To n\n    a = a * a - "
         "b\n  "
         "Next\n  Return a\nEnd Function\n",
         "forTest squareDouble subtractDoublePairStored storeLocal forStep"},
        {"Var s As Integer = 0\nFor i = 1 To 3\n  s = s + i * i\nNext\n",
         "forTest squareInteger addIntegerPairStored storeLocal"},
        {"Function F(x, y)\n  For i = 1 To 3\n    x = x * y + i\n  Next\n  Return x\nEnd Function\n",
         "forTest multiply add storeLocal forStep"},
        {"Var t As Integer = 0\nFor i = 1 To 3\n  t = t - i * i\n  Print t\nNext\n",
         "forTest multiply subtract storeGlobal"},
    };
    for (const Case& c : cases) {
        StmtList program = Parser::parseSource(c.source);
        resolveNames(program);
        std::string ops;
        if (program.front()->is<FunctionDeclarationStmt>()) {
            const auto& f = program.front()->as<FunctionDeclarationStmt>();
            const auto chunk = bytecode::compileBody(f.body.statements(), &f.params);
            ASSERT_TRUE(chunk) << c.source;
            ops = bytecode::opNames(*chunk);
        } else {
            const auto chunk = bytecode::compileMainFile(program);
            ASSERT_TRUE(chunk) << c.source;
            ops = bytecode::opNames(*chunk);
        }
        EXPECT_NE(ops.find(c.ops), std::string::npos) << c.source << ops;
    }
}

namespace {
// Whether `aBytes` from `a` share a page offset with `bBytes` from `b`.
bool sharePageOffset(std::uintptr_t a, std::size_t aBytes, std::uintptr_t b, std::size_t bBytes) {
    constexpr std::uintptr_t page = 4096;
    for (std::size_t k = 0; k < aBytes; ++k) {
        if (((a + k) % page + page - b % page) % page < bBytes) return true;
    }
    return false;
}

} // namespace

// A body's first registers never share a page offset with its instructions once the bytes asked for are
// skipped, wherever the two fall; none are skipped where they share none already, and never a page.
TEST(BytecodeTest, RegistersKeptApartFromTheirBodysInstructionsByPageOffset) {
    constexpr std::uintptr_t page = 4096;
    struct Case {
        std::uintptr_t registers, code;
        std::size_t codeBytes, firstBytes;
    };
    std::vector<Case> cases = {
        {0x7f0000001480, 0x7f00000050f0, 1024, 160}, // the registers inside the code's offsets
        {0x7f0000001d80, 0x7f0000009940, 1024, 160}, // apart already
        {0x7f0000001ff0, 0x7f0000003000, 512, 256},  // the registers run over the code's first offset
        {0x7f0000002000, 0x7f0000004000, 4000, 256}, // no place keeps them apart
        {0x7f0000002000, 0x7f0000004000, 100, 0},    // a frame of none
    };
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto next = [&] { return state = state * 6364136223846793005u + 1442695040888963407u; };
    for (int k = 0; k < 2000; ++k)
        cases.push_back({(next() >> 20) & ~std::uintptr_t(15), (next() >> 20) & ~std::uintptr_t(3),
                         std::size_t(next() >> 52) % 4096, std::size_t(next() >> 60) * 16});
    for (const Case& c : cases) {
        const std::size_t skip =
            bytecode::bytesKeepingRegistersApart(c.registers, c.code, c.codeBytes, c.firstBytes);
        SCOPED_TRACE(testing::Message() << std::hex << c.registers << " " << c.code << std::dec << " "
                                        << c.codeBytes << " " << c.firstBytes);
        EXPECT_LT(skip, page);
        if (!sharePageOffset(c.registers, c.firstBytes, c.code, c.codeBytes)) {
            EXPECT_EQ(skip, 0u);
        }
        if (c.codeBytes + c.firstBytes <= page) {
            EXPECT_FALSE(sharePageOffset(c.registers + skip, c.firstBytes, c.code, c.codeBytes));
        } else {
            EXPECT_EQ(skip, 0u);
        }
    }
}

// In a debug run the first registers also keep off the page offsets of the two words loaded before every
// statement, where the code leaves room for it; with no word the code alone decides.
TEST(BytecodeTest, RegistersKeptApartFromTheDebuggersWordsByPageOffset) {
    constexpr std::uintptr_t page = 4096;
    struct Case {
        std::uintptr_t registers, code;
        std::size_t codeBytes, firstBytes;
        std::uintptr_t words[2];
    };
    std::vector<Case> cases = {
        // The pause word on the kind of the seventh register, the code far off (a debug run a fifth slower).
        {0x7fffd000fa40, 0x7fffd000a230, 640, 256, {0x7fffd0000d00, 0x555555e02aa8}},
        {0x7fffd000fa40, 0x7fffd000a230, 640, 256, {0, 0}}, // no debugger
        // Past the word the frame would meet the code: the code decides.
        {0x7f0000001000, 0x7f0000002110, 1024, 256, {0x7f0000003100, 0}},
    };
    std::uint64_t state = 0x2545f4914f6cdd1du;
    const auto next = [&] { return state = state * 6364136223846793005u + 1442695040888963407u; };
    for (int k = 0; k < 2000; ++k)
        cases.push_back(
            {(next() >> 20) & ~std::uintptr_t(15),
             (next() >> 20) & ~std::uintptr_t(3),
             std::size_t(next() >> 54) % 2048,
             std::size_t(next() >> 60) * 16,
             {(next() >> 20) & ~std::uintptr_t(7), k % 3 ? (next() >> 20) & ~std::uintptr_t(7) : 0}});
    int apartFromWords = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.registers << " " << c.code << " " << c.words[0] << " " << c.words[1]
                     << std::dec << " " << c.codeBytes << " " << c.firstBytes);
        const std::size_t codeAlone =
            bytecode::bytesKeepingRegistersApart(c.registers, c.code, c.codeBytes, c.firstBytes);
        const std::size_t skip =
            bytecode::bytesKeepingRegistersApart(c.registers, c.code, c.codeBytes, c.firstBytes, c.words);
        EXPECT_LT(skip, page);
        if (c.codeBytes + c.firstBytes <= page) {
            EXPECT_FALSE(sharePageOffset(c.registers + skip, c.firstBytes, c.code, c.codeBytes));
        }
        bool wordMet = false;
        for (const std::uintptr_t word : c.words)
            wordMet = wordMet || (word && sharePageOffset(c.registers + skip, c.firstBytes, word, 8));
        if (!wordMet) {
            if (skip != codeAlone) ++apartFromWords;
        } else {
            // A word still met: the code's place alone.
            EXPECT_EQ(skip, codeAlone);
        }
        if (!c.words[0] && !c.words[1]) {
            EXPECT_EQ(skip, codeAlone);
        }
    }
    // The first case's frame moves off the pause word.
    const Case& first = cases[0];
    const std::size_t moved = bytecode::bytesKeepingRegistersApart(
        first.registers, first.code, first.codeBytes, first.firstBytes, first.words);
    EXPECT_FALSE(sharePageOffset(first.registers + moved, first.firstBytes, first.words[1], 8));
    EXPECT_GT(apartFromWords, 100);
}

// The typed forms keep their registers' places in the instruction: in a frame of more than 4,096
// registers they lie past what 16 bits of a byte offset hold.
TEST(BytecodeTest, TypedArithmeticReachesRegistersFarIntoALargeFrame) {
    std::string body;
    for (int k = 0; k < 4090; ++k)
        body += "  Var v" + std::to_string(k) + " As Integer = " + std::to_string(k % 7) + "\n";
    body += "  Var d As Double = 0.5\n  For i = 1 To n\n    d = d * d + 0.25\n    v4089 = v4089 + i * i\n"
            "    v4088 = v4088 - 1\n    If v4088 < 0 Then v4088 = 3\n    v4087 = v4087 * v4086 - i\n  Next\n"
            "  Return d + v4089 * v4088 + v4087\n";
    const CompiledFunction f = compileFunction(body.c_str());
    ASSERT_TRUE(f.chunk);
    EXPECT_GT(f.chunk->registerCount, 4096u);
    const std::string ops = bytecode::opNames(*f.chunk);
    for (const char* op :
         {"squareDouble addDoubleStored", "squareInteger addIntegerPairStored", "subtractIntegerStored",
          "lessJumpInteger", "multiplyIntegerPair subtractIntegerPairStored"})
        EXPECT_NE(ops.find(op), std::string::npos) << op;
    const std::string program = f.source + "Print F(7)\n";
    const Ran tree = runOn(RunRequest::Engine::tree, program);
    const Ran bytecode = runOn(RunRequest::Engine::bytecode, program);
    EXPECT_EQ(tree.outcome.status, RunOutcome::Status::finished) << tree.outcome.errorText;
    EXPECT_EQ(bytecode.output, tree.output);
}

// A counter in its register whose step is an Integer literal above 0, or none, steps by forStepUp; any
// other step, or a counter kept by name, by forStep.
TEST(BytecodeTest, ACounterInItsRegisterSteppingUpByALiteralStepsWithoutTestingTheSign) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "forStepUp"},        {" Step 3", "forStepUp"}, {" Step 0", "forStep "},
        {" Step -1", "forStep "}, {" Step n", "forStep "},  {" Step 1.5", "forStep "},
    };
    for (const auto& [step, op] : cases) {
        const std::string source = std::string("Var n As Integer = 2\nVar t As Integer = 0\nFor i = 1 To 9") +
                                   step + "\n  t = t + i\nNext\n";
        StmtList program = Parser::parseSource(source);
        const auto chunk = bytecode::compileMainFile(program);
        ASSERT_TRUE(chunk) << source;
        EXPECT_NE(bytecode::opNames(*chunk).find(op), std::string::npos)
            << source << bytecode::opNames(*chunk);
    }
    StmtList named = Parser::parseSource("For i = 1 To 9\n  Print i\nNext\n");
    const auto chunk = bytecode::compileMainFile(named);
    ASSERT_TRUE(chunk);
    EXPECT_NE(bytecode::opNames(*chunk).find("forStep "), std::string::npos) << bytecode::opNames(*chunk);
}

TEST(BytecodeTest, BodiesKeepTheirVariablesInRegistersOnlyWhereNothingReachesThemByName) {
    struct Case {
        const char* body;
        bool registers;
    };
    const Case cases[] = {
        {"Var k As Integer = n\nWhile k > 0\n  k = k - 1\nEnd While\nIf k < 2 Then Return n\nReturn F(n - 1) + F(n - 2)\n", true},
        {"Var s As String = \"\"\nFor i = 1 To n\n  s = s + i + \",\"\nNext\nPrint \"got \" + s\nReturn [s, {\"k\": n}][0]\n", true},
        {"Var t As Integer = 0\nWhile t < n\n  t = t + g.Step(t)\nEnd While\nReturn t\n", true},
        {"Import Helpers\nWhile n > 0\n  n = n - 1\nEnd While\n", false},
        {"Function Inner(x)\n  Return x\nEnd Function\nWhile n > 0\n  n = Inner(n - 1)\nEnd While\n", false},
        {"For Each n In [1, 2]\n  Print n\nNext\nReturn 0\n", false},
        {"While n > 0\n  Try\n    n = n - 1\n  Catch e\n    Print e\n  End Try\nEnd While\n", false},
        {"Var a As Array = []\nWhile n > 0\n  a.Append(n)\n  n = n - 1\nEnd While\nReturn a\n", false},
        {"While n > 0\n  Select Case n\n    Case 1\n      Var picked As Integer = 1\n  End Select\n  n = n - 1\nEnd While\n", false},
        // A body without a loop too: its call into registers costs less than the tree's.
        {"If n < 2 Then Return n\nReturn F(n - 1) + F(n - 2)\n", true},
    };
    for (const Case& c : cases) {
        const CompiledFunction f = compileFunction(c.body);
        EXPECT_EQ(f.chunk && f.chunk->registers, c.registers) << f.source;
    }
}

// A call from the bytecode leaves the caller's scope current for a body that can never reach a name in
// its own (Chunk::frameless): its parameters alone, no loop, and instructions that keep names away, calls
// by name and Returns only.
TEST(BytecodeTest, ABodyRunsWithItsFrameAsideOnlyWhereNothingInItCanReachAName) {
    struct Case {
        const char* body;
        bool frameless;
    };
    const Case cases[] = {
        {"If n < 2 Then Return n\nReturn F(n - 1) + F(n - 2)\n", true},
        {"n = n * 2 + 1\nIf n > 10 Then\n  Return n - 10\nEnd If\nReturn -n\n", true},
        {"Var k As Integer = n\nReturn k\n", false},
        {"While n > 0\n  n = n - 1\nEnd While\nReturn n\n", false},
        {"Print n\nReturn n\n", false},
        {"Return [n, n]\n", false},
        {"Return g.Step(n)\n", false},
        {"n = n + \"a\" + n\nReturn n\n", false},
    };
    for (const Case& c : cases) {
        const CompiledFunction f = compileFunction(c.body);
        ASSERT_TRUE(f.chunk && f.chunk->registers) << f.source;
        EXPECT_EQ(f.chunk->frameless, c.frameless) << f.source;
    }
}

// The main file's Vars are read and written in the file's scope by instructions of their own, except a
// name that a loop's scope binds too; a file with an Import keeps every name to the tree's search. A
// loop's counter is read in its scope.
TEST(BytecodeTest, TheMainFilesVariablesAreFoundInItsScopeWhereNothingElseBindsTheirNames) {
    const auto compiled = [](const std::string& source) {
        StmtList program = Parser::parseSource(source);
        std::unique_ptr<bytecode::Chunk> chunk = bytecode::compileMainFile(program);
        std::vector<std::string> names;
        if (chunk)
            for (Symbol name : chunk->globalNames)
                names.push_back(name.str());
        std::sort(names.begin(), names.end());
        return std::make_pair(names, chunk ? bytecode::opNames(*chunk) : std::string());
    };
    const auto [names, ops] = compiled("Var total As Integer = 0\nVar y As Integer = 1\nFor i = 1 To 3\n"
                                       "  Var y As Integer = i\n  total = total + y\nNext\nPrint total\n");
    EXPECT_EQ(names, std::vector<std::string>{"total"});
    // The counter is read from its loop's scope in place; y, the loop's own Var, lives in a register, as
    // total does while the loop holds it. The loop checks the stop flag once per pass, on its way back,
    // not before each statement, and lets go of y's value after it.
    EXPECT_NE(ops.find("forTest counter add storeLocal forStep forExit nil storeGlobal"),
              std::string::npos)
        << ops;
    EXPECT_EQ(ops.find("evaluate"), std::string::npos) << ops;
    EXPECT_TRUE(compiled("Import Helpers\nVar t As Integer = 0\nWhile t < 3\n  t = t + 1\nEnd While\n").first.empty());
    EXPECT_EQ(compiled("Var f As Integer = 0\nVar g As Integer = 0\nFor k = 1 To 3\n  Function f()\n    Return 1\n"
                       "  End Function\n  g = g + f()\nNext\n")
                  .first,
              std::vector<std::string>{"g"});
}

// A loop of the main file that reaches no variable by name (no call, no node left to the tree, no
// declaration) keeps the file's variables whose Var already ran in registers while it runs: loaded
// before it, the written ones stored back after it. Anything else in the loop keeps them in the scope.
TEST(BytecodeTest, AFileLoopThatReachesNoNameHoldsTheFilesVariablesInRegisters) {
    struct Case {
        const char* source;
        std::size_t loops; // held loops
        const char* ops;   // instructions that must follow one another
    };
    const Case cases[] = {
        {"Var total As Integer = 0\nFor i = 1 To 10\n  total = total + i\nNext\nPrint total\n", 1,
         "global check constant constant constant forPrepare forTest addIntegerPairStored storeLocal "
         "forStepUp forExit storeGlobal"},
        // Read alone: loaded, not stored back.
        {"Var n As Integer = 5\nVar k As Integer = 0\nWhile k < n\n  k = k + 1\nEnd While\n", 1,
         "loopExit storeGlobal nil"},
        // A Var not run yet when the loop runs stays in the scope; the loop still holds the other.
        {"Var k As Integer = 0\nWhile k < 3\n  k = k + 1\nEnd While\nVar late As Integer = 0\n", 1,
         "global check loopEnter"},
        {"Var k As Integer = 0\nWhile k < 3\n  k = k + 1\n  Print k\nEnd While\n", 0, "storeGlobal"},
        // Held, the loop would extend a text whose Var has not run in its scope: it goes back to the file's
        // variables in their scope, compiled once, with nothing loaded before it.
        {"Var k As Integer = 0\nWhile k < 3\n  k = k + 1\n  s = s + \"x\"\nEnd While\nVar s As String = "
         "\"\"\n",
         0,
         "define check loopEnter jump extendGlobal add storeGlobal extendGlobal text add storeGlobal "
         "lessJump loopExit "
         "check"},
        {"Sub S()\nEnd Sub\nVar k As Integer = 0\nWhile k < 3\n  k = k + 1\n  S()\nEnd While\n", 0,
         "storeGlobal"},
        {"Var k As Integer = 0\nWhile k < 3\n  Var j As Integer = k\n  k = k + 1\nEnd While\n", 0,
         "storeGlobal"},
        // A text grows in place in its register, by one add or by its terms evaluated in registers; a term
        // that calls keeps the variables in the scope, where the tree extends the text in place.
        {"Var s As String = \"\"\nFor i = 1 To 3\n  s = s + \"ab\"\nNext\n", 1,
         "forTest text add storeLocal forStep"},
        {"Var s As String = \"\"\nFor i = 1 To 3\n  s = s + \"ab\" + i\nNext\n", 1,
         "holdText text counter appendTerms"},
        {"Var s As String = \"\"\nFor i = 1 To 3\n  s = s + (i + \"ab\")\nNext\n", 1,
         "holdText text add appendTerms"},
        {"Var s As String = \"\"\nFor i = 1 To 3\n  s = s + $\"<{i}>\"\nNext\n", 0, "extendGlobal"},
        // An inner loop holds where the outer one calls.
        {"Var s As Integer = 0\nFor i = 1 To 3\n  For j = 1 To 3\n    s = s + j\n  Next\n  Print s\nNext\n",
         1, "forTest global constant constant constant forPrepare"},
    };
    for (const Case& c : cases) {
        StmtList program = Parser::parseSource(c.source);
        std::unique_ptr<bytecode::Chunk> chunk = bytecode::compileMainFile(program);
        ASSERT_TRUE(chunk) << c.source;
        const std::string ops = bytecode::opNames(*chunk);
        EXPECT_EQ(chunk->heldGlobals.size(), c.loops) << c.source << ops;
        EXPECT_NE(ops.find(c.ops), std::string::npos) << c.source << ops;
    }
}

// A Var of a For or For Each body lives in a register where every use follows it (in its own list, or
// after the If, While or Select holding it) and nothing in the body reaches it by name (a declaration, a
// read before it, a member call's receiver the tree evaluates); calls, interpolations, members called on
// it and elements stored into it keep it in its register. Else its loop keeps it in the loop's scope,
// bound and read by name.
TEST(BytecodeTest, ALoopsVarsLiveInRegistersWhereNothingReachesThemByName) {
    struct Case {
        const char* body;
        bool inRegisters;
    };
    const Case cases[] = {
        {"  Var sq As Integer = i * i\n  total = total + sq\n", true},
        {"  Var sq As Double\n  sq = i / 2\n  Print sq\n", true},
        {"  Var k As Integer = 0\n  While k < i\n    Var half As Integer = k \\ 2\n    k = k + 1 + half\n  "
         "End While\n",
         true},
        {"  If i > 1 Then\n    Var big As Integer = i\n    total = total + big\n  End If\n", true},
        {"  Var sq As Integer = i * i\n  total = total + F(sq)\n", true},
        {"  Var sq As Integer = i * i\n  F(sq)\n  total = F(total) - sq\n", true},
        {"  Var sq As Integer = i * i\n  Print $\"{sq}\"\n", true},
        {"  Var sq As String = \"s\" + i\n  Print sq.Length + sq.IndexOf(\"1\")\n", true},
        {"  Var g As Object = F\n  Print g(i)\n", true},
        {"  Var sq As Integer = i * i\n  Print $\"{sq + 1}{sq}\"\n", true},
        {"  Var sq As Integer = i * i\n  Var w As String = (\"x\" + sq).PadLeft(sq)\n  Print w\n", false},
        {"  total = total + sq\n  Var sq As Integer = i\n", false},
        {"  If i > 1 Then\n    Var big As Integer = i\n  End If\n  total = total + big\n", true},
        {"  Var k As Integer = 0\n  While k < i\n    Var half As Integer = k\n    k = k + 1\n  End While\n"
         "  total = total + half\n",
         true},
        {"  Var v As Array = [i, 0]\n  v[1] = i * 2\n  total = total + v[1]\n", true},
        {"  Var d As Dictionary = {}\n  d[\"k\" + i] = i\n  total = total + d.Count\n", true},
        {"  If i > 1 Then\n    Var big As Integer = i\n  End If\n  For j = 1 To 2\n    Print big\n  Next\n",
         true},
        {"  total = total + big\n  If i > 1 Then\n    Var big As Integer = i\n  End If\n", false},
        {"  Var sq As Integer = i\n  Var sq As Integer = sq + 1\n", false},
        {"  Var sq As Integer = i\n  Function G()\n    Return 1\n  End Function\n", false},
    };
    for (const Case& c : cases) {
        for (const bool inFunction : {false, true}) {
            const std::string loop = std::string("For i = 1 To 3\n") + c.body + "Next\n";
            const std::string source =
                "Function F(x)\n  Return x\nEnd Function\n" +
                std::string(inFunction ? "Function H(total)\n" + loop + "  Return total\nEnd Function\n"
                                       : "Var total As Integer = 0\n" + loop);
            StmtList program = Parser::parseSource(source);
            resolveNames(program);
            const StmtList* body = &program;
            const std::vector<Parameter>* parameters = nullptr;
            if (inFunction) {
                const auto& h = program[1]->as<FunctionDeclarationStmt>();
                body = &h.body.statements();
                parameters = &h.params;
            }
            std::unique_ptr<bytecode::Chunk> chunk =
                inFunction ? bytecode::compileBody(*body, parameters) : bytecode::compileMainFile(program);
            ASSERT_TRUE(chunk) << source;
            const std::string ops = bytecode::opNames(*chunk);
            bool byName = false;
            for (const bytecode::Instruction& i : chunk->code)
                byName = byName || (i.op == bytecode::Op::define && i.line > 4);
            // In a Function a declaration refuses registers for the whole body.
            if (inFunction && std::string(c.body).find("Function") != std::string::npos) continue;
            EXPECT_EQ(!byName, c.inRegisters) << source << ops;
        }
    }
}

// A loop's Var hiding a parameter or a Var of its Function leaves the body in registers where that Var
// lives in its loop's register; where it cannot (a read before it, a counter of the name), the whole
// body keeps its variables by name.
TEST(BytecodeTest, ALoopsVarHidingAFunctionsOwnNameLeavesTheBodyInRegisters) {
    struct Case {
        const char* body;
        bool inRegisters;
    };
    const Case cases[] = {
        {"  For Each item In x\n    Var x As Integer = item * 2\n    Print x\n  Next\n  Return x\n", true},
        {"  Var y As Integer = x\n  For k = 1 To 2\n    Var y As String = \"y\" + k\n    Print $\"{y}\"\n  "
         "Next\n"
         "  Return y\n",
         true},
        {"  For k = 1 To 2\n    Print x\n    Var x As Integer = k\n  Next\n  Return x\n", false},
        // Read after the If holding it, where it may not have run: the read would go by name to the
        // parameter, which lives in a register.
        {"  For k = 1 To 2\n    If k > 1 Then\n      Var x As Integer = k\n    End If\n    Print x\n  Next\n",
         false},
        {"  For x = 1 To 2\n    Print x\n  Next\n  Return x\n", false},
    };
    for (const Case& c : cases) {
        const std::string source = std::string("Function H(x)\n") + c.body + "End Function\n";
        StmtList program = Parser::parseSource(source);
        resolveNames(program);
        const auto& h = program[0]->as<FunctionDeclarationStmt>();
        std::unique_ptr<bytecode::Chunk> chunk = bytecode::compileBody(h.body.statements(), &h.params);
        EXPECT_EQ(chunk && chunk->registers, c.inRegisters) << source << (chunk ? bytecode::opNames(*chunk) : "");
    }
}

// A For loop whose body calls nothing and reads its counter only as an operand reads the counter's
// register as any other operand and leaves its binding in the loop's scope alone; anything that could
// read the counter by name (a call, a read outside an operand) or an assignment of it keeps the counter's
// reads and binding as they were. A text extended by an add takes the add's operand.
TEST(BytecodeTest, ACounterNothingReadsByNameIsReadFromItsRegister) {
    struct Case {
        const char* body;
        bool inRegister;
    };
    const Case cases[] = {
        {"  t = (t + i * 2) Mod 7\n", true},
        {"  t = t + i * 2\n", true},
        {"  If i * i > 4 Then Break\n  s = s + 1\n", true},
        {"  s = s + i\n", true},
        {"  s = s + \"<\" + i\n", false},
        {"  t = t + i\n  Print t\n", false},
        {"  t = t + F(i)\n", false},
        {"  t = i\n", false},
        {"  If i = 2 Then i = 5\n  t = t + i\n", false},
    };
    for (const Case& c : cases) {
        const std::string source = std::string("Function F(x)\n  Return x\nEnd Function\nVar t As Integer = 0\n"
                                               "Var s As String = \"\"\nFor i = 1 To 3\n") +
                                   c.body + "Next\n";
        StmtList program = Parser::parseSource(source);
        resolveNames(program);
        std::unique_ptr<bytecode::Chunk> chunk = bytecode::compileMainFile(program);
        ASSERT_TRUE(chunk) << source;
        bool flagged = false, counterOperand = false;
        for (const bytecode::Instruction& i : chunk->code) {
            if (i.op == bytecode::Op::forStep || i.op == bytecode::Op::forStepUp)
                flagged = i.flag & bytecode::kCounterInRegister;
            if (bytecode::readsOperands(i.op))
                for (std::uint16_t x : {i.b, i.c})
                    counterOperand = counterOperand || (x >= bytecode::kCounterOperand && x < bytecode::kConstantOperand);
        }
        EXPECT_EQ(flagged, c.inRegister) << source;
        if (c.inRegister) {
            EXPECT_FALSE(counterOperand) << source;
        }
    }
}

// The listing of a file's bytecode: every instruction keeps a node of the type its op's row names (the
// listing says so where one does not), and flags are listed by name.
TEST(BytecodeTest, TheListingNamesEveryInstructionsNodeAndFlags) {
    const char* programs[] = {
        "Var total As Integer = 0\nVar s As String = \"\"\nVar a As Array = [1, 2]\nFor i = 1 To 10\n"
        "  If i Mod 2 = 0 And i > 2 Then\n    total = total + i * 2\n  Else\n    Continue\n  End If\n"
        "  s = s + \"ab\" + i\n  a[0] = a[0] + i\n  total = total + 2 ^ i\nNext\nFor Each x In a\n  Print x\nNext\n"
        "While total > 0\n  total = total - 1.5\nEnd While\nDo\n  total = total + 1\nLoop Until total > 3\n",
        "Function F(n)\n  Var k As Integer = n\n  Var d As Dictionary = {\"k\": n}\n  While k > 0\n    k = k - 1\n"
        "    If k = 3 Then Break\n  End While\n  If n < 2 Then Return n\n  Return F(n - 1) + F(n - 2)\nEnd Function\n"
        "Print F(5)\n",
        "Class P\n  Var X As Integer = 0\n  Var Name As String = \"\"\n  Sub Move(d)\n    For i = 1 To d\n"
        "      Me.X = Me.X + 1\n      Me.Name = Me.Name + \"x\"\n    Next\n  End Sub\n"
        "  Function Get()\n    Return Me.X\n  End Function\nEnd Class\nVar ps As Array = []\nFor i = 1 To 3\n"
        "  ps.Append(New P())\n  ps[0].Move(i)\nNext\nPrint ps[0].Get()\n",
        "Var t As Integer = 0\nVar u As Integer = 0\nFor i = 1 To 3\n  u = t\n  t = t + i * 2\nNext\n",
    };
    std::string listings;
    for (const char* program : programs) {
        const std::string listing = bytecode::disassembleProgram(Parser::parseSource(program));
        EXPECT_EQ(listing.find("not a "), std::string::npos) << listing;
        EXPECT_EQ(listing.find("where none belongs"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("unnamed"), std::string::npos) << listing;
        listings += listing;
    }
    for (const char* expected : {"Main file\n  (runs on the tree)\nFunction F\n", "Sub P.Move\n", "Function P.Get\n",
                                 "[hasValue]", "[keepsValue]", "[counterInRegister]", "[backEdge]", "jumpWhenTrue",
                                 "heldByMe", "  ReturnStmt", "  BinaryExpr", "  ForLoopStmt", "global "})
        EXPECT_NE(listings.find(expected), std::string::npos) << expected << "\n" << listings;
}

// An instruction's node reads only as the type of its op's row, a base of it, or (for a row naming a
// base) the type of the node's own kind; checked builds stop a read of any other type.
TEST(BytecodeTest, AnInstructionsNodeReadsOnlyAsTheTypeItsRowNames) {
    StmtList program = Parser::parseSource("Var t As Integer = 0\nFor i = 1 To 3\n  t = t + i\nNext\n");
    std::unique_ptr<bytecode::Chunk> chunk = bytecode::compileMainFile(program);
    ASSERT_TRUE(chunk);
    const auto add = std::find_if(chunk->code.begin(), chunk->code.end(), [](const bytecode::Instruction& i) {
        return bytecode::readsOperands(i.op);
    });
    const auto exit = std::find_if(chunk->code.begin(), chunk->code.end(),
                                   [](const bytecode::Instruction& i) { return i.op == bytecode::Op::forExit; });
    ASSERT_NE(add, chunk->code.end());
    ASSERT_NE(exit, chunk->code.end());
    EXPECT_TRUE(bytecode::nodeFits<BinaryExpr>(add->op, add->syntax));
    EXPECT_TRUE(bytecode::nodeFits<Expression>(add->op, add->syntax));
    EXPECT_FALSE(bytecode::nodeFits<IdentifierExpr>(add->op, add->syntax));
    EXPECT_FALSE(bytecode::nodeFits<Statement>(add->op, add->syntax));
    // forExit's row names Statement: the loop's own kind reads, another statement's does not.
    EXPECT_TRUE(bytecode::nodeFits<ForLoopStmt>(exit->op, exit->syntax));
    EXPECT_FALSE(bytecode::nodeFits<ForEachLoopStmt>(exit->op, exit->syntax));
    EXPECT_FALSE(bytecode::nodeFits<BinaryExpr>(bytecode::Op::add, nullptr));
    if (bytecode::kCheckedNodes) {
        EXPECT_DEATH((void)add->node<IdentifierExpr>(), "read as");
    }
}
