// The bytecode's machine (Bytecode.h): one loop over a body's instructions, its temporaries in a frame
// of registers on the native stack. Each instruction does what the tree's handler of its node does, in
// the same order and with the same errors; the tree's own handlers serve where the compiler left a node
// to them, so a run may pass between the two forms at any node.
#include "language/Bytecode.h"
#include "language/CallFrames.h"
#include "language/FastArithmetic.h"
#include "language/Interpreter.h"
#include "language/InterpreterCalls.h"
#include "language/InterpreterForms.h"
#include "language/InterpreterMembers.h"
#include "language/InterpreterStatements.h"
#include "language/MemberSites.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace tolvarine {

using bytecode::Chunk;
using bytecode::Instruction;
using bytecode::Op;

namespace {
// Apart and cold: a call path that finds the body compiled keeps nothing of this on its stack frame.
[[gnu::noinline, gnu::cold]] void compileRoutine(const detail::UserRoutine& routine) {
    routine.compileTried = true;
    // A Sub's or Function's frame holds its parameters and Vars alone (a method's may be its caller's
    // scope), so they may live in registers.
    if (!routine.ownFrame)
        routine.compiled = bytecode::compileMethodBody(*routine.body, routine.distinctParameters ? routine.params : nullptr);
    else
        routine.compiled = bytecode::compileBody(*routine.body, routine.distinctParameters ? routine.params : nullptr);
}
} // namespace

const Chunk* Interpreter::compiledBody(const detail::UserRoutine& routine) {
    if (!routine.compileTried) [[unlikely]]
        compileRoutine(routine);
    return routine.compiled.get();
}

Completion Interpreter::executeRoutineBody(const detail::UserRoutine& routine) {
    if (bytecodeEnabled) {
        if (const Chunk* chunk = compiledBody(routine)) return runCompiled(*chunk);
    }
    return executeBlock(*routine.body);
}

Completion Interpreter::executeProgram(const StmtList& program) {
    if (bytecodeEnabled) {
        // The main file's top level runs in the global scope, where its Vars are found in place.
        std::unique_ptr<Chunk> chunk = environment.get() == globals.get() ? bytecode::compileMainFile(program)
                                                              : bytecode::compileBody(program);
        if (chunk) return runCompiled(*chunk);
    }
    return executeBlock(program);
}

namespace {

// The registers of the bodies running on this thread, innermost last, in blocks that never move: a
// frame's registers stay where they are while calls nest above them. Kept off the native stack, whose
// every byte a deep recursion takes once per level. No register above the top holds a counted value (each
// holds Nil, a number, a Boolean or an unbound mark), so a frame taken needs no writes, and one given back
// needs writes only where a register still holds a text, an array, an object... The machine writes every
// register it reads, and its arguments are moved in.
class RegisterStack {
public:
    TolvarineValue* take(std::size_t count) {
        if (count > std::size_t(end - top)) [[unlikely]]
            grow(count);
        TolvarineValue* first = top;
        top += count;
        return first;
    }
    // The frame of `count` registers at `first`, of which those from `counted` on never held a counted
    // value (the literal operands).
    void give(TolvarineValue* first, std::size_t count, std::size_t counted) {
        for (std::size_t i = 0; i < counted; ++i) {
            if (first[i].hasPayload()) [[unlikely]] {
                first[i].~TolvarineValue();
                new (&first[i]) TolvarineValue();
            }
        }
        top = first;
        // The frame that began a block was the first above the previous block's last.
        if (count != 0 && current > 0 && first == blocks[current].start) [[unlikely]] {
            top = blocks[current].previousTop;
            --current;
            end = blocks[current].start + blocks[current].size;
        }
    }

private:
    struct Block {
        std::unique_ptr<unsigned char[]> storage;
        TolvarineValue* start = nullptr;
        std::size_t size = 0;
        TolvarineValue* previousTop = nullptr;
    };
    static constexpr std::size_t kBlockValues = 4096;

    [[gnu::noinline]] void grow(std::size_t count) {
        if (!blocks.empty() && top != nullptr) ++current;
        if (current < blocks.size() && blocks[current].size < count) blocks.resize(current);
        if (current == blocks.size()) {
            Block block;
            block.size = std::max(kBlockValues, count);
            block.storage = std::make_unique<unsigned char[]>(block.size * sizeof(TolvarineValue));
            block.start = reinterpret_cast<TolvarineValue*>(block.storage.get());
            for (std::size_t i = 0; i < block.size; ++i)
                new (&block.start[i]) TolvarineValue();
            blocks.push_back(std::move(block));
        }
        blocks[current].previousTop = top;
        top = blocks[current].start;
        end = top + blocks[current].size;
    }

    std::vector<Block> blocks;
    std::size_t current = 0;
    TolvarineValue* top = nullptr;
    TolvarineValue* end = nullptr;
};

thread_local RegisterStack registerStack;

// The registers of one run of a body and the state the body's instructions change (the current scope,
// the loop depths), given back as they were on every exit: a return from inside a loop, an error.
// A body with its own variables in registers is also the innermost of the run's register frames (its
// `live` part) for its lifetime. One object per level of a recursion, on the native stack: kept small.
class MachineFrame {
public:
    MachineFrame(Interpreter& in, const Chunk& chunk)
        : interpreter(in), loopDepth(Internals::loopDepth(in)),
          callLoopDepth(std::int32_t(Internals::callLoopDepth(in))), count(chunk.registerCount) {
        live.registers = registerStack.take(count);
        live.chunk = &chunk;
        live.scope = in.environment.get();
        if (chunk.registers) {
            live.outer = Internals::registerFrame(in);
            Internals::registerFrame(in) = &live;
        }
    }
    ~MachineFrame() {
        Internals::loopDepth(interpreter) = loopDepth;
        Internals::callLoopDepth(interpreter) = callLoopDepth;
        if (live.chunk->registers) Internals::registerFrame(interpreter) = live.outer;
        // The loop scopes the body opened lie between the current scope and the one it began in.
        while (interpreter.environment.get() != live.scope) [[unlikely]] {
            EnvironmentRef outer = interpreter.environment->parent();
            interpreter.environment = std::move(outer);
        }
        registerStack.give(live.registers, count, live.chunk->preloadBase);
    }
    MachineFrame(const MachineFrame&) = delete;
    MachineFrame& operator=(const MachineFrame&) = delete;

    // The loop depths of a pass of the body's loop `loop`, where a signal caught goes on: one thrown
    // from an inner While's or Do's condition left that loop's level raised.
    void enterPass(const bytecode::LoopRange& loop) {
        Internals::loopDepth(interpreter) = loopDepth + loop.open;
        Internals::callLoopDepth(interpreter) = callLoopDepth + loop.open;
    }

    bytecode::LiveFrame live;

private:
    Interpreter& interpreter;
    std::int64_t loopDepth;
    // Loops open in one call: far fewer than 2^31.
    std::int32_t callLoopDepth;
    std::uint32_t count;
};

// A register of a body's own variable whose Var has not run (or that moved to the scope): reading or
// writing it goes by name, as the tree does when a name's binding is not there yet. The marker is a kind
// no value has; a marked register holds nothing to release, and the machine never hands one out.
constexpr std::size_t kKindOffset = 8; // the kind follows the 8-byte payload (Value.h)
static_assert(sizeof(TolvarineValue) == 16);
[[gnu::always_inline]] inline bool isUnbound(const TolvarineValue& v) { return std::uint8_t(v.type()) == 0xFF; }
inline void markUnbound(TolvarineValue& slot) {
    slot = TolvarineValue();
    reinterpret_cast<unsigned char*>(&slot)[kKindOffset] = 0xFF;
}

// What an operand reads where a main file variable is not where it was last found: a kind no value has,
// so every fast path passes it to the general one, which reads the variable by name.
alignas(TolvarineValue) constexpr unsigned char kUnreadableBytes[sizeof(TolvarineValue)] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0};
static_assert(kKindOffset == 8);
inline const TolvarineValue& unreadable() { return *reinterpret_cast<const TolvarineValue*>(kUnreadableBytes); }

// The expression an operand register or variable stands for.
const Expression& bareOperand(const Expression& e) {
    const Expression* x = &e;
    while (x->kind == Expression::Kind::grouping)
        x = x->as<GroupingExpr>().expression.get();
    return *x;
}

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

// What a slot held, released (the slot left Nil): apart, as the machine's loop is too large for the
// compiler to inline a destructor at each of its results.
[[gnu::noinline]] void clearSlot(TolvarineValue& slot) {
    slot = TolvarineValue();
}

// Replaces a register's value; inline, where operator= is not.
[[gnu::always_inline]] inline void put(TolvarineValue& slot, TolvarineValue&& value) {
    if (slot.hasPayload()) [[unlikely]]
        clearSlot(slot);
    new (&slot) TolvarineValue(std::move(value));
}

[[gnu::always_inline]] inline void writeBits(TolvarineValue& slot, std::uint64_t bits, ValueType kind) {
    auto* bytes = reinterpret_cast<unsigned char*>(&slot);
    std::memcpy(bytes, &bits, sizeof bits);
    bytes[kKindOffset] = std::uint8_t(kind);
}

// What a slot held released, then the number written: apart and cold, with the number as an argument,
// so the inline path keeps the number in a register rather than on the stack across a possible call.
[[gnu::noinline, gnu::cold]] void replaceCounted(TolvarineValue& slot, std::uint64_t bits, ValueType kind) {
    slot = TolvarineValue();
    writeBits(slot, bits, kind);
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
[[gnu::always_inline]] inline void putInteger(TolvarineValue& slot, std::int64_t value) {
    putBits(slot, std::bit_cast<std::uint64_t>(value), ValueType::Integer);
}
[[gnu::always_inline]] inline void putDouble(TolvarineValue& slot, double value) {
    putBits(slot, std::bit_cast<std::uint64_t>(value), ValueType::Double);
}
[[gnu::always_inline]] inline void putBoolean(TolvarineValue& slot, bool value) {
    putBits(slot, value ? 1u : 0u, ValueType::Boolean);
}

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
[[gnu::always_inline]] inline TolvarineInstance* objectOfMe(Environment& frame, const bytecode::LiveFrame& live) {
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

[[noreturn, gnu::noinline, gnu::cold]] void throwStopped() {
    throw TolvarineError::debugStopSignal();
}

[[noreturn, gnu::noinline, gnu::cold]] void throwOutOfMemory(std::int64_t line) {
    throw TolvarineError::runtimeError("Out of memory", line);
}

// The values of the file variables that the loop around instruction `at` holds in registers, moved back
// into the file's scope before an error or a stop leaves the loop: what runs next reads them by name.
[[gnu::noinline, gnu::cold]] void storeHeldGlobals(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                   std::int32_t at) {
    for (const Chunk::HeldGlobals& hold : chunk.heldGlobals) {
        if (at < hold.begin || at >= hold.end) continue;
        for (const Chunk::HeldGlobals::Held& h : hold.held) {
            if (!h.written) continue;
            if (TolvarineValue* slot = in.environment->lookup(chunk.globalNames[h.global]))
                *slot = std::move(r[h.reg]);
        }
        return;
    }
}

// Where a Break or Continue signal caught at `at` goes on: the loop around it, whose depths the frame
// takes back; or -1 (it travels on).
[[gnu::noinline]] std::int32_t signalTarget(const Chunk& chunk, MachineFrame& frame, const TolvarineError& e,
                                            std::int32_t at) {
    const bool isBreak = e.kind() == TolvarineError::Kind::breakSignal;
    if (!isBreak && e.kind() != TolvarineError::Kind::continueSignal) return -1;
    const bytecode::LoopRange* loop = loopAround(chunk, at);
    if (!loop) return -1;
    frame.enterPass(*loop);
    return isBreak ? loop->breakTarget : loop->continueTarget;
}

} // namespace

void Interpreter::spillRegisters() {
    bytecode::LiveFrame* live = registerFrame;
    if (!live || live->spilled) return;
    // Only the innermost body with register variables can have its scope in the current chain: every
    // call it makes runs in a frame of its own under the globals.
    for (const Environment* s = environment.get(); s; s = s->parent().get()) {
        if (s != live->scope) continue;
        live->spilled = true;
        live->me = nullptr;
        // A method's Me and Self first, as its call binds them.
        if (const std::uint32_t at = live->chunk->selfRegister; at != Chunk::kNoSelf && !isUnbound(live->registers[at])) {
            live->scope->define(meSymbol(), live->registers[at]);
            live->scope->define(selfSymbol(), std::move(live->registers[at]));
            markUnbound(live->registers[at]);
        }
        for (std::size_t k = 0; k < live->chunk->localNames.size(); ++k) {
            TolvarineValue& slot = live->registers[k];
            if (isUnbound(slot)) continue;
            live->scope->define(live->chunk->localNames[k], std::move(slot));
            markUnbound(slot);
        }
        return;
    }
}

const TolvarineValue* Interpreter::meInRegisters() const {
    const bytecode::LiveFrame* live = registerFrame;
    if (!live || live->spilled || live->scope != frameScope) return nullptr;
    const std::uint32_t at = live->chunk->selfRegister;
    if (at == Chunk::kNoSelf || isUnbound(live->registers[at])) return nullptr;
    return &live->registers[at];
}

namespace {
// The body's parameters into their registers: from `arguments` (moved) or from the frame the call bound
// them in, which is left empty; a method's Me likewise from `self` or that frame. Once names have leaked
// into scopes, the body keeps its variables (and Me) in the frame instead, as the tree does.
[[gnu::noinline]] void enterRegisters(const Chunk& chunk, bytecode::LiveFrame& live,
                                      TolvarineValue* arguments, bool leaked, const TolvarineValue* self) {
    TolvarineValue* r = live.registers;
    for (std::size_t k = 0; k < chunk.localNames.size(); ++k)
        markUnbound(r[k]);
    const std::uint32_t me = chunk.selfRegister;
    if (me != Chunk::kNoSelf) markUnbound(r[me]);
    if (leaked) {
        live.spilled = true;
        if (arguments) {
            if (self) {
                live.scope->define(meSymbol(), *self);
                live.scope->define(selfSymbol(), *self);
            }
            for (std::size_t k = 0; k < chunk.parameterCount; ++k)
                live.scope->define(chunk.localNames[k], std::move(arguments[k]));
        }
        return;
    }
    if (arguments) {
        for (std::size_t k = 0; k < chunk.parameterCount; ++k)
            r[k] = std::move(arguments[k]);
        if (self) r[me] = *self;
        return;
    }
    if (me != Chunk::kNoSelf) {
        const auto& bindings = live.scope->values();
        if (!bindings.empty() && bindings.front().name == meSymbol()) r[me] = bindings.front().value;
    }
    for (std::size_t k = 0; k < chunk.parameterCount; ++k)
        if (TolvarineValue* bound = live.scope->findLocal(chunk.localNames[k])) r[k] = std::move(*bound);
    live.scope->clearForReuse();
}
} // namespace

// What CallFrameLease and RunningCall do together, saving only what the call changes (a plain run: no
// debugger, so no debugger's frame and no breakpoint lines of another file). Whatever may fail (the
// depth, allocations) comes before the first change. Apart from the machine's loop: inline there, what it
// keeps would widen the loop's native frame, which a recursion takes once per level.
[[gnu::noinline]] const Chunk* Interpreter::enterCall(bytecode::EnteredCall& call,
                                                      const TolvarineValue& callee, std::size_t count,
                                                      char* caller) {
    if (!callee.isCallable()) [[unlikely]]
        return nullptr;
    const TolvarineCallable& callable = callee.callable();
    if (callable.origin != CallableOrigin::userFunction || !callable.userRoutine ||
        std::size_t(callable.arity) != count) [[unlikely]]
        return nullptr;
    const auto& routine = *static_cast<const detail::UserRoutine*>(callable.userRoutine);
    const Chunk* chunk = routine.compileTried ? routine.compiled.get() : compiledBody(routine);
    if (!chunk || !chunk->registers) [[unlikely]]
        return nullptr;
    if (detail::callTooDeep(*this)) [[unlikely]]
        detail::refuseCall(*this, routine);
    const std::size_t used = callFramesInUse;
    Environment* const frame = detail::callFrameAt(*this, used);
    if (callStack.size() == callStack.capacity()) [[unlikely]]
        detail::growCallStack(callStack);
    enterFrame(call, callable, routine, frame, used, caller);
    return chunk;
}

namespace {
// A frame that had names bound in it, or that something still holds, or deep in a recursion.
[[gnu::noinline]] void releaseFrameApart(Interpreter& in, std::size_t used) {
    detail::releaseCallFrame(in, used);
}
[[gnu::noinline]] void releaseCallable(TolvarineCallable* callable) {
    destroyRefCounted(callable);
}
} // namespace

[[gnu::always_inline]] inline void Interpreter::leaveCall(bytecode::EnteredCall& call) {
#if defined(__SANITIZE_ADDRESS__)
    detail::endStackSegment(call, false);
#endif
    callStack.pop_back();
    currentFileName = call.savedFile;
    currentProgram = call.savedProgram;
    callLoopDepth = call.savedCallLoopDepth;
    frameScope = call.savedFrameScope;
    environment = EnvironmentRef::adopt(call.savedScope);
    --callDepth;
    const std::size_t used = --callFramesInUse;
    // A frame nothing was bound in and nothing holds is ready for the next call as it is.
    const Environment& frame = *callFrames[used];
    if (frame.useCount() != 1 || !frame.values().empty() || !frame.stdlibNames.empty() ||
        used >= detail::kFramesKeepingIndex) [[unlikely]]
        releaseFrameApart(*this, used);
    // Last: it may be the callee's last count, and end its body's bytecode.
    if (call.callable->release()) [[unlikely]]
        releaseCallable(call.callable);
}

void Interpreter::leaveCallFailing(bytecode::EnteredCall& call, TolvarineError* failure) {
    // Noted while the call is the last of the call stack, as recordingFailures notes it.
    if (failure)
        noteFailureLeavingCall(*failure);
    else
        detail::noteForeignFailure(*this);
#if defined(__SANITIZE_ADDRESS__)
    detail::endStackSegment(call, true);
#endif
    leaveCall(call);
}

[[gnu::always_inline]] inline Completion Interpreter::runEntered(bytecode::EnteredCall& call, const Chunk& body,
                                                                  TolvarineValue* arguments,
                                                                  const TolvarineValue* self) {
    Completion completion;
    try {
        completion = runCompiled(body, arguments, self);
    } catch (TolvarineError& e) {
        leaveCallFailing(call, &e);
        throw;
    } catch (...) {
        leaveCallFailing(call, nullptr);
        throw;
    }
    leaveCall(call);
    return completion;
}

Completion Interpreter::runCompiled(const Chunk& chunk, TolvarineValue* arguments, const TolvarineValue* self) {
    MachineFrame frame(*this, chunk);
    bytecode::LiveFrame& live = frame.live;
    TolvarineValue* const r = live.registers;
    const Instruction* const code = chunk.code.data();
    const Instruction* pc = code;
    if (chunk.registers) {
        if (arguments && !namesLeaked) [[likely]] {
            // A call by name from the bytecode: its arguments move straight in (the registers hold
            // nothing counted).
            const std::size_t parameters = chunk.parameterCount, locals = chunk.localNames.size();
            for (std::size_t k = 0; k < parameters; ++k)
                new (&r[k]) TolvarineValue(std::move(arguments[k]));
            for (std::size_t k = parameters; k < locals; ++k)
                reinterpret_cast<unsigned char*>(&r[k])[kKindOffset] = 0xFF;
            if (self) put(r[chunk.selfRegister], TolvarineValue(*self));
        } else {
            enterRegisters(chunk, live, arguments, namesLeaked, self);
        }
        if (const std::uint32_t me = chunk.selfRegister; me != Chunk::kNoSelf && !live.spilled && r[me].isObject())
            live.me = &r[me].instance();
    }
    // The literal operands: numbers, nothing to count, over registers holding nothing counted. Copied
    // one by one: a frame has a few, and a call of memcpy costs more than the copies.
    for (std::size_t k = 0, n = chunk.preloaded.size(); k < n; ++k)
        std::memcpy(static_cast<void*>(r + chunk.preloadBase + k), &chunk.preloaded[k], sizeof(TolvarineValue));

    // This function's frame lies on the run thread's stack once per call level of a recursion, so
    // everything that holds a value of its own (a temporary with a destructor) runs in the helpers
    // below, out of line; the loop itself keeps only numbers.
#define TOLVARINE_OUT_OF_LINE __attribute__((noinline))
    // An operand as the tree reads it: a register variable whose Var has not run or a main file variable
    // not where it was last found are read by name (the node's operand is then that name).
    static constexpr auto operandValue = [](Interpreter& in, const Chunk& chunk, TolvarineValue* r, std::uint16_t x,
                                            const Expression& operand) TOLVARINE_OUT_OF_LINE {
        if (x < bytecode::kGlobalOperand) {
            if (!isUnbound(r[x])) return r[x];
            return in.variableValue(bareOperand(operand).as<IdentifierExpr>());
        }
        if (x >= bytecode::kCounterOperand) {
            if (!in.namesLeaked) return r[x - bytecode::kCounterOperand];
            return in.variableValue(bareOperand(operand).as<IdentifierExpr>());
        }
        const std::uint32_t g = x - bytecode::kGlobalOperand;
        const auto& bindings = in.globals->values();
        const std::uint32_t at = chunk.globalPositions[g];
        if (at < bindings.size() && bindings[at].name == chunk.globalNames[g] && !in.namesLeaked)
            return TolvarineValue(bindings[at].value);
        TolvarineValue value = in.variableValue(bareOperand(operand).as<IdentifierExpr>());
        if (!in.namesLeaked) {
            const std::int64_t found = in.globals->positionOf(chunk.globalNames[g]);
            chunk.globalPositions[g] = found < 0 ? Chunk::kNoPosition : std::uint32_t(found);
        }
        return value;
    };
    // The operator of a node on its two operands by the general rules, as the tree's evaluateBinary ends.
    static constexpr auto general = [](Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                       const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& b = i.node<BinaryExpr>();
        const TolvarineValue left = operandValue(in, chunk, r, i.b, *b.left);
        const TolvarineValue right = operandValue(in, chunk, r, i.c, *b.right);
        TolvarineValue result;
        if (!fastArithmetic(b.op, left, right, result)) result = in.applyBinaryOperator(b.op, left, right, b.line);
        if (i.flag & bytecode::kOperandClearsRight) r[i.c] = TolvarineValue();
        r[i.a] = std::move(result);
    };
    static constexpr auto discard = [](Interpreter& in, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        in.evaluateExpression(i.node<Expression>());
    };
    static constexpr auto test = [](Interpreter& in, TolvarineValue& out, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        out = TolvarineValue::makeBoolean(in.evaluateCondition(i.node<Expression>()));
    };
    static constexpr auto read = [](Interpreter& in, TolvarineValue& out, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        switch (i.op) {
        case Op::variable:
        case Op::counter:
            out = in.variableValue(i.node<IdentifierExpr>());
            break;
        case Op::text:
            out = in.literalText(i.node<StringLiteralExpr>());
            break;
        default:
            out = in.selfValue(i.node<Expression>().line);
            break;
        }
    };
    static constexpr auto unaryGeneral = [](Interpreter& in, TolvarineValue& out, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& u = i.node<UnaryExpr>();
        out = in.applyUnaryOperator(u.op, out, u.line);
    };
    static constexpr auto store = [](Interpreter& in, TolvarineValue& value, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& e = i.node<AssignmentExpr>();
        TolvarineValue* slot = in.variableSlot(e, e.symbol);
        if (i.op == Op::store) {
            if (slot)
                *slot = value;
            else
                in.environment->assign(e.symbol, value, e.line);
            return;
        }
        if (slot)
            *slot = std::move(value);
        else
            in.environment->assign(e.symbol, std::move(value), e.line);
        value = TolvarineValue();
    };
    static constexpr auto define = [](Interpreter& in, TolvarineValue& value, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& d = i.node<VariableDeclarationStmt>();
        in.environment->define(d.symbol, (i.flag & bytecode::kHasValue) ? std::move(value) : TolvarineValue());
        value = TolvarineValue();
    };
    static constexpr auto decide = [](Interpreter& in, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& b = i.node<BinaryExpr>();
        const int decided = in.pureComparison(b);
        if (decided >= 0) [[likely]]
            return decided;
        return in.evaluateBinary(b).isTruthy() ? 1 : 0;
    };
    static constexpr auto returning = [](Interpreter& in, TolvarineValue& value, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        in.returnedValue = (i.flag & bytecode::kHasValue) ? std::move(value) : TolvarineValue();
        in.signalLine = i.node<Statement>().line;
    };
    // Start, end and step read as integers; the loop's scope opened. False when the step is 0.
    static constexpr auto forPrepare = [](Interpreter& in, TolvarineValue* bounds, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& s = i.node<ForLoopStmt>();
        std::optional<std::int64_t> start = bounds[0].asInteger();
        std::optional<std::int64_t> end = start ? bounds[1].asInteger() : std::nullopt;
        std::optional<std::int64_t> step = end ? bounds[2].asInteger() : std::nullopt;
        if (!start || !end || !step) throwForBounds(s.line);
        bounds[0] = TolvarineValue::makeInteger(*start);
        bounds[1] = TolvarineValue::makeInteger(*end);
        bounds[2] = TolvarineValue::makeInteger(*step);
        openLoopScope(in);
        // The counter is the first binding of the loop's own scope, so every pass writes it in place.
        in.environment->define(s.variableSymbol, TolvarineValue::makeInteger(*start));
        return *step != 0;
    };
    static constexpr auto forEachPrepare = [](Interpreter& in, TolvarineValue* state, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        // An array's elements are read from its own storage: the register holds it, so a change the body
        // makes to the array variable copies it first and the pass sees it as it was.
        if (!state[0].isArray())
            state[0] = detail::forEachItems(std::move(state[0]), i.node<Statement>().line);
        state[1] = TolvarineValue::makeInteger(0);
        openLoopScope(in);
    };
    // Binds the next item; false after the last.
    static constexpr auto forEachNext = [](Interpreter& in, TolvarineValue* state, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& s = i.node<ForEachLoopStmt>();
        const std::int64_t k = state[1].integerValue();
        if (std::size_t(k) >= state[0].arrayCount()) return false;
        // The element variable is the first binding of the loop's own scope.
        if (k == 0)
            in.environment->define(s.variableSymbol, state[0].arrayElement(0));
        else
            in.environment->valueAt(0) = state[0].arrayElement(std::size_t(k));
        state[1] = TolvarineValue::makeInteger(k + 1);
        return true;
    };
    // A register variable that is not there (its Var has not run, or it moved to the scope): the tree's
    // way by name, through the node.
    static constexpr auto localByName = [](Interpreter& in, TolvarineValue& out, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        out = in.variableValue(i.node<IdentifierExpr>());
    };
    static constexpr auto storeByName = [](Interpreter& in, TolvarineValue& value, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& e = i.node<AssignmentExpr>();
        if (TolvarineValue* slot = in.variableSlot(e, e.symbol))
            *slot = value;
        else
            in.environment->assign(e.symbol, value, e.line);
        if (!(i.flag & bytecode::kKeepsValue)) value = TolvarineValue();
    };
    // A file variable not where it was last found (its Var has not run, names leaked into scopes): the
    // tree's way by name, and its position in the file's scope for the next time.
    static constexpr auto globalFound = [](Interpreter& in, const Chunk& chunk, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        if (in.namesLeaked) return;
        const std::int64_t at = in.globals->positionOf(chunk.globalNames[i.b]);
        chunk.globalPositions[i.b] = at < 0 ? Chunk::kNoPosition : std::uint32_t(at);
    };
    // A file variable whose storage the scopes' shape no longer vouches for: in place where no name may
    // hide it and it is bound in the file's scope (at the position last found, else looked for by name;
    // then cached for the new shape), else nullptr and the instruction goes the tree's way.
    static constexpr auto findGlobal = [](Interpreter& in, const Chunk& chunk, std::uint32_t g)
                                           TOLVARINE_OUT_OF_LINE -> TolvarineValue* {
        if (in.namesLeaked) return nullptr;
        const auto& bindings = in.globals->values();
        std::uint32_t at = chunk.globalPositions[g];
        if (at >= bindings.size() || bindings[at].name != chunk.globalNames[g]) {
            const std::int64_t found = in.globals->positionOf(chunk.globalNames[g]);
            chunk.globalPositions[g] = found < 0 ? Chunk::kNoPosition : std::uint32_t(found);
            if (found < 0) return nullptr;
            at = std::uint32_t(found);
        }
        TolvarineValue* slot = &in.globals->valueAt(at);
        chunk.globalSlots[g] = Chunk::GlobalSlot{slot, Environment::shapeEpoch()};
        return slot;
    };
    // Without a node: a variable held in a register while a loop runs, loaded before the loop or
    // stored after it, where nothing the compiler did not see binds the name (Chunk::heldGlobals).
    static constexpr auto globalByName = [](Interpreter& in, const Chunk& chunk, TolvarineValue& out, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        if (i.hasNode())
            out = in.variableValue(i.node<IdentifierExpr>());
        else
            out = in.environment->get(chunk.globalNames[i.b], i.line);
        globalFound(in, chunk, i);
    };
    static constexpr auto storeGlobalByName = [](Interpreter& in, const Chunk& chunk, TolvarineValue& value, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        if (!i.hasNode()) {
            in.environment->assign(chunk.globalNames[i.b], std::move(value), i.line);
            value = TolvarineValue();
            globalFound(in, chunk, i);
            return;
        }
        const auto& e = i.node<AssignmentExpr>();
        if (TolvarineValue* slot = in.variableSlot(e, e.symbol))
            *slot = value;
        else
            in.environment->assign(e.symbol, value, e.line);
        if (!(i.flag & bytecode::kKeepsValue)) value = TolvarineValue();
        globalFound(in, chunk, i);
    };
    static constexpr auto extendGlobal = [](Interpreter& in, const Chunk& chunk, TolvarineValue& out,
                                            const Instruction& i) TOLVARINE_OUT_OF_LINE {
        TolvarineValue value = in.evaluateExpression(i.node<Expression>());
        if (i.flag & bytecode::kKeepsValue) out = std::move(value);
        // A number there takes the general sum from now on.
        globalFound(in, chunk, i);
    };
    // `s = s + ...` on the main file's variable b, found in place (`slot`) holding a text: the tree's
    // extension in place (Interpreter::evaluateTextAppend) without finding the variable by name.
    static constexpr auto extendGlobalText = [](Interpreter& in, const Chunk& chunk, TolvarineValue* slot,
                                                TolvarineValue* r, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& e = i.node<AssignmentExpr>();
        const form::SumChain sums(e.value->as<BinaryExpr>());
        TolvarineValue left = *slot;
        std::string tail;
        for (std::size_t k = sums.size(); k-- > 0;)
            in.appendTerm(*sums[k].right, tail, left.textView().size(), sums[0].line);
        // A term's call may have bound names where they hide the variable: found again as the tree finds it.
        const auto& bindings = in.globals->values();
        const std::uint32_t at = chunk.globalPositions[i.b];
        TolvarineValue* now = at < bindings.size() && bindings[at].name == e.symbol && !in.namesLeaked
                                  ? &in.globals->valueAt(at)
                                  : in.environment->lookup(e.symbol);
        TolvarineValue joined;
        if (const TolvarineValue* extended = detail::extendText(now, left, tail, joined)) {
            if (i.flag & bytecode::kKeepsValue) r[i.a] = *extended;
            return;
        }
        in.environment->assign(e.symbol, joined, e.line);
        if (i.flag & bytecode::kKeepsValue) r[i.a] = std::move(joined);
    };
    static constexpr auto print = [](Interpreter& in, TolvarineValue& value) TOLVARINE_OUT_OF_LINE {
        in.output(value.description());
        value = TolvarineValue();
    };
    // The callee of a call by name, read after the arguments, as every call reads it.
    static constexpr auto callee = [](Interpreter& in, TolvarineValue* r, const Instruction& i)
                                       TOLVARINE_OUT_OF_LINE -> const TolvarineValue& {
        if (i.target >= 0 && !isUnbound(r[i.target])) return r[i.target];
        return in.variableValue(i.node<CallExpr>().callee->as<IdentifierExpr>());
    };
    // A call's completion other than a Return: the result Nil, or the Break or Continue it throws.
    static constexpr auto calledResult = [](Interpreter& in, TolvarineValue& out, Completion completion)
                                             TOLVARINE_OUT_OF_LINE { out = detail::completionResult(in, completion); };
    // The sum of the assignment that holdText and appendTerms extend.
    static constexpr auto extendedSum = [](const Instruction& i) -> const BinaryExpr& {
        const Expression* value =
            i.flag & bytecode::kHeldByMe ? i.node<MemberAssignmentExpr>().value.get()
            : i.flag & bytecode::kHeldInElement ? i.node<IndexAssignmentExpr>().value.get()
                                                : i.node<AssignmentExpr>().value.get();
        return value->as<BinaryExpr>();
    };
    // The tree's extension of a text in place (Interpreter::evaluateTextAppend and its forms for Me's
    // properties and elements) with the text as held in register c and the sum's terms after it, the place
    // found again after the terms (an element of the main file's variable `global`, found in place by the
    // caller). A place that no longer holds that text takes a new one as the general code stores it.
    static constexpr auto appendTerms = [](Interpreter& in, TolvarineValue* r, const Instruction& i,
                                           const bytecode::LiveFrame& live,
                                           TolvarineValue* global) TOLVARINE_OUT_OF_LINE {
        const form::SumChain sums(extendedSum(i));
        TolvarineValue left = std::move(r[i.c]);
        std::string tail;
        for (std::size_t k = 1; k <= sums.size(); ++k) {
            detail::appendAsSum(r[i.c + k], tail, left.textView().size(), sums[0].line);
            r[i.c + k] = TolvarineValue();
        }
        TolvarineValue& key = r[i.c + sums.size() + 1];
        TolvarineValue& local = r[i.b];
        TolvarineValue* now;
        if (i.flag & bytecode::kHeldByMe) {
            TolvarineInstance* me = objectOfMe(*in.frameScope, live);
            now = me ? detail::propertyInPlace(*me, i.node<MemberAssignmentExpr>().member)
                     : nullptr;
        } else if (i.flag & bytecode::kHeldInElement) {
            const auto& id = i.node<IndexAssignmentExpr>().object->as<IdentifierExpr>();
            TolvarineValue* container =
                i.flag & bytecode::kHeldInGlobal ? global : in.variableSlot(id, id.symbol);
            now = container ? detail::mutableElementAt(*container, key) : nullptr;
        } else { // a term's call may have moved the variable to the scope
            const auto& e = i.node<AssignmentExpr>();
            now = isUnbound(local) ? in.environment->lookup(e.symbol) : &local;
        }
        TolvarineValue joined;
        if (const TolvarineValue* extended = detail::extendText(now, left, tail, joined)) {
            if (i.flag & bytecode::kKeepsValue) r[i.a] = *extended;
            key = TolvarineValue();
            return;
        }
        if (i.flag & bytecode::kHeldByMe) {
            const auto& m = i.node<MemberAssignmentExpr>();
            if (const TolvarineValue& self = in.selfValue(m.object->line); self.isObject())
                in.setPropertyAtSite(m, self.instance(), joined);
            else
                detail::assignMemberOfNoObject(in, m, joined);
        } else if (i.flag & bytecode::kHeldInElement) {
            in.assignIndex(i.node<IndexAssignmentExpr>(), joined, std::move(key));
        } else if (!isUnbound(local)) {
            local = joined;
        } else {
            const auto& e = i.node<AssignmentExpr>();
            in.environment->assign(e.symbol, joined, e.line);
        }
        key = TolvarineValue();
        if (i.flag & bytecode::kKeepsValue) r[i.a] = std::move(joined);
    };
    // `v = v + term` (kAddExtendsText) with v in register b holding a text: the term's text form appended
    // in place, as the tree appends it.
    static constexpr auto extendByTerm = [](Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                            const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& sum = i.node<BinaryExpr>();
        std::string tail;
        detail::appendAsSum(operandValue(in, chunk, r, i.c, *sum.right), tail, r[i.b].textView().size(),
                            sum.line);
        if (i.flag & bytecode::kOperandClearsRight) r[i.c] = TolvarineValue();
        r[i.b].appendText(tail);
    };
    static constexpr auto index = [](Interpreter& in, TolvarineValue* r, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const TolvarineValue& object = r[i.b];
        const TolvarineValue& key = r[i.c];
        if (object.isArray() && key.isInteger() && key.integerValue() >= 0 &&
            std::size_t(key.integerValue()) < object.arrayCount()) [[likely]] {
            // An Integer key holds nothing to release; the element replaces the array in place.
            TolvarineValue element = object.arrayElement(std::size_t(key.integerValue()));
            put(r[i.a], std::move(element));
            return;
        }
        TolvarineValue result = in.accessIndex(object, key, i.node<Expression>().line);
        r[i.c] = TolvarineValue();
        r[i.a] = std::move(result);
    };
    static constexpr auto member = [](Interpreter& in, TolvarineValue* r, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        TolvarineValue result = in.memberAtSite(i.node<MemberAccessExpr>(), r[i.b]);
        r[i.a] = std::move(result);
    };
    // Me's member as the tree's member read finds it (Interpreter::evaluateMemberAccess).
    static constexpr auto selfMember = [](Interpreter& in, TolvarineValue* r, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& m = i.node<MemberAccessExpr>();
        TolvarineValue result = in.memberAtSite(m, in.selfValue(m.object->line));
        r[i.a] = std::move(result);
    };
    static constexpr auto selfObject = [](Interpreter& in, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& m = i.node<MemberAssignmentExpr>();
        return in.selfValue(m.object->line).isObject();
    };
    // The value stored as the tree's member assignment stores it: Me read again, the value having
    // run (a method value called in it may have moved Me's binding).
    static constexpr auto setSelfMember = [](Interpreter& in, TolvarineValue& value, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        const auto& m = i.node<MemberAssignmentExpr>();
        if (const TolvarineValue& me = in.selfValue(m.object->line); me.isObject())
            in.setPropertyAtSite(m, me.instance(), value);
        else
            detail::assignMemberOfNoObject(in, m, value);
        if (!(i.flag & bytecode::kKeepsValue)) value = TolvarineValue();
    };
    static constexpr auto array = [](TolvarineValue* r, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        std::vector<TolvarineValue> items;
        items.reserve(i.c);
        for (std::uint32_t k = 0; k < i.c; ++k)
            items.push_back(std::move(r[i.b + k]));
        r[i.a] = TolvarineValue::makeArray(std::move(items));
    };
    static constexpr auto dictionary = [](TolvarineValue* r, const Instruction& i) TOLVARINE_OUT_OF_LINE {
        Dictionary entries;
        entries.reserve(i.c);
        for (std::uint32_t k = 0; k < i.c; ++k) {
            const TolvarineValue& key = r[i.b + 2 * k];
            entries.set(key.isText() ? key.textValue() : key.description(), std::move(r[i.b + 2 * k + 1]));
            r[i.b + 2 * k] = TolvarineValue();
        }
        r[i.a] = TolvarineValue::makeDictionary(std::move(entries));
    };
    // `a[i] = v` (storeIndex) on the variable `slot` holds, or nullptr where the machine does not have
    // it in place: an element of an array or an entry of a dictionary the variable keeps, in place (its
    // storage copied first only when shared), else the tree's store.
    static constexpr auto storeElement = [](Interpreter& in, TolvarineValue* slot, TolvarineValue* r,
                                            const Instruction& i) TOLVARINE_OUT_OF_LINE {
        TolvarineValue& value = r[i.a];
        TolvarineValue& key = r[i.b];
        const bool clears = i.flag & bytecode::kClearsValue;
        if (slot && slot->isArray() && key.isInteger()) {
            const std::int64_t k = key.integerValue();
            if (k >= 0 && std::uint64_t(k) < slot->arrayCount()) [[likely]] {
                if (clears)
                    slot->mutableArrayStorage().set(std::size_t(k), std::move(value));
                else
                    slot->mutableArrayStorage().set(std::size_t(k), value);
                return;
            }
        } else if (slot && slot->isDictionary() && key.isText()) {
            Dictionary& entries = slot->mutableDictionaryEntries();
            if (clears)
                entries.set(key.textValue(), std::move(value));
            else
                entries.set(key.textValue(), value);
            key = TolvarineValue();
            return;
        }
        in.assignIndex(i.node<IndexAssignmentExpr>(), value, std::move(key));
        key = TolvarineValue();
        if (clears) value = TolvarineValue();
    };
    // `v.Append(x)` (append): onto the array the variable `slot` holds, else as the tree's member call
    // goes on once its argument is evaluated.
    static constexpr auto appendElement = [](Interpreter& in, TolvarineValue* slot, TolvarineValue* r,
                                             const Instruction& i) TOLVARINE_OUT_OF_LINE {
        if (!slot) {
            const auto& object = *i.node<CallExpr>().callee->as<MemberAccessExpr>().object;
            slot = in.variableSlot(object.as<IdentifierExpr>(), object.as<IdentifierExpr>().symbol);
        }
        if (slot && slot->isArray()) {
            slot->mutableArrayStorage().append(std::move(r[i.b]));
            r[i.b] = TolvarineValue();
            return;
        }
        in.callMemberFromRegisters(i, r);
        // The statement's result: nothing may keep holding it.
        r[i.a] = TolvarineValue();
    };
#undef TOLVARINE_OUT_OF_LINE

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
#define JUMP(to) \
    do { \
        pc = code + (to); \
        DISPATCH(); \
    } while (0)
    // An operand's value in place (Bytecode.h); a main file variable not where it was last found, or a
    // counter a name may hide, reads as unreadable(), which sends the instruction to the general path.
    // A main file variable's storage: where last found while the scopes keep their shape, else looked for.
    const auto globalSlot = [&](std::uint32_t g) __attribute__((always_inline)) -> TolvarineValue* {
        const Chunk::GlobalSlot& cached = chunk.globalSlots[g];
        if (cached.epoch == Environment::shapeEpoch() && !namesLeaked) [[likely]]
            return cached.value;
        return findGlobal(*this, chunk, g);
    };
    const auto globalOperand = [&](std::uint16_t x) __attribute__((always_inline)) -> const TolvarineValue& {
        if (x >= bytecode::kCounterOperand) return namesLeaked ? unreadable() : r[x - bytecode::kCounterOperand];
        const TolvarineValue* slot = globalSlot(x - bytecode::kGlobalOperand);
        return slot ? *slot : unreadable();
    };
#define OPERAND(x) ((x) < bytecode::kGlobalOperand ? r[x] : globalOperand(x))
    // The variable the store after an operator writes, where it is in place; else nullptr. A main file
    // variable only where its storage is known without looking (the store finds it otherwise): no call
    // here, so the operator's result is kept in a register and not on the stack across one.
    const auto storedSlot = [&](const Instruction& store) __attribute__((always_inline)) -> TolvarineValue* {
        if (store.op == Op::storeLocal) return isUnbound(r[store.b]) ? nullptr : &r[store.b];
        const Chunk::GlobalSlot& cached = chunk.globalSlots[store.b];
        return cached.epoch == Environment::shapeEpoch() && !namesLeaked ? cached.value : nullptr;
    };
// An operator's result into register a, or straight into the variable the next instruction stores it in.
#define RESULT(setter, value) \
    do { \
        if (pc->flag & bytecode::kOperandStoresNext) { \
            if (TolvarineValue* slot = storedSlot(pc[1])) [[likely]] { \
                setter(*slot, value); \
                pc += 2; \
                DISPATCH(); \
            } \
        } \
        setter(r[pc->a], value); \
        NEXT(); \
    } while (0)
// Two registers are read with no call on the way (a main file variable may be looked for), so the
// compiler keeps neither operand's address on the stack.
#define OPERANDS(body) \
    if ((pc->b | pc->c) < bytecode::kGlobalOperand) [[likely]] { \
        const TolvarineValue &x = r[pc->b], &y = r[pc->c]; \
        body \
    } else { \
        const TolvarineValue &x = OPERAND(pc->b), &y = OPERAND(pc->c); \
        body \
    }
// Integers, doubles, and an Integer with a Double as the general operator mixes them (in doubles).
#define ARITHMETIC(name, integers, doubles, booleans) OP(name) { OPERANDS(ARITHMETIC_BODY(integers, doubles, booleans)) }
#define ARITHMETIC_BODY(integers, doubles, booleans) \
    { \
        if (x.isInteger()) { \
            if (y.isInteger()) { \
                std::int64_t result; \
                if (!integers(x.integerValue(), y.integerValue(), &result)) [[likely]] { \
                    RESULT(putInteger, result); \
                } \
            } else if (y.isDouble()) { \
                RESULT(putDouble, doubles(double(x.integerValue()), y.doubleValue())); \
            } \
        } else if (x.isDouble()) { \
            if (y.isDouble()) { \
                RESULT(putDouble, doubles(x.doubleValue(), y.doubleValue())); \
            } \
            if (y.isInteger()) { \
                RESULT(putDouble, doubles(x.doubleValue(), double(y.integerValue()))); \
            } \
        } \
        if (booleans && addBoolean(x, y, r[pc->a])) NEXT(); \
        if (booleans && (pc->flag & bytecode::kAddExtendsText) && x.isText()) { \
            extendByTerm(*this, chunk, r, *pc); \
            pc += 2; \
            DISPATCH(); \
        } \
        general(*this, chunk, r, *pc); \
        NEXT(); \
    }
#define WHOLE(name, operation) OP(name) { OPERANDS(WHOLE_BODY(operation)) }
#define WHOLE_BODY(operation) \
    { \
        if (x.isInteger() && y.isInteger() && y.integerValue() > 0) [[likely]] { \
            RESULT(putInteger, x.integerValue() operation y.integerValue()); \
        } \
        general(*this, chunk, r, *pc); \
        NEXT(); \
    }
// Doubles, and an Integer with a Double in doubles, order as the general operator orders them (a NaN
// neither before nor after anything); equality of doubles and every other mix is the general operator's.
#define COMPARISON(name, op, doublesToo) OP(name) { OPERANDS(COMPARISON_BODY(op, doublesToo)) }
#define COMPARISON_BODY(op, doublesToo) \
    { \
        int decided = -1; \
        if (x.isInteger() && y.isInteger()) \
            decided = integersCompare(op, x.integerValue(), y.integerValue()); \
        else if (doublesToo) \
            decided = numbersCompare(op, x, y); \
        if (decided >= 0) [[likely]] { \
            RESULT(putBoolean, decided != 0); \
        } \
        general(*this, chunk, r, *pc); \
        NEXT(); \
    }

// A comparison decided on numbers inline, else by the general operator; the jump taken on its truth.
#define COMPARE_JUMP_BODY \
    { \
        const TokenType op = pc->node<BinaryExpr>().op; \
        int decided = -1; \
        if (x.isInteger() && y.isInteger()) [[likely]] \
            decided = integersCompare(op, x.integerValue(), y.integerValue()); \
        else if (op != TokenType::equal && op != TokenType::notEqual) \
            decided = numbersCompare(op, x, y); \
        if (decided < 0) [[unlikely]] { \
            general(*this, chunk, r, *pc); \
            decided = r[pc->a].isTruthy() ? 1 : 0; \
            r[pc->a] = TolvarineValue(); \
        } \
        if (decided == (pc->flag & bytecode::kJumpWhenTrue)) { \
            if ((pc->flag & bytecode::kBackEdge) && stop->load(std::memory_order_relaxed)) [[unlikely]] \
                throwStopped(); \
            JUMP(pc->target); \
        } \
        NEXT(); \
    }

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
                    attentionCheckpoint(pc->node<Statement>());
                NEXT();
            }
            OP(execute) {
                const Completion c = executeStatement(pc->node<Statement>());
                if (c == Completion::normal) [[likely]]
                    NEXT();
                if (c != Completion::returnValue) {
                    if (const bytecode::LoopRange* loop = loopAround(chunk, std::int32_t(pc - code)))
                        JUMP(c == Completion::breakLoop ? loop->breakTarget : loop->continueTarget);
                }
                return c;
            }
            OP(hoist) {
                hoistFunctions(pc->node<StmtList>());
                NEXT();
            }
            OP(evaluate) {
                // Here rather than in a helper: a recursion passes this way at each level.
                r[pc->a] = evaluateExpression(pc->node<Expression>());
                NEXT();
            }
            OP(discard) {
                discard(*this, *pc);
                NEXT();
            }
            OP(test) {
                test(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(constant) {
                // Numbers and Booleans: nothing to count.
                r[pc->a].~TolvarineValue();
                std::memcpy(static_cast<void*>(&r[pc->a]), &chunk.constants[std::size_t(pc->target)],
                            sizeof(TolvarineValue));
                NEXT();
            }
            OP(text)
            OP(variable)
            OP(self) {
                read(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(nil) {
                r[pc->a] = TolvarineValue();
                NEXT();
            }
            ARITHMETIC(add, __builtin_add_overflow, addDoubles, true)
            ARITHMETIC(subtract, __builtin_sub_overflow, subtractDoubles, false)
            ARITHMETIC(multiply, __builtin_mul_overflow, multiplyDoubles, false)
            WHOLE(modulo, %)
            WHOLE(divideWhole, /)
            OP(divide) {
                // Two numbers in doubles; a divisor of zero fails on the general path.
                const TolvarineValue &x = OPERAND(pc->b), &y = OPERAND(pc->c);
                double dividend, divisor;
                if (asNumber(x, dividend) && asNumber(y, divisor) && divisor != 0.0) [[likely]] {
                    RESULT(putDouble, divideDoubles(dividend, divisor));
                }
                general(*this, chunk, r, *pc);
                NEXT();
            }
            OP(binary) {
                general(*this, chunk, r, *pc);
                NEXT();
            }
            COMPARISON(less, TokenType::less, true)
            COMPARISON(lessEqual, TokenType::lessEqual, true)
            COMPARISON(greater, TokenType::greater, true)
            COMPARISON(greaterEqual, TokenType::greaterEqual, true)
            COMPARISON(equal, TokenType::equal, false)
            COMPARISON(notEqual, TokenType::notEqual, false)
            OP(unary) {
                const auto& u = pc->node<UnaryExpr>();
                const TolvarineValue& x = r[pc->a];
                if (u.op == TokenType::minus && x.isInteger() &&
                    x.integerValue() != std::numeric_limits<std::int64_t>::min()) [[likely]] {
                    putInteger(r[pc->a], -x.integerValue());
                    NEXT();
                }
                if (u.op == TokenType::not_) {
                    // Not is the negated truth of any value (`If Not seen[i]`).
                    putBoolean(r[pc->a], !x.isTruthy());
                    NEXT();
                }
                unaryGeneral(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(store)
            OP(storeMoving) {
                store(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(define) {
                define(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(jump) {
                if ((pc->flag & bytecode::kBackEdge) && stop->load(std::memory_order_relaxed)) [[unlikely]]
                    throwStopped();
                JUMP(pc->target);
            }
            OP(jumpIfFalse)
            OP(jumpIfTrue) {
                const bool truth = r[pc->a].isTruthy();
                if (r[pc->a].type() != ValueType::Boolean) r[pc->a] = TolvarineValue();
                if (truth == (pc->op == Op::jumpIfTrue)) JUMP(pc->target);
                NEXT();
            }
            OP(compareJump) {
                OPERANDS(COMPARE_JUMP_BODY)
            }
            OP(decideJump) {
                if (decide(*this, *pc) == (pc->flag & bytecode::kJumpWhenTrue)) JUMP(pc->target);
                NEXT();
            }
            OP(returnValue) {
                if (pc->flag & bytecode::kHasValue) [[likely]] {
                    // What the caller takes first: moved where it takes it, without a helper's call.
                    put(returnedValue, std::move(r[pc->a]));
                    signalLine = pc->node<Statement>().line;
                    return Completion::returnValue;
                }
                returning(*this, r[pc->a], *pc);
                return Completion::returnValue;
            }
            OP(end) {
                return Completion::normal;
            }
            OP(breakLoop)
            OP(continueLoop) {
                signalLine = pc->node<Statement>().line;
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
            OP(passStop) {
                if (stop->load(std::memory_order_relaxed)) [[unlikely]]
                    throwStopped();
                NEXT();
            }
            OP(forPrepare) {
                if (!forPrepare(*this, &r[pc->a], *pc)) JUMP(pc->target);
                NEXT();
            }
            OP(forTest) {
                const TolvarineValue* bounds = &r[pc->a];
                const std::int64_t counter = bounds[0].integerValue(), end = bounds[1].integerValue();
                if (bounds[2].integerValue() > 0 ? counter > end : counter < end) JUMP(pc->target);
                if (!(pc->flag & bytecode::kCounterInRegister)) putInteger(environment->valueAt(0), counter);
                NEXT();
            }
            OP(forStep) {
                if (stop->load(std::memory_order_relaxed)) [[unlikely]]
                    throwStopped();
                TolvarineValue* bounds = &r[pc->a];
                const std::int64_t end = bounds[1].integerValue(), step = bounds[2].integerValue();
                std::int64_t counter;
                // A step past the 64-bit range would also pass the end value, which lies inside the range.
                if (__builtin_add_overflow(bounds[0].integerValue(), step, &counter)) NEXT();
                // The counter's register holds an Integer from forPrepare on: nothing to release.
                writeBits(bounds[0], std::bit_cast<std::uint64_t>(counter), ValueType::Integer);
                if (step > 0 ? counter > end : counter < end) NEXT();
                if (!(pc->flag & bytecode::kCounterInRegister)) putInteger(environment->valueAt(0), counter);
                JUMP(pc->target);
            }
            OP(forExit) {
                closeLoopScope(*this);
                NEXT();
            }
            OP(forEachPrepare) {
                forEachPrepare(*this, &r[pc->a], *pc);
                NEXT();
            }
            OP(forEachNext) {
                if (!forEachNext(*this, &r[pc->a], *pc)) JUMP(pc->target);
                NEXT();
            }
            OP(local) {
                const TolvarineValue& v = r[pc->b];
                if (!isUnbound(v)) [[likely]] {
                    copyValue(r[pc->a], v);
                    NEXT();
                }
                localByName(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(storeLocal) {
                TolvarineValue& slot = r[pc->b];
                if (!isUnbound(slot)) [[likely]] {
                    if (pc->flag & bytecode::kKeepsValue)
                        slot = r[pc->a];
                    else
                        slot = std::move(r[pc->a]);
                    NEXT();
                }
                storeByName(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(defineLocal) {
                if (!live.spilled) [[likely]] {
                    if (pc->flag & bytecode::kHasValue)
                        r[pc->b] = std::move(r[pc->a]);
                    else
                        r[pc->b] = TolvarineValue();
                    NEXT();
                }
                define(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(callName) {
                // A Function or Sub in registers runs in this loop's next frame, with no other native
                // frame between the two (a recursion's every level takes only that); anything else
                // through callNamed.
                // The callee as the tree reads it: a Function is most often a global the resolver
                // placed, read here where it stands; anything else by the tree's way, with its error.
                const TolvarineValue* calledSlot = nullptr;
                if (pc->target < 0) [[likely]] {
                    const auto& id = pc->node<CallExpr>().callee->as<IdentifierExpr>();
                    const std::uintptr_t place = id.cache;
                    constexpr std::uintptr_t kind =
                        resolution::kResolved | resolution::kGlobal | resolution::kTop;
                    if ((place & kind) == (resolution::kResolved | resolution::kGlobal) && !namesLeaked)
                        [[likely]] {
                        const auto& bindings = globals->values();
                        const std::uint32_t at = resolution::position(place);
                        if (at < bindings.size() && bindings[at].name == id.symbol) [[likely]]
                            calledSlot = &bindings[at].value;
                    }
                }
                const TolvarineValue& called = calledSlot ? *calledSlot : callee(*this, r, *pc);
                bytecode::EnteredCall call;
                if (const Chunk* body = enterCall(call, called, pc->c, static_cast<char*>(__builtin_frame_address(0)))) {
                    const Completion completion = runEntered(call, *body, r + pc->b, nullptr);
                    // The arguments moved into the callee's registers: theirs hold Nil.
                    if (completion == Completion::returnValue) [[likely]] {
                        put(r[pc->a], std::move(returnedValue));
                        NEXT();
                    }
                    calledResult(*this, r[pc->a], completion);
                    NEXT();
                }
                callNamed(*pc, r, called);
                NEXT();
            }
            OP(callMember) {
                // A user method with bytecode runs in this loop's next frame, as callName's Functions do.
                bytecode::EnteredCall call;
                if (const Chunk* body = enterMethodCall(call, *pc, r, static_cast<char*>(__builtin_frame_address(0)))) {
                    const Completion completion = runEntered(call, *body, call.self ? r + pc->b : nullptr, call.self);
                    if (completion == Completion::returnValue) {
                        put(r[pc->a], std::move(returnedValue));
                        NEXT();
                    }
                    // A Sub's end: Nil, without the general completion's call.
                    if (completion == Completion::normal) [[likely]] {
                        putBits(r[pc->a], 0, ValueType::Null);
                        NEXT();
                    }
                    calledResult(*this, r[pc->a], completion);
                    NEXT();
                }
                callMemberFromRegisters(*pc, r);
                NEXT();
            }
            OP(index) {
                index(*this, r, *pc);
                NEXT();
            }
            OP(member) {
                member(*this, r, *pc);
                NEXT();
            }
            OP(selfMember) {
                // A property where the site found it on an object with the same keys.
                const MemberSiteCache& site = pc->node<MemberAccessExpr>().site;
                if (const TolvarineInstance* me = objectOfMe(*frameScope, live);
                    me && detail::objectSiteHolds(site, *me) && site.where == detail::siteProperty) [[likely]] {
                    copyValue(r[pc->a], me->properties.entries()[site.index].value);
                    NEXT();
                }
                selfMember(*this, r, *pc);
                NEXT();
            }
            OP(selfObject) {
                if (objectOfMe(*frameScope, live)) [[likely]]
                    NEXT();
                if (!selfObject(*this, *pc)) JUMP(pc->target);
                NEXT();
            }
            OP(setSelfMember) {
                // The slot the site stored into on an object with the same keys.
                const MemberSiteCache& site = pc->node<MemberAssignmentExpr>().site;
                if (TolvarineInstance* me = objectOfMe(*frameScope, live); me && site.where == detail::sitePropertySlot &&
                                                                     site.properties == me->properties.knownLayout())
                    [[likely]] {
                    // Stored in place where no setter watches the object's properties; else through
                    // the instance, which calls the setter.
                    if (!me->propertySetter) [[likely]] {
                        TolvarineValue& slot = me->properties.valueAt(site.index);
                        if (pc->flag & bytecode::kKeepsValue)
                            slot = r[pc->a];
                        else
                            slot = std::move(r[pc->a]); // leaves the register Nil
                    } else if (pc->flag & bytecode::kKeepsValue) {
                        me->setPropertyAt(site.index, r[pc->a]);
                    } else {
                        me->setPropertyAt(site.index, std::move(r[pc->a]));
                    }
                    NEXT();
                }
                setSelfMember(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(array) {
                array(r, *pc);
                NEXT();
            }
            OP(dictionary) {
                dictionary(r, *pc);
                NEXT();
            }
            OP(storeIndex) {
                storeElement(*this, pc->flag & bytecode::kInGlobal ? globalSlot(pc->c) : nullptr, r, *pc);
                NEXT();
            }
            OP(append) {
                appendElement(*this, pc->target >= 0 ? globalSlot(std::uint32_t(pc->target)) : nullptr, r, *pc);
                NEXT();
            }
            OP(holdText) {
                // No text there (or a variable not bound yet): the general code decides.
                TolvarineValue& held = r[pc->b];
                if (!held.isText()) JUMP(pc->target);
                if (!(pc->flag & (bytecode::kHeldByMe | bytecode::kHeldInElement)))
                    r[pc->a] = held;
                else
                    r[pc->a] = std::move(held);
                NEXT();
            }
            OP(appendTerms) {
                appendTerms(*this, r, *pc, live,
                            pc->flag & bytecode::kHeldInGlobal ? globalSlot(pc->b) : nullptr);
                JUMP(pc->target);
            }
            OP(global) {
                if (const TolvarineValue* slot = globalSlot(pc->b)) [[likely]] {
                    r[pc->a] = *slot;
                    NEXT();
                }
                globalByName(*this, chunk, r[pc->a], *pc);
                NEXT();
            }
            OP(storeGlobal) {
                if (TolvarineValue* slot = globalSlot(pc->b)) [[likely]] {
                    if (pc->flag & bytecode::kKeepsValue)
                        *slot = r[pc->a];
                    else
                        *slot = std::move(r[pc->a]);
                    NEXT();
                }
                storeGlobalByName(*this, chunk, r[pc->a], *pc);
                NEXT();
            }
            OP(counter) {
                // The first binding of the loop's scope, unless a scope gained names the compiler did not see.
                const Environment* scope = environment.get();
                for (std::uint32_t hops = pc->b; hops != 0; --hops)
                    scope = scope->parent().get();
                const auto& bindings = scope->values();
                if (!bindings.empty() && bindings[0].name == pc->node<IdentifierExpr>().symbol &&
                    !namesLeaked) [[likely]] {
                    r[pc->a] = bindings[0].value;
                    NEXT();
                }
                read(*this, r[pc->a], *pc);
                NEXT();
            }
            OP(extendGlobal) {
                if (TolvarineValue* slot = globalSlot(pc->b)) [[likely]] {
                    if (!slot->isText()) NEXT();
                    extendGlobalText(*this, chunk, slot, r, *pc);
                    JUMP(pc->target);
                }
                extendGlobal(*this, chunk, r[pc->a], *pc);
                JUMP(pc->target);
            }
            OP(print) {
                print(*this, r[pc->a]);
                NEXT();
            }
#if !defined(__GNUC__)
            }
#endif
        } catch (TolvarineError& e) {
            // A Break or Continue thrown out of a call ends or skips the pass of the loop around it, as the
            // tree's loops turn it back into their completion.
            const std::int32_t target = signalTarget(chunk, frame, e, std::int32_t(pc - code));
            if (target < 0) {
                if (!chunk.heldGlobals.empty()) storeHeldGlobals(*this, chunk, r, std::int32_t(pc - code));
                throw;
            }
            pc = code + target;
        } catch (const std::bad_alloc&) {
            // What the statement allocated has been given back; the program may catch the error and go on.
            if (!chunk.heldGlobals.empty()) storeHeldGlobals(*this, chunk, r, std::int32_t(pc - code));
            throwOutOfMemory(pc->line);
        }
    }
#undef OP
#undef DISPATCH
#undef NEXT
#undef JUMP
#undef ARITHMETIC
#undef WHOLE
#undef COMPARISON
#undef COMPARISON_BODY
#undef COMPARE_JUMP_BODY
#undef ARITHMETIC_BODY
#undef WHOLE_BODY
#undef OPERANDS
#undef OPERAND
#undef RESULT
}

} // namespace tolvarine
