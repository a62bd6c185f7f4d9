// The bytecode's machine (Bytecode.h): one loop over a body's instructions, its temporaries in a frame
// of registers on the native stack. Each instruction does what the tree's handler of its node does, in
// the same order and with the same errors; the tree's own handlers serve where the compiler left a node
// to them, so a run may pass between the two forms at any node.
#include "language/Bytecode.h"
#include "language/FastArithmetic.h"
#include "language/Interpreter.h"
#include "language/InterpreterSupport.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

namespace tolvarine {

using bytecode::Chunk;
using bytecode::Instruction;
using bytecode::Op;

Completion Interpreter::executeRoutineBody(const detail::UserRoutine& routine) {
    if (bytecodeEnabled) {
        if (!routine.compileTried) [[unlikely]] {
            routine.compileTried = true;
            routine.compiled = bytecode::compileBody(*routine.body);
        }
        if (routine.compiled) return runCompiled(*routine.compiled);
    }
    return executeBlock(*routine.body);
}

Completion Interpreter::executeProgram(const StmtList& program) {
    if (bytecodeEnabled) {
        if (std::unique_ptr<Chunk> chunk = bytecode::compileBody(program)) return runCompiled(*chunk);
    }
    return executeBlock(program);
}

namespace {

// The registers of one run of a body and the state the body's instructions change (the current scope,
// the loop depths), given back as they were on every exit: a return from inside a loop, an error.
class MachineFrame {
public:
    MachineFrame(Interpreter& in, TolvarineValue* registers, std::size_t count)
        : interpreter(in), registers(registers), count(count), loopDepth(Internals::loopDepth(in)),
          callLoopDepth(Internals::callLoopDepth(in)), scope(in.environment.get()) {
        for (std::size_t i = 0; i < count; ++i)
            new (&registers[i]) TolvarineValue();
    }
    ~MachineFrame() {
        Internals::loopDepth(interpreter) = loopDepth;
        Internals::callLoopDepth(interpreter) = callLoopDepth;
        // The loop scopes the body opened lie between the current scope and the one it began in.
        while (interpreter.environment.get() != scope) [[unlikely]] {
            EnvironmentRef outer = interpreter.environment->parent();
            interpreter.environment = std::move(outer);
        }
        for (std::size_t i = 0; i < count; ++i)
            registers[i].~TolvarineValue();
    }
    MachineFrame(const MachineFrame&) = delete;
    MachineFrame& operator=(const MachineFrame&) = delete;

private:
    Interpreter& interpreter;
    TolvarineValue* registers;
    std::size_t count;
    std::int64_t loopDepth, callLoopDepth;
    Environment* scope;
};

// The loop of the body whose passes contain instruction `at`, or nullptr.
const bytecode::LoopRange* loopAround(const Chunk& chunk, std::int32_t at) {
    for (const bytecode::LoopRange& loop : chunk.loops)
        if (at >= loop.begin && at < loop.end) return &loop;
    return nullptr;
}

// Opens a loop's own scope, as the tree's loops do.
void openLoopScope(Interpreter& in) {
    in.environment = Environment::make(in.environment);
    ++Internals::loopDepth(in);
    ++Internals::callLoopDepth(in);
}

void closeLoopScope(Interpreter& in) {
    --Internals::loopDepth(in);
    --Internals::callLoopDepth(in);
    EnvironmentRef outer = in.environment->parent();
    in.environment = std::move(outer);
}

[[noreturn, gnu::noinline, gnu::cold]] void throwForBounds(std::int64_t line) {
    throw TolvarineError::typeError("For loop requires integer values", line);
}

// A For Each loop's items: an array as it is, a text's characters, a dictionary's keys in order.
[[gnu::noinline]] TolvarineValue forEachItems(TolvarineValue collection, std::int64_t line) {
    std::vector<TolvarineValue> items;
    switch (collection.type()) {
    case ValueType::Array:
        return collection;
    case ValueType::Text:
        for (std::string_view c : characterViews(collection.textValue()))
            items.push_back(TolvarineValue::makeText(c));
        break;
    case ValueType::Dictionary: {
        std::vector<std::string> keys;
        keys.reserve(collection.dictionaryEntries().size());
        for (const auto& entry : collection.dictionaryEntries())
            keys.push_back(entry.key);
        std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            return compareTextsCanonically(a, b) < 0;
        });
        for (std::string& key : keys)
            items.push_back(TolvarineValue::makeText(std::move(key)));
        break;
    }
    default:
        throw TolvarineError::typeError("Cannot iterate over " + collection.typeName(), line);
    }
    return TolvarineValue::makeArray(std::move(items));
}

// Replaces a register's value; inline, where operator= is not.
[[gnu::always_inline]] inline void put(TolvarineValue& slot, TolvarineValue&& value) {
    slot.~TolvarineValue();
    new (&slot) TolvarineValue(std::move(value));
}

// A comparison of two integers, and of two doubles as fastArithmetic orders them (a NaN is neither
// before nor after anything; equality of doubles is the general operator's).
[[gnu::always_inline]] inline bool integersCompare(TokenType op, std::int64_t a, std::int64_t b) {
    switch (op) {
    case TokenType::less:
        return a < b;
    case TokenType::lessEqual:
        return a <= b;
    case TokenType::greater:
        return a > b;
    case TokenType::greaterEqual:
        return a >= b;
    case TokenType::equal:
        return a == b;
    default:
        return a != b;
    }
}
[[gnu::always_inline]] inline bool doublesCompare(TokenType op, double a, double b) {
    switch (op) {
    case TokenType::less:
        return a < b;
    case TokenType::lessEqual:
        return !(b < a);
    case TokenType::greater:
        return b < a;
    default:
        return !(a < b);
    }
}

} // namespace

Completion Interpreter::runCompiled(const Chunk& chunk) {
    auto* registers =
        static_cast<TolvarineValue*>(__builtin_alloca(sizeof(TolvarineValue) * chunk.registerCount));
    MachineFrame frame(*this, registers, chunk.registerCount);
    TolvarineValue* const r = registers;
    const Instruction* const code = chunk.code.data();
    const Instruction* pc = code;

    // The operator of a node on two registers by the general rules, as the tree's evaluateBinary ends.
    auto general = [this, r](const Instruction& i) __attribute__((noinline)) {
        const auto& b = *static_cast<const BinaryExpr*>(i.node);
        TolvarineValue result;
        if (!fastArithmetic(b.op, r[i.b], r[i.c], result))
            result = applyBinaryOperator(b.op, r[i.b], r[i.c], b.line);
        r[i.c] = TolvarineValue();
        r[i.a] = std::move(result);
    };

#if defined(__GNUC__)
#define TOLVARINE_LABEL(name) &&op_##name,
    static const void* const labels[] = {TOLVARINE_BYTECODE_OPS(TOLVARINE_LABEL)};
#undef TOLVARINE_LABEL
#define OP(name) op_##name:
#define DISPATCH() goto* labels[std::size_t(pc->op)]
#else
#define OP(name) case Op::name:
#define DISPATCH() goto dispatch
#endif
#define NEXT() \
    do { \
        ++pc; \
        DISPATCH(); \
    } while (0)
#define JUMP(to) \
    do { \
        pc = code + (to); \
        DISPATCH(); \
    } while (0)

    for (;;) {
        try {
#if defined(__GNUC__)
            DISPATCH();
#else
        dispatch:
            switch (pc->op) {
#endif
            OP(check) {
                if (debugEngine || stop->load(std::memory_order_relaxed)) [[unlikely]]
                    attentionCheckpoint(*static_cast<const Statement*>(pc->node));
                NEXT();
            }
            OP(execute) {
                const Completion c = executeStatement(*static_cast<const Statement*>(pc->node));
                if (c == Completion::normal) [[likely]]
                    NEXT();
                if (c != Completion::returnValue) {
                    if (const bytecode::LoopRange* loop = loopAround(chunk, std::int32_t(pc - code)))
                        JUMP(c == Completion::breakLoop ? loop->breakTarget : loop->continueTarget);
                }
                return c;
            }
            OP(hoist) {
                hoistFunctions(*static_cast<const StmtList*>(pc->node));
                NEXT();
            }
            OP(evaluate) {
                put(r[pc->a], evaluateExpression(*static_cast<const Expression*>(pc->node)));
                NEXT();
            }
            OP(discard) {
                evaluateExpression(*static_cast<const Expression*>(pc->node));
                NEXT();
            }
            OP(test) {
                put(r[pc->a], TolvarineValue::makeBoolean(evaluateCondition(*static_cast<const Expression*>(pc->node))));
                NEXT();
            }
            OP(constant) {
                TolvarineValue value(chunk.constants[std::size_t(pc->target)]);
                put(r[pc->a], std::move(value));
                NEXT();
            }
            OP(text) {
                r[pc->a] = literalText(*static_cast<const StringLiteralExpr*>(pc->node));
                NEXT();
            }
            OP(nil) {
                r[pc->a] = TolvarineValue();
                NEXT();
            }
            OP(variable) {
                TolvarineValue value(variableValue(*static_cast<const IdentifierExpr*>(pc->node)));
                put(r[pc->a], std::move(value));
                NEXT();
            }
            OP(self) {
                r[pc->a] = selfValue(static_cast<const Expression*>(pc->node)->line);
                NEXT();
            }
            OP(add) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    std::int64_t sum;
                    if (!__builtin_add_overflow(x.integerValue(), y.integerValue(), &sum)) [[likely]] {
                        put(r[pc->a], TolvarineValue::makeInteger(sum));
                        NEXT();
                    }
                } else if (x.isDouble() && y.isDouble()) {
                    put(r[pc->a], TolvarineValue::makeDouble(addDoubles(x.doubleValue(), y.doubleValue())));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(subtract) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    std::int64_t difference;
                    if (!__builtin_sub_overflow(x.integerValue(), y.integerValue(), &difference)) [[likely]] {
                        put(r[pc->a], TolvarineValue::makeInteger(difference));
                        NEXT();
                    }
                } else if (x.isDouble() && y.isDouble()) {
                    put(r[pc->a], TolvarineValue::makeDouble(subtractDoubles(x.doubleValue(), y.doubleValue())));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(multiply) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    std::int64_t product;
                    if (!__builtin_mul_overflow(x.integerValue(), y.integerValue(), &product)) [[likely]] {
                        put(r[pc->a], TolvarineValue::makeInteger(product));
                        NEXT();
                    }
                } else if (x.isDouble() && y.isDouble()) {
                    put(r[pc->a], TolvarineValue::makeDouble(multiplyDoubles(x.doubleValue(), y.doubleValue())));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(modulo) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger() && y.integerValue() > 0) [[likely]] {
                    put(r[pc->a], TolvarineValue::makeInteger(x.integerValue() % y.integerValue()));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(divideWhole) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger() && y.integerValue() > 0) [[likely]] {
                    put(r[pc->a], TolvarineValue::makeInteger(x.integerValue() / y.integerValue()));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(binary) {
                general(*pc);
                NEXT();
            }
            // Doubles as fastArithmetic orders them (a NaN is neither before nor after anything); equality
            // of doubles and every mix goes to the general operator.
            OP(less) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(x.integerValue() < y.integerValue()));
                    NEXT();
                }
                if (x.isDouble() && y.isDouble()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(x.doubleValue() < y.doubleValue()));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(lessEqual) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(x.integerValue() <= y.integerValue()));
                    NEXT();
                }
                if (x.isDouble() && y.isDouble()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(!(y.doubleValue() < x.doubleValue())));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(greater) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(x.integerValue() > y.integerValue()));
                    NEXT();
                }
                if (x.isDouble() && y.isDouble()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(y.doubleValue() < x.doubleValue()));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(greaterEqual) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(x.integerValue() >= y.integerValue()));
                    NEXT();
                }
                if (x.isDouble() && y.isDouble()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(!(x.doubleValue() < y.doubleValue())));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(equal) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(x.integerValue() == y.integerValue()));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(notEqual) {
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                if (x.isInteger() && y.isInteger()) {
                    put(r[pc->a], TolvarineValue::makeBoolean(x.integerValue() != y.integerValue()));
                    NEXT();
                }
                general(*pc);
                NEXT();
            }
            OP(unary) {
                const auto& u = *static_cast<const UnaryExpr*>(pc->node);
                TolvarineValue& x = r[pc->b];
                if (u.op == TokenType::minus && x.isInteger() &&
                    x.integerValue() != std::numeric_limits<std::int64_t>::min()) [[likely]] {
                    put(r[pc->a], TolvarineValue::makeInteger(-x.integerValue()));
                    NEXT();
                }
                r[pc->a] = applyUnaryOperator(u.op, x, u.line);
                NEXT();
            }
            OP(store) {
                const auto& e = *static_cast<const AssignmentExpr*>(pc->node);
                if (TolvarineValue* slot = variableSlot(e, e.symbol)) [[likely]]
                    *slot = r[pc->a];
                else
                    environment->assign(e.symbol, r[pc->a], e.line);
                NEXT();
            }
            OP(storeMoving) {
                const auto& e = *static_cast<const AssignmentExpr*>(pc->node);
                if (TolvarineValue* slot = variableSlot(e, e.symbol)) [[likely]]
                    *slot = std::move(r[pc->a]);
                else
                    environment->assign(e.symbol, std::move(r[pc->a]), e.line);
                r[pc->a] = TolvarineValue();
                NEXT();
            }
            OP(define) {
                const auto& d = *static_cast<const VariableDeclarationStmt*>(pc->node);
                environment->define(d.symbol, pc->flag ? std::move(r[pc->a]) : TolvarineValue());
                r[pc->a] = TolvarineValue();
                NEXT();
            }
            OP(jump) {
                JUMP(pc->target);
            }
            OP(jumpIfFalse) {
                const bool truth = r[pc->a].isTruthy();
                r[pc->a] = TolvarineValue();
                if (!truth) JUMP(pc->target);
                NEXT();
            }
            OP(jumpIfTrue) {
                const bool truth = r[pc->a].isTruthy();
                r[pc->a] = TolvarineValue();
                if (truth) JUMP(pc->target);
                NEXT();
            }
            OP(compareJump) {
                const auto& b = *static_cast<const BinaryExpr*>(pc->node);
                const TolvarineValue &x = r[pc->b], &y = r[pc->c];
                bool truth;
                if (x.isInteger() && y.isInteger()) [[likely]] {
                    truth = integersCompare(b.op, x.integerValue(), y.integerValue());
                } else if (x.isDouble() && y.isDouble() && b.op != TokenType::equal &&
                           b.op != TokenType::notEqual) {
                    truth = doublesCompare(b.op, x.doubleValue(), y.doubleValue());
                } else {
                    general(*pc);
                    truth = r[pc->a].isTruthy();
                }
                r[pc->b] = TolvarineValue();
                r[pc->c] = TolvarineValue();
                if (truth == (pc->flag != 0)) JUMP(pc->target);
                NEXT();
            }
            OP(decideJump) {
                const auto& b = *static_cast<const BinaryExpr*>(pc->node);
                int decided = pureComparison(b);
                if (decided < 0) [[unlikely]]
                    decided = evaluateBinary(b).isTruthy() ? 1 : 0;
                if (decided == pc->flag) JUMP(pc->target);
                NEXT();
            }
            OP(returnValue) {
                if (pc->flag == 2) return Completion::normal;
                returnedValue = pc->flag ? std::move(r[pc->a]) : TolvarineValue();
                signalLine = static_cast<const Statement*>(pc->node)->line;
                return Completion::returnValue;
            }
            OP(breakLoop) {
                signalLine = static_cast<const Statement*>(pc->node)->line;
                JUMP(pc->target);
            }
            OP(continueLoop) {
                signalLine = static_cast<const Statement*>(pc->node)->line;
                JUMP(pc->target);
            }
            OP(loopEnter) {
                ++loopDepth;
                ++callLoopDepth;
                NEXT();
            }
            OP(loopExit) {
                --loopDepth;
                --callLoopDepth;
                NEXT();
            }
            OP(emptyBodyStop) {
                if (stop->load(std::memory_order_relaxed)) [[unlikely]]
                    throw TolvarineError::debugStopSignal();
                NEXT();
            }
            OP(forPrepare) {
                const auto& s = *static_cast<const ForLoopStmt*>(pc->node);
                TolvarineValue* bounds = &r[pc->a];
                std::optional<std::int64_t> start = bounds[0].asInteger();
                std::optional<std::int64_t> end = start ? bounds[1].asInteger() : std::nullopt;
                std::optional<std::int64_t> step = end ? bounds[2].asInteger() : std::nullopt;
                if (!start || !end || !step) throwForBounds(s.line);
                bounds[0] = TolvarineValue::makeInteger(*start);
                bounds[1] = TolvarineValue::makeInteger(*end);
                bounds[2] = TolvarineValue::makeInteger(*step);
                openLoopScope(*this);
                // The counter is the first binding of the loop's own scope, so every pass writes it in place.
                environment->define(s.variableSymbol, TolvarineValue::makeInteger(*start));
                if (*step == 0) JUMP(pc->target);
                NEXT();
            }
            OP(forTest) {
                const TolvarineValue* bounds = &r[pc->a];
                const std::int64_t counter = bounds[0].integerValue(), end = bounds[1].integerValue();
                if (bounds[2].integerValue() > 0 ? counter > end : counter < end) JUMP(pc->target);
                put(environment->valueAt(0), TolvarineValue::makeInteger(counter));
                NEXT();
            }
            OP(forStep) {
                TolvarineValue* bounds = &r[pc->a];
                std::int64_t counter;
                // A step past the 64-bit range would also pass the end value, which lies inside the range.
                if (__builtin_add_overflow(bounds[0].integerValue(), bounds[2].integerValue(), &counter))
                    NEXT();
                put(bounds[0], TolvarineValue::makeInteger(counter));
                JUMP(pc->target);
            }
            OP(forExit) {
                closeLoopScope(*this);
                NEXT();
            }
            OP(forEachPrepare) {
                const auto& s = *static_cast<const ForEachLoopStmt*>(pc->node);
                TolvarineValue* state = &r[pc->a];
                // An array's elements are read from its own storage: the register holds it, so a change
                // the body makes to the array variable copies it first and the pass sees it as it was.
                if (!state[0].isArray()) state[0] = forEachItems(std::move(state[0]), s.line);
                state[1] = TolvarineValue::makeInteger(0);
                openLoopScope(*this);
                NEXT();
            }
            OP(forEachNext) {
                const auto& s = *static_cast<const ForEachLoopStmt*>(pc->node);
                TolvarineValue* state = &r[pc->a];
                const std::vector<TolvarineValue>& items = state[0].arrayItems();
                const std::int64_t k = state[1].integerValue();
                if (std::size_t(k) >= items.size()) JUMP(pc->target);
                // The element variable is the first binding of the loop's own scope.
                if (k == 0)
                    environment->define(s.variableSymbol, items[0]);
                else
                    environment->valueAt(0) = items[std::size_t(k)];
                put(state[1], TolvarineValue::makeInteger(k + 1));
                NEXT();
            }
#if !defined(__GNUC__)
            }
#endif
        } catch (TolvarineError& e) {
            // A Break or Continue thrown out of a call ends or skips the pass of the loop around it, as the
            // tree's loops turn it back into their completion.
            const bool isBreak = e.kind() == TolvarineError::Kind::breakSignal;
            if (!isBreak && e.kind() != TolvarineError::Kind::continueSignal) throw;
            const bytecode::LoopRange* loop = loopAround(chunk, std::int32_t(pc - code));
            if (!loop) throw;
            pc = code + (isBreak ? loop->breakTarget : loop->continueTarget);
        } catch (const std::bad_alloc&) {
            // What the statement allocated has been given back; the program may catch the error and go on.
            throw TolvarineError::runtimeError("Out of memory", pc->line);
        }
    }
#undef OP
#undef DISPATCH
#undef NEXT
#undef JUMP
}

} // namespace tolvarine
