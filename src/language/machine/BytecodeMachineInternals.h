// What the bytecode machine's files share, and nothing else includes: BytecodeMachine.cpp (the dispatch
// loop), BytecodeSlowPaths.cpp (each instruction's general path, out of line) and BytecodeFrames.cpp
// (entering and leaving a call's frame, the registers spilled into a scope). The register helpers here are
// inline: the loop writes numbers and Booleans through them without a call.
#pragma once

#include "language/bytecode/Bytecode.h"
#include "language/bytecode/BytecodeMachine.h"
#include "language/tree/CallFrames.h"
#include "language/tree/FastArithmetic.h"
#include "language/tree/Interpreter.h"
#include "language/tree/MemberSites.h"

#include <bit>
#include <cstring>
#include <new>

namespace tolvarine::bytecode {

// One body running in the machine's loop: the one record of its state, a level of the machine's frame
// stack (BytecodeMachine.cpp), innermost last. The machine pushes it as the loop enters the body, from
// the body a native level begins with (Machine::run) or from a call of a body in the loop (enterCall,
// enterMethodCall, then pushFrame in the loop), and pops it as the body returns, or as a failure leaves it
// (popFrame in the loop: closeBody, then leaveCall or leaveCallFailing). One per level of a recursion:
// kept small. Storage the stack reuses, never constructed: the entry writes every field a later read
// needs before anything reads it, so a call's every level zeroes none of them first.
struct Frame {
    // ---- The body and its registers: what the tree's questions read through Machine::registerFrame
    // (Me in a register, the registers spilled, the body's own scope).
    TolvarineValue* registers;
    const Chunk* chunk;
    // The body's own scope (its call's frame); the caller's scope where the body runs with its frame
    // aside (Chunk::frameless) until it takes the frame.
    Environment* scope;
    // The variables moved into the scope: from then on the body reads and writes them there by name.
    bool spilled;
    // A method's Me while the body keeps it in its register and it is an object, else nullptr. The
    // register holds it (no instruction writes that register) until the variables move to the scope.
    TolvarineInstance* me;
    // The loop depth the body began at, where it opens a loop (Chunk::opensLoops).
    std::int64_t loopDepth;

    // ---- What the call's entry changed (Machine::enterFrame), given back on every exit (leaveCall).
    // Not used in a level's first frame, which no call of the loop entered, but its null callable.
    TolvarineCallable* callable; // counted while the call runs, whatever the body rebinds (by the
                                 // caller's frame where that holds the same: machine::callerCounts)
    Environment* savedScope;     // its count moved here from the current scope; null for a body entered
                                 // with its frame aside
    Environment* savedFrameScope;
    std::int32_t savedCallLoopDepth;
    // In a frame whose body keeps its variables by name (no Chunk::registers), which only a native level's
    // first body and a method's entered apart are: how many frames down the innermost frame with registers
    // lies, 0 where none does (Machine::registerFrame; kept in the padding beside the loop count).
    std::int32_t registersBelow;
    // A method's receiver, for a body keeping Me in a register (read before the body's first instruction).
    const TolvarineValue* self;
#if defined(__SANITIZE_ADDRESS__)
    // The stack segment the call began, if any (CallFrames.cpp).
    bool segmentCut;
    const void* outerBottom;
    std::size_t outerSize;
    char* savedSegmentTop;
#endif

    // ---- Where the caller goes on: its call instruction; null in a level's first frame.
    const Instruction* resume;
    // In a level's first frame, where the debugger attached: its stack's depth as the level began, above
    // which the level's calls belong (Machine::reportEnteredFrames).
    std::size_t levelDepth;
};

} // namespace tolvarine::bytecode

namespace tolvarine::bytecode::machine {

// ---- The call's tricks, each named once with the invariant it rests on, and checked where the build
// checks its nodes (kCheckedNodes: the sanitizer tree), so that every program table and fuzzer run there
// holds it. A broken one ends the process with its name (BytecodeFrames.cpp).
[[noreturn, gnu::noinline, gnu::cold]] void callInvariantBroken(const char* what);

constexpr std::size_t kKindOffset = 8; // a value's kind follows its 8-byte payload (Value.h)

// The caller's record: a call the loop enters takes the frame stack's slot right above the running
// body's (one block that never moves), so its caller's frame is the one below its own, and no frame
// keeps a pointer to its caller. Checked: that frame is a running body's.
[[gnu::always_inline]] inline const Frame& callerOf(const Frame& call) {
    const Frame& caller = (&call)[-1];
    if constexpr (kCheckedNodes)
        if (!caller.chunk || !caller.registers) callInvariantBroken("callerOf: no body below the call's frame");
    return caller;
}
// And where the call's resume is known (its exit): the caller goes on at an instruction of its own body.
inline void checkResumesInCaller(const Frame& call) {
    if constexpr (kCheckedNodes) {
        const Chunk& caller = *callerOf(call).chunk;
        if (call.resume < caller.code.data() || call.resume >= caller.code.data() + caller.code.size())
            callInvariantBroken("callerOf: the call resumes outside its caller's body");
    }
}

// A frame set aside: a body entered with its frame aside (Chunk::frameless) saves no scope, and every
// other entry saves the caller's current scope, which is never null while a run goes on; so a null saved
// scope alone tells the exit that the caller's scope is still current. Checked as an entry saves one.
[[gnu::always_inline]] inline bool frameSetAside(const Frame& call) {
    return !call.savedScope;
}
inline void checkScopeSaved(const Environment* saved) {
    if constexpr (kCheckedNodes)
        if (!saved) callInvariantBroken("frameSetAside: an entry saved a null scope");
}

// A callee still found: a call by name notes its callee's slot with the scopes' shape epoch only while no
// names leaked, and names leaking changes the shape (Internals::leakNames); so one test of the epoch says
// both that the slot holds the name's binding and that no leaked name hides it.
[[gnu::always_inline]] inline bool calleeStillFound(Interpreter& in, const Chunk::CallRecord& record) {
    const bool found = record.calleeEpoch == Environment::shapeEpoch();
    if constexpr (kCheckedNodes)
        if (found && detail::Internals::namesLeaked(in))
            callInvariantBroken("calleeStillFound: the epoch held while names leaked");
    return found;
}

// The kind a caller's register keeps once its value moved into a callee's (leaveMovedFrom): its low two
// bits, the kind itself for a kind that counts nothing (numbered below 4) and one of those for a counted
// kind (numbered from 8), whose storage the register then no longer holds; one `and` in place.
constexpr std::uint8_t kKindAfterMoveMask = 3;
static_assert(std::uint8_t(ValueType::Integer) < 4 && std::uint8_t(ValueType::Double) < 4 &&
              std::uint8_t(ValueType::Boolean) < 4 && std::uint8_t(ValueType::Null) < 4);
// An argument's register once its value moved into the callee: left with a kind that counts nothing,
// over bits that mean nothing (an argument's register is a temporary of its call, which nothing reads
// before an instruction writes it again). Checked: the register holds nothing to release.
[[gnu::always_inline]] inline void leaveMovedFrom(TolvarineValue& argument) {
    reinterpret_cast<unsigned char*>(&argument)[kKindOffset] &= kKindAfterMoveMask;
    if constexpr (kCheckedNodes)
        if (argument.hasPayload()) callInvariantBroken("leaveMovedFrom: a moved argument still counts");
}

// A lean call's op: a call by name of a global callee is callLean exactly while the body its record
// keeps enters lean (Chunk::leanEntry), whose case then asks nothing of the body; prepareCall, the one
// writer of the record's body for a call by name, rewrites the op with it. Checked as callLean enters.
inline void keepCallOpInStep(const Instruction& i, const Chunk& body) {
    if (i.target < 0) const_cast<Instruction&>(i).op = body.leanEntry ? Op::callLean : Op::callName;
}
[[gnu::always_inline]] inline void checkLeanEntry(const Chunk::CallRecord& record) {
    if constexpr (kCheckedNodes)
        if (!record.enteredBody || !record.enteredBody->leanEntry)
            callInvariantBroken("keepCallOpInStep: callLean keeps a body that does not enter lean");
}

// A frame's registersBelow for a body keeping its names in scopes, pushed above `below` (nullptr where
// the stack is empty): the frame below where it has registers, else whatever that one found, so that the
// innermost register frame is found in one step at any depth (a recursion through bodies in scopes).
inline void noteRegistersBelow(Frame& frame, const Frame* below) {
    if (!below) {
        frame.registersBelow = 0;
    } else if (below->chunk->registers) {
        frame.registersBelow = 1;
    } else {
        frame.registersBelow = below->registersBelow == 0 ? 0 : below->registersBelow + 1;
    }
}

#if defined(__SANITIZE_ADDRESS__)
// The stack segment of a call the loop entered (detail::StackSegment): begun at its caller's native frame
// as the call enters, ended as it returns or fails.
inline void startStackSegment(char* caller, Frame& call) {
    call.segmentCut = false;
    detail::StackSegment::start(caller, call.segmentCut, call.outerBottom, call.outerSize,
                                call.savedSegmentTop);
}
inline void endStackSegment(Frame& call, bool failing) {
    detail::StackSegment::end(call.segmentCut, call.outerBottom, call.outerSize, call.savedSegmentTop,
                              failing);
    call.segmentCut = false;
}
#endif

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
// The body's parameters (and a method's Me) into their registers, other than by the plain move of a
// call from the bytecode (BytecodeFrames.cpp).
void enterRegisters(const Chunk& chunk, Frame& live, TolvarineValue* arguments, bool leaked,
                    const TolvarineValue* self);
// What leaveCall does apart from its common case (BytecodeFrames.cpp). Cold: the compiler then lays
// every test on the way to it out of the common path's line, whatever it guesses of each test alone.
[[gnu::cold]] void releaseFrameApart(Interpreter& in, std::size_t used, Environment* frame);
void releaseCallable(TolvarineCallable* callable);

// Whether a call the loop enters now, into frame `slot` at call frame `used`, finds everything in place, so
// that its entry makes no call of its own: the depth allowed (the frame below the level's bound
// `depthEnd`, Machine::run), the frame ready. The stack's floor is not asked: such a call runs in the
// machine's loop, whose native frame stays where it is (the native level that loop began on passed the
// floor as it was entered, and every native call made from it asks again). Each test is expected to pass
// on its own: the compiler then lays the entry that follows in line, the way apart out of it.
[[gnu::always_inline]] inline bool callInPlace(Interpreter& in, std::size_t used, const Frame* slot,
                                               const Frame* depthEnd) {
    return __builtin_expect(slot < depthEnd, 1) && __builtin_expect(detail::callFrameReady(in, used), 1);
}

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
    static void member(Interpreter& in, TolvarineValue* r, const Instruction& i);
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

namespace tolvarine {

namespace bytecode::machine {
// Whether the frame below a call's (its caller's, which a level's first frame is too) counts the call's
// callable: a body calling itself, whose caller's count then keeps the callable, and so its bytecode,
// until after the call ends, whatever the body rebinds. A call with its frame aside takes a count of its
// own only where it does not (Machine::enterFrame), and its exit gives back only that (leaveCall); the
// two ask the same frames, which no running call changes. A level's first frame counts nothing (its
// callable is null): whatever ran it holds the callee.
[[gnu::always_inline]] inline bool callerCounts(const Frame& call) {
    return callerOf(call).callable == call.callable;
}
} // namespace bytecode::machine

[[gnu::always_inline]] inline void bytecode::Machine::enterFrame(Interpreter& in, Frame& call,
                                                                 const TolvarineCallable& callable,
                                                                 const detail::UserRoutine& routine,
                                                                 std::size_t used, char* caller,
                                                                 bool frameless) {
    call.callable = const_cast<TolvarineCallable*>(&callable);
    if (frameless) {
        // The frame stays aside until the body needs it (takeOwnScope), which takes it then from the frame
        // stack; the caller's scope, frame scope, loop count, file and parsed file stay current, as
        // nothing in the body reads them (a failure leaving it takes the routine's file:
        // leaveCallFailing).
        call.savedScope = nullptr;
        // A recursion: the caller's frame counts the callable until it ends, after this call
        // (machine::callerCounts).
        if (!machine::callerCounts(call)) callable.retain();
    } else {
        callable.retain();
        in.callFramesInUse = used + 1;
        Environment* const frame = in.callFrames[used].get();
        frame->retain();
        call.savedScope = std::exchange(in.environment, EnvironmentRef::adopt(frame)).detach();
        machine::checkScopeSaved(call.savedScope);
        call.savedFrameScope = std::exchange(in.frameScope, frame);
        call.savedCallLoopDepth = std::int32_t(std::exchange(in.callLoopDepth, 0));
        // The caller's file and parsed file are its body's (bytecode::Chunk::fileName): not kept here.
        in.currentFileName = routine.fileName;
        in.currentProgram = &routine.program;
    }
    // No entry on the call stack: a failure leaving the call makes its frame (leaveCallFailing).
#if defined(__SANITIZE_ADDRESS__)
    bytecode::machine::startStackSegment(caller, call);
#else
    (void)caller;
#endif
}

// The frame of depth `used`, taken from the current scope with its count: a frame nothing was bound in
// and nothing holds but the frame stack and that count is ready for the next call as it is, once that
// count goes; any other apart. The standard library's names asked last: a frame without any (most) goes
// on to its release past that test's other reads.
[[gnu::always_inline]] inline void bytecode::Machine::giveFrameBack(Environment* frame, std::size_t used) {
    if (const std::int32_t count = frame->useCount(); count != 2 || !frame->values().empty() ||
                                                      used >= detail::kFramesKeepingIndex ||
                                                      !frame->stdlibNames.empty()) [[unlikely]]
        bytecode::machine::releaseFrameApart(interpreter, used, frame);
    else
        frame->releaseCounted(count);
}

inline void bytecode::Machine::noteExitsApart() {
    exitsApart = reportsFrames || !scopesSetAside.empty();
}

// Inline in the loop (callName, callMember), where a call's every level passes; leaveCallFailing's
// in BytecodeFrames.cpp.
[[gnu::always_inline]] inline void bytecode::Machine::leaveCall(Interpreter& in, Frame& call,
                                                                const Chunk& caller, bool mayHaveSetAside) {
#if defined(__SANITIZE_ADDRESS__)
    bytecode::machine::endStackSegment(call, false);
#endif
    // A body that ran with its frame aside (Chunk::frameless) left the caller's scope current, unless it
    // took its frame (Machine::takeOwnScope), which goes back here. Only a call by name enters one,
    // and there most often: a Function without loops is where a call costs most (a recursion). Told by
    // the saved scope alone, which every other entry sets: asking the call's op first cost every exit a
    // read and a branch more.
    if (machine::frameSetAside(call)) [[likely]] {
        if (mayHaveSetAside && !scopesSetAside.empty()) [[unlikely]]
            giveOwnScopeBack(call);
        // A recursion's call (machine::callerCounts) ends here: the caller's frame keeps the count, and its
        // body is the caller's, whose file and parsed file are current, or were as the caller began (a
        // body with its frame aside reads neither; nothing it called left another).
        if (machine::callerCounts(call)) return;
        in.currentFileName = caller.fileName;
        in.currentProgram = caller.program;
    } else {
        in.currentFileName = caller.fileName;
        in.currentProgram = caller.program;
        in.callLoopDepth = call.savedCallLoopDepth;
        in.frameScope = call.savedFrameScope;
        // The callee's frame is current again here (its body's exit left the scopes it opened), and is
        // the frame stack's at `used`: taken from the current scope with its count, the caller's scope put
        // back with the count the entry took over, no count changed on the way.
        Environment* const frame = in.environment.detach();
        if (!frame) __builtin_unreachable();
        {
            EnvironmentRef caller = EnvironmentRef::adopt(call.savedScope);
            in.environment.swap(caller);
        }
        giveFrameBack(frame, --in.callFramesInUse);
    }
    // Last: it may be the callee's last count, and end its body's bytecode.
    if (call.callable->release()) [[unlikely]]
        bytecode::machine::releaseCallable(call.callable);
}

// What CallFrameLease and RunningCall do together, saving only what the call changes (a plain run: no
// debugger, so no debugger's frame and no breakpoint lines of another file). Whatever may fail (the
// depth, allocations) comes before the first change. Inline in the machine's loop (callName): a call that
// finds the callee it last entered straight (its serial: a Function or Sub in registers taking this count
// of arguments) with everything in place (the depth allowed, its frame ready) makes no call of its own
// before the body's, and keeps nothing that widens the loop's native frame, which a recursion takes once
// per level. Anything else is checked and made ready apart by prepareCall, which takes the call again.
[[gnu::always_inline]] inline const bytecode::Chunk*
bytecode::Machine::enterCall(Interpreter& in, Frame& call, const TolvarineValue& callee, const CallExpr& site,
                             const Instruction& i, char* caller, const Frame* depthEnd) {
    if (!callee.isCallable()) [[unlikely]]
        return nullptr;
    const TolvarineCallable& callable = callee.callable();
    const std::size_t used = in.callFramesInUse;
    // The body the call kept with the callee's serial: the serial says the callee is that body's routine's.
    const Chunk::CallRecord& record = callRecordOf(i);
    const bytecode::Chunk* const body = record.enteredBody;
    const auto* const routine = static_cast<const detail::UserRoutine*>(callable.userRoutine);
    if (callable.serial != record.calleeSerial || !machine::callInPlace(in, used, &call, depthEnd)) [[unlikely]]
        return prepareCall(call, callee, site, i, caller);
    enterFrame(in, call, callable, *routine, used, caller, body->frameless);
    return body;
}

[[gnu::always_inline]] inline const bytecode::Chunk*
bytecode::Machine::enterMethodCall(Interpreter& in, Frame& call, const Instruction& i, TolvarineValue* r,
                                   const TolvarineValue* receiver, char* caller, const Frame* depthEnd) {
    // A receiver the machine found, whose method is where the site last found it and is the one this
    // call last entered straight (so a method call, with this count of arguments and a body in
    // registers), with everything in place: no call made on the way.
    if (!receiver) [[unlikely]]
        return enterMethodCallApart(call, i, r, receiver, caller);
    // A text, a number, a dictionary...: no user method, the general call's (apart would read the same
    // storage again to find that).
    if (!receiver->isObject()) [[unlikely]]
        return nullptr;
    const auto& e = i.node<CallExpr>();
    const auto& m = e.callee->as<MemberAccessExpr>();
    const TolvarineInstance& instance = receiver->instance();
    if (!detail::objectSiteFound(m.site, instance, detail::siteMethod)) [[unlikely]]
        return enterMethodCallApart(call, i, r, receiver, caller);
    const TolvarineCallable& method = *instance.methods.entries()[m.site.index].value;
    const std::size_t used = in.callFramesInUse;
    const Chunk::CallRecord& record = callRecordOf(i);
    const bytecode::Chunk* const body = record.enteredBody;
    const auto* const routine = static_cast<const detail::UserRoutine*>(method.userRoutine);
    if (method.serial != record.calleeSerial || !machine::callInPlace(in, used, &call, depthEnd)) [[unlikely]]
        return enterMethodCallApart(call, i, r, receiver, caller);
    call.self = receiver;
    enterFrame(in, call, method, *routine, used, caller, false);
    return body;
}

} // namespace tolvarine
