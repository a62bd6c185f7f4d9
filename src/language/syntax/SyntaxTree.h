#pragma once
// The syntax tree: the only form in which a parsed program reaches the interpreter.
//
// Nodes are immutable once the parser has built them and are shared through `std::shared_ptr<const ...>`,
// so the interpreter can keep a function or class body alive after the program list is gone. Each node
// kind is a small struct deriving from `Expression` or `Statement`; dispatch on `kind` and downcast with
// `as<T>()` (a checked `static_cast`, no RTTI). Every name the interpreter looks up is stored as an
// interned `Symbol`, which keeps the text as written; the most frequent nodes (identifiers, member
// accesses, `Var`) keep it only there and give it through `name()` / `member()`.

#include "language/syntax/Token.h"
#include "language/values/Symbol.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarine {

class TolvarineValue;

// Every expression kind, once, by its declared name.
#define TOLVARINE_EXPRESSION_KINDS(X) \
    X(integerLiteral) \
    X(doubleLiteral) \
    X(stringLiteral) \
    X(booleanLiteral) \
    X(nullLiteral) \
    X(identifier) \
    X(binary) \
    X(unary) \
    X(logical) \
    X(call) \
    X(memberAccess) \
    X(indexAccess) \
    X(assignment) \
    X(memberAssignment) \
    X(indexAssignment) \
    X(arrayLiteral) \
    X(dictionaryLiteral) \
    X(newExpression) \
    X(selfExpression) \
    X(superExpression) \
    X(grouping)

// Every statement kind, once, by its declared name.
#define TOLVARINE_STATEMENT_KINDS(X) \
    X(expression) \
    X(variableDeclaration) \
    X(ifStatement) \
    X(forLoop) \
    X(forEachLoop) \
    X(whileLoop) \
    X(doWhileLoop) \
    X(subDeclaration) \
    X(functionDeclaration) \
    X(returnStatement) \
    X(classDeclaration) \
    X(propertyDeclaration) \
    X(tryCatch) \
    X(throwStatement) \
    X(block) \
    X(printStatement) \
    X(breakStatement) \
    X(continueStatement) \
    X(selectCase) \
    X(importStatement) \
    X(stopStatement)

struct Expression;
struct Statement;
using ExprPtr = std::shared_ptr<const Expression>;
using StmtPtr = std::shared_ptr<const Statement>;
using StmtList = std::vector<StmtPtr>;
using ExprList = std::vector<ExprPtr>;

struct Expression {
    enum class Kind : std::uint8_t {
#define TOLVARINE_NODE_KIND(kind) kind,
        TOLVARINE_EXPRESSION_KINDS(TOLVARINE_NODE_KIND)
#undef TOLVARINE_NODE_KIND
    };

    const Kind kind;
    // Belongs to the interpreter: which of its handlers evaluates the node (see EvaluationForms.h). It
    // starts as the kind itself, the kind's general handler; the pass after parsing may choose another.
    mutable std::uint8_t form;
    // 32 bits beside the kind keep the header of every node at two words (see Parser::makeNode).
    std::int32_t line = 0;

    template <class T> bool is() const { return kind == T::kKind; }
    template <class T> const T& as() const {
        assert(kind == T::kKind);
        return static_cast<const T&>(*this);
    }

    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;
    virtual ~Expression() = default;

protected:
    explicit Expression(Kind k) : kind(k), form(std::uint8_t(k)) {}
};

struct Parameter {
    std::string name;
    Symbol symbol;
    std::string typeName = "Any"; // "Any" when the parameter has no `As`
    ExprPtr defaultValue;         // null when written without `=`
};

struct Statement {
    enum class Kind : std::uint8_t {
#define TOLVARINE_NODE_KIND(kind) kind,
        TOLVARINE_STATEMENT_KINDS(TOLVARINE_NODE_KIND)
#undef TOLVARINE_NODE_KIND
    };

    const Kind kind;
    // Belongs to the interpreter: what it learnt of the statement list this statement begins (see
    // Interpreter::hoistFunctions). The parser leaves it 0 and nothing else reads it.
    mutable std::uint8_t cache = 0;
    std::int32_t line = 0;

    template <class T> bool is() const { return kind == T::kKind; }
    template <class T> const T& as() const {
        assert(kind == T::kKind);
        return static_cast<const T&>(*this);
    }

    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    virtual ~Statement() = default;

protected:
    explicit Statement(Kind k) : kind(k) {}
};

// The name of a kind as declared ("memberAccess", "forEachLoop"); for tests and diagnostics.
std::string_view expressionKindName(Expression::Kind kind);
std::string_view statementKindName(Statement::Kind kind);

// ---- Expressions -------------------------------------------------------------------------------------

// An expression the interpreter remembers something for (names, members, string literals).
struct CachedExpression : Expression {
    // Belongs to the interpreter: a slot it may fill lazily (a resolved value, a lookup hint). The parser
    // leaves it 0 and nothing else reads it.
    mutable std::uintptr_t cache = 0;

protected:
    explicit CachedExpression(Kind k) : Expression(k) {}
};

// Belongs to the interpreter: where a member read, property write or method call found its member the
// last time, for the receiver's kind or the key layouts of the object it searched. The parser leaves it
// empty and nothing else reads it.
struct MemberSiteCache {
    std::uint64_t properties = 0; // key layouts of the object's properties and methods (0 never matches)
    std::uint64_t methods = 0;
    const void* row = nullptr; // a built-in member's table row
    std::uint32_t index = 0;   // the member's position in the map it was found in
    std::uint8_t where = 0;    // the interpreter's own code for what was found
    std::uint8_t kind = 0;     // the receiver's value type, for a built-in member
};

template <Expression::Kind K, class Base = Expression> struct ExpressionNode : Base {
    static constexpr Expression::Kind kKind = K;
    ExpressionNode() : Base(K) {}
};

struct IntegerLiteralExpr final : ExpressionNode<Expression::Kind::integerLiteral> {
    std::int64_t value = 0;
};

struct DoubleLiteralExpr final : ExpressionNode<Expression::Kind::doubleLiteral> {
    double value = 0.0;
};

struct StringLiteralExpr final : ExpressionNode<Expression::Kind::stringLiteral, CachedExpression> {
    std::string value;
};

struct BooleanLiteralExpr final : ExpressionNode<Expression::Kind::booleanLiteral> {
    bool value = false;
};

struct NullLiteralExpr final : ExpressionNode<Expression::Kind::nullLiteral> {};

struct IdentifierExpr final : ExpressionNode<Expression::Kind::identifier, CachedExpression> {
    Symbol symbol;
    const std::string& name() const { return symbol.str(); }
};

// Arithmetic, comparison (`=` here is always equality), `Xor` and power; also `Case Is` values, whose
// left side is a `NullLiteralExpr`.
struct BinaryExpr final : ExpressionNode<Expression::Kind::binary> {
    ExprPtr left;
    TokenType op = TokenType::plus;
    ExprPtr right;
    BinaryExpr() = default;
    ~BinaryExpr() override;
};

// Prefix `-` and `Not`.
struct UnaryExpr final : ExpressionNode<Expression::Kind::unary> {
    TokenType op = TokenType::minus;
    ExprPtr operand;
};

// `And` and `Or`.
struct LogicalExpr final : ExpressionNode<Expression::Kind::logical> {
    ExprPtr left;
    TokenType op = TokenType::and_;
    ExprPtr right;
    LogicalExpr() = default;
    ~LogicalExpr() override;
};

// The left operand of a BinaryExpr or LogicalExpr, else nullptr: the link along which operator chains
// (1 + 1 + ... + 1) lean. Such chains may be thousands of nodes long, so everything that walks them,
// the destructor included, follows this link in a loop.
inline const ExprPtr* leftOperand(const Expression& e);

struct CallExpr final : ExpressionNode<Expression::Kind::call> {
    ExprPtr callee;
    ExprList arguments;
};

struct MemberAccessExpr final : ExpressionNode<Expression::Kind::memberAccess, CachedExpression> {
    ExprPtr object;
    Symbol memberSymbol;
    mutable MemberSiteCache site;
    const std::string& member() const { return memberSymbol.str(); }
};

struct IndexAccessExpr final : ExpressionNode<Expression::Kind::indexAccess> {
    ExprPtr object;
    ExprPtr index;
};

struct AssignmentExpr final : ExpressionNode<Expression::Kind::assignment, CachedExpression> {
    std::string name;
    Symbol symbol;
    ExprPtr value;
};

struct MemberAssignmentExpr final : ExpressionNode<Expression::Kind::memberAssignment> {
    ExprPtr object;
    std::string member;
    Symbol memberSymbol;
    mutable MemberSiteCache site;
    ExprPtr value;
};

struct IndexAssignmentExpr final : ExpressionNode<Expression::Kind::indexAssignment> {
    ExprPtr object;
    ExprPtr index;
    ExprPtr value;
};

struct ArrayLiteralExpr final : ExpressionNode<Expression::Kind::arrayLiteral> {
    ExprList elements;
};

struct DictionaryLiteralExpr final : ExpressionNode<Expression::Kind::dictionaryLiteral> {
    std::vector<std::pair<ExprPtr, ExprPtr>> entries; // source order
};

struct NewExpr final : ExpressionNode<Expression::Kind::newExpression> {
    std::string className;
    Symbol classSymbol;
    ExprList arguments;
};

// `Me` or `Self`.
struct SelfExpr final : ExpressionNode<Expression::Kind::selfExpression> {};

struct SuperExpr final : ExpressionNode<Expression::Kind::superExpression> {};

// The names a method's own scope binds to its object, and the name Super is found under otherwise.
inline Symbol meSymbol() {
    static const Symbol s = Symbol::intern("Me");
    return s;
}
inline Symbol selfSymbol() {
    static const Symbol s = Symbol::intern("Self");
    return s;
}
inline Symbol superSymbol() {
    static const Symbol s = Symbol::intern("Super");
    return s;
}

struct GroupingExpr final : ExpressionNode<Expression::Kind::grouping> {
    ExprPtr expression;
};

inline const ExprPtr* leftOperand(const Expression& e) {
    if (e.kind == Expression::Kind::binary) return &e.as<BinaryExpr>().left;
    if (e.kind == Expression::Kind::logical) return &e.as<LogicalExpr>().left;
    return nullptr;
}

// ---- Statements --------------------------------------------------------------------------------------

template <Statement::Kind K> struct StatementNode : Statement {
    static constexpr Kind kKind = K;
    StatementNode() : Statement(K) {}
};

struct ExpressionStmt final : StatementNode<Statement::Kind::expression> {
    ExprPtr expression;
};

// `Var` or `Dim` outside a class body.
struct VariableDeclarationStmt final : StatementNode<Statement::Kind::variableDeclaration> {
    Symbol symbol;
    const std::string& name() const { return symbol.str(); }
    std::string typeName; // always set by the parser, as written ("integer", "Object", a class name)
    ExprPtr value;        // null without `=`
};

struct ElseIfBranch {
    ExprPtr condition;
    StmtList body;
};

struct IfStmt final : StatementNode<Statement::Kind::ifStatement> {
    ExprPtr condition;
    StmtList thenBranch;
    std::vector<ElseIfBranch> elseIfBranches;
    std::optional<StmtList> elseBranch; // absent without `Else`; empty for an `Else` with no statements
};

struct ForLoopStmt final : StatementNode<Statement::Kind::forLoop> {
    std::string variable;
    Symbol variableSymbol;
    ExprPtr start;
    ExprPtr end;
    ExprPtr step; // null without `Step`
    StmtList body;
};

struct ForEachLoopStmt final : StatementNode<Statement::Kind::forEachLoop> {
    std::string variable;
    Symbol variableSymbol;
    ExprPtr collection;
    StmtList body;
};

// Tests its condition before each pass (`While` and `Do While ... Loop`).
struct WhileLoopStmt final : StatementNode<Statement::Kind::whileLoop> {
    ExprPtr condition;
    StmtList body;
};

// Runs its body first and repeats while the condition holds (`Do ... Loop [While|Until]`).
struct DoWhileLoopStmt final : StatementNode<Statement::Kind::doWhileLoop> {
    ExprPtr condition;
    StmtList body;
};

// The statements of a Sub's or Function's body. A parse of a source text checks each body as it reads it
// (its errors are the parse's, at their lines, as for any statement) but keeps only where the body's
// text stands: the statements are read again from that text, and their names resolved, the first time
// anything asks for them. The routines of a long program that never run then cost their text, not a
// tree ten times its size. Every reader gets the one tree, read once, whichever thread asks first.
class RoutineBody {
public:
    // Where a body's text stands: between the first token after its header and the end of its `End Sub`
    // or `End Function`, in the text of the whole file.
    struct Text {
        std::shared_ptr<const std::string> source;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::int32_t line = 0;                           // the line `begin` stands on
        const std::vector<Parameter>* params = nullptr; // the declaration's, for resolving its names
        bool function = false;                           // ends at End Function (else End Sub)
        bool method = false;                             // a Class's Sub or Function
    };

    RoutineBody() = default;
    RoutineBody(const RoutineBody&) = delete;
    RoutineBody& operator=(const RoutineBody&) = delete;

    const StmtList& statements() const {
        if (ready.load(std::memory_order_acquire)) [[likely]]
            return list;
        return readText();
    }
    // Whether the body, at any depth, holds a statement that pauses a run wherever it stands (see
    // holdsPausingStatement), known without reading a deferred body.
    bool holdsPause() const { return pauses; }
    // Whether the statements came from a deferred text (and were or will be resolved when read).
    bool deferred() const { return text.source != nullptr; }

    // The parser's: the statements as built, or the text to read them from when first asked for.
    void build(StmtList statements, bool holdsPause);
    void defer(Text where, bool holdsPause);

private:
    const StmtList& readText() const; // Parser.cpp

    mutable StmtList list;
    mutable std::atomic<bool> ready{true};
    mutable std::once_flag reading;
    bool pauses = false;
    Text text;
};

struct SubDeclarationStmt final : StatementNode<Statement::Kind::subDeclaration> {
    std::string name;
    Symbol symbol;
    std::vector<Parameter> params;
    RoutineBody body;
};

struct FunctionDeclarationStmt final : StatementNode<Statement::Kind::functionDeclaration> {
    std::string name;
    Symbol symbol;
    std::vector<Parameter> params;
    std::string returnType = "Any"; // "Any" when no `As` follows the parameters
    RoutineBody body;
};

// The body of a Sub or Function declaration, else nullptr.
inline const RoutineBody* routineBody(const Statement& s);

struct ReturnStmt final : StatementNode<Statement::Kind::returnStatement> {
    ExprPtr value; // null for `Return` alone, `Exit Sub` and `Exit Function`
};

struct ClassDeclarationStmt final : StatementNode<Statement::Kind::classDeclaration> {
    std::string name;
    Symbol symbol;
    std::optional<std::string> superclass;
    Symbol superclassSymbol; // the empty symbol without `Inherits`
    StmtList properties;     // only PropertyDeclarationStmt, source order
    StmtList methods;        // only SubDeclarationStmt and FunctionDeclarationStmt, source order
};

// `Var` or `Dim` inside a class body.
struct PropertyDeclarationStmt final : StatementNode<Statement::Kind::propertyDeclaration> {
    std::string name;
    Symbol symbol;
    std::string typeName;
    ExprPtr defaultValue; // null without `=`
};

struct TryCatchStmt final : StatementNode<Statement::Kind::tryCatch> {
    StmtList tryBody;
    std::optional<std::string> catchVariable; // absent when no name follows `Catch`
    Symbol catchSymbol;                       // the empty symbol when absent
    StmtList catchBody;
    std::optional<StmtList> finallyBody; // absent without `Finally`
};

struct ThrowStmt final : StatementNode<Statement::Kind::throwStatement> {
    ExprPtr value;
};

// The parser makes it only as the empty statement at the end of the input.
struct BlockStmt final : StatementNode<Statement::Kind::block> {
    StmtList statements;
};

struct PrintStmt final : StatementNode<Statement::Kind::printStatement> {
    ExprPtr value;
};

// `Break`, `Exit For`, `Exit While`, `Exit Do` and a bare `Exit`.
struct BreakStmt final : StatementNode<Statement::Kind::breakStatement> {};

struct ContinueStmt final : StatementNode<Statement::Kind::continueStatement> {};

struct SelectCaseClause {
    ExprList values; // never null entries
    StmtList body;
};

struct SelectCaseStmt final : StatementNode<Statement::Kind::selectCase> {
    ExprPtr expression;
    std::vector<SelectCaseClause> cases;
    std::optional<StmtList> elseBody; // absent without `Case Else`
};

struct ImportStmt final : StatementNode<Statement::Kind::importStatement> {
    std::string path; // module name, dotted name or file path as written
};

// A pause point for the debugger.
struct StopStmt final : StatementNode<Statement::Kind::stopStatement> {};

// ---- The statement lists a statement holds ------------------------------------------------------------

// What a statement list nested in a statement is to it: where it runs and whether its passes repeat.
enum class NestedBody : std::uint8_t {
    branch,     // in the holder's scope, once: an If's branch, a Select's case, a Try's body or Finally
    loop,       // in the holder's scope, pass after pass: a While's or Do's body
    scopedLoop, // in a scope of its own binding the loop's variable, pass after pass: a For's, For Each's
    catchBody,  // in a scope of its own, binding the error's name where it has one
    block,      // in a scope of its own
    routine,    // when called, in a frame of its own: a Sub's or Function's body
    methods,    // a Class's Subs and Functions, each run on an object
};
constexpr bool repeats(NestedBody b) {
    return b == NestedBody::loop || b == NestedBody::scopedLoop;
}
constexpr bool opensScope(NestedBody b) {
    return b == NestedBody::scopedLoop || b == NestedBody::catchBody || b == NestedBody::block;
}
// Whether the list runs where it stands (and not when something calls it later).
constexpr bool runsInPlace(NestedBody b) {
    return b != NestedBody::routine && b != NestedBody::methods;
}

inline const RoutineBody* routineBody(const Statement& s) {
    if (s.kind == Statement::Kind::subDeclaration) return &s.as<SubDeclarationStmt>().body;
    if (s.kind == Statement::Kind::functionDeclaration) return &s.as<FunctionDeclarationStmt>().body;
    return nullptr;
}

// Whether a walk over nested lists visits Sub and Function bodies, reading those whose parse deferred them.
enum class RoutineBodies : bool { skip, read };

// Calls `visit(list, what)` for each statement list nested in `s`, in source order. Every kind has its
// case and none a default: a new statement kind does not compile until it says what it holds, and every
// walk over nested statements (the bytecode's variable planner, holdsPausingStatement, the search for a
// declaration) reads it here. A walk that has no use for routine bodies skips them, so that it never
// makes the parser read a deferred one.
template <typename Visit>
void forEachNestedBody(const Statement& s, Visit&& visit, RoutineBodies routines = RoutineBodies::read) {
    switch (s.kind) {
    case Statement::Kind::ifStatement: {
        const auto& i = s.as<IfStmt>();
        visit(i.thenBranch, NestedBody::branch);
        for (const ElseIfBranch& b : i.elseIfBranches)
            visit(b.body, NestedBody::branch);
        if (i.elseBranch) visit(*i.elseBranch, NestedBody::branch);
        return;
    }
    case Statement::Kind::whileLoop:
        visit(s.as<WhileLoopStmt>().body, NestedBody::loop);
        return;
    case Statement::Kind::doWhileLoop:
        visit(s.as<DoWhileLoopStmt>().body, NestedBody::loop);
        return;
    case Statement::Kind::forLoop:
        visit(s.as<ForLoopStmt>().body, NestedBody::scopedLoop);
        return;
    case Statement::Kind::forEachLoop:
        visit(s.as<ForEachLoopStmt>().body, NestedBody::scopedLoop);
        return;
    case Statement::Kind::selectCase: {
        const auto& c = s.as<SelectCaseStmt>();
        for (const SelectCaseClause& clause : c.cases)
            visit(clause.body, NestedBody::branch);
        if (c.elseBody) visit(*c.elseBody, NestedBody::branch);
        return;
    }
    case Statement::Kind::tryCatch: {
        const auto& t = s.as<TryCatchStmt>();
        visit(t.tryBody, NestedBody::branch);
        visit(t.catchBody, NestedBody::catchBody);
        if (t.finallyBody) visit(*t.finallyBody, NestedBody::branch);
        return;
    }
    case Statement::Kind::block:
        visit(s.as<BlockStmt>().statements, NestedBody::block);
        return;
    case Statement::Kind::subDeclaration:
        if (routines == RoutineBodies::read) visit(s.as<SubDeclarationStmt>().body.statements(), NestedBody::routine);
        return;
    case Statement::Kind::functionDeclaration:
        if (routines == RoutineBodies::read)
            visit(s.as<FunctionDeclarationStmt>().body.statements(), NestedBody::routine);
        return;
    case Statement::Kind::classDeclaration:
        visit(s.as<ClassDeclarationStmt>().methods, NestedBody::methods);
        return;
    case Statement::Kind::expression:
    case Statement::Kind::variableDeclaration:
    case Statement::Kind::returnStatement:
    case Statement::Kind::propertyDeclaration:
    case Statement::Kind::throwStatement:
    case Statement::Kind::printStatement:
    case Statement::Kind::breakStatement:
    case Statement::Kind::continueStatement:
    case Statement::Kind::importStatement:
    case Statement::Kind::stopStatement:
        return;
    }
}

// Whether the statements, at any depth, hold one that pauses a run with a debug engine whatever its
// breakpoints and steps: a Stop, or a Break outside every loop of its own body (which pauses like Stop
// where no loop of the run is open when it runs).
bool holdsPausingStatement(const StmtList& statements);
// The same for one statement of a list outside every loop (a Sub's or Function's own statement).
bool holdsPausingStatement(const Statement& statement);

} // namespace tolvarine
