/*
 * Checks the parser by writing each parsed tree as a short prefix text and comparing that with the
 * text a table expects. `parse` works from the full token list and `parseDump` writes its result
 * through the two recursive `dump` overloads, while `parseFailure` turns a thrown ParseError into
 * a message and a line to compare. `Parser::parseSource` works from the source text and defers
 * routine bodies, so its trees and errors are held against those of `parse`. The later tests cover
 * nesting limits, trees released on another thread and deferred bodies read by several threads.
 * The dump holds no line numbers, so those are checked on the nodes or through `dumpLines`.
 */
#include "language/syntax/Parser.h"

#include "language/syntax/Lexer.h"

#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace tolvarine {
namespace {

// A compact text form of a tree, so that cases read as tables.
std::string dump(const ExprPtr& e);
// Declared ahead because `dumpBody` calls it for nested statements before its definition, which in
// turn calls `dumpBody`.
std::string dump(const StmtPtr& s);

// Each element brings its own leading space, so an empty list adds nothing and the caller needs no
// special case: `New Point` gives "(New Point)", with arguments 1 and 2 "(New Point 1 2)".
std::string dumpList(const ExprList& list) {
    std::string out;
    for (const auto& e : list)
        out += ' ' + dump(e);
    return out;
}

// The separator goes before each statement but the first, so an empty body is "{}" and two
// statements read "{a; b}". An empty branch thus still shows in the dump, unlike an absent one.
std::string dumpBody(const StmtList& body) {
    std::string out = "{";
    for (std::size_t i = 0; i < body.size(); ++i)
        out += (i ? "; " : "") + dump(body[i]);
    return out + "}";
}

// Picks the node type from `kind`, so each case must name the type that belongs to its kind.
// Operands are dumped recursively in parentheses, which makes the grouping the parser chose
// visible without knowing any precedence.
std::string dump(const ExprPtr& e) {
    using K = Expression::Kind;
    switch (e->kind) {
    case K::integerLiteral:
        return std::to_string(e->as<IntegerLiteralExpr>().value);
    case K::doubleLiteral: {
        // The default stream format gives up to six significant digits and drops trailing zeros,
        // so the "d" added below is what tells a double of value 2 ("2d") from the integer 2.
        std::ostringstream out;
        out << e->as<DoubleLiteralExpr>().value;
        return out.str() + "d";
    }
    case K::stringLiteral:
        // The quotes part the text "x" from the identifier x. The value is not escaped again, so
        // an expected tree holds the decoded characters.
        return '"' + e->as<StringLiteralExpr>().value + '"';
    case K::booleanLiteral:
        return e->as<BooleanLiteralExpr>().value ? "True" : "False";
    case K::nullLiteral:
        return "Nil";
    case K::identifier: {
        const auto& id = e->as<IdentifierExpr>();
        // A node carries its name both as text and as a symbol; the two must agree. The check sits
        // in the dump so that each table case tests it as well, and being an EXPECT it lets the
        // dump go on after a mismatch.
        EXPECT_EQ(id.symbol.str(), id.name());
        return id.name();
    }
    case K::binary: {
        const auto& b = e->as<BinaryExpr>();
        // The operator comes first and the operand count follows from the tree: `a - -b` gives "(-
        // a (- b))", where the inner minus is unary because it has one operand.
        return "(" + std::string(tokenTypeText(b.op)) + " " + dump(b.left) + " " + dump(b.right) + ")";
    }
    case K::unary: {
        const auto& u = e->as<UnaryExpr>();
        return "(" + std::string(tokenTypeText(u.op)) + " " + dump(u.operand) + ")";
    }
    case K::logical: {
        const auto& l = e->as<LogicalExpr>();
        // Written in the same form as a binary node, so a table shows the shape of the tree but
        // not which of the two kinds holds an operator.
        return "(" + std::string(tokenTypeText(l.op)) + " " + dump(l.left) + " " + dump(l.right) + ")";
    }
    case K::call: {
        const auto& c = e->as<CallExpr>();
        // The callee may itself be a call or a member access: `f(1)(2)` gives "(call (call f 1)
        // 2)". Only argument values are written, so `Foo(name: 1, 2)` reads "(call Foo 1 2)".
        return "(call " + dump(c.callee) + dumpList(c.arguments) + ")";
    }
    case K::memberAccess: {
        const auto& m = e->as<MemberAccessExpr>();
        EXPECT_EQ(m.memberSymbol.str(), m.member());
        return "(. " + dump(m.object) + " " + m.member() + ")";
    }
    case K::indexAccess: {
        const auto& i = e->as<IndexAccessExpr>();
        return "([] " + dump(i.object) + " " + dump(i.index) + ")";
    }
    case K::assignment: {
        const auto& a = e->as<AssignmentExpr>();
        EXPECT_EQ(a.symbol.str(), a.name);
        // "set" marks an assignment and "=" a comparison. Both are written `=` in the source, so
        // this word is what shows how the parser read one.
        return "(set " + a.name + " " + dump(a.value) + ")";
    }
    case K::memberAssignment: {
        const auto& a = e->as<MemberAssignmentExpr>();
        EXPECT_EQ(a.memberSymbol.str(), a.member);
        return "(set. " + dump(a.object) + " " + a.member + " " + dump(a.value) + ")";
    }
    case K::indexAssignment: {
        const auto& a = e->as<IndexAssignmentExpr>();
        return "(set[] " + dump(a.object) + " " + dump(a.index) + " " + dump(a.value) + ")";
    }
    case K::arrayLiteral:
        // The closing bracket has its own space, so an empty literal is "[ ]" and one with two
        // elements "[ 1 2 ]".
        return "[" + dumpList(e->as<ArrayLiteralExpr>().elements) + " ]";
    case K::dictionaryLiteral: {
        std::string out = "{";
        // Entries are written in the order the node stores them, so the expected text also fixes
        // their order.
        for (const auto& [k, v] : e->as<DictionaryLiteralExpr>().entries)
            out += " " + dump(k) + ":" + dump(v);
        return out + " }";
    }
    case K::newExpression: {
        const auto& n = e->as<NewExpr>();
        EXPECT_EQ(n.classSymbol.str(), n.className);
        return "(New " + n.className + dumpList(n.arguments) + ")";
    }
    case K::selfExpression:
        // `Me` and `Self` give the same node kind and therefore the same text: `Self.b` is dumped
        // as "(. Me b)".
        return "Me";
    case K::superExpression:
        return "Super";
    case K::grouping:
        // Parentheses stay in the tree as a node of their own. That is how `(x) = 1` can be told
        // from `x = 1` and refused as an assignment target.
        return "(group " + dump(e->as<GroupingExpr>().expression) + ")";
    }
    // Reached only by a kind that has no case above. The "?" then fails the comparison with the
    // expected tree, so a new expression kind needs a case here before it can be tested.
    return "?";
}

// Writes each parameter as name:type, with "=" and the default if there is one. A parameter
// without a written type shows the type the parser fills in: `name, greeting As String = "Hi"`
// gives "(name:Any greeting:String="Hi")".
std::string dumpParams(const std::vector<Parameter>& params) {
    std::string out = "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Parameter& p = params[i];
        EXPECT_EQ(p.symbol.str(), p.name);
        out += (i ? " " : "") + p.name + ":" + p.typeName;
        if (p.defaultValue) out += "=" + dump(p.defaultValue);
    }
    return out + ")";
}

// The counterpart for statements. Optional parts are written only when the node has them, so the
// dump tells a missing part from an empty one.
std::string dump(const StmtPtr& s) {
    using K = Statement::Kind;
    switch (s->kind) {
    case K::expression:
        return dump(s->as<ExpressionStmt>().expression);
    case K::variableDeclaration: {
        const auto& v = s->as<VariableDeclarationStmt>();
        EXPECT_EQ(v.symbol.str(), v.name());
        // `Var` and `Dim` end in the same node, so both are dumped as "Var". The value is null
        // when none is written and is then left out.
        return "(Var " + v.name() + " " + v.typeName + (v.value ? " " + dump(v.value) : "") + ")";
    }
    case K::ifStatement: {
        const auto& i = s->as<IfStmt>();
        std::string out = "(If " + dump(i.condition) + " " + dumpBody(i.thenBranch);
        for (const auto& b : i.elseIfBranches)
            out += " (ElseIf " + dump(b.condition) + " " + dumpBody(b.body) + ")";
        // The branch is an optional list: `Else` with no statements gives "(Else {})", no `Else`
        // at all gives nothing.
        if (i.elseBranch) out += " (Else " + dumpBody(*i.elseBranch) + ")";
        return out + ")";
    }
    case K::forLoop: {
        const auto& f = s->as<ForLoopStmt>();
        EXPECT_EQ(f.variableSymbol.str(), f.variable);
        // `step` stays null when the source has none; the parser adds no default of 1. With `Step
        // -2` the text gains "(- 2)" between the end value and the body.
        return "(For " + f.variable + " " + dump(f.start) + " " + dump(f.end) +
               (f.step ? " " + dump(f.step) : "") + " " + dumpBody(f.body) + ")";
    }
    case K::forEachLoop: {
        const auto& f = s->as<ForEachLoopStmt>();
        return "(ForEach " + f.variable + " " + dump(f.collection) + " " + dumpBody(f.body) + ")";
    }
    case K::whileLoop: {
        const auto& w = s->as<WhileLoopStmt>();
        return "(While " + dump(w.condition) + " " + dumpBody(w.body) + ")";
    }
    case K::doWhileLoop: {
        const auto& w = s->as<DoWhileLoopStmt>();
        // Stands for a loop tested after its body. `Do While x` is tested first and is dumped as
        // "While", and `Loop Until c` arrives here as "(Not c)".
        return "(DoWhile " + dump(w.condition) + " " + dumpBody(w.body) + ")";
    }
    case K::subDeclaration: {
        const auto& d = s->as<SubDeclarationStmt>();
        // `statements()` also serves a body kept as text and reads it at this point, so one dump
        // works for trees from both kinds of parse.
        return "(Sub " + d.name + " " + dumpParams(d.params) + " " + dumpBody(d.body.statements()) + ")";
    }
    case K::functionDeclaration: {
        const auto& d = s->as<FunctionDeclarationStmt>();
        return "(Function " + d.name + " " + dumpParams(d.params) + " " + d.returnType + " " +
               dumpBody(d.body.statements()) + ")";
    }
    case K::returnStatement: {
        const auto& r = s->as<ReturnStmt>();
        return r.value ? "(Return " + dump(r.value) + ")" : "(Return)";
    }
    case K::classDeclaration: {
        const auto& c = s->as<ClassDeclarationStmt>();
        // Properties and methods are kept in two lists, so their order relative to each other is
        // not shown: a property declared after a method is still written before it.
        return "(Class " + c.name + (c.superclass ? " Inherits " + *c.superclass : "") + " " +
               dumpBody(c.properties) + " " + dumpBody(c.methods) + ")";
    }
    case K::propertyDeclaration: {
        const auto& p = s->as<PropertyDeclarationStmt>();
        return "(Property " + p.name + " " + p.typeName + (p.defaultValue ? " " + dump(p.defaultValue) : "") +
               ")";
    }
    case K::tryCatch: {
        const auto& t = s->as<TryCatchStmt>();
        std::string out = "(Try " + dumpBody(t.tryBody) + " Catch" +
                          (t.catchVariable ? " " + *t.catchVariable : "") + " " + dumpBody(t.catchBody);
        // As with `Else`, a `Finally` without statements gives "Finally {}", and without the
        // keyword nothing is written.
        if (t.finallyBody) out += " Finally " + dumpBody(*t.finallyBody);
        return out + ")";
    }
    case K::throwStatement:
        return "(Throw " + dump(s->as<ThrowStmt>().value) + ")";
    case K::block:
        return "(Block " + dumpBody(s->as<BlockStmt>().statements) + ")";
    case K::printStatement:
        return "(Print " + dump(s->as<PrintStmt>().value) + ")";
    case K::breakStatement:
        return "Break";
    case K::continueStatement:
        return "Continue";
    case K::selectCase: {
        const auto& c = s->as<SelectCaseStmt>();
        std::string out = "(Select " + dump(c.expression);
        // Clauses are written in source order, each with its values before its body: `Case 1, 2`
        // gives "(Case 1 2 {...})".
        for (const auto& clause : c.cases)
            out += " (Case" + dumpList(clause.values) + " " + dumpBody(clause.body) + ")";
        if (c.elseBody) out += " (CaseElse " + dumpBody(*c.elseBody) + ")";
        return out + ")";
    }
    case K::importStatement:
        // The path is written without quotes, so `Import "tools.code"` and a dotted name such as
        // `Import Utils.Text` take the same form.
        return "(Import " + s->as<ImportStmt>().path + ")";
    case K::stopStatement:
        return "Stop";
    }
    return "?";
}

// Tokenizes the whole text first and builds routine bodies at once. The tests use this as the
// reference that `Parser::parseSource` must match.
std::vector<StmtPtr> parse(std::string_view source) {
    return Parser(tokenize(source)).parseProgram();
}

// Joins the top-level statements with "; " and gives "" for a program without statements. `x = 1 y
// = 2` on one line gives "(set x 1); (set y 2)", which shows where one statement ended and the
// next began.
std::string parseDump(std::string_view source) {
    std::string out;
    for (const auto& s : parse(source))
        out += (out.empty() ? "" : "; ") + dump(s);
    return out;
}

// Owns a copy of the message, so it outlives the exception it was taken from.
struct Failure {
    std::string message;
    std::int64_t line = 0;
};

Failure parseFailure(std::string_view source) {
    try {
        parse(source);
    } catch (const ParseError& e) {
        // The error gives its message twice, as `what()` and as a member; both must be the same
        // text.
        EXPECT_STREQ(e.what(), e.message.c_str());
        return {e.message, e.line};
    }
    return {"(no error)", 0};
}

// The views point at string literals in the tables, which live as long as the program.
struct TreeCase {
    std::string_view source;
    std::string_view tree;
};

// The catch stands inside the loop, so a case that fails to parse is reported with its source and
// the cases after it still run.
void expectTrees(const std::vector<TreeCase>& cases) {
    for (const TreeCase& c : cases) {
        try {
            EXPECT_EQ(parseDump(c.source), c.tree) << c.source;
        } catch (const ParseError& e) {
            ADD_FAILURE() << c.source << ": " << e.message << " (line " << e.line << ")";
        }
    }
}

TEST(ParserExpressions, PrecedenceAndAssociativity) {
    expectTrees({
        {"Print a Or b Xor c And d", "(Print (Or a (Xor b (And c d))))"},
        {"Print a Or b Or c", "(Print (Or (Or a b) c))"},
        {"Print 1 < 2 < 3", "(Print (< (< 1 2) 3))"},
        {"Print 1 = 2 <> 3 <= 4 >= 5 > 6", "(Print (> (>= (<= (<> (= 1 2) 3) 4) 5) 6))"},
        {"Print 1 + 2 * 3 - 4", "(Print (- (+ 1 (* 2 3)) 4))"},
        {"Print 7 \\ 2 Mod 3 * 4 / 5", "(Print (/ (* (Mod (\\ 7 2) 3) 4) 5))"},
        {"Print -2 ^ 2", "(Print (- (^ 2 2)))"},
        {"Print 2 ^ 3 ^ 2", "(Print (^ 2 (^ 3 2)))"},
        {"Print 2 ^ -1", "(Print (^ 2 (- 1)))"},
        {"Print a - -b", "(Print (- a (- b)))"},
        {"Print Not Not a And b", "(Print (And (Not (Not a)) b))"},
        {"If Not x = y Then Stop", "(If (Not (= x y)) {Stop})"},
        {"Print (x)", "(Print x)"}, // Print's own parenthesis
        {"Print ((x))", "(Print (group x))"},
        {"x = (x)", "(set x (group x))"},
        {"Print 1.5 + 99999999999999999999", "(Print (+ 1.5d 0))"},
        {"Print \"a\" + True + False + Nil", "(Print (+ (+ (+ \"a\" True) False) Nil))"},
    });
}

// The meaning of `=` depends on its place. The first one of a statement assigns, and those in its
// value compare, so `x = y = 2` is "(set x (= y 2))". An argument of a call that stands as a
// statement assigns too: `Check(a = b)` holds a "set", but `y = Check(a = b)` a comparison. In an
// If condition each one compares.
TEST(ParserExpressions, AssignmentAndEquality) {
    expectTrees({
        {"x = 1", "(set x 1)"},
        {"x = y = 2", "(set x (= y 2))"},
        {"If x = y = 2 Then Stop", "(If (= (= x y) 2) {Stop})"},
        {"Check(a = b)", "(call Check (set a b))"},
        {"y = Check(a = b)", "(set y (call Check (= a b)))"},
        {"f(a = 1) = 2", "(= (call f (set a 1)) 2)"},
        {"a.b = 1", "(set. a b 1)"},
        {"a[1] = 2", "(set[] a 1 2)"},
        {"a.b[c].d = e", "(set. ([] (. a b) c) d e)"},
        {"x = Not y", "(set x (Not y))"},
        {"Var v As Boolean = a = b", "(Var v Boolean (= a b))"},
        {"x = 1 y = 2", "(set x 1); (set y 2)"},
    });
}

// Calls, indexes and member accesses apply from left to right to what stands before them. After a
// dot, keywords such as Print, Step or Nil are plain member names. Line breaks may follow an
// opening bracket or a comma inside calls, indexes and literals, and comments may stand there as
// well.
TEST(ParserExpressions, PostfixChainsAndPrimaries) {
    expectTrees({
        {"f(1)(2)", "(call (call f 1) 2)"},
        {"a.b.c", "(. (. a b) c)"},
        {"a[1][2]", "([] ([] a 1) 2)"},
        {"a.b(1)[2].c", "(. ([] (call (. a b) 1) 2) c)"},
        {"(f)(x)", "(call (group f) x)"},
        {"Foo(name: 1, 2)", "(call Foo 1 2)"},
        {"Foo(String: 1, x)", "(call Foo 1 x)"},
        {"obj.Print", "(. obj Print)"},
        {"obj.Step.String.Mod.Nil", "(. (. (. (. obj Step) String) Mod) Nil)"},
        {"Print String(1) + Array(1, 2).Count", "(Print (+ (call String 1) (. (call Array 1 2) Count)))"},
        {"x = New Point", "(set x (New Point))"},
        {"x = New Point()", "(set x (New Point))"},
        {"x = New Point(1, y: 2).Move()", "(set x (call (. (New Point 1 2) Move)))"},
        {"x = []", "(set x [ ])"},
        {"x = {}", "(set x { })"},
        {"x = [1, [2], \"s\"]", "(set x [ 1 [ 2 ] \"s\" ])"},
        {"x = {\"a\": 1, 2: [3]}", "(set x { \"a\":1 2:[ 3 ] })"},
        {"x = Me.a + Self.b + Super.New()", "(set x (+ (+ (. Me a) (. Me b)) (call (. Super New))))"},
        {"f(\n  1,\n  2\n)", "(call f 1 2)"},
        {"x = a[\n1\n]", "(set x ([] a 1))"},
        {"x = [\n1,\n// c\n2\n]", "(set x [ 1 2 ])"},
        {"x = {\n\"k\": 1,\n\"j\": 2\n}", "(set x { \"k\":1 \"j\":2 })"},
        {"Print $\"Hi {n}!\"", "(Print (+ (+ \"Hi \" (call (. (group n) ToString))) \"!\"))"},
        {"x = 5.ToString()", "(set x (call (. 5 ToString)))"},
    });
}

// Some results are less direct than their source. `Else If` opens a nested If with its own `End
// If`, while `ElseIf` adds a branch. `Next I` after a loop over `i` does not match the variable,
// so `I` becomes a statement. A class body passes over what is no member. `Case Is >= 10` has Nil
// as its left operand. `Print(a, b)` joins its values with " ".
TEST(ParserStatements, Forms) {
    expectTrees({
        {"", ""},
        {"\n\n// only a comment\n  \n", ""},
        {"Var x As Integer", "(Var x Integer)"},
        {"Dim s As string = \"a\"", "(Var s string \"a\")"},
        {"Var p As Point = New Point", "(Var p Point (New Point))"},
        {"Var Next As Array", "(Var Next Array)"},
        {"If x > 1 Then Print \"big\"", "(If (> x 1) {(Print \"big\")})"},
        {"If a Then\nPrint 1\nElseIf b Then\nPrint 2\nElseIf c Then\nElse\nPrint 3\nEnd If",
         "(If a {(Print 1)} (ElseIf b {(Print 2)}) (ElseIf c {}) (Else {(Print 3)}))"},
        {"If a Then\nElse\nEnd If", "(If a {} (Else {}))"},
        {"If a Then\nEnd If", "(If a {})"},
        {"If a Then\nElse If b Then\nPrint 1\nEnd If\nEnd If", "(If a {} (Else {(If b {(Print 1)})}))"},
        {"if a then\nprint 1\nEND IF", "(If a {(Print 1)})"},
        {"For i = 1 To 3\nPrint i\nNext i", "(For i 1 3 {(Print i)})"},
        {"For i = 1 To 3\nPrint i\nNext", "(For i 1 3 {(Print i)})"},
        {"For i = 1 To 3\nPrint i\nEnd For", "(For i 1 3 {(Print i)})"},
        {"For i = 10 To 1 Step -2\nNext", "(For i 10 1 (- 2) {})"},
        {"For i = 1 To 3\nNext I", "(For i 1 3 {}); I"},
        {"For Each x In [1, 2]\nPrint x\nNext x", "(ForEach x [ 1 2 ] {(Print x)})"},
        {"While x < 3\nx = x + 1\nEnd While", "(While (< x 3) {(set x (+ x 1))})"},
        {"Do While x\nLoop", "(While x {})"},
        {"Do\nx = 1\nLoop Until n > 3", "(DoWhile (Not (> n 3)) {(set x 1)})"},
        {"Do\nLoop While n", "(DoWhile n {})"},
        {"Do\nLoop", "(DoWhile True {})"},
        {"Sub Hello\nPrint 1\nEnd Sub", "(Sub Hello () {(Print 1)})"},
        {"Sub Greet(name, greeting As String = \"Hi\")\nEnd Sub",
         "(Sub Greet (name:Any greeting:String=\"Hi\") {})"},
        {"Function Add(a As Integer, b As Integer) As Integer\nReturn a + b\nEnd Function",
         "(Function Add (a:Integer b:Integer) Integer {(Return (+ a b))})"},
        {"Function F()\nReturn\nEnd Function", "(Function F () Any {(Return)})"},
        {"Return x + 1", "(Return (+ x 1))"},
        {"Return // done", "(Return)"},
        {"Class Dog Inherits Animal\nVar name As String = \"Rex\"\nPrint \"x\"\n+ ) If\n"
         "Sub Bark()\nEnd Sub\nDim age As Integer\nFunction Age() As Integer\nReturn age\nEnd Function\nEnd "
         "Class",
         "(Class Dog Inherits Animal {(Property name String \"Rex\"); (Property age Integer)} "
         "{(Sub Bark () {}); (Function Age () Integer {(Return age)})})"},
        {"Class A\nEnd Class", "(Class A {} {})"},
        {"Try\nx = 1\nCatch ex\nPrint ex\nFinally\nPrint 2\nEnd Try",
         "(Try {(set x 1)} Catch ex {(Print ex)} Finally {(Print 2)})"},
        {"Try\nCatch\nEnd Try", "(Try {} Catch {})"},
        {"Throw \"boom\"", "(Throw \"boom\")"},
        {"Select Case x\nCase 1, 2\nPrint 1\nCase Is >= 10, Is <> 3\nCase Else\nPrint 3\nEnd Select",
         "(Select x (Case 1 2 {(Print 1)}) (Case (>= Nil 10) (<> Nil 3) {}) (CaseElse {(Print 3)}))"},
        {"Select Case x\nEnd Select", "(Select x)"},
        {"Exit", "Break"},
        {"Exit For", "Break"},
        {"Exit While", "Break"},
        {"Exit Do", "Break"},
        {"Exit Sub", "(Return)"},
        {"Exit Function", "(Return)"},
        {"Break\nContinue\nStop", "Break; Continue; Stop"},
        {"Print(a, b, c)", "(Print (+ (+ a (+ \" \" b)) (+ \" \" c)))"},
        {"Print 1 Print 2", "(Print 1); (Print 2)"},
        {"Import Utils", "(Import Utils)"},
        {"Import Utils.Text", "(Import Utils.Text)"},
        {"Import \"tools.code\"", "(Import tools.code)"},
        {"Import String.Next", "(Import String.Next)"},
    });
}

TEST(ParserStatements, NodesCarryTheLinesOfTheirFirstTokens) {
    auto program = parse("\n"
                         "x = f(1,\n"           // 2
                         "  -2)\n"              // 3
                         "Print(a, _\n"         // 4
                         " b)\n"                // 5
                         "Do\n"                 // 6
                         "Loop Until z\n"       // 7
                         "Select Case v\n"      // 8
                         "Case Is > 1 _\n"      // 9
                         "\n"                   // 10
                         "End Select\n"         // 11
                         "Class C\n"            // 12
                         "  Var p As Integer\n" // 13
                         "\n\n"                 // 14, 15
                         "  Sub M\n"            // 16
                         "  End Sub\n"          // 17
                         "End Class\n");        // 18
    // An ASSERT, because the code below indexes the program up to element 4 and would read past
    // the end of a shorter one.
    ASSERT_EQ(program.size(), 5u);

    const auto& assign = program[0]->as<ExpressionStmt>();
    EXPECT_EQ(assign.line, 2);
    const auto& set = assign.expression->as<AssignmentExpr>();
    EXPECT_EQ(set.line, 2);
    const auto& call = set.value->as<CallExpr>();
    EXPECT_EQ(call.line, 2);
    EXPECT_EQ(call.arguments[1]->line, 3); // unary: the line of its operator

    const auto& print = program[1]->as<PrintStmt>();
    EXPECT_EQ(print.line, 4);
    const auto& joined = print.value->as<BinaryExpr>();
    EXPECT_EQ(joined.line, 4);
    EXPECT_EQ(joined.right->line, 4);
    EXPECT_EQ(joined.right->as<BinaryExpr>().left->line, 4);  // the synthesized " "
    EXPECT_EQ(joined.right->as<BinaryExpr>().right->line, 5); // b itself

    const auto& loop = program[2]->as<DoWhileLoopStmt>();
    EXPECT_EQ(loop.line, 6);
    EXPECT_EQ(loop.condition->line, 6); // the synthesized Not
    // `Loop Until z` puts a Not around the condition: the Not carries the line of `Do`, while z
    // keeps its own, so the two differ by one here.
    EXPECT_EQ(loop.condition->as<UnaryExpr>().operand->line, 7);

    const auto& select = program[3]->as<SelectCaseStmt>();
    EXPECT_EQ(select.line, 8);
    // `Case Is` nodes carry the line of the token after the value: the newline that ends line 10.
    const auto& test = select.cases.at(0).values.at(0)->as<BinaryExpr>();
    EXPECT_EQ(test.line, 10);
    EXPECT_EQ(test.left->line, 10);
    EXPECT_EQ(test.right->line, 9);

    const auto& klass = program[4]->as<ClassDeclarationStmt>();
    EXPECT_EQ(klass.line, 12);
    EXPECT_EQ(klass.properties.at(0)->line, 13);
    EXPECT_EQ(klass.methods.at(0)->line, 16);

    auto block = Parser(tokenize("\n\n")).parseStatement();
    EXPECT_EQ(block->kind, Statement::Kind::block);
    EXPECT_EQ(block->line, 3);
}

// The message is compared in full, with the offending token as it stands in the source: a line
// break appears as a real newline between the quotes and the end of the text as ''.
struct ErrorCase {
    std::string_view source;
    std::string_view message;
    std::int64_t line;
};

// Each case fails alike on the token list and on the source text, whose parse checks Sub and Function
// bodies without keeping them: the case itself, and the case as a Sub's body.
void expectErrors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        // The table's message and line are compared with the token list's parse only. The source
        // parse is then compared with that parse, so both must agree with the table.
        Failure f = parseFailure(c.source);
        EXPECT_EQ(f.message, c.message) << c.source;
        EXPECT_EQ(f.line, c.line) << c.source;
        // Wrapping moves the case down a line and puts `End Sub` after it, which can change the
        // error itself: `x =` alone meets the end of the text, but inside the Sub a line break.
        // The expected failure is therefore taken anew from `parseFailure`, not from the table.
        const std::string inSub = "Sub Wrapped()\n" + std::string(c.source) + "\nEnd Sub\n";
        for (std::string_view source : {c.source, std::string_view(inSub)}) {
            const Failure built = parseFailure(source);
            try {
                Parser::parseSource(source);
                // Reached only when no ParseError was thrown; without it a source parse that
                // accepts a wrong body would pass unnoticed.
                ADD_FAILURE() << source;
            } catch (const ParseError& e) {
                EXPECT_EQ(e.message, built.message) << source;
                EXPECT_EQ(e.line, built.line) << source;
            }
        }
    }
}

TEST(ParserExpressions, EveryMessageWithItsLine) {
    expectErrors({
        {"Foo() = 1", "Invalid assignment target", 1},
        {"1 = x", "Invalid assignment target", 1},
        {"\n(x) = 1", "Invalid assignment target", 2},
        {"f(1\n, 2)", "Expected ')' after arguments, got ','", 2},
        {"f(1 2)", "Expected ')' after arguments, got '2'", 1},
        {"x = New P(1\n)", "Expected ')' after arguments, got '\n'", 1},
        {"a[1 2]", "Expected ']' after index, got '2'", 1},
        {"obj.\n", "Expected member name after '.'", 1},
        {"obj.5", "Expected member name after '.'", 1},
        {"x = New 5", "Expected class name after 'New'", 1},
        {"x = (1 + 2]", "Expected ')' after expression, got ']'", 1},
        {"x = (1\n+ 2)", "Expected ')' after expression, got '\n'", 1},
        {"x = [1 2]", "Expected ']' after array literal, got '2'", 1},
        {"x = {1 2}", "Expected ':' after dictionary key, got '2'", 1},
        {"x = {1: 2 3}", "Expected '}' after dictionary literal, got '3'", 1},
        {"If x = Not y Then", "Unexpected token: 'Not'", 1},
        {"x =", "Unexpected token: ''", 1},
        {"x =\n", "Unexpected token: '\n'", 1},
        {"x = New Point(\n", "Unexpected token: '\n'", 1},
        {"x = [1, 2,]", "Unexpected token: ']'", 1},
        {"x = +1", "Unexpected token: '+'", 1},
        {"\n\n  )", "Unexpected token: ')'", 3},
    });
}

// A character that begins no token, outside texts and comments, is refused where the parser reaches it,
// whether a statement, an expression or an interpolation holds it; on the list and the streaming parse
// alike. White space of any kind reads as a blank.
TEST(Parser, CharactersThatBeginNoTokenAreRefusedByName) {
    const ErrorCase cases[] = {
        {"x = 10\nPrint x % 2", "Unexpected character '%'", 2},
        {"Print \"a\" & 1", "Unexpected character '&'", 1},
        {"#x = 1", "Unexpected character '#'", 1},
        {"Print \"50%\" // 100% & more\n\nPrint 1 ; 2", "Unexpected character ';'", 3},
        {"If a Then\n  b = a!\nEnd If", "Unexpected character '!'", 2},
        {"Print $\"{a | b}\"", "Unexpected character '|'", 1},
        {"f(1,\n ? 2)", "Unexpected character '?'", 2},
        {"x = 1 \U0001F600", "Unexpected character '\U0001F600'", 1},
        {"x = \x01", "Unexpected character U+0001", 1},
        {"\u200Dx = 1", "Unexpected character U+200D", 1},
        {"x = \xff", "Unexpected character (byte 0xFF)", 1},
    };
    // Here both parses are compared with the table itself, since no case is wrapped and the
    // expected line holds for each of them.
    for (const ErrorCase& c : cases) {
        Failure f = parseFailure(c.source);
        EXPECT_EQ(f.message, c.message) << c.source;
        EXPECT_EQ(f.line, c.line) << c.source;
        try {
            Parser::parseSource(c.source);
            ADD_FAILURE() << c.source;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.message, c.message) << c.source;
            EXPECT_EQ(e.line, c.line) << c.source;
        }
    }
    EXPECT_EQ(parseDump("\uFEFFx\u00A0=\u20031\v+\f2\u3000"), parseDump("x = 1 + 2"));
}

TEST(ParserStatements, EveryMessageWithItsLine) {
    expectErrors({
        {"Var 1 As Integer", "Expected variable name", 1},
        {"Var x", "Expected 'As' followed by type name (e.g. Var x As Integer)", 1},
        {"Dim y = 3", "Expected 'As' followed by type name (e.g. Var y As Integer)", 1},
        {"\nVar z _\n= 3", "Expected 'As' followed by type name (e.g. Var z As Integer)", 2},
        {"Var x As 5", "Expected type name", 1},
        {"Function F() As\nEnd Function", "Expected type name", 1},
        {"Sub S(a As Nil)\nEnd Sub", "Expected type name", 1},
        {"If x > 1\nPrint 1\nEnd If", "Expected 'Then' after if condition, got '\n'", 1},
        {"If a Then\nElseIf b\nEnd If", "Expected 'Then' after ElseIf condition, got '\n'", 2},
        {"If a Then\nPrint 1\n", "Expected 'End If', got ''", 3},
        {"For 1 = 1 To 2\nNext", "Expected loop variable", 1},
        {"For Each 1 In x\nNext", "Expected loop variable", 1},
        {"For i 1 To 2\nNext", "Expected '=' after loop variable, got '1'", 1},
        {"For i = 1 2\nNext", "Expected 'To', got '2'", 1},
        {"For Each x y\nNext", "Expected 'In', got 'y'", 1},
        {"For i = 1 To 2\nPrint i\n", "Expected 'End For'", 3},
        {"For Each x In y\n", "Expected 'End For'", 2},
        {"While x\n", "Expected 'End While', got ''", 2},
        {"Do\nPrint 1\n", "Expected 'Loop', got ''", 3},
        {"Sub 1()\nEnd Sub", "Expected sub name", 1},
        {"Sub A()\n", "Expected 'End Sub', got ''", 2},
        {"Function 1()\nEnd Function", "Expected function name", 1},
        {"Function F()\nx = 1", "Expected 'End Function', got ''", 2},
        {"Sub A(1)\nEnd Sub", "Expected parameter name", 1},
        {"Sub A(x y)\nEnd Sub", "Expected ')' after parameters, got 'y'", 1},
        {"Sub A(x,\ny)\nEnd Sub", "Expected parameter name", 1},
        {"Class 1\nEnd Class", "Expected class name", 1},
        {"Class A Inherits 1\nEnd Class", "Expected superclass name", 1},
        {"Class A\nVar x As Integer\n", "Expected 'End Class', got ''", 3},
        {"Try\nPrint 1\n", "Expected 'Catch', got ''", 3},
        {"Try\nCatch\n", "Expected 'End Try', got ''", 3},
        {"Try\nCatch e\nFinally\n", "Expected 'End Try', got ''", 4},
        {"Select x", "Expected 'Case' after 'Select', got 'x'", 1},
        {"Select Case x\nPrint 1\nEnd Select", "Expected 'Case' in Select block", 2},
        {"Select Case x\nCase 1\n", "Expected 'End Select', got ''", 3},
        {"Import 5", "Expected module name or file path after 'Import'", 1},
        {"Import A.5", "Expected identifier after '.'", 1},
        {"Print(a, b", "Expected ')' after Print argument, got ''", 1},
        {"Print(a, b\n)", "Expected ')' after Print argument, got '\n'", 1},
    });
}

// These words are refused because no open construct is waiting for them. A one-line If takes a
// single statement, so its `Else` is left over. The parenthesis after Print belongs to Print, so
// in `Print (a + b) * 2` the statement ends at ")" and `*` cannot start another. After `Exit
// Select` the word Select is read as the start of a new Select statement.
TEST(ParserStatements, WordsThatBeginNoStatement) {
    expectErrors({
        {"If x > 1 Then Print \"a\" Else Print \"b\"", "Unexpected token: 'Else'", 1},
        {"Sub S()\nIf a Then\nPrint 1\nEnd Sub", "Unexpected token: 'End'", 4},
        {"For i = 1 To 3\nLoop", "Unexpected token: 'Loop'", 2},
        {"Do Until x\nLoop", "Unexpected token: 'Until'", 1},
        {"Exit Select", "Expected 'Case' after 'Select', got ''", 1},
        {"Exit Select\nCase 1", "Expected 'Case' after 'Select', got '\n'", 1},
        {"Try\nFinally\nEnd Try", "Unexpected token: 'Finally'", 2},
        {"Try\nEnd Try", "Unexpected token: 'End'", 2},
        {"Try\nCatch ex As Exception\nEnd Try", "Unexpected token: 'As'", 2},
        {"Select Case x\nCase Else\nCase 1\nEnd Select", "Unexpected token: 'Case'", 3},
        {"Select Case x\nCase 1 To 5\nEnd Select", "Unexpected token: 'To'", 2},
        {"Print (a + b) * 2", "Unexpected token: '*'", 1},
        {"Print a, b", "Unexpected token: ','", 1},
        {"Print()", "Unexpected token: ')'", 1},
        {"End", "Unexpected token: 'End'", 1},
        {"Next", "Unexpected token: 'Next'", 1},
        {"\n\nCase 1", "Unexpected token: 'Case'", 3},
        {"x = 1\nEnd If", "Unexpected token: 'End'", 2},
    });
}

TEST(Parser, NestingBeyondTheLimitIsAnErrorNotACrash) {
    // Far beyond the limits, and deep enough that plain recursion without a limit would be likely
    // to exhaust the stack.
    const int n = 100000;
    auto repeat = [](std::string_view piece, int times) {
        std::string out;
        // Reserves the full size at once, so that appending 100000 pieces does not reallocate
        // repeatedly.
        out.reserve(piece.size() * std::size_t(times));
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    struct Case {
        // Owns its text, unlike the other case types, because the sources are built at run time
        // and a view of a temporary would dangle.
        std::string source;
        std::string_view message;
    };
    // Flat-looking chains are included because they too build deep trees: `1 + 1 + 1` is "(+ (+ 1
    // 1) 1)", one level more for each operator, and the same holds for member, index and call
    // chains and for the joined arguments of Print. Walking or releasing such a tree recurses as
    // deep as it is, so depth is limited whichever way it arises.
    const Case cases[] = {
        {"x = " + repeat("(", n) + "1", "Expression nested too deeply"},
        {"x = " + repeat("[", n), "Expression nested too deeply"},
        {"x = " + repeat("{", n), "Expression nested too deeply"},
        {"x = " + repeat("f(", n), "Expression nested too deeply"},
        {"Print " + repeat("-", n) + "1", "Expression nested too deeply"},
        {"Print " + repeat("Not ", n) + "1", "Expression nested too deeply"},
        {"Print 1" + repeat(" ^ 1", n), "Expression nested too deeply"},
        {"Print 1" + repeat(" + 1", n), "Expression nested too deeply"},
        {"Print a" + repeat(" And a Or a Xor a", n), "Expression nested too deeply"},
        {"Print 1" + repeat(" < 1", n), "Expression nested too deeply"},
        {"Print 1" + repeat(" * 1", n), "Expression nested too deeply"},
        {"x = a" + repeat(".b", n), "Expression nested too deeply"},
        {"x = a" + repeat("[0]", n), "Expression nested too deeply"},
        {"x = f" + repeat("()", n), "Expression nested too deeply"},
        {"Print(1" + repeat(", 1", n) + ")", "Expression nested too deeply"},
        {"Print " + repeat("$\"{", n), "Interpolated strings nested too deeply"},
        {repeat("If a Then\n", n), "Blocks nested too deeply"},
        {repeat("If a Then ", n) + "Stop", "Blocks nested too deeply"},
        {repeat("While a\n", n), "Blocks nested too deeply"},
        {repeat("Sub S\n", n), "Blocks nested too deeply"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseFailure(c.source).message, c.message) << c.source.substr(0, 30);

    // Nesting within the limits parses.
    EXPECT_NO_THROW(parse("x = " + repeat("(", 100) + "1" + repeat(")", 100)));
    // The exact limits are not fixed by this test; they only have to lie above the depths used
    // here and below 100000.
    EXPECT_NO_THROW(parse(repeat("If a Then\n", 100) + repeat("End If\n", 100)));
    EXPECT_NO_THROW(parse("Print 1" + repeat(" + 1", 150)));
}

// The limits count depth, not length. A count that was not taken back after each statement or
// literal would add up over 20000 lines and refuse this program.
TEST(Parser, LongFlatProgramsAreFine) {
    std::string source;
    for (int i = 0; i < 20000; ++i)
        source += "x = [1, 2, 3]\n";
    EXPECT_EQ(parse(source).size(), 20000u);
}

// Trees of several megabytes fill huge-page regions; each outlives the next parse, and one is released on
// another thread while this one parses: every node stays intact until its own tree goes.
TEST(Parser, LargeTreesKeepTheirNodesWhileOthersComeAndGo) {
    std::string source;
    for (int i = 0; i < 6000; ++i)
        source += "v" + std::to_string(i) + " = 5 + (5 * 3) - Math.Abs(-5)\n";
    std::vector<StmtPtr> first = parse(source);
    std::vector<StmtPtr> second = parse(source);
    // The tree is moved into the lambda, so the new thread is its sole owner. `mutable` is needed
    // because captured values are const otherwise and `clear` changes the vector. The nodes of
    // `first` are thus released while the line below is building others.
    std::thread releasing([tree = std::move(first)]() mutable { tree.clear(); });
    // The extra statement in front shifts the rest by one: `third` has 6001 statements, and v0 is
    // at index 1.
    std::vector<StmtPtr> third = parse("Print 1\n" + source);
    // Must come before the ASSERT below, which can leave the function: destroying a thread that
    // was not joined ends the whole program.
    releasing.join();
    second.clear();
    ASSERT_EQ(third.size(), 6001u);
    // Compares with a fresh parse of the one line, so nodes overwritten or released along with
    // another tree would show as a different text.
    EXPECT_EQ(dump(third.back()), dump(parse("v5999 = 5 + (5 * 3) - Math.Abs(-5)").front()));
    EXPECT_EQ(dump(third[1]), dump(parse("v0 = 5 + (5 * 3) - Math.Abs(-5)").front()));
}

// Every statement of a tree with its line, nested ones included (routine bodies read from their text).
std::string dumpLines(const StmtList& statements) {
    std::string out;
    for (const StmtPtr& s : statements) {
        out += std::string(statementKindName(s->kind)) + "@" + std::to_string(s->line) + " ";
        forEachNestedBody(*s, [&out](const StmtList& body, NestedBody) { out += "{" + dumpLines(body) + "} "; });
    }
    return out;
}

// Both texts are needed: `dumpBody` shows the whole tree but no lines, `dumpLines` the lines but
// only the kinds of the statements.
std::string dumpAll(const StmtList& statements) {
    return dumpBody(statements) + " " + dumpLines(statements);
}

// A parse of source text keeps Sub and Function bodies as their text and reads them when asked: the tree
// read then, and its lines, are those the token list's parse builds at once, wherever the body stands
// and whatever its text holds.
TEST(Parser, DeferredBodiesReadTheTreeTheirParseChecked) {
    // A deferred body is read later from a place within the source, so the cases put things before
    // and inside bodies that make bytes, characters and lines count differently: CR LF, characters
    // of several bytes, combining marks and a text that holds a line break. Others nest routines
    // in routines, blocks and classes.
    const std::string_view sources[] = {
        "Sub A()\nEnd Sub",
        "Sub A() // a note\n\n  // another\n  Print 1\nEnd Sub\nA()",
        "Function F(x, y As Integer = 2) As Integer\n  Return x + y\nEnd Function",
        "Function F()\n  If x Then Return 1\n  Return Nil\nEnd Function\nPrint F()",
        "Sub A(a, _\n  b)\n  Print a\nEnd Sub",
        "Sub A()\n  $\"{1 + 2} and {\"x\"}\".Length\nEnd Sub",
        "Sub A()\r\n  Print \"café\"\r\n  Var ü As String = \"e\u0301\"\r\nEnd Sub\r\nPrint 1",
        "Print \"\U0001F600 e\u0301\"\nSub Ä()\n  Print \"\U0001F1E9\U0001F1EA\"\n  Print \"line\nbreak\"\nEnd Sub",
        "Sub Outer()\n  Sub Inner(n)\n    Function Deepest()\n      Return n\n    End Function\n  End Sub\n"
        "  If a Then\n    Sub InIf()\n    End Sub\n  End If\nEnd Sub",
        "Class C Inherits B\n  Var p As Integer = 1\n  Sub Constructor(x)\n    p = x\n  End Sub\n"
        "  Function Twice() As Integer\n    For i = 1 To 2\n      Try\n        Stop\n      Catch e\n      End Try\n"
        "    Next\n    Return p * 2\n  End Function\nEnd Class",
        "Sub S()\n  Select Case x\n  Case 1, 2\n    Exit Sub\n  Case Else\n    Do\n    Loop Until y\n  End Select\nEnd Sub",
        "Sub A()\nEnd Sub\nSub B()\n  A()\nEnd Sub\nFunction C()\n  B()\nEnd Function\nC()",
    };
    for (std::string_view source : sources) {
        try {
            const std::vector<StmtPtr> built = parse(source);
            const std::vector<StmtPtr> deferred = Parser::parseSource(source);
            for (const StmtPtr& s : deferred) {
                // `routineBody` gives null for statements that are no routine, such as the Print
                // or the call beside a Sub; those are passed over.
                if (const RoutineBody* body = routineBody(*s)) {
                    // Asked before `dumpAll`, which reads the bodies. Without this check the
                    // comparison below would also pass if the parse had built the bodies at once
                    // and deferred nothing.
                    EXPECT_TRUE(body->deferred()) << source;
                }
            }
            EXPECT_EQ(dumpAll(deferred), dumpAll(built)) << source;
        } catch (const ParseError& e) {
            ADD_FAILURE() << source << ": " << e.message << " (line " << e.line << ")";
        }
    }
}

// Whether a body pauses is known without reading it, as the walk of the read tree finds it.
TEST(Parser, DeferredBodiesKnowWhetherTheyPause) {
    // `Stop` pauses wherever it stands, `Break` only outside a loop of its own routine. In the
    // case with Sub B inside a For, the loop belongs to A, so the Break in B counts as pausing,
    // and A holds it.
    const std::pair<std::string_view, bool> cases[] = {
        {"Sub A()\n  Print 1\nEnd Sub", false},
        {"Sub A()\n  If x Then\n    Stop\n  End If\nEnd Sub", true},
        {"Sub A()\n  Break\nEnd Sub", true},
        {"Sub A()\n  While x\n    Break\n  End While\nEnd Sub", false},
        {"Sub A()\n  For i = 1 To 2\n    Sub B()\n      Break\n    End Sub\n  Next\nEnd Sub", true},
        {"Class C\n  Function F()\n    Stop\n  End Function\nEnd Class", true},
    };
    for (const auto& [source, pauses] : cases) {
        const std::vector<StmtPtr> deferred = Parser::parseSource(source);
        // Asked while no call here has read the bodies yet, so the answer has to come from what
        // the parse recorded. The later question on `statements()` walks the read tree, and both
        // must agree.
        EXPECT_EQ(holdsPausingStatement(deferred), pauses) << source;
        const std::vector<StmtPtr> built = parse(source);
        EXPECT_EQ(holdsPausingStatement(built), pauses) << source;
        for (const StmtPtr& s : deferred) {
            if (const RoutineBody* body = routineBody(*s)) {
                EXPECT_EQ(holdsPausingStatement(body->statements()), pauses) << source;
            }
        }
    }
}

// Threads that ask for a deferred body at once all get the one tree, read once.
TEST(Parser, ADeferredBodyIsReadOnceWhicheverThreadsAsk) {
    // The long body makes the reading take a while, so that the threads are likely to overlap in
    // it.
    std::string source = "Function F(n)\n";
    for (int i = 0; i < 2000; ++i)
        source += "  n = n + " + std::to_string(i) + "\n";
    source += "  Return n\nEnd Function\n";
    // Each round parses again, because a body that has been read once no longer has a first
    // reading for the threads to race for.
    for (int round = 0; round < 4; ++round) {
        const std::vector<StmtPtr> program = Parser::parseSource(source);
        const RoutineBody& body = program.front()->as<FunctionDeclarationStmt>().body;
        const StmtList* seen[4] = {};
        std::vector<std::thread> threads;
        // `slot` refers to the array element itself, so the reference captured by the lambda stays
        // valid after the loop moves on. Each thread writes a different element, which needs no
        // lock.
        for (const StmtList*& slot : seen)
            threads.emplace_back([&body, &slot] { slot = &body.statements(); });
        // Joining first makes the threads' writes to `seen` visible here and ends their use of
        // `body` before `program` goes away.
        for (std::thread& t : threads)
            t.join();
        // Compares addresses, not contents: two equal trees read separately would fail.
        for (const StmtList* list : seen)
            EXPECT_EQ(list, &body.statements());
        // The 2000 assignments and the Return.
        EXPECT_EQ(body.statements().size(), 2001u);
    }
}

TEST(Parser, TokenListsWithoutEofAreCompleted) {
    // The parser looks at a current token even when there is none in the list, so it has to supply
    // the end itself; an empty list is then an empty program.
    EXPECT_TRUE(Parser({}).parseProgram().empty());
    // Here the list stops after one identifier. Looking past it must find an end, so that the lone
    // name becomes one statement.
    EXPECT_EQ(Parser({Token{TokenType::identifier, "x", 1, 1}}).parseProgram().size(), 1u);
}

} // namespace
} // namespace tolvarine
