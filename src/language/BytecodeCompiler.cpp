// From the resolved syntax tree to the register bytecode (Bytecode.h). What the compiler translates runs
// exactly as the tree's handler of that node would run it; everything else is left to the tree through
// the `evaluate`, `discard`, `test` and `execute` instructions, which call the tree's own handlers.
#include "language/Bytecode.h"

#include "language/EvaluationForms.h"

#include <algorithm>
#include <limits>

namespace tolvarine::bytecode {

namespace {

// How deep the compiler follows an expression; deeper subtrees (long operator chains, which the tree
// walks in a loop) are left to the tree, so the compiler's own recursion stays small.
constexpr int kMaxDepth = 32;

class Compiler {
public:
    std::unique_ptr<Chunk> chunk = std::make_unique<Chunk>();
    // Statements translated into instructions of their own; a body without any gains nothing.
    std::size_t translated = 0;

    void block(const StmtList& statements) {
        if (std::any_of(statements.begin(), statements.end(), [](const StmtPtr& s) {
                return s->kind == Statement::Kind::functionDeclaration;
            })) {
            Instruction& h = emit(Op::hoist);
            h.node = &statements;
        }
        for (const StmtPtr& s : statements)
            statement(*s);
    }

private:
    struct Loop {
        std::vector<std::int32_t> breaks, continues;
    };
    std::vector<Loop*> loops;
    std::uint32_t top = 0;
    std::int32_t line = 0;

    std::int32_t here() const { return std::int32_t(chunk->code.size()); }
    Instruction& emit(Op op) {
        chunk->code.push_back(Instruction{});
        Instruction& i = chunk->code.back();
        i.op = op;
        i.line = line;
        return i;
    }
    Instruction& emit(Op op, std::uint32_t a, const void* node) {
        Instruction& i = emit(op);
        i.a = std::uint16_t(a);
        i.node = node;
        return i;
    }
    void patch(const std::vector<std::int32_t>& jumps, std::int32_t target) {
        for (std::int32_t j : jumps)
            chunk->code[std::size_t(j)].target = target;
    }
    std::uint32_t allocate(std::uint32_t count = 1) {
        const std::uint32_t first = top;
        top += count;
        chunk->registerCount = std::max(chunk->registerCount, top);
        return first;
    }
    void release(std::uint32_t first) { top = first; }
    std::int32_t constant(TolvarineValue value) {
        chunk->constants.push_back(std::move(value));
        return std::int32_t(chunk->constants.size() - 1);
    }

    void execute(const Statement& s) {
        Instruction& i = emit(Op::execute);
        i.node = &s;
    }
    void check(const Statement& s) {
        Instruction& i = emit(Op::check);
        i.node = &s;
        ++translated;
    }

    void statement(const Statement& s) {
        line = s.line;
        switch (s.kind) {
        case Statement::Kind::expression: {
            const Expression& e = *s.as<ExpressionStmt>().expression;
            check(s);
            const std::uint32_t r = allocate();
            // A number computed by the tree's unboxed form goes straight into its variable.
            if (e.kind == Expression::Kind::assignment && e.form != form::assignValue &&
                !extendsText(e.as<AssignmentExpr>())) {
                const auto& a = e.as<AssignmentExpr>();
                into(*a.value, r, 1);
                emit(Op::storeMoving, r, &a);
            } else {
                emit(Op::discard, r, &e);
            }
            release(r);
            return;
        }
        case Statement::Kind::variableDeclaration: {
            const auto& d = s.as<VariableDeclarationStmt>();
            check(s);
            const std::uint32_t r = allocate();
            if (d.value) into(*d.value, r, 1);
            emit(Op::define, r, &d).flag = d.value ? 1 : 0;
            release(r);
            return;
        }
        case Statement::Kind::ifStatement:
            return ifStatement(s.as<IfStmt>());
        case Statement::Kind::forLoop:
            return forLoop(s.as<ForLoopStmt>());
        case Statement::Kind::forEachLoop:
            return forEachLoop(s.as<ForEachLoopStmt>());
        case Statement::Kind::whileLoop:
            return whileLoop(s.as<WhileLoopStmt>());
        case Statement::Kind::doWhileLoop:
            return doWhileLoop(s.as<DoWhileLoopStmt>());
        case Statement::Kind::returnStatement: {
            const auto& ret = s.as<ReturnStmt>();
            check(s);
            const std::uint32_t r = allocate();
            if (ret.value) into(*ret.value, r, 1);
            emit(Op::returnValue, r, &ret).flag = ret.value ? 1 : 0;
            release(r);
            return;
        }
        case Statement::Kind::breakStatement:
        case Statement::Kind::continueStatement: {
            // Only a loop of this body is known to be there: elsewhere the tree decides (it may pause a
            // debugger or fail).
            if (loops.empty()) return execute(s);
            check(s);
            const bool isBreak = s.kind == Statement::Kind::breakStatement;
            Instruction& j = emit(isBreak ? Op::breakLoop : Op::continueLoop);
            j.node = &s;
            (isBreak ? loops.back()->breaks : loops.back()->continues).push_back(here() - 1);
            return;
        }
        default:
            return execute(s);
        }
    }

    // `s = s + ...`, which the tree extends in place when s holds a text.
    static bool extendsText(const AssignmentExpr& a) {
        if (a.value->kind != Expression::Kind::binary) return false;
        const auto& sum = a.value->as<BinaryExpr>();
        if (sum.op != TokenType::plus) return false;
        const Expression& first = *form::innermostSum(sum).left;
        return first.kind == Expression::Kind::identifier && first.as<IdentifierExpr>().symbol == a.symbol;
    }

    void ifStatement(const IfStmt& s) {
        check(s);
        std::vector<std::int32_t> ends;
        std::vector<std::int32_t> next;
        condition(*s.condition, false, next, 0);
        block(s.thenBranch);
        for (const ElseIfBranch& branch : s.elseIfBranches) {
            line = s.line;
            ends.push_back(here());
            emit(Op::jump);
            patch(next, here());
            next.clear();
            line = s.line;
            condition(*branch.condition, false, next, 0);
            block(branch.body);
        }
        if (s.elseBranch) {
            line = s.line;
            ends.push_back(here());
            emit(Op::jump);
            patch(next, here());
            next.clear();
            line = s.line;
            block(*s.elseBranch);
        }
        patch(next, here());
        patch(ends, here());
    }

    // A loop's body, one pass of it, as the tree's executeLoopBody runs it.
    void loopBody(const StmtList& body, Loop& loop) {
        loops.push_back(&loop);
        if (body.empty()) emit(Op::emptyBodyStop);
        block(body);
        loops.pop_back();
    }
    void addRange(std::int32_t begin, std::int32_t end, std::int32_t breakTarget, std::int32_t continueTarget,
                  const Loop& loop) {
        patch(loop.breaks, breakTarget);
        patch(loop.continues, continueTarget);
        chunk->loops.push_back(LoopRange{begin, end, breakTarget, continueTarget});
    }

    void forLoop(const ForLoopStmt& s) {
        check(s);
        const std::uint32_t base = allocate(3);
        into(*s.start, base, 1);
        into(*s.end, base + 1, 1);
        if (s.step)
            into(*s.step, base + 2, 1);
        else
            emit(Op::constant, base + 2, nullptr).target = constant(TolvarineValue::makeInteger(1));
        line = s.line;
        const std::int32_t prepare = here();
        emit(Op::forPrepare, base, &s);
        const std::int32_t test = here();
        emit(Op::forTest, base, &s);
        Loop loop;
        const std::int32_t begin = here();
        loopBody(s.body, loop);
        line = s.line;
        const std::int32_t step = here();
        emit(Op::forStep, base, &s).target = test;
        const std::int32_t exit = here();
        emit(Op::forExit, base, &s);
        chunk->code[std::size_t(prepare)].target = exit;
        chunk->code[std::size_t(test)].target = exit;
        addRange(begin, step, exit, step, loop);
        release(base);
    }

    void forEachLoop(const ForEachLoopStmt& s) {
        check(s);
        const std::uint32_t base = allocate(2);
        into(*s.collection, base, 1);
        line = s.line;
        emit(Op::forEachPrepare, base, &s);
        const std::int32_t next = here();
        emit(Op::forEachNext, base, &s);
        Loop loop;
        const std::int32_t begin = here();
        loopBody(s.body, loop);
        line = s.line;
        const std::int32_t end = here();
        emit(Op::jump).target = next;
        const std::int32_t exit = here();
        emit(Op::forExit, base, &s);
        chunk->code[std::size_t(next)].target = exit;
        addRange(begin, end, exit, next, loop);
        release(base);
    }

    void whileLoop(const WhileLoopStmt& s) {
        check(s);
        emit(Op::loopEnter);
        const std::int32_t top = here();
        std::vector<std::int32_t> exits;
        condition(*s.condition, false, exits, 0);
        Loop loop;
        const std::int32_t begin = here();
        loopBody(s.body, loop);
        line = s.line;
        const std::int32_t end = here();
        emit(Op::jump).target = top;
        const std::int32_t exit = here();
        emit(Op::loopExit);
        patch(exits, exit);
        addRange(begin, end, exit, top, loop);
    }

    void doWhileLoop(const DoWhileLoopStmt& s) {
        check(s);
        emit(Op::loopEnter);
        const std::int32_t top = here();
        Loop loop;
        loopBody(s.body, loop);
        line = s.line;
        const std::int32_t test = here();
        std::vector<std::int32_t> again;
        condition(*s.condition, true, again, 0);
        patch(again, top);
        const std::int32_t exit = here();
        emit(Op::loopExit);
        addRange(top, test, exit, test, loop);
    }

    // Jumps (added to `jumps`, to be patched) when the condition's truth is `jumpWhen`, as
    // Interpreter::evaluateCondition decides it: And and Or without making Boolean values.
    void condition(const Expression& e, bool jumpWhen, std::vector<std::int32_t>& jumps, int depth) {
        if (e.kind == Expression::Kind::grouping && depth < kMaxDepth)
            return condition(*e.as<GroupingExpr>().expression, jumpWhen, jumps, depth + 1);
        if (e.kind == Expression::Kind::logical) {
            if (depth >= kMaxDepth) {
                const std::uint32_t t = allocate();
                emit(Op::test, t, &e);
                jumps.push_back(here());
                emit(jumpWhen ? Op::jumpIfTrue : Op::jumpIfFalse, t, nullptr);
                release(t);
                return;
            }
            const auto& l = e.as<LogicalExpr>();
            const bool isOr = l.op == TokenType::or_;
            if (isOr == jumpWhen) {
                // Or jumping when true, And jumping when false: either side decides alone.
                condition(*l.left, jumpWhen, jumps, depth + 1);
                condition(*l.right, jumpWhen, jumps, depth + 1);
            } else {
                std::vector<std::int32_t> decided;
                condition(*l.left, !jumpWhen, decided, depth + 1);
                condition(*l.right, jumpWhen, jumps, depth + 1);
                patch(decided, here());
            }
            return;
        }
        if (e.form == form::pureComparison) {
            // Decided on unboxed operands by the tree's own form.
            jumps.push_back(here());
            emit(Op::decideJump, 0, &e).flag = jumpWhen ? 1 : 0;
            return;
        }
        const std::uint32_t r = allocate();
        if (e.kind == Expression::Kind::binary && e.form != form::textSum && depth < kMaxDepth) {
            const auto& b = e.as<BinaryExpr>();
            const Op op = binaryOp(b.op);
            if (op >= Op::less && op <= Op::notEqual) {
                into(*b.left, r, depth + 1);
                const std::uint32_t t = allocate();
                into(*b.right, t, depth + 1);
                jumps.push_back(here());
                Instruction& i = emit(Op::compareJump, r, &b);
                i.b = std::uint16_t(r);
                i.c = std::uint16_t(t);
                i.flag = jumpWhen ? 1 : 0;
                release(r);
                return;
            }
        }
        into(e, r, depth + 1);
        jumps.push_back(here());
        emit(jumpWhen ? Op::jumpIfTrue : Op::jumpIfFalse, r, nullptr);
        release(r);
    }

    static Op binaryOp(TokenType op) {
        switch (op) {
        case TokenType::plus:
            return Op::add;
        case TokenType::minus:
            return Op::subtract;
        case TokenType::star:
            return Op::multiply;
        case TokenType::mod:
            return Op::modulo;
        case TokenType::backslash:
            return Op::divideWhole;
        case TokenType::less:
            return Op::less;
        case TokenType::lessEqual:
            return Op::lessEqual;
        case TokenType::greater:
            return Op::greater;
        case TokenType::greaterEqual:
            return Op::greaterEqual;
        case TokenType::equal:
            return Op::equal;
        case TokenType::notEqual:
            return Op::notEqual;
        default:
            return Op::binary;
        }
    }

    // The value of `e` into register `r` (allocated; the registers above it are free).
    void into(const Expression& e, std::uint32_t r, int depth) {
        // A numeric subtree over variables and literals: the tree's form computes it unboxed in one go.
        if (depth > kMaxDepth || e.form == form::pureNumber) {
            emit(Op::evaluate, r, &e);
            return;
        }
        switch (e.kind) {
        case Expression::Kind::integerLiteral:
            emit(Op::constant, r, &e).target =
                constant(TolvarineValue::makeInteger(e.as<IntegerLiteralExpr>().value));
            return;
        case Expression::Kind::doubleLiteral:
            emit(Op::constant, r, &e).target = constant(TolvarineValue::makeDouble(e.as<DoubleLiteralExpr>().value));
            return;
        case Expression::Kind::booleanLiteral:
            emit(Op::constant, r, &e).target =
                constant(TolvarineValue::makeBoolean(e.as<BooleanLiteralExpr>().value));
            return;
        case Expression::Kind::nullLiteral:
            emit(Op::nil, r, &e);
            return;
        case Expression::Kind::stringLiteral:
            emit(Op::text, r, &e);
            return;
        case Expression::Kind::identifier:
            emit(Op::variable, r, &e);
            return;
        case Expression::Kind::selfExpression:
            emit(Op::self, r, &e);
            return;
        case Expression::Kind::grouping:
            into(*e.as<GroupingExpr>().expression, r, depth + 1);
            return;
        case Expression::Kind::binary: {
            if (e.form == form::textSum) break;
            const auto& b = e.as<BinaryExpr>();
            into(*b.left, r, depth + 1);
            const std::uint32_t t = allocate();
            into(*b.right, t, depth + 1);
            Instruction& i = emit(binaryOp(b.op), r, &b);
            i.b = std::uint16_t(r);
            i.c = std::uint16_t(t);
            release(t);
            return;
        }
        case Expression::Kind::unary: {
            const auto& u = e.as<UnaryExpr>();
            into(*u.operand, r, depth + 1);
            emit(Op::unary, r, &u).b = std::uint16_t(r);
            return;
        }
        case Expression::Kind::assignment: {
            const auto& a = e.as<AssignmentExpr>();
            if (extendsText(a)) break;
            into(*a.value, r, depth + 1);
            emit(Op::store, r, &a);
            return;
        }
        default:
            break;
        }
        emit(Op::evaluate, r, &e);
    }
};

} // namespace

std::unique_ptr<Chunk> compileBody(const StmtList& body) {
    Compiler compiler;
    compiler.block(body);
    // A body without a loop runs each statement once per call, which the tree does about as fast; on
    // the tree, a recursion through it also takes no more memory per level than it always did.
    if (compiler.translated == 0 || compiler.chunk->loops.empty()) return nullptr;
    // Registers are 16-bit operands.
    if (compiler.chunk->registerCount > std::numeric_limits<std::uint16_t>::max() - 3) return nullptr;
    Instruction end{};
    end.op = Op::returnValue;
    end.flag = 2; // the end of the body: a normal completion
    compiler.chunk->code.push_back(end);
    return std::move(compiler.chunk);
}

const char* opName(Op op) {
    switch (op) {
#define TOLVARINE_BYTECODE_NAME(name) \
    case Op::name: \
        return #name;
        TOLVARINE_BYTECODE_OPS(TOLVARINE_BYTECODE_NAME)
#undef TOLVARINE_BYTECODE_NAME
    }
    return "?";
}

} // namespace tolvarine::bytecode
