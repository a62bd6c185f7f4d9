// The bytecode's machine (Bytecode.h): one loop over a body's instructions, its temporaries in a frame
// of registers on the machine's register stack (RegisterStack, off the native stack). Each instruction
// does what the tree's handler of its node does, in the same order and with the same errors; the tree's
// own handlers serve where the compiler left a node to them, so a run may pass between the two forms at
// any node. The loop handles the common case of each instruction inline and calls its general path
// otherwise (BytecodeSlowPaths.cpp); a call between two bodies of the loop is entered and left inline
// through the loop's doors (CallDoors, BytecodeCall.h, with the rest of what a call is), its rarer ways
// in BytecodeFrames.cpp.
#include "language/machine/BytecodeMachineInternals.h"
#include "language/tree/InterpreterCalls.h"
#include "language/tree/MemberSites.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace tolvarine {

using bytecode::Chunk;
using bytecode::Instruction;
using bytecode::Op;
using bytecode::SlowPaths;
using namespace bytecode::machine;

// Read by the call's inline parts (BytecodeCall.h) as the loop runs them, here alone.
constinit thread_local RegisterStack bytecode::machine::registerStack;

namespace {

// The loop depths of a pass of the body's loop `loop`, where a signal caught goes on: one thrown from an
// inner While's or Do's condition left that loop's level raised.
inline void enterPass(const bytecode::Frame& frame, Interpreter& in, const bytecode::LoopRange& loop) {
    Internals::loopDepth(in) = frame.loopDepth + loop.open;
    Internals::callLoopDepth(in) = loop.open;
}

// The loops open, counting the callers', outside the body's loop `loop`.
inline std::int64_t depthAround(const bytecode::Frame& frame, const bytecode::LoopRange& loop) {
    return frame.loopDepth + loop.open - 1;
}

// Where a Break or Continue signal caught at `at` goes on: the loop around it, whose depths the frame
// takes back; or -1 (it travels on). A While's or Do's condition is not one of its passes (as the tree's
// Interpreter::loopConditionHolds decides): a signal from it with no loop further out becomes the error
// a Try catches, in `e`'s place.
[[gnu::noinline]] std::int32_t signalTarget(Interpreter& in, const Chunk& chunk, const bytecode::Frame& frame,
                                            TolvarineError& e, std::int32_t at) {
    const bool isBreak = e.kind() == TolvarineError::Kind::breakSignal;
    if (!isBreak && e.kind() != TolvarineError::Kind::continueSignal) return -1;
    for (const bytecode::LoopRange& decided : chunk.loops) {
        // Its condition lies between its passes' end and its exit.
        if (at < decided.end || at >= decided.breakTarget) continue;
        if (depthAround(frame, decided) == 0) {
            e = TolvarineError::outsideLoop(e.kind(), Internals::signalLine(in));
            return -1;
        }
        break;
    }
    const bytecode::LoopRange* loop = loopAround(chunk, at);
    if (!loop) return -1;
    enterPass(frame, in, *loop);
    return isBreak ? loop->breakTarget : loop->continueTarget;
}

// A main file variable's storage: where last found while the scopes keep their shape, else looked for.
[[gnu::always_inline]] inline TolvarineValue* globalSlot(Interpreter& in, const Chunk& chunk, std::uint32_t g) {
    const Chunk::GlobalSlot& cached = chunk.globalSlots[g];
    // Each test expected to pass on its own, so that the compiler lays the slot's read in line.
    if (__builtin_expect(cached.epoch == Environment::shapeEpoch(), 1) &&
        __builtin_expect(!Internals::namesLeaked(in), 1))
        return cached.value;
    return SlowPaths::findGlobal(in, chunk, g);
}

// An operand's value in place (Bytecode.h); a main file variable not where it was last found, or a
// counter a name may hide, reads as unreadable(), which sends the instruction to the general path.
[[gnu::always_inline]] inline const TolvarineValue& globalOperand(Interpreter& in, const Chunk& chunk,
                                                                  const TolvarineValue* r, std::uint16_t x) {
    if (x >= bytecode::kCounterOperand)
        return Internals::namesLeaked(in) ? unreadable() : r[x - bytecode::kCounterOperand];
    const TolvarineValue* slot = globalSlot(in, chunk, x - bytecode::kGlobalOperand);
    return slot ? *slot : unreadable();
}

// Operand x's value in place: a register, or else as globalOperand reads it.
[[gnu::always_inline]] inline const TolvarineValue& operandAt(Interpreter& in, const Chunk& chunk,
                                                              const TolvarineValue* r, std::uint16_t x) {
    return x < bytecode::kGlobalOperand ? r[x] : globalOperand(in, chunk, r, x);
}

// `Me.name = Me.name + y` (addSelfMember) made where the property is stored: where the read's site
// and the store's found it at one place on an object with Me's keys, no setter watches the properties,
// and the property and y are numbers whose sum the general operator would make without a question (an
// Integer overflow is one). False, with nothing changed, for anything else.
[[gnu::always_inline]] inline bool addToPropertyInPlace(TolvarineInstance* me, const MemberAssignmentExpr& m,
                                                        const TolvarineValue& y) {
    if (!me || m.site.where != detail::sitePropertySlot || m.site.properties != me->properties.knownLayout() ||
        me->propertySetter) [[unlikely]]
        return false;
    // The read's site asked once for the store's slot and Me's methods (MemberSites.h,
    // sitePropertySlot): layouts name their keys for good, so the answer holds for every object with them.
    if (m.site.methods != me->methods.knownLayout()) [[unlikely]] {
        const MemberSiteCache& read = m.value->as<BinaryExpr>().left->as<MemberAccessExpr>().site;
        if (!detail::objectSiteFound(read, *me, detail::siteProperty) || read.index != m.site.index)
            return false;
        m.site.methods = read.methods;
    }
    TolvarineValue& x = me->properties.valueAt(m.site.index);
    if (x.isInteger() && y.isInteger()) [[likely]] {
        std::int64_t sum;
        if (__builtin_add_overflow(x.integerValue(), y.integerValue(), &sum)) return false;
        writeBits(x, std::bit_cast<std::uint64_t>(sum), ValueType::Integer);
        return true;
    }
    double a, b;
    if (!(x.isDouble() || y.isDouble()) || !asNumber(x, a) || !asNumber(y, b)) return false;
    writeBits(x, std::bit_cast<std::uint64_t>(addDoubles(a, b)), ValueType::Double);
    return true;
}

// The first binding of the loop scope `hops` scopes out (a For counter or a For Each item) where it binds
// `name`, unless a scope gained names the compiler did not see; else nullptr.
[[gnu::always_inline]] inline TolvarineValue* loopBinding(Interpreter& in, std::uint32_t hops, Symbol name) {
    Environment* scope = in.environment.get();
    for (; hops != 0; --hops)
        scope = scope->parent().get();
    const auto& bindings = scope->values();
    if (bindings.empty() || bindings[0].name != name || Internals::namesLeaked(in)) [[unlikely]]
        return nullptr;
    return &scope->valueAt(0);
}

// Whether both operands of an instruction reading operands are registers (neither at or above
// kGlobalOperand): b and c tested in one.
[[gnu::always_inline]] inline bool registerOperands(const Instruction& i) {
    static_assert(offsetof(Instruction, c) == offsetof(Instruction, b) + sizeof(std::uint16_t));
    static_assert(bytecode::kGlobalOperand == 0x8000);
    std::uint32_t both;
    std::memcpy(&both, &i.b, sizeof both);
    return (both & 0x80008000u) == 0;
}

// The variable the store after an operator writes, where it is in place; else nullptr. A main file
// variable only where its storage is known without looking (the store finds it otherwise): no call
// here, so the operator's result is kept in a register and not on the stack across one.
[[gnu::always_inline]] inline TolvarineValue* storedSlot(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                         const Instruction& store) {
    if (store.op == Op::storeLocal) return isUnbound(r[store.b]) ? nullptr : &r[store.b];
    const Chunk::GlobalSlot& cached = chunk.globalSlots[store.b];
    return cached.epoch == Environment::shapeEpoch() && !Internals::namesLeaked(in) ? cached.value : nullptr;
}

// The operators' inline cases. Each takes the running body (its bytecode `chunk` and registers `r`) and
// its instruction `pc`, and says where the loop goes on (`Then`). Always inline: each case of the loop is
// its own copy, its constants folded in, with no call on the common path, and each of its ways out a
// dispatch of its own (the loop's GO), as the answer is a constant on every path.
enum class Then : std::uint8_t {
    next,
    // Past the store after it, which it made itself (kOperandStoresNext).
    pastStore,
    // To the instruction's target.
    jump,
};
using Slow = void (*)(Interpreter&, const Chunk&, TolvarineValue*, const Instruction&);

[[gnu::always_inline]] inline void putResult(TolvarineValue& slot, std::int64_t value) {
    putInteger(slot, value);
}
[[gnu::always_inline]] inline void putResult(TolvarineValue& slot, double value) {
    putDouble(slot, value);
}
[[gnu::always_inline]] inline void putResult(TolvarineValue& slot, bool value) {
    putBoolean(slot, value);
}

// The result into the variable the next instruction stores it in, where it is in place (the store then
// skipped); else into register a for the store. A variable that holds a value of the result's kind takes
// the payload alone: bound, nothing to release.
template <class T>
[[gnu::always_inline]] inline Then storeNext(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                             const Instruction* pc, T value) {
    if (pc[1].op == Op::storeLocal) [[likely]] {
        TolvarineValue& slot = r[pc[1].b];
        if (slot.type() == kindOf(value)) [[likely]] {
            const std::uint64_t payload = payloadOf(value);
            std::memcpy(static_cast<void*>(&slot), &payload, sizeof payload);
            return Then::pastStore;
        }
    }
    if (TolvarineValue* slot = storedSlot(in, chunk, r, pc[1])) [[likely]] {
        putResult(*slot, value);
        return Then::pastStore;
    }
    putResult(r[pc->a], value);
    return Then::next;
}

// An operator's result into register a, or straight into the variable the next instruction stores it in.
template <class T>
[[gnu::always_inline]] inline Then result(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                          const Instruction* pc, T value) {
    if (!(pc->flag & bytecode::kOperandStoresNext)) [[likely]] {
        putResult(r[pc->a], value);
        return Then::next;
    }
    return storeNext(in, chunk, r, pc, value);
}

// result where the op itself says whether the next instruction is a storeLocal of its result (`stores`),
// the register its result goes to at the byte offset in `target` (register a's, or the stored variable's).
template <bool stores, class T>
[[gnu::always_inline]] inline Then resultAs(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                            const Instruction* pc, T value) {
    TolvarineValue& slot = registerAt(r, std::uint32_t(pc->target));
    if (!stores) {
        putResult(slot, value);
        return Then::next;
    }
    if (slot.type() == kindOf(value)) [[likely]] {
        const std::uint64_t payload = payloadOf(value);
        std::memcpy(static_cast<void*>(&slot), &payload, sizeof payload);
        return Then::pastStore;
    }
    return storeNext(in, chunk, r, pc, value);
}

// The three operators that mix kinds: on Integers (false where the result passes the 64-bit range), on
// doubles, and on doubles with a literal kept in the instruction. An add also takes a Boolean as 1 or 0
// and extends a text in place (`kExtends`).
struct Add {
    static constexpr bool kExtends = true;
    [[gnu::always_inline]] static bool integers(std::int64_t x, std::int64_t y, std::int64_t* out) {
        return !__builtin_add_overflow(x, y, out);
    }
    [[gnu::always_inline]] static double doubles(double x, double y) { return addDoubles(x, y); }
    [[gnu::always_inline]] static double literal(double x, double k) { return addLiteral(x, k); }
};
struct Subtract {
    static constexpr bool kExtends = false;
    [[gnu::always_inline]] static bool integers(std::int64_t x, std::int64_t y, std::int64_t* out) {
        return !__builtin_sub_overflow(x, y, out);
    }
    [[gnu::always_inline]] static double doubles(double x, double y) { return subtractDoubles(x, y); }
    [[gnu::always_inline]] static double literal(double x, double k) { return subtractLiteral(x, k); }
};
struct Multiply {
    static constexpr bool kExtends = false;
    [[gnu::always_inline]] static bool integers(std::int64_t x, std::int64_t y, std::int64_t* out) {
        return !__builtin_mul_overflow(x, y, out);
    }
    [[gnu::always_inline]] static double doubles(double x, double y) { return multiplyDoubles(x, y); }
    [[gnu::always_inline]] static double literal(double x, double k) { return multiplyLiteral(x, k); }
};
// Mod and \ on Integers, the divisor above zero.
struct Remainder {
    [[gnu::always_inline]] static std::int64_t whole(std::int64_t x, std::int64_t y) { return x % y; }
};
struct Quotient {
    [[gnu::always_inline]] static std::int64_t whole(std::int64_t x, std::int64_t y) { return x / y; }
};

// What the inline cases leave: `v = v + term` on a text extended in place, or the general operator.
template <bool extends, Slow general>
[[gnu::always_inline]] inline Then arithmeticApart(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                   const Instruction* pc, const TolvarineValue& x) {
    if (extends && (pc->flag & bytecode::kAddExtendsText) && x.isText()) {
        SlowPaths::extendByTerm(in, chunk, r, *pc);
        return Then::pastStore;
    }
    general(in, chunk, r, *pc);
    return Then::next;
}

// Doubles first (numeric loops are mostly of doubles), integers, and an Integer with a Double as the
// general operator mixes them (in doubles). Two Integers are asked for as a pair, as two Doubles are, so
// that their path leaves the doubles' with one branch and the mixes come after it.
template <class Operation>
[[gnu::always_inline]] inline Then arithmeticOn(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                const Instruction* pc, const TolvarineValue& x,
                                                const TolvarineValue& y) {
    if (x.isDouble() && y.isDouble()) [[likely]]
        return result(in, chunk, r, pc, Operation::doubles(x.doubleValue(), y.doubleValue()));
    if (x.isInteger() && y.isInteger()) [[likely]] {
        std::int64_t value;
        if (Operation::integers(x.integerValue(), y.integerValue(), &value)) [[likely]]
            return result(in, chunk, r, pc, value);
    } else if (x.isInteger() && y.isDouble()) {
        return result(in, chunk, r, pc, Operation::doubles(double(x.integerValue()), y.doubleValue()));
    } else if (x.isDouble() && y.isInteger()) {
        return result(in, chunk, r, pc, Operation::doubles(x.doubleValue(), double(y.integerValue())));
    }
    if (Operation::kExtends && addBoolean(x, y, r[pc->a])) return Then::next;
    return arithmeticApart<Operation::kExtends, SlowPaths::generalBinary>(in, chunk, r, pc, x);
}

// An instruction's two operands read for `on`: two registers with no call on the way (a main file variable
// may be looked for), so the compiler keeps neither operand's address on the stack.
template <auto on>
[[gnu::always_inline]] inline Then onOperands(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                              const Instruction* pc) {
    if (registerOperands(*pc)) [[likely]]
        return on(in, chunk, r, pc, r[pc->b], r[pc->c]);
    return on(in, chunk, r, pc, operandAt(in, chunk, r, pc->b), operandAt(in, chunk, r, pc->c));
}

// Two registers the compiler expects to hold Integers (the pair forms): that pair first, with neither a
// main file variable to look for nor a Double tested before it; anything else as the general op's cases
// take it. `counters`: two For counters in their registers (multiplyCounters), Integers while their loops
// run, so only the range is tested.
template <class Operation, bool stores, bool counters = false>
[[gnu::always_inline]] inline Then integerPair(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                               const Instruction* pc) {
    const std::uint64_t offsets = pc->immediate;
    const TolvarineValue &x = registerAt(r, std::uint32_t(offsets)),
                         &y = registerAt(r, std::uint32_t(offsets >> 32));
    if (counters || (x.isInteger() && y.isInteger())) [[likely]] {
        std::int64_t value;
        if (Operation::integers(x.integerValue(), y.integerValue(), &value)) [[likely]]
            return resultAs<stores>(in, chunk, r, pc, value);
    }
    return arithmeticOn<Operation>(in, chunk, r, pc, x, y);
}
template <class Operation, bool stores>
[[gnu::always_inline]] inline Then doublePair(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                              const Instruction* pc) {
    const std::uint64_t offsets = pc->immediate;
    const TolvarineValue &x = registerAt(r, std::uint32_t(offsets)),
                         &y = registerAt(r, std::uint32_t(offsets >> 32));
    if (x.isDouble() && y.isDouble()) [[likely]]
        return resultAs<stores>(in, chunk, r, pc, Operation::doubles(x.doubleValue(), y.doubleValue()));
    return arithmeticOn<Operation>(in, chunk, r, pc, x, y);
}

// A product added to another register by the next instruction, an addIntegerPair (`s + b * c`): on three
// Integers within range, the product into its temporary as the multiply leaves it and the sum into the
// add's register, the add skipped; anything else as the multiply takes it, the add following.
// `counters`: b and c are For counters in their registers (multiplyAddCounters), Integers without a test.
template <bool counters>
[[gnu::always_inline]] inline Then multiplyAddInteger(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                      const Instruction* pc) {
    const std::uint64_t offsets = pc->immediate;
    const Instruction& sum = pc[1];
    const TolvarineValue &x = registerAt(r, std::uint32_t(offsets)),
                         &y = registerAt(r, std::uint32_t(offsets >> 32)),
                         &addend = registerAt(r, std::uint32_t(sum.immediate));
    if ((counters || (x.isInteger() && y.isInteger())) && addend.isInteger()) [[likely]] {
        std::int64_t product, total;
        if (!__builtin_mul_overflow(x.integerValue(), y.integerValue(), &product) &&
            !__builtin_add_overflow(addend.integerValue(), product, &total)) [[likely]] {
            putInteger(registerAt(r, std::uint32_t(pc->target)), product);
            putInteger(registerAt(r, std::uint32_t(sum.target)), total);
            return Then::pastStore;
        }
    }
    return integerPair<Multiply, false, counters>(in, chunk, r, pc);
}

// A register multiplied by itself: one kind to test, the expected one first; anything else as multiply
// takes it.
template <bool stores>
[[gnu::always_inline]] inline Then squareInteger(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                 const Instruction* pc) {
    const TolvarineValue& x = registerAt(r, std::uint32_t(pc->immediate));
    if (x.isInteger()) [[likely]] {
        std::int64_t value;
        if (!__builtin_mul_overflow(x.integerValue(), x.integerValue(), &value)) [[likely]]
            return resultAs<stores>(in, chunk, r, pc, value);
    }
    return arithmeticOn<Multiply>(in, chunk, r, pc, x, x);
}
template <bool stores>
[[gnu::always_inline]] inline Then squareDouble(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                const Instruction* pc) {
    const TolvarineValue& x = registerAt(r, std::uint32_t(pc->immediate));
    if (x.isDouble()) [[likely]]
        return resultAs<stores>(in, chunk, r, pc, squareDoubles(x.doubleValue()));
    return arithmeticOn<Multiply>(in, chunk, r, pc, x, x);
}

template <class Operation>
[[gnu::always_inline]] inline Then wholeOn(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                           const Instruction* pc, const TolvarineValue& x,
                                           const TolvarineValue& y) {
    if (x.isInteger() && y.isInteger() && y.integerValue() > 0) [[likely]]
        return result(in, chunk, r, pc, Operation::whole(x.integerValue(), y.integerValue()));
    SlowPaths::generalBinary(in, chunk, r, *pc);
    return Then::next;
}

// Two numbers in doubles; a divisor of zero fails on the general path.
[[gnu::always_inline]] inline Then divide(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                          const Instruction* pc) {
    const TolvarineValue &x = operandAt(in, chunk, r, pc->b), &y = operandAt(in, chunk, r, pc->c);
    double dividend, divisor;
    if (asNumber(x, dividend) && asNumber(y, divisor) && divisor != 0.0) [[likely]]
        return result(in, chunk, r, pc, divideDoubles(dividend, divisor));
    SlowPaths::generalBinary(in, chunk, r, *pc);
    return Then::next;
}

// Equality of two texts where their bytes decide it (a walk comparing each character with a letter):
// 1 or 0 for = and <>, -1 where canonical equivalence must.
[[gnu::always_inline]] inline int textsCompare(TokenType op, const TolvarineValue& x,
                                               const TolvarineValue& y) {
    const int equal = x.textEqualityByBytes(y);
    return equal < 0 ? -1 : op == TokenType::equal ? equal : 1 - equal;
}

// Doubles, and an Integer with a Double in doubles, order as the general operator orders them (a NaN
// neither before nor after anything); equality of doubles and every other mix is the general operator's.
template <TokenType op, bool doublesToo>
[[gnu::always_inline]] inline Then comparisonOn(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                const Instruction* pc, const TolvarineValue& x,
                                                const TolvarineValue& y) {
    int decided = -1;
    if (x.isInteger() && y.isInteger())
        decided = integersCompare(op, x.integerValue(), y.integerValue());
    else if (doublesToo)
        decided = numbersCompare(op, x, y);
    else if (x.isText() && y.isText())
        decided = textsCompare(op, x, y);
    if (decided >= 0) [[likely]]
        return result(in, chunk, r, pc, decided != 0);
    SlowPaths::generalBinary(in, chunk, r, *pc);
    return Then::next;
}

// The jump of a compare-and-jump, where its comparison's truth calls for it.
[[gnu::always_inline]] inline Then takeJump(Interpreter& in, const Instruction* pc) {
    if ((pc->flag & bytecode::kBackEdge) && in.stopRequested()) [[unlikely]]
        throwStopped();
    return Then::jump;
}
// The jump taken on a comparison's truth: `decided` 1 or 0, or -1 where the general operator decides.
template <Slow general>
[[gnu::always_inline]] inline Then jumpOn(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                          const Instruction* pc, int decided) {
    int truth = decided;
    if (truth < 0) [[unlikely]] {
        general(in, chunk, r, *pc);
        truth = r[pc->a].isTruthy() ? 1 : 0;
        r[pc->a] = TolvarineValue();
    }
    if (truth == (pc->flag & bytecode::kJumpWhenTrue)) return takeJump(in, pc);
    return Then::next;
}
// A comparison decided on numbers inline, else by the general operator; the jump taken on its truth.
[[gnu::always_inline]] inline Then compareJumpOn(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                 const Instruction* pc, const TolvarineValue& x,
                                                 const TolvarineValue& y) {
    const TokenType op = pc->node<BinaryExpr>().op;
    int decided = -1;
    if (x.isInteger() && y.isInteger()) [[likely]]
        decided = integersCompare(op, x.integerValue(), y.integerValue());
    else if (op != TokenType::equal && op != TokenType::notEqual)
        decided = numbersCompare(op, x, y);
    else if (x.isText() && y.isText())
        decided = textsCompare(op, x, y);
    return jumpOn<SlowPaths::generalBinary>(in, chunk, r, pc, decided);
}
// The jump's sense tested first (a loop's test jumps back when true, an If's over its body when false),
// then the comparison's own flags: no Boolean made and set against the sense on either path. `truth` is
// the comparison, made in each branch so that its operands are read there.
template <class Truth>
[[gnu::always_inline]] inline Then branchOn(Interpreter& in, const Instruction* pc, Truth truth) {
    if (pc->flag & bytecode::kJumpWhenTrue) {
        if (truth()) return takeJump(in, pc);
    } else if (!truth()) {
        return takeJump(in, pc);
    }
    return Then::next;
}
// An order the op names: two numbers branch on the comparison itself (an Integer with a Double in
// doubles); anything else by the general operator.
template <TokenType op>
[[gnu::always_inline]] inline Then orderJumpOn(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                               const Instruction* pc, const TolvarineValue& x,
                                               const TolvarineValue& y) {
    if (x.isInteger()) {
        if (y.isInteger())
            return branchOn(
                in, pc, [&]() __attribute__((always_inline)) {
                    return integersCompare(op, x.integerValue(), y.integerValue());
                });
        if (y.isDouble())
            return branchOn(
                in, pc, [&]() __attribute__((always_inline)) {
                    return doublesCompare(op, double(x.integerValue()), y.doubleValue());
                });
    } else if (x.isDouble()) {
        if (y.isDouble())
            return branchOn(
                in, pc, [&]() __attribute__((always_inline)) {
                    return doublesCompare(op, x.doubleValue(), y.doubleValue());
                });
        if (y.isInteger())
            return branchOn(
                in, pc, [&]() __attribute__((always_inline)) {
                    return doublesCompare(op, x.doubleValue(), double(y.integerValue()));
                });
    }
    return jumpOn<SlowPaths::generalBinary>(in, chunk, r, pc, -1);
}

// The forms with the literal operand in the instruction (Bytecode.h): x is register b, k the literal. An
// Integer literal: integers, a Double x in doubles; a Double literal: in doubles with either kind of x.
// With kImmediateLeft the literal is the node's left operand: the add or multiply is the same on numbers,
// an order's op is the mirror of the node's; anything else goes to the general operator in the node's order.
template <class Operation, bool stores>
[[gnu::always_inline]] inline Then integerImmediate(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                    const Instruction* pc) {
    const TolvarineValue& x = immediateOperand(r, *pc);
    const std::int64_t k = std::bit_cast<std::int64_t>(pc->immediate);
    if (x.isInteger()) [[likely]] {
        std::int64_t value;
        if (Operation::integers(x.integerValue(), k, &value)) [[likely]]
            return resultAs<stores>(in, chunk, r, pc, value);
    } else if (x.isDouble()) {
        return resultAs<stores>(in, chunk, r, pc, Operation::literal(x.doubleValue(), double(k)));
    }
    return arithmeticApart<Operation::kExtends, SlowPaths::generalImmediate>(in, chunk, r, pc, x);
}
template <class Operation, bool stores>
[[gnu::always_inline]] inline Then doubleImmediate(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                   const Instruction* pc) {
    const TolvarineValue& x = immediateOperand(r, *pc);
    const double k = std::bit_cast<double>(pc->immediate);
    if (x.isDouble()) [[likely]]
        return resultAs<stores>(in, chunk, r, pc, Operation::literal(x.doubleValue(), k));
    if (x.isInteger())
        return resultAs<stores>(in, chunk, r, pc, Operation::literal(double(x.integerValue()), k));
    return arithmeticApart<Operation::kExtends, SlowPaths::generalImmediate>(in, chunk, r, pc, x);
}
template <TokenType op>
[[gnu::always_inline]] inline Then integerOrderJump(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                    const Instruction* pc) {
    const TolvarineValue& x = immediateOperand(r, *pc);
    const std::int64_t k = std::bit_cast<std::int64_t>(pc->immediate);
    if (x.isInteger()) [[likely]]
        return branchOn(
            in,
            pc, [&]() __attribute__((always_inline)) { return integersCompare(op, x.integerValue(), k); });
    if (x.isDouble())
        return branchOn(
            in, pc, [&]() __attribute__((always_inline)) {
                return doublesCompare(op, x.doubleValue(), double(k));
            });
    return jumpOn<SlowPaths::generalImmediate>(in, chunk, r, pc, -1);
}
template <class Operation>
[[gnu::always_inline]] inline Then wholeImmediate(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                  const Instruction* pc) {
    const TolvarineValue& x = immediateOperand(r, *pc);
    if (x.isInteger()) [[likely]]
        return result(in, chunk, r, pc,
                      Operation::whole(x.integerValue(), std::bit_cast<std::int64_t>(pc->immediate)));
    SlowPaths::generalImmediate(in, chunk, r, *pc);
    return Then::next;
}
template <TokenType op>
[[gnu::always_inline]] inline Then integerComparison(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                     const Instruction* pc) {
    const TolvarineValue& x = immediateOperand(r, *pc);
    const std::int64_t k = std::bit_cast<std::int64_t>(pc->immediate);
    if (x.isInteger()) [[likely]]
        return result(in, chunk, r, pc, integersCompare(op, x.integerValue(), k));
    if (op != TokenType::equal && op != TokenType::notEqual && x.isDouble())
        return result(in, chunk, r, pc, doublesCompare(op, x.doubleValue(), double(k)));
    SlowPaths::generalImmediate(in, chunk, r, *pc);
    return Then::next;
}
template <bool equal>
[[gnu::always_inline]] inline Then integerEqualityJump(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                       const Instruction* pc) {
    const TolvarineValue& x = immediateOperand(r, *pc);
    if (x.isInteger()) [[likely]]
        return branchOn(
            in, pc, [&]() __attribute__((always_inline)) {
                return (x.integerValue() == std::bit_cast<std::int64_t>(pc->immediate)) == equal;
            });
    return jumpOn<SlowPaths::generalImmediate>(in, chunk, r, pc, -1);
}
template <TokenType op>
[[gnu::always_inline]] inline Then doubleOrderJump(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                   const Instruction* pc) {
    const TolvarineValue& x = immediateOperand(r, *pc);
    const double k = std::bit_cast<double>(pc->immediate);
    if (x.isDouble()) [[likely]]
        return branchOn(
            in, pc, [&]() __attribute__((always_inline)) { return doublesCompare(op, x.doubleValue(), k); });
    if (x.isInteger())
        return branchOn(
            in, pc, [&]() __attribute__((always_inline)) {
                return doublesCompare(op, double(x.integerValue()), k);
            });
    return jumpOn<SlowPaths::generalImmediate>(in, chunk, r, pc, -1);
}

// `x = "c"` or `x <> "c"` with "c" one ASCII byte (equalJumpLetter): a text x decided without composing
// it; anything else by the general operator.
template <bool equal>
[[gnu::always_inline]] inline Then letterEqualityJump(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                      const Instruction* pc) {
    const TolvarineValue& x = operandAt(in, chunk, r, pc->b);
    if (x.isText()) [[likely]]
        return branchOn(
            in, pc, [&]() __attribute__((always_inline)) {
                return x.textEqualsAsciiLetter(std::uint8_t(pc->immediate)) == equal;
            });
    return jumpOn<SlowPaths::generalImmediate>(in, chunk, r, pc, -1);
}

// The loop's other inline cases that read no more than the operators' do, as they are.

// Not and an Integer's negation in place; anything else by the general operator.
[[gnu::always_inline]] inline Then unaryInPlace(Interpreter& in, const Chunk&, TolvarineValue* r,
                                                const Instruction* pc) {
    const auto& u = pc->node<UnaryExpr>();
    const TolvarineValue& x = r[pc->a];
    if (u.op == TokenType::minus && x.isInteger() &&
        x.integerValue() != std::numeric_limits<std::int64_t>::min()) [[likely]] {
        putInteger(r[pc->a], -x.integerValue());
        return Then::next;
    }
    if (u.op == TokenType::not_) {
        // Not is the negated truth of any value (`If Not seen[i]`).
        putBoolean(r[pc->a], !x.isTruthy());
        return Then::next;
    }
    SlowPaths::generalUnary(in, r[pc->a], *pc);
    return Then::next;
}

// The body's own variable; one whose Var has not run is read by name, with its error.
[[gnu::always_inline]] inline Then readLocal(Interpreter& in, const Chunk&, TolvarineValue* r,
                                             const Instruction* pc) {
    const TolvarineValue& v = r[pc->b];
    if (!isUnbound(v)) [[likely]] {
        copyValue(r[pc->a], v);
        return Then::next;
    }
    SlowPaths::localByName(in, r[pc->a], *pc);
    return Then::next;
}

[[gnu::always_inline]] inline Then writeLocal(Interpreter& in, const Chunk&, TolvarineValue* r,
                                              const Instruction* pc) {
    TolvarineValue& slot = r[pc->b];
    const TolvarineValue& value = r[pc->a];
    // A number over a number of its kind (`zr = t`): the payload alone.
    if (slot.type() == value.type() && (slot.isDouble() || slot.isInteger())) [[likely]] {
        std::memcpy(static_cast<void*>(&slot), &value, sizeof(std::uint64_t));
        return Then::next;
    }
    if (!isUnbound(slot)) [[likely]] {
        if (pc->flag & bytecode::kKeepsValue)
            slot = r[pc->a];
        else
            slot = std::move(r[pc->a]);
        return Then::next;
    }
    SlowPaths::storeByName(in, r[pc->a], *pc);
    return Then::next;
}

// A main file variable where it was last found, else by name.
[[gnu::always_inline]] inline Then readGlobal(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                              const Instruction* pc) {
    if (const TolvarineValue* slot = globalSlot(in, chunk, pc->b)) [[likely]] {
        r[pc->a] = *slot;
        return Then::next;
    }
    SlowPaths::globalByName(in, chunk, r[pc->a], *pc);
    return Then::next;
}

[[gnu::always_inline]] inline Then writeGlobal(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                               const Instruction* pc) {
    if (TolvarineValue* slot = globalSlot(in, chunk, pc->b)) [[likely]] {
        if (pc->flag & bytecode::kKeepsValue)
            *slot = r[pc->a];
        else
            *slot = std::move(r[pc->a]);
        return Then::next;
    }
    SlowPaths::storeGlobalByName(in, chunk, r[pc->a], *pc);
    return Then::next;
}

// A For counter: from its register while no name may hide it, else from its loop's scope where that
// binds it first, else by name.
[[gnu::always_inline]] inline Then readCounter(Interpreter& in, const Chunk&, TolvarineValue* r,
                                               const Instruction* pc) {
    if (pc->flag & bytecode::kReadsCounterRegister) {
        if (!Internals::namesLeaked(in)) [[likely]] {
            putInteger(r[pc->a], r[pc->c].integerValue());
            return Then::next;
        }
        SlowPaths::readByTree(in, r[pc->a], *pc);
        return Then::next;
    }
    if (pc->flag & bytecode::kReadsItemRegister) {
        if (!Internals::namesLeaked(in)) [[likely]] {
            copyValue(r[pc->a], r[pc->c]);
            return Then::next;
        }
        SlowPaths::readByTree(in, r[pc->a], *pc);
        return Then::next;
    }
    if (const TolvarineValue* bound = loopBinding(in, pc->b, pc->node<IdentifierExpr>().symbol)) [[likely]] {
        r[pc->a] = *bound;
        return Then::next;
    }
    SlowPaths::readByTree(in, r[pc->a], *pc);
    return Then::next;
}

// An element of a packed array where it is stored, into a register that counts nothing.
[[gnu::always_inline]] inline Then readElement(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                               const Instruction* pc) {
    {
        const TolvarineValue &x = operandAt(in, chunk, r, pc->b), &y = operandAt(in, chunk, r, pc->c);
        std::uint64_t bits;
        ValueType kind;
        if (x.isArray() && y.isInteger() && !r[pc->a].hasPayload() &&
            x.packedArrayElement(y.integerValue(), bits, kind)) [[likely]] {
            writeBits(r[pc->a], bits, kind);
            return Then::next;
        }
    }
    SlowPaths::index(in, chunk, r, *pc);
    return Then::next;
}

[[gnu::always_inline]] inline Then writeElement(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                const Instruction* pc) {
    TolvarineValue* variable = pc->flag & bytecode::kInGlobal ? globalSlot(in, chunk, pc->c) : nullptr;
    if (pc->flag & bytecode::kInRegister && !isUnbound(r[pc->c])) variable = &r[pc->c];
    // A number or Boolean into a packed array of its kind the variable alone holds (the value counts
    // nothing, so its register needs no clearing).
    if (variable && variable->isArray() && r[pc->b].isInteger() &&
        variable->storePackedArrayElement(r[pc->b].integerValue(), r[pc->a])) [[likely]]
        return Then::next;
    SlowPaths::storeElement(in, variable, r, *pc);
    return Then::next;
}

// The text `v = v + ...` extends, taken aside; no text there (or a variable not bound yet): the general
// code at the target decides.
[[gnu::always_inline]] inline Then holdText(Interpreter&, const Chunk&, TolvarineValue* r,
                                            const Instruction* pc) {
    TolvarineValue& held = r[pc->b];
    if (!held.isText()) return Then::jump;
    if (!(pc->flag & (bytecode::kHeldByMe | bytecode::kHeldInElement | bytecode::kHeldInGlobal)))
        r[pc->a] = held;
    else
        r[pc->a] = std::move(held);
    return Then::next;
}

// `s = s + ...` on a main file variable: extended in place where it holds a text; a variable not where it
// was last found by name.
[[gnu::always_inline]] inline Then extendGlobal(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                const Instruction* pc) {
    if (TolvarineValue* slot = globalSlot(in, chunk, pc->b)) [[likely]] {
        if (!slot->isText()) return Then::next;
        SlowPaths::extendGlobalText(in, chunk, slot, r, *pc);
        return Then::jump;
    }
    SlowPaths::extendGlobal(in, chunk, r[pc->a], *pc);
    return Then::jump;
}

// A For loop's test before its first pass: Integers in the registers from a, the counter's binding kept
// up where its body reads it by name.
[[gnu::always_inline]] inline Then forTest(Interpreter& in, const Chunk&, TolvarineValue* r,
                                           const Instruction* pc) {
    const TolvarineValue* bounds = &r[pc->a];
    const std::int64_t counter = bounds[0].integerValue(), end = bounds[1].integerValue();
    if (bounds[2].integerValue() > 0 ? counter > end : counter < end) return Then::jump;
    if (!(pc->flag & bytecode::kCounterInRegister)) putInteger(in.environment->valueAt(0), counter);
    return Then::next;
}
// The cases that read the running body's frame: whether its registers moved to its scope, and Me.

// A Var of the body's own variable in its register, unless the registers moved to the scope.
[[gnu::always_inline]] inline Then defineLocal(Interpreter& in, const Chunk&, TolvarineValue* r,
                                               const Instruction* pc, const bytecode::Frame& live) {
    if (!live.spilled) [[likely]] {
        if (pc->flag & bytecode::kHasValue)
            r[pc->b] = std::move(r[pc->a]);
        else
            r[pc->b] = TolvarineValue();
        return Then::next;
    }
    SlowPaths::defineVariable(in, r[pc->a], *pc);
    return Then::next;
}

// A property of Me where the site found it on an object with the same keys.
[[gnu::always_inline]] inline Then readSelfMember(Interpreter& in, const Chunk&, TolvarineValue* r,
                                                  const Instruction* pc, const bytecode::Frame& live) {
    const MemberSiteCache& site = pc->node<MemberAccessExpr>().site;
    if (const TolvarineInstance* me = objectOfMe(*Internals::frameScope(in), live);
        me && detail::objectSiteFound(site, *me, detail::siteProperty)) [[likely]] {
        copyValue(r[pc->a], me->properties.entries()[site.index].value);
        return Then::next;
    }
    SlowPaths::selfMember(in, r, *pc);
    return Then::next;
}

// Before an assignment to a member of Me: on to the target where Me is no object (the general code).
[[gnu::always_inline]] inline Then selfObject(Interpreter& in, const Chunk&, TolvarineValue*,
                                              const Instruction* pc, const bytecode::Frame& live) {
    if (objectOfMe(*Internals::frameScope(in), live)) [[likely]]
        return Then::next;
    return SlowPaths::selfObject(in, *pc) ? Then::next : Then::jump;
}

// The slot the site stored into on an object with the same keys; stored in place where no setter watches
// the object's properties.
[[gnu::always_inline]] inline Then writeSelfMember(Interpreter& in, const Chunk&, TolvarineValue* r,
                                                   const Instruction* pc, const bytecode::Frame& live) {
    const MemberSiteCache& site = pc->node<MemberAssignmentExpr>().site;
    if (TolvarineInstance* me = objectOfMe(*Internals::frameScope(in), live);
        me && site.where == detail::sitePropertySlot && site.properties == me->properties.knownLayout())
        [[likely]] {
        if (!me->propertySetter) [[likely]] {
            TolvarineValue& slot = me->properties.valueAt(site.index);
            if (pc->flag & bytecode::kKeepsValue)
                slot = r[pc->a];
            else
                slot = std::move(r[pc->a]); // leaves the register Nil
            return Then::next;
        }
        SlowPaths::setWatchedProperty(*me, site.index, r[pc->a], *pc);
        return Then::next;
    }
    SlowPaths::setSelfMember(in, r[pc->a], *pc);
    return Then::next;
}

// `Me.name = Me.name + y` in place, then on to the target; else the general code that follows.
[[gnu::always_inline]] inline Then addSelfMember(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                 const Instruction* pc, const bytecode::Frame& live) {
    // Me and the node read in statements of their own, ahead of the operand: so the loop's native frame
    // keeps fewer values (it took 16 bytes less).
    TolvarineInstance* const me = objectOfMe(*Internals::frameScope(in), live);
    const MemberAssignmentExpr& m = pc->node<MemberAssignmentExpr>();
    return addToPropertyInPlace(me, m, operandAt(in, chunk, r, pc->c)) ? Then::jump : Then::next;
}

// A method call's receiver: a main file variable where it was last found, the body's own variable in its
// register (a Var that has not run holds no object there), or a loop's counter or item in its scope;
// else read by name.
[[gnu::always_inline]] inline const TolvarineValue* receiverOf(Interpreter& in, const Chunk& chunk,
                                                               TolvarineValue* r, const Instruction* pc) {
    if (pc->target < 0) return SlowPaths::receiverByName(in, *pc);
    if (!(pc->flag & (bytecode::kReceiverInRegister | bytecode::kReceiverInLoop))) [[likely]]
        return globalSlot(in, chunk, std::uint32_t(pc->target));
    if (pc->flag & bytecode::kReceiverInRegister) return &r[pc->target];
    return loopBinding(
        in, std::uint32_t(pc->target),
        pc->node<CallExpr>().callee->as<MemberAccessExpr>().object->as<IdentifierExpr>().symbol);
}

// A Return's value moved into the caller's register `slot`, the one it came from left Nil for its
// frame's release.
[[gnu::always_inline]] inline void returnInto(TolvarineValue& slot, TolvarineValue& value) {
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(&value);
    if (slot.hasPayload()) [[unlikely]]
        clearSlot(slot);
    std::memcpy(static_cast<void*>(&slot), bytes, sizeof(TolvarineValue));
    bytes[kKindOffset] = std::uint8_t(ValueType::Null);
}

// Where `pc` is in its body, as the slow paths, the catch tables and the held variables count.
[[gnu::always_inline]] inline std::int32_t indexIn(const Chunk& chunk, const Instruction* pc) {
    return std::int32_t(pc - chunk.code.data());
}

using bytecode::Frame;

// The address of the loop's native frame, which only the address sanitizer's stack segments read
// (enterFrame); elsewhere nothing, so that the loop keeps no frame pointer and has one more register
// for its own state.
#if defined(__SANITIZE_ADDRESS__)
#define callerFrame() static_cast<char*>(__builtin_frame_address(0))
#else
#define callerFrame() static_cast<char*>(nullptr)
#endif

} // namespace

struct bytecode::Machine::Frames : FrameStack {};

bytecode::Machine::Machine(Interpreter& in) : interpreter(in), frames(std::make_unique<Frames>()) {}
bytecode::Machine::~Machine() = default;

Frame* bytecode::Machine::registerFrame() const {
    if (frames->end() == frames->begin()) return nullptr;
    Frame* const top = frames->end() - 1;
    if (top->chunk->registers) return top;
    return top->registersBelow == 0 ? nullptr : top - top->registersBelow;
}

std::int64_t bytecode::Machine::enteredCalls() const {
    // Every frame above the innermost level's first is a call its loop entered.
    return levelFirst ? callsBelow + (frames->end() - 1 - levelFirst) : 0;
}

void bytecode::Machine::reportEnteredFrames() {
    DebugHook* const engine = Internals::debugEngine(interpreter);
    if (!engine || reportsFrames) return;
    reportsFrames = true;
    noteExitsApart();
    // Each native level's calls above its first body, just above the depth the debugger's stack had as
    // the level began: the frames the tree pushed since (a body that did not compile, a callback's call)
    // then lie above them, as in the tree's order. The innermost level first, so that each level's depth
    // still counts only what lay below it.
    struct Level {
        std::size_t depth;
        std::vector<DebugHook::EnteredFrame> frames;
    };
    std::vector<Level> levels;
    for (const Frame* a = frames->begin(); a != frames->end(); ++a) {
        if (!a->resume) {
            levels.push_back({a->levelDepth, {}});
            continue;
        }
        // The call's own line, as the tree's call reports it: a condition after its loop's body (Loop
        // While) is compiled among the loop's first statement's instructions.
        levels.back().frames.push_back(
            {a->callable->nameSymbol(), a->resume->node<CallExpr>().line, callerOf(*a).chunk->fileName});
    }
    for (auto level = levels.rbegin(); level != levels.rend(); ++level)
        engine->insertFrames(level->depth, level->frames);
}

Completion bytecode::Machine::run(const Chunk& entry, TolvarineValue* arguments, const TolvarineValue* self) {
    Interpreter& in = interpreter;
    // The bodies this native level runs, from its first, `first`, to the innermost, `top`: a call from a
    // body in registers to a body in registers pushes one and goes on in this loop, a return pops it.
    // Every way out of this function leaves the stack as it found it.
    FrameStack& stack = *frames;
    // The calls the loops below this level entered, which lie below its first frame.
    const std::int64_t entered = enteredCalls();
    Frame* const first = stack.slot();
    openBody(*first, in, entry, takeRegisters(entry, in));
    if (!entry.registers) noteRegistersBelow(*first, first == stack.begin() ? nullptr : first - 1);
    first->resume = nullptr;
    first->callable = nullptr;
    if (DebugHook* const engine = Internals::debugEngine(in)) [[unlikely]]
        first->levelDepth = engine->frameDepth();
    stack.commit(first);
    const LeaveFirst leaveFirst{first, stack, *this, levelFirst, callsBelow};
    // This level's calls count in the depth from the one it began at (the tree's calls and the calls of
    // the loops below), and may go on while it stays within the limit: a call entering the frame at
    // depthEnd would pass it (callInPlace).
    callsBelow = entered;
    levelFirst = first;
    const Frame* const depthEnd =
        first + 1 + std::max<std::int64_t>(0, Interpreter::kMaxCallDepth - (Internals::callDepth(in) + entered));
    enterBody(*this, in, *first, entry, arguments, self);
    Frame* top = first;
    // The running body: its bytecode, registers and next instruction (its frame: top). The bytecode stays
    // a variable of the loop, though its calls store it aside: read through the innermost frame instead,
    // it cost a main-file loop more than it saved. A jump steps from the instruction by the distance it
    // keeps, so the loop keeps no first instruction of its own.
    const Chunk* chunk = &entry;
    TolvarineValue* r = first->registers;
    const Instruction* pc = entry.code.data();
    // How a body of this loop above `first` ended, on its way to its caller's call instruction.
    Completion completion = Completion::normal;
    // Set where an allocation failure stored the held file variables of the innermost body already.
    bool heldStored = false;

    // This function's frame lies on the run thread's stack once per native level (native code calling a
    // body), so everything that holds a value of its own (a temporary with a destructor) runs in the slow
    // paths (BytecodeSlowPaths.cpp), out of line; the loop itself keeps only numbers.
#if defined(__GNUC__)
#define TOLVARINE_LABEL(name, node, properties, flags) &&op_##name,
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
// The instruction's inline case (the functions above the loop), dispatching where it goes on.
#define GO(...) GO_ON(__VA_ARGS__(in, *chunk, r, pc))
// The same for a case that reads the running body's frame (Me, its registers' state).
#define GO_WITH_FRAME(...) GO_ON(__VA_ARGS__(in, *chunk, r, pc, *top))
#define GO_ON(...)                                                                                           \
    do {                                                                                                     \
        const Then then_ = (__VA_ARGS__);                                                                    \
        if (then_ == Then::next) NEXT();                                                                     \
        if (then_ == Then::pastStore) {                                                                      \
            pc += 2;                                                                                         \
            DISPATCH();                                                                                      \
        }                                                                                                    \
        JUMP();                                                                                              \
    } while (0)
// To the instruction's target, which it keeps as the distance from itself (jumpsToTarget).
#define JUMP()                                                                                               \
    do {                                                                                                     \
        if (kCheckedNodes && !jumpsToTarget(pc->op)) jumpMismatch(pc->op);                                   \
        pc += pc->target;                                                                                    \
        DISPATCH();                                                                                          \
    } while (0)
// To the instruction of the running body at `index` (a slow path's answer).
#define JUMP_TO(index)                                                                                       \
    do {                                                                                                     \
        pc = chunk->code.data() + (index);                                                                   \
        DISPATCH();                                                                                          \
    } while (0)
// The running body ends: the native level's first body returns to whatever ran it, any other goes back
// to its caller in this loop (leaveBody).
#define LEAVE(how)                                                                                           \
    do {                                                                                                     \
        if (!top->resume) return how;                                                                        \
        if ((how) == Completion::returnValue) goto leaveReturned;                                            \
        completion = how;                                                                                    \
        goto leaveBody;                                                                                      \
    } while (0)
// A Return of the value in register `value`, moved out (the register left Nil for its frame's release):
// to a caller in this loop straight into the register its call instruction names, before the frames
// change, with no store to the machine and no line noted, as nothing reads them there (kept in variables
// of the loop on the way, the value went through the native stack at every return); the native level's
// first body leaves it in the transfer slot, with the Return's own line, for whatever ran it.
#define RETURN_VALUE(value)                                                                                  \
    do {                                                                                                     \
        if (const Instruction* const call_ = top->resume) [[likely]] {                                       \
            returnInto(callerOf(*top).registers[call_->a], (value));                                         \
            pc = call_;                                                                                      \
            goto returnToCaller;                                                                             \
        }                                                                                                    \
        giveReturned(returnedBits, (value));                                                                 \
        in.signalLine = pc->line;                                                                            \
        return Completion::returnValue;                                                                      \
    } while (0)
    CallDoors doors{*this, in, stack, top, chunk, r, pc, depthEnd, in.stop};
    for (;;) {
        try {
            try {
#if defined(__GNUC__)
            DISPATCH();
#else
        dispatch:
            switch (pc->op) {
#endif
            OP(check) {
                // Only a stop request to look for: a debug run's bodies have pause points instead.
                if (in.stop->load(std::memory_order_relaxed)) [[unlikely]]
                    in.attentionCheckpoint(pc->node<Statement>());
                NEXT();
            }
            OP(pausePoint) {
                // A debug run's checkpoint before a statement: one test of the engine's word against the
                // statement's mask passes over it where nothing can pause.
                if (Internals::debugEngine(in)->mayPause(pc->immediate)) [[unlikely]]
                    SlowPaths::pausePoint(*this, in, *chunk, r, *pc, indexIn(*chunk, pc));
                NEXT();
            }
            OP(execute) {
                const Completion c = in.executeStatement(pc->node<Statement>());
                if (c == Completion::normal) [[likely]]
                    NEXT();
                if (const std::int32_t to = SlowPaths::executed(in, *chunk, c, indexIn(*chunk, pc)); to >= 0)
                    JUMP_TO(to);
                LEAVE(c);
            }
            OP(hoist) {
                in.hoistFunctions(pc->node<StmtList>());
                NEXT();
            }
            OP(evaluate) {
                // Here rather than in a helper: a recursion passes this way at each level.
                r[pc->a] = in.evaluateExpression(pc->node<Expression>());
                NEXT();
            }
            OP(discard) {
                SlowPaths::discard(in, *pc);
                NEXT();
            }
            OP(test) {
                SlowPaths::test(in, r[pc->a], *pc);
                NEXT();
            }
            OP(constant) {
                putBits(r[pc->a], pc->immediate, ValueType(pc->b));
                NEXT();
            }
            OP(text) {
                // The literal's text as made the first time it ran (Interpreter::literalText), shared.
                const auto& literal = pc->node<StringLiteralExpr>();
                if (const std::size_t slot = literal.cache; slot != 0 && slot <= in.literalTexts.size() &&
                                                            in.literalTexts[slot - 1].first == &literal)
                    [[likely]] {
                    // Most often into a register that holds nothing counted (an argument's): the
                    // literal's count raised in place, no general assignment called.
                    const TolvarineValue& made = in.literalTexts[slot - 1].second;
                    if (!r[pc->a].hasPayload()) [[likely]]
                        std::construct_at(&r[pc->a], made);
                    else
                        r[pc->a] = made;
                    NEXT();
                }
                SlowPaths::readByTree(in, r[pc->a], *pc);
                NEXT();
            }
            OP(variable)
            OP(self) {
                SlowPaths::readByTree(in, r[pc->a], *pc);
                NEXT();
            }
            OP(nil) {
                putBits(r[pc->a], 0, ValueType::Null);
                NEXT();
            }
            OP(unbind) {
                markUnbound(r[pc->a]);
                NEXT();
            }
            OP(add) GO(onOperands<arithmeticOn<Add>>);
            OP(subtract) GO(onOperands<arithmeticOn<Subtract>>);
            OP(multiply) GO(onOperands<arithmeticOn<Multiply>>);
            OP(modulo) GO(onOperands<wholeOn<Remainder>>);
            OP(divideWhole) GO(onOperands<wholeOn<Quotient>>);
            OP(divide) GO(divide);
            OP(addInteger) GO(integerImmediate<Add, false>);
            OP(subtractInteger) GO(integerImmediate<Subtract, false>);
            OP(multiplyInteger) GO(integerImmediate<Multiply, false>);
            OP(lessJumpInteger) GO(integerOrderJump<TokenType::less>);
            OP(lessEqualJumpInteger) GO(integerOrderJump<TokenType::lessEqual>);
            OP(greaterJumpInteger) GO(integerOrderJump<TokenType::greater>);
            OP(greaterEqualJumpInteger) GO(integerOrderJump<TokenType::greaterEqual>);
            OP(equalJumpInteger) GO(integerEqualityJump<true>);
            OP(notEqualJumpInteger) GO(integerEqualityJump<false>);
            OP(moduloInteger) GO(wholeImmediate<Remainder>);
            OP(divideWholeInteger) GO(wholeImmediate<Quotient>);
            OP(lessInteger) GO(integerComparison<TokenType::less>);
            OP(lessEqualInteger) GO(integerComparison<TokenType::lessEqual>);
            OP(greaterInteger) GO(integerComparison<TokenType::greater>);
            OP(greaterEqualInteger) GO(integerComparison<TokenType::greaterEqual>);
            OP(equalInteger) GO(integerComparison<TokenType::equal>);
            OP(notEqualInteger) GO(integerComparison<TokenType::notEqual>);
            OP(addDouble) GO(doubleImmediate<Add, false>);
            OP(subtractDouble) GO(doubleImmediate<Subtract, false>);
            OP(multiplyDouble) GO(doubleImmediate<Multiply, false>);
            OP(addIntegerPair) GO(integerPair<Add, false>);
            OP(subtractIntegerPair) GO(integerPair<Subtract, false>);
            OP(multiplyIntegerPair) GO(integerPair<Multiply, false>);
            OP(addDoublePair) GO(doublePair<Add, false>);
            OP(subtractDoublePair) GO(doublePair<Subtract, false>);
            OP(multiplyDoublePair) GO(doublePair<Multiply, false>);
            OP(squareInteger) GO(squareInteger<false>);
            OP(squareDouble) GO(squareDouble<false>);
            OP(addIntegerPairStored) GO(integerPair<Add, true>);
            OP(subtractIntegerPairStored) GO(integerPair<Subtract, true>);
            OP(multiplyIntegerPairStored) GO(integerPair<Multiply, true>);
            OP(addDoublePairStored) GO(doublePair<Add, true>);
            OP(subtractDoublePairStored) GO(doublePair<Subtract, true>);
            OP(multiplyDoublePairStored) GO(doublePair<Multiply, true>);
            OP(squareIntegerStored) GO(squareInteger<true>);
            OP(squareDoubleStored) GO(squareDouble<true>);
            OP(addIntegerStored) GO(integerImmediate<Add, true>);
            OP(subtractIntegerStored) GO(integerImmediate<Subtract, true>);
            OP(multiplyIntegerStored) GO(integerImmediate<Multiply, true>);
            OP(addDoubleStored) GO(doubleImmediate<Add, true>);
            OP(subtractDoubleStored) GO(doubleImmediate<Subtract, true>);
            OP(multiplyDoubleStored) GO(doubleImmediate<Multiply, true>);
            OP(multiplyAddIntegerPair) GO(multiplyAddInteger<false>);
            OP(multiplyCounters) GO(integerPair<Multiply, false, true>);
            OP(multiplyAddCounters) GO(multiplyAddInteger<true>);
            OP(lessJumpDouble) GO(doubleOrderJump<TokenType::less>);
            OP(lessEqualJumpDouble) GO(doubleOrderJump<TokenType::lessEqual>);
            OP(greaterJumpDouble) GO(doubleOrderJump<TokenType::greater>);
            OP(greaterEqualJumpDouble) GO(doubleOrderJump<TokenType::greaterEqual>);
            OP(binary) {
                SlowPaths::generalBinary(in, *chunk, r, *pc);
                NEXT();
            }
            OP(less) GO(onOperands<comparisonOn<TokenType::less, true>>);
            OP(lessEqual) GO(onOperands<comparisonOn<TokenType::lessEqual, true>>);
            OP(greater) GO(onOperands<comparisonOn<TokenType::greater, true>>);
            OP(greaterEqual) GO(onOperands<comparisonOn<TokenType::greaterEqual, true>>);
            OP(equal) GO(onOperands<comparisonOn<TokenType::equal, false>>);
            OP(notEqual) GO(onOperands<comparisonOn<TokenType::notEqual, false>>);
            OP(unary) GO(unaryInPlace);
            OP(store)
            OP(storeMoving) {
                SlowPaths::storeVariable(in, r[pc->a], *pc);
                NEXT();
            }
            OP(define) {
                SlowPaths::defineVariable(in, r[pc->a], *pc);
                NEXT();
            }
            OP(jump) {
                if ((pc->flag & bytecode::kBackEdge) && in.stop->load(std::memory_order_relaxed)) [[unlikely]]
                    throwStopped();
                JUMP();
            }
            OP(jumpIfFalse)
            OP(jumpIfTrue) {
                const bool truth = r[pc->a].isTruthy();
                if (r[pc->a].type() != ValueType::Boolean) r[pc->a] = TolvarineValue();
                if (truth == (pc->op == Op::jumpIfTrue)) JUMP();
                NEXT();
            }
            OP(compareJump) GO(onOperands<compareJumpOn>);
            OP(lessJump) GO(onOperands<orderJumpOn<TokenType::less>>);
            OP(lessEqualJump) GO(onOperands<orderJumpOn<TokenType::lessEqual>>);
            OP(greaterJump) GO(onOperands<orderJumpOn<TokenType::greater>>);
            OP(greaterEqualJump) GO(onOperands<orderJumpOn<TokenType::greaterEqual>>);
            OP(decideJump) {
                if (SlowPaths::decideComparison(in, *pc) == (pc->flag & bytecode::kJumpWhenTrue))
                    JUMP();
                NEXT();
            }
            OP(returnValue) {
                if (pc->flag & bytecode::kHasValue) [[likely]]
                    RETURN_VALUE(r[pc->a]);
                SlowPaths::setReturned(in, r[pc->a], *pc);
                LEAVE(Completion::returnValue);
            }
            OP(returnLocal) {
                // Moved out: the frame ends here. A variable not bound yet is read by name, with its error.
                if (TolvarineValue& v = r[pc->a]; !isUnbound(v)) [[likely]]
                    RETURN_VALUE(v);
                SlowPaths::returnByName(in, *pc);
                LEAVE(Completion::returnValue);
            }
            OP(end) {
                LEAVE(Completion::normal);
            }
            OP(breakLoop)
            OP(continueLoop) {
                in.signalLine = pc->node<Statement>().line;
                JUMP();
            }
            OP(loopEnter) {
                ++in.loopDepth;
                ++in.callLoopDepth;
                NEXT();
            }
            OP(loopExit) {
                --in.loopDepth;
                --in.callLoopDepth;
                NEXT();
            }
            OP(passStop) {
                if (in.stop->load(std::memory_order_relaxed)) [[unlikely]]
                    throwStopped();
                NEXT();
            }
            OP(forPrepare) {
                if (!SlowPaths::forPrepare(in, &r[pc->a], *pc)) JUMP();
                NEXT();
            }
            OP(forTest) GO(forTest);
            OP(forStep) {
                if (in.stop->load(std::memory_order_relaxed)) [[unlikely]] {
                    if (!(pc->flag & bytecode::kStepLeavesStop)) throwStopped();
                }
                TolvarineValue* bounds = &r[pc->a];
                const std::int64_t end = bounds[1].integerValue(), step = bounds[2].integerValue();
                std::int64_t counter;
                // A step past the 64-bit range would also pass the end value, which lies inside the range.
                if (__builtin_add_overflow(bounds[0].integerValue(), step, &counter)) NEXT();
                // The counter's register holds an Integer from forPrepare on: nothing to release.
                writeBits(bounds[0], std::bit_cast<std::uint64_t>(counter), ValueType::Integer);
                if (step > 0 ? counter > end : counter < end) NEXT();
                if (!(pc->flag & bytecode::kCounterInRegister))
                    putInteger(in.environment->valueAt(0), counter);
                JUMP();
            }
            OP(forStepUp) {
                if (in.stop->load(std::memory_order_relaxed)) [[unlikely]] {
                    if (!(pc->flag & bytecode::kStepLeavesStop)) throwStopped();
                }
                TolvarineValue* bounds = &r[pc->a];
                std::int64_t counter;
                if (__builtin_add_overflow(bounds[0].integerValue(), bounds[2].integerValue(), &counter)) NEXT();
                writeBits(bounds[0], std::bit_cast<std::uint64_t>(counter), ValueType::Integer);
                if (counter > bounds[1].integerValue()) NEXT();
                JUMP();
            }
            OP(forExit) {
                closeLoopScope(in);
                NEXT();
            }
            OP(forEachPrepare) {
                SlowPaths::forEachPrepare(in, &r[pc->a], *pc);
                NEXT();
            }
            OP(forEachNext) {
                if (in.stop->load(std::memory_order_relaxed)) [[unlikely]] {
                    if (!(pc->flag & bytecode::kStepLeavesStop)) throwStopped();
                }
                // A text's next character, past its first, where it is one ASCII byte that the byte after
                // it, ASCII too, leaves alone (most characters of most texts): the shared text of it, in
                // the item's register, the scope's binding or both.
                TolvarineValue* const state = &r[pc->a];
                if (state[0].isText()) [[likely]] {
                    const std::string_view text = state[0].textView();
                    const auto at = std::size_t(state[1].integerValue());
                    if (at >= text.size()) NEXT();
                    const auto byte = static_cast<unsigned char>(text[at]);
                    if (at != 0 && byte - 0x20u < 0x5Fu &&
                        (at + 1 == text.size() || static_cast<unsigned char>(text[at + 1]) < 0x80))
                        [[likely]] {
                        writeBits(state[1], at + 1, ValueType::Integer);
                        if (pc->flag & bytecode::kItemRegister) state[2].assignAsciiCharacter(byte);
                        if (!(pc->flag & bytecode::kItemInRegister))
                            in.environment->valueAt(0).assignAsciiCharacter(byte);
                        JUMP();
                    }
                }
                if (SlowPaths::forEachNext(in, &r[pc->a], *pc)) JUMP();
                NEXT();
            }
            OP(local) GO(readLocal);
            OP(storeLocal) GO(writeLocal);
            OP(defineLocal) GO_WITH_FRAME(defineLocal);
            OP(callName) {
                // A Function or Sub in registers runs in this loop's next frame, with no other native
                // frame between the two (a recursion's every level takes only that); anything else
                // through callNamed.
                // The callee as the tree reads it: a Function is most often a global the resolver
                // placed, read where this call last found it while the scopes keep their shape; anything
                // else by the tree's way, with its error.
                // The slot noted with the epoch is never null: the common path reads it and goes on. Each
                // test is expected to pass on its own, so that the compiler lays that path in line.
                // The common call, the one a recursion makes at every level, goes straight in with nothing
                // on its way that may call out or fail, so that it keeps none of its values aside on the
                // native stack; any other goes on at callNameApart, which reads the callee again.
                // The epoch also tells that no names leaked: a callee is never noted once they did
                // (globalCallee), and the shape changes as they do (Internals::leakNames).
                {
                    const Chunk::CallRecord& record = callRecordOf(*pc);
                    if (__builtin_expect(pc->target < 0, 1) &&
                        __builtin_expect(calleeStillFound(in, record), 1) &&
                        doors.enterStraight(record, false, callerFrame())) [[likely]]
                        DISPATCH();
                }
                goto callNameApart;
            }
            OP(callMember) {
                if (pc->flag & bytecode::kAroundHeld) [[unlikely]] {
                    callMemberAroundHeld(*chunk, *pc, r);
                    NEXT();
                }
                // A user method with bytecode runs in this loop's next frame, as callName's Functions do.
                const TolvarineValue* const receiver = receiverOf(in, *chunk, r, pc);
                Frame* const slot = top + 1;
                if (const Chunk* body = enterMethodCall(in, *slot, *pc, r, receiver, callerFrame(), depthEnd)) {
                    // A body keeping its variables by name (no Me given) has no registers to move the
                    // arguments into: it takes them from the frame its entry bound.
                    doors.push(slot, *body, doors.registersOf(slot, *body), slot->self);
                    DISPATCH();
                }
                callMemberFromRegisters(*pc, r, pc->flag & bytecode::kReceiverInRegister && !isUnbound(r[pc->target])
                                                    ? &r[pc->target]
                                                    : nullptr);
                NEXT();
            }
            OP(callLibrary) {
                // A module's function, or a built-in method of a text, number or container that writes
                // nothing back, called straight; any other
                // call is callMember's from now on. A name not bound yet (a module the run binds as it is
                // first read) goes the general way, as callMember's call then goes.
                // A built-in method runs no program code: a loop holding the file's variables calls it
                // as any other loop does.
                const TolvarineValue* const receiver = receiverOf(in, *chunk, r, pc);
                if (receiver) [[likely]] {
                    if (!receiver->isObject()) [[likely]] {
                        // No loop's Vars to note: a built-in method reads or binds no name.
                        if (detail::callBuiltinMethodOnTree(in, *pc, r, *receiver)) [[likely]]
                            NEXT();
                    } else if (!(pc->flag & bytecode::kAroundHeld)) {
                        if (callLibraryFromRegisters(*pc, r, *receiver)) NEXT();
                    } else {
                        // An object's library function: noted, so that a callback into the program
                        // finds the loop's variables in their scope (Machine::heldCall).
                        heldCall = {chunk, r, pc, false};
                        const bool made = callLibraryFromRegisters(*pc, r, *receiver);
                        if (heldCall.stored) [[unlikely]]
                            settleHeldCall(made);
                        heldCall.chunk = nullptr;
                        if (made) NEXT();
                    }
                } else if (pc->target < 0) {
                    if (pc->flag & bytecode::kAroundHeld)
                        callMemberAroundHeld(*chunk, *pc, r);
                    else
                        callMemberFromRegisters(*pc, r, nullptr);
                    NEXT();
                }
                const_cast<Instruction*>(pc)->op = Op::callMember;
                DISPATCH();
            }
            OP(index) GO(readElement);
            OP(indexText) {
                SlowPaths::indexText(in, *chunk, r, *pc, operandAt(in, *chunk, r, pc->b));
                NEXT();
            }
            OP(member) {
                SlowPaths::readMember(in, *chunk, r, *pc, operandAt(in, *chunk, r, pc->b));
                NEXT();
            }
            OP(selfMember) GO_WITH_FRAME(readSelfMember);
            OP(selfObject) GO_WITH_FRAME(selfObject);
            OP(setSelfMember) GO_WITH_FRAME(writeSelfMember);
            OP(addSelfMember) GO_WITH_FRAME(addSelfMember);
            OP(array) {
                SlowPaths::array(r, *pc);
                NEXT();
            }
            OP(dictionary) {
                SlowPaths::dictionary(r, *pc);
                NEXT();
            }
            OP(storeIndex) GO(writeElement);
            OP(append) {
                TolvarineValue* global =
                    pc->target >= 0 ? globalSlot(in, *chunk, std::uint32_t(pc->target)) : nullptr;
                SlowPaths::appendElement(in, global, r, *pc);
                NEXT();
            }
            OP(holdText) GO(holdText);
            OP(appendTerms) {
                SlowPaths::appendTerms(in, r, *pc, *top,
                                       pc->flag & bytecode::kHeldInGlobal ? globalSlot(in, *chunk, pc->b)
                                                                          : nullptr);
                JUMP();
            }
            OP(global) GO(readGlobal);
            OP(storeGlobal) GO(writeGlobal);
            OP(counter) GO(readCounter);
            OP(extendGlobal) GO(extendGlobal);
            OP(equalJumpLetter) GO(letterEqualityJump<true>);
            OP(notEqualJumpLetter) GO(letterEqualityJump<false>);
            OP(print) {
                SlowPaths::printValue(in, r[pc->a]);
                NEXT();
            }
            OP(callLean) {
                // callName's straight entry where the body its record keeps enters lean (Chunk::leanEntry),
                // with the body's tests known: its frame aside, its one or two parameters alone to place, its
                // check of the stop flag made here. Any other call goes the general way, as callName's does,
                // whose entry keeps the op in step with the body it finds (Machine::prepareCall): a changed
                // scope (the epoch) alone leaves the call lean.
                {
                    const Chunk::CallRecord& record = callRecordOf(*pc);
                    if (__builtin_expect(calleeStillFound(in, record), 1) &&
                        doors.enterStraight(record, true, callerFrame())) [[likely]]
                        DISPATCH();
                }
                goto callNameApart;
            }
            callNameApart : {
                // Every call by name that bodyEnteredStraight did not take. Everything read again (the
                // compiler would otherwise carry the common path's values here, keeping them aside).
                asm volatile("" ::: "memory");
                const CallExpr& site = pc->node<CallExpr>();
                const Chunk::CallRecord& record = callRecordOf(*pc);
                const TolvarineValue* called;
                // The epoch says no names leaked as well (callName's case).
                if (__builtin_expect(pc->target < 0, 1) &&
                    __builtin_expect(calleeStillFound(in, record), 1)) {
                    called = record.calleeSlot;
                } else {
                    const TolvarineValue* calledSlot = pc->target < 0 ? globalCallee(in, site, record) : nullptr;
                    called = calledSlot ? calledSlot : &SlowPaths::calleeByName(in, r, *pc);
                }
                Frame* const slot = top + 1;
                if (const Chunk* body = enterCall(in, *slot, *called, site, *pc, callerFrame(), depthEnd)) {
                    doors.push(slot, *body, doors.registersOf(slot, *body), nullptr);
                    DISPATCH();
                }
                callNamed(*pc, r, *called);
                NEXT();
            }
            leaveReturned : {
                // A body this loop entered returned a value: its frame ends, its call gives back what its
                // entry changed, and the caller goes on at its call instruction with the value.
                doors.pop(false, nullptr);
                putReturned(r[pc->a], returnedBits);
                NEXT();
            }
            returnToCaller : {
                // The same for a Return whose value is in the caller's register already, at the caller's
                // call instruction.
                doors.pop(false, nullptr, true);
                NEXT();
            }
            leaveBody : {
                // The same for any other completion, which the caller takes as a call takes it.
                doors.pop(false, nullptr);
                if (completion == Completion::returnValue) {
                    putReturned(r[pc->a], returnedBits);
                    NEXT();
                }
                // A Sub's end: as a statement, no value and the statement's nil skipped (its register keeps
                // what it held before the call, which needed no release); a method's, Nil without the general
                // completion's call.
                if (completion == Completion::normal) {
                    if (pc->flag & bytecode::kDropsResult) {
                        pc += 2;
                        DISPATCH();
                    }
                    if (pc->op == Op::callMember) {
                        putBits(r[pc->a], 0, ValueType::Null);
                        NEXT();
                    }
                }
                SlowPaths::calledResult(in, r[pc->a], completion);
                NEXT();
            }
#if !defined(__GNUC__)
            }
#endif
        } catch (const std::bad_alloc&) {
            if (heldCall.chunk && heldCall.registers == r) [[unlikely]]
                settleHeldCall(false);
            // What the statement allocated has been given back; the program may catch the error and go on.
            if (!chunk->heldGlobals.empty()) storeHeldGlobals(in, *chunk, r, indexIn(*chunk, pc));
            heldStored = true;
            throwOutOfMemory(pc->line);
        }
    }
    catch (TolvarineError& e) {
        // A noted library call of this body that failed: its loop's variables back in their registers
        // first, where its callback stored them.
        if (heldCall.chunk && heldCall.registers == r) [[unlikely]]
            settleHeldCall(false);
        // From the innermost body out: a Break or Continue thrown out of a call ends or skips the pass
        // of the loop around it, as the tree's loops turn it back into their completion. Each body the
        // error leaves gives its held file variables back to their scope, its frame ends and its call
        // gives back what its entry changed, noting its frame in the error; past the native level's
        // first body the error travels on.
        for (bool stored = std::exchange(heldStored, false);; stored = false) {
            const std::int32_t at = indexIn(*chunk, pc);
            if (const std::int32_t target = signalTarget(in, *chunk, *top, e, at); target >= 0) {
                pc = chunk->code.data() + target;
                break;
            }
            if (!stored && !chunk->heldGlobals.empty()) storeHeldGlobals(in, *chunk, r, at);
            if (top == first) throw;
            doors.pop(true, &e);
        }
    }
    catch (...) {
        if (heldCall.chunk && heldCall.registers == r) [[unlikely]]
            settleHeldCall(false);
        // A failure of another kind passes every body of this loop on its way out.
        while (top != first)
            doors.pop(true, nullptr);
        throw;
    }
}
#undef OP
#undef callerFrame
#undef LEAVE
#undef RETURN_VALUE
#undef DISPATCH
#undef NEXT
#undef JUMP
#undef JUMP_TO
#undef GO
#undef GO_WITH_FRAME
#undef GO_ON
}

} // namespace tolvarine
