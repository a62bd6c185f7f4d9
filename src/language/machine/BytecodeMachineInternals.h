// What the bytecode machine's files share, and nothing else includes: BytecodeMachine.cpp (the dispatch
// loop), BytecodeSlowPaths.cpp (each instruction's general path, out of line) and BytecodeFrames.cpp
// (a call's cold half, the registers spilled into a scope), with what a call is (BytecodeCall.h). The
// register helpers here are inline: the loop writes numbers and Booleans through them without a call.
#pragma once

#include "language/bytecode/Bytecode.h"
#include "language/bytecode/BytecodeMachine.h"
#include "language/machine/BytecodeCall.h"
#include "language/tree/CallFrames.h"
#include "language/tree/FastArithmetic.h"
#include "language/tree/Interpreter.h"
#include "language/tree/MemberSites.h"

#include <bit>
#include <cstring>
#include <new>

namespace tolvarine::bytecode::machine {

// A register of a body's own variable whose Var has not run (or that moved to the scope): reading or
// writing it goes by name, as the tree does when a name's binding is not there yet. The marker is a kind
// no value has; a marked register holds nothing to release, and the machine never hands one out.
static_assert(sizeof(TolvarineValue) == 16);
[[gnu::always_inline]] inline bool isUnbound(const TolvarineValue& v) {
    return std::uint8_t(v.type()) == TolvarineValue::kNoValueKind;
}
// The register at a byte offset from the frame's first (the offsets the typed arithmetic forms keep).
[[gnu::always_inline]] inline TolvarineValue& registerAt(TolvarineValue* r, std::uint32_t offset) {
    return *reinterpret_cast<TolvarineValue*>(reinterpret_cast<unsigned char*>(r) + offset);
}
// The register operand of an op with an immediate, at the index its c keeps doubled: an address scales
// that by 8, where it cannot scale b by the 16 bytes of a register.
[[gnu::always_inline]] inline const TolvarineValue& immediateOperand(TolvarineValue* r, const Instruction& i) {
    return registerAt(r, std::uint32_t(i.c) * 8);
}
inline void markUnbound(TolvarineValue& slot) {
    slot = TolvarineValue();
    reinterpret_cast<unsigned char*>(&slot)[kKindOffset] = TolvarineValue::kNoValueKind;
}

// What an operand reads where a main file variable is not where it was last found: a kind no value has,
// so every fast path passes it to the general one, which reads the variable by name.
alignas(TolvarineValue) inline constexpr unsigned char kUnreadableBytes[sizeof(TolvarineValue)] = {
    0, 0, 0, 0, 0, 0, 0, 0, TolvarineValue::kNoValueKind, 0, 0, 0, 0, 0, 0, 0};
static_assert(kKindOffset == 8);
inline const TolvarineValue& unreadable() { return *reinterpret_cast<const TolvarineValue*>(kUnreadableBytes); }

// The expression an operand register or variable stands for.
inline const Expression& bareOperand(const Expression& e) {
    const Expression* x = &e;
    while (x->kind == Expression::Kind::grouping)
        x = x->as<GroupingExpr>().expression.get();
    return *x;
}

// The loop of the body whose passes contain instruction `at`, or nullptr.
inline const LoopRange* loopAround(const Chunk& chunk, std::int32_t at) {
    for (const LoopRange& loop : chunk.loops)
        if (at >= loop.begin && at < loop.end) return &loop;
    return nullptr;
}

// Opens a loop's own scope, as the tree's loops do.
inline void openLoopScope(Interpreter& in) {
    in.environment = Environment::make(in.environment);
    ++detail::Internals::loopDepth(in);
    ++detail::Internals::callLoopDepth(in);
}

inline void closeLoopScope(Interpreter& in) {
    --detail::Internals::loopDepth(in);
    --detail::Internals::callLoopDepth(in);
    EnvironmentRef outer = in.environment->parent();
    in.environment = std::move(outer);
}


// What a slot held, released (the slot left Nil): apart, as the machine's loop is too large for the
// compiler to inline a destructor at each of its results.
[[gnu::noinline]] inline void clearSlot(TolvarineValue& slot) {
    slot = TolvarineValue();
}

// Replaces a register's value; inline, where operator= is not.
[[gnu::always_inline]] inline void put(TolvarineValue& slot, TolvarineValue&& value) {
    if (slot.hasPayload()) [[unlikely]]
        clearSlot(slot);
    new (&slot) TolvarineValue(std::move(value));
}

// A Return's value into the transfer slot (Machine::returnedBits), bits alone; the register it
// came from left Nil, for the frame's give-back to find nothing there.
[[gnu::always_inline]] inline void giveReturned(unsigned char* transfer, TolvarineValue& value) {
    std::memcpy(transfer, static_cast<const void*>(&value), sizeof(std::uint64_t));
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    transfer[kKindOffset] = bytes[kKindOffset];
    bytes[kKindOffset] = std::uint8_t(ValueType::Null);
}
// The value in the transfer slot, owned by the taker from here; the slot is not cleared.
[[gnu::always_inline]] inline TolvarineValue takeReturned(const unsigned char* transfer) {
    TolvarineValue value;
    std::memcpy(static_cast<void*>(&value), transfer, sizeof(std::uint64_t));
    reinterpret_cast<unsigned char*>(&value)[kKindOffset] = transfer[kKindOffset];
    return value;
}

[[gnu::always_inline]] inline void writeBits(TolvarineValue& slot, std::uint64_t bits, ValueType kind) {
    auto* bytes = reinterpret_cast<unsigned char*>(&slot);
    std::memcpy(bytes, &bits, sizeof bits);
    bytes[kKindOffset] = std::uint8_t(kind);
}

// What a slot held released, then the number written: apart and cold, with the number as an argument,
// so the inline path keeps the number in a register rather than on the stack across a possible call.
[[gnu::noinline, gnu::cold]] inline void replaceCounted(TolvarineValue& slot, std::uint64_t bits, ValueType kind) {
    slot = TolvarineValue();
    writeBits(slot, bits, kind);
}

// The transfer slot's value into a register, which owns it from here.
[[gnu::always_inline]] inline void putReturned(TolvarineValue& slot, const unsigned char* transfer) {
    if (slot.hasPayload()) [[unlikely]]
        clearSlot(slot);
    std::uint64_t bits;
    std::memcpy(&bits, transfer, sizeof bits);
    writeBits(slot, bits, ValueType(transfer[kKindOffset]));
}

// A number or Boolean written into a slot byte for byte, no value made and destroyed on the way. What
// the slot held is released first where it counts anything.
[[gnu::always_inline]] inline void putBits(TolvarineValue& slot, std::uint64_t bits, ValueType kind) {
    if (slot.hasPayload()) [[unlikely]] {
        replaceCounted(slot, bits, kind);
        return;
    }
    writeBits(slot, bits, kind);
}
// A number or Boolean over a slot that holds one of the same kind (a loop's variable or temporary, most
// often): the payload alone; else as putBits writes it.
[[gnu::always_inline]] inline void putKind(TolvarineValue& slot, std::uint64_t bits, ValueType kind) {
    if (slot.type() == kind) [[likely]] {
        std::memcpy(static_cast<void*>(&slot), &bits, sizeof bits);
        return;
    }
    putBits(slot, bits, kind);
}
[[gnu::always_inline]] inline void putInteger(TolvarineValue& slot, std::int64_t value) {
    putKind(slot, std::bit_cast<std::uint64_t>(value), ValueType::Integer);
}
[[gnu::always_inline]] inline void putDouble(TolvarineValue& slot, double value) {
    putKind(slot, std::bit_cast<std::uint64_t>(value), ValueType::Double);
}
[[gnu::always_inline]] inline void putBoolean(TolvarineValue& slot, bool value) {
    putKind(slot, value ? 1u : 0u, ValueType::Boolean);
}

// A double operation with a literal kept in the instruction, x's on the right: the literal is no NaN (the
// compiler keeps a NaN in a register), so the operands hold one NaN at most, which the hardware returns
// in whichever order it took them, and the rule of two NaNs (FastArithmetic.h) has nothing to choose.
[[gnu::always_inline]] inline double addLiteral(double x, double literal) {
    return x + literal;
}
[[gnu::always_inline]] inline double subtractLiteral(double x, double literal) {
    return x - literal;
}
[[gnu::always_inline]] inline double multiplyLiteral(double x, double literal) {
    return x * literal;
}

// The kind of value an operator's result of each type makes.
constexpr ValueType kindOf(std::int64_t) { return ValueType::Integer; }
constexpr ValueType kindOf(double) { return ValueType::Double; }
constexpr ValueType kindOf(bool) { return ValueType::Boolean; }
constexpr std::uint64_t payloadOf(std::int64_t v) { return std::bit_cast<std::uint64_t>(v); }
constexpr std::uint64_t payloadOf(double v) { return std::bit_cast<std::uint64_t>(v); }
constexpr std::uint64_t payloadOf(bool v) { return v ? 1u : 0u; }

// A copy of a value into a slot; a number, Boolean or Nil byte for byte.
[[gnu::always_inline]] inline void copyValue(TolvarineValue& slot, const TolvarineValue& value) {
    const ValueType kind = value.type();
    if (kind == ValueType::Integer || kind == ValueType::Double || kind == ValueType::Boolean ||
        kind == ValueType::Null) [[likely]] {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        putBits(slot, bits, kind);
        return;
    }
    slot = value;
}

// Me where a method's own scope binds it (Interpreter::selfValue's first look), or the register that
// holds it in a method's body in registers, when it is an object.
[[gnu::always_inline]] inline TolvarineInstance* objectOfMe(Environment& frame, const Frame& live) {
    if (live.me) [[likely]]
        return live.me;
    if (const std::uint32_t at = live.chunk->selfRegister; at != Chunk::kNoSelf && !live.spilled) {
        TolvarineValue& me = live.registers[at];
        return me.isObject() ? &me.instance() : nullptr;
    }
    const auto& bindings = frame.values();
    if (bindings.empty() || bindings.front().name != meSymbol() || !bindings.front().value.isObject()) [[unlikely]]
        return nullptr;
    return &frame.valueAt(0).instance();
}

// An Integer or a Double as a double; false for anything else.
[[gnu::always_inline]] inline bool asNumber(const TolvarineValue& v, double& out) {
    if (v.isDouble()) {
        out = v.doubleValue();
        return true;
    }
    if (!v.isInteger()) return false;
    out = double(v.integerValue());
    return true;
}

// An ordering of two numbers of which at least one is a Double, in doubles: 1 or 0, or -1 when either
// is not a number.
[[gnu::always_inline]] inline int numbersCompare(TokenType op, const TolvarineValue& x, const TolvarineValue& y) {
    double a, b;
    if (!asNumber(x, a) || !asNumber(y, b)) return -1;
    return doublesCompare(op, a, b) ? 1 : 0;
}

// A number plus a Boolean, which counts as 1 or 0: true with the sum in `out`, false where the general
// operator decides (an Integer sum past the 64-bit range, any other kinds).
[[gnu::always_inline]] inline bool addBoolean(const TolvarineValue& x, const TolvarineValue& y, TolvarineValue& out) {
    if (!y.isBoolean()) return false;
    if (x.isInteger()) {
        std::int64_t sum;
        if (__builtin_add_overflow(x.integerValue(), std::int64_t(y.booleanValue()), &sum)) return false;
        putInteger(out, sum);
        return true;
    }
    if (x.isDouble()) {
        putDouble(out, addDoubles(x.doubleValue(), y.booleanValue() ? 1.0 : 0.0));
        return true;
    }
    return false;
}

[[noreturn, gnu::noinline, gnu::cold]] inline void throwStopped() {
    throw TolvarineError::debugStopSignal();
}

[[noreturn, gnu::noinline, gnu::cold]] inline void throwOutOfMemory(std::int64_t line) {
    throw TolvarineError::runtimeError("Out of memory", line);
}

// A Function's name the resolver placed among the globals, where it is bound at its position: noted in
// the call for its next run while the scopes keep their shape (a body whose loop opens a scope changes
// that shape at every call, so this runs inline); nullptr where the tree's way must read it. Never noted
// once names leaked, which the call's common path then need not ask (callName).
[[gnu::always_inline]] inline const TolvarineValue* globalCallee(Interpreter& in, const CallExpr& call,
                                                                  const Chunk::CallRecord& record) {
    const auto& id = call.callee->as<IdentifierExpr>();
    constexpr std::uintptr_t kind = resolution::kResolved | resolution::kGlobal | resolution::kTop;
    if ((id.cache & kind) != (resolution::kResolved | resolution::kGlobal) || detail::Internals::namesLeaked(in))
        return nullptr;
    const auto& bindings = in.globals->values();
    const std::uint32_t at = resolution::position(id.cache);
    if (at >= bindings.size() || bindings[at].name != id.symbol) return nullptr;
    record.calleeSlot = const_cast<TolvarineValue*>(&bindings[at].value);
    record.calleeEpoch = Environment::shapeEpoch();
    return record.calleeSlot;
}

// The values of the file variables that the loop around instruction `at` holds in registers, moved back
// into the file's scope before an error or a stop leaves the loop, or copied there (keepHeld) before a
// pause, where the loop goes on with them (BytecodeFrames.cpp).
void storeHeldGlobals(Interpreter& in, const Chunk& chunk, TolvarineValue* r, std::int32_t at,
                      bool keepHeld = false);
} // namespace tolvarine::bytecode::machine

namespace tolvarine::bytecode {

// Each instruction's general path, out of line (BytecodeSlowPaths.cpp): the loop calls one when the
// operands are not what it handles inline, and gets back what the tree's handler of the instruction's
// node would make, in the register or variable the instruction names. The one door of the machine's
// files to the interpreter's private parts.
struct SlowPaths {
    // Operands and operators: an operand read by name where it is not in place; a binary operator by the
    // general rules (with its literal in the instruction: generalImmediate), a unary one; a comparison the
    // loop could not decide; `v = v + term` on a text.
    static TolvarineValue operandValue(Interpreter& in, const Chunk& chunk, TolvarineValue* r, std::uint16_t x,
                                       const Expression& operand);
    static void generalBinary(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i);
    static void generalImmediate(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i);
    static void generalUnary(Interpreter& in, TolvarineValue& out, const Instruction& i);
    static int decideComparison(Interpreter& in, const Instruction& i);
    static void extendByTerm(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i);

    // A debug run's pause point where the engine's word says something may pause: the line's breakpoint,
    // the attention and the stop flag decide, the registers spilled first (`at`: the point's index).
    [[gnu::cold]] static void pausePoint(Machine& m, Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                         const Instruction& i, std::int32_t at);
    // A statement the tree ran (execute at `at`) that ended other than normally: where a Break or Continue
    // goes on in the loop around it, or -1 where the body ends with the completion (a Return's value
    // passed on first).
    static std::int32_t executed(Interpreter& in, const Chunk& chunk, Completion c, std::int32_t at);

    // Nodes the tree evaluates: an expression for its effect, a condition, a read by name, a literal text
    // or Me.
    static void discard(Interpreter& in, const Instruction& i);
    static void test(Interpreter& in, TolvarineValue& out, const Instruction& i);
    static void readByTree(Interpreter& in, TolvarineValue& out, const Instruction& i);

    // Variables by name: stores and Vars in scopes, and register variables whose Var has not run or that
    // moved to the scope.
    static void storeVariable(Interpreter& in, TolvarineValue& value, const Instruction& i);
    static void defineVariable(Interpreter& in, TolvarineValue& value, const Instruction& i);
    [[gnu::cold]] static void localByName(Interpreter& in, TolvarineValue& out, const Instruction& i);
    // returnLocal's variable where the register does not hold it: the Return's value by name.
    [[gnu::cold]] static void returnByName(Interpreter& in, const Instruction& i);
    [[gnu::cold]] static void storeByName(Interpreter& in, TolvarineValue& value, const Instruction& i);

    // Main file variables not where they were last found: looked for, read or stored by name, and `s = s +
    // ...` extended on one.
    static void globalFound(Interpreter& in, const Chunk& chunk, const Instruction& i);
    static TolvarineValue* findGlobal(Interpreter& in, const Chunk& chunk, std::uint32_t g);
    [[gnu::cold]] static void globalByName(Interpreter& in, const Chunk& chunk, TolvarineValue& out,
                                           const Instruction& i);
    [[gnu::cold]] static void storeGlobalByName(Interpreter& in, const Chunk& chunk, TolvarineValue& value,
                                                const Instruction& i);
    static void extendGlobal(Interpreter& in, const Chunk& chunk, TolvarineValue& out, const Instruction& i);
    static void extendGlobalText(Interpreter& in, const Chunk& chunk, TolvarineValue* slot, TolvarineValue* r,
                                 const Instruction& i);

    // Returns and loops: a Return without a value; For and For Each set up and stepped.
    static void setReturned(Interpreter& in, TolvarineValue& value, const Instruction& i);
    // A Return the tree ran in the body: its value on from returnedValue to the transfer slot, where
    // the body's taker reads it.
    [[gnu::cold]] static void passReturned(Interpreter& in);
    static bool forPrepare(Interpreter& in, TolvarineValue* bounds, const Instruction& i);
    static void forEachPrepare(Interpreter& in, TolvarineValue* state, const Instruction& i);
    static bool forEachNext(Interpreter& in, TolvarineValue* state, const Instruction& i);

    // Calls: the callee or a method's receiver by the tree's way; a completion other than a Return as the
    // call's result.
    static const TolvarineValue& calleeByName(Interpreter& in, TolvarineValue* r, const Instruction& i);
    static const TolvarineValue* receiverByName(Interpreter& in, const Instruction& i);
    [[gnu::cold]] static void calledResult(Interpreter& in, TolvarineValue& out, Completion completion);

    // Containers and members: indexes, members of a value and of Me, literals, element stores, Append, and
    // a text extended in place where a variable, Me's property or an element holds it.
    static void index(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i);
    static void indexText(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i,
                          const TolvarineValue& object);
    // `object` is the operand b as the machine read it in place (unreadable() where it must be read by name).
    static void member(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i,
                       const TolvarineValue& object);
    static void readMember(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i,
                           const TolvarineValue& object);
    static void selfMember(Interpreter& in, TolvarineValue* r, const Instruction& i);
    [[gnu::cold]] static bool selfObject(Interpreter& in, const Instruction& i);
    static void setSelfMember(Interpreter& in, TolvarineValue& value, const Instruction& i);
    // Me's property stored through the instance, where a setter watches its properties.
    static void setWatchedProperty(TolvarineInstance& me, std::size_t index, TolvarineValue& value,
                                   const Instruction& i);
    static void array(TolvarineValue* r, const Instruction& i);
    static void dictionary(TolvarineValue* r, const Instruction& i);
    static void storeElement(Interpreter& in, TolvarineValue* slot, TolvarineValue* r, const Instruction& i);
    static void appendElement(Interpreter& in, TolvarineValue* slot, TolvarineValue* r, const Instruction& i);
    static void appendTerms(Interpreter& in, TolvarineValue* r, const Instruction& i, const Frame& live,
                            TolvarineValue* global);

    static void printValue(Interpreter& in, TolvarineValue& value);

private:
    // The general operator on the operands as Operands reads them (generalBinary, generalImmediate).
    template <class Operands>
    static void binaryInto(Interpreter& in, const Chunk& chunk, TolvarineValue* r, const Instruction& i);
};

} // namespace tolvarine::bytecode
