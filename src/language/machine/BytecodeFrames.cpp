// The frames of the bytecode's bodies (BytecodeMachine.cpp): a call's frame entered and left around the
// loop's next run, the calls that leave the loop (made the tree's way, InterpreterCalls.h), the parameters
// moved into registers, the register variables spilled into a scope for code that reads names, and the
// file variables a loop holds in registers stored back before an error leaves it.
#include "language/machine/BytecodeMachineInternals.h"
#include "language/tree/InterpreterCalls.h"

#include <cstdio>
#include <cstdlib>

namespace tolvarine {

using bytecode::Chunk;
using namespace bytecode::machine;

Completion bytecode::Machine::runFromTree(const Chunk& chunk, TolvarineValue* arguments,
                                          const TolvarineValue* self) {
    const Completion completion = run(chunk, arguments, self);
    if (completion == Completion::returnValue) interpreter.returnedValue = takeReturned(returnedBits);
    return completion;
}

namespace {
// A call from the bytecode whose loops hold Vars in registers, noted for a spill while it runs
// (Machine::loopCall); the call noted before it is current again once it ends, however it ends.
class LoopCallNoted {
public:
    LoopCallNoted(bytecode::Machine& machine, const bytecode::Instruction& i, TolvarineValue* r,
                  Environment* scope)
        : machine(machine), outer(machine.loopCall) {
        if (const auto* variables = bytecode::loopVariablesOf(i)) machine.loopCall = {variables, r, scope};
    }
    ~LoopCallNoted() { machine.loopCall = outer; }
    LoopCallNoted(const LoopCallNoted&) = delete;
    LoopCallNoted& operator=(const LoopCallNoted&) = delete;

private:
    bytecode::Machine& machine;
    const bytecode::Machine::LoopCall outer;
};
} // namespace

void bytecode::Machine::callNamed(const Instruction& i, TolvarineValue* r, const TolvarineValue& read) {
    // The callee may read or bind names in the current scope (a method value called apart): a body
    // running with its frame aside makes it current first.
    takeOwnScope();
    const LoopCallNoted noted(*this, i, r, interpreter.environment.get());
    detail::callNamedOnTree(interpreter, i, r, read);
}

void bytecode::Machine::callMemberFromRegisters(const Instruction& i, TolvarineValue* r,
                                                const TolvarineValue* held) {
    const LoopCallNoted noted(*this, i, r, interpreter.environment.get());
    detail::callMemberOnTree(interpreter, i, r, held);
}

namespace {
// The loop holding the file's variables around instruction `at`, or nullptr.
const Chunk::HeldGlobals* heldAround(const Chunk& chunk, std::int32_t at) {
    for (const Chunk::HeldGlobals& hold : chunk.heldGlobals)
        if (at >= hold.begin && at < hold.end) return &hold;
    return nullptr;
}

// The held variables into the file's scope for program code about to run: those the loop assigns move
// there, the others (which the scope has already) let go of their register's count, so that the code
// changes a container in place as it would outside the loop.
void storeHeldAround(Environment& file, const bytecode::Machine::HeldCall& call) {
    const Chunk::HeldGlobals* hold = heldAround(*call.chunk, std::int32_t(call.call - call.chunk->code.data()));
    if (!hold) return;
    for (const Chunk::HeldGlobals::Held& h : hold->held) {
        TolvarineValue* slot = file.lookup(call.chunk->globalNames[h.global]);
        if (!slot) continue;
        TolvarineValue& held = call.registers[h.reg];
        if (h.written) *slot = std::move(held);
        held = TolvarineValue();
    }
}

// And back after it, as it left them: the loop's own moved back, the others copied; but register `kept`.
void reloadHeldAround(Environment& file, const bytecode::Machine::HeldCall& call, std::int64_t kept) {
    const Chunk::HeldGlobals* hold = heldAround(*call.chunk, std::int32_t(call.call - call.chunk->code.data()));
    if (!hold) return;
    for (const Chunk::HeldGlobals::Held& h : hold->held) {
        if (h.reg == kept) continue;
        TolvarineValue* slot = file.lookup(call.chunk->globalNames[h.global]);
        if (!slot) continue;
        if (h.written)
            call.registers[h.reg] = std::move(*slot);
        else
            call.registers[h.reg] = *slot;
    }
}

// callMemberAroundHeld's call, noted while it runs; settled as it ends, however it ends.
class HeldCallNoted {
public:
    HeldCallNoted(bytecode::Machine& machine, const Chunk& chunk, const bytecode::Instruction& i,
                  TolvarineValue* r)
        : machine(machine) {
        machine.heldCall = {&chunk, r, &i, false};
    }
    ~HeldCallNoted() { machine.settleHeldCall(completed); }
    HeldCallNoted(const HeldCallNoted&) = delete;
    HeldCallNoted& operator=(const HeldCallNoted&) = delete;
    // The call returned: its result is in its register.
    bool completed = false;

private:
    bytecode::Machine& machine;
};
} // namespace

void bytecode::Machine::storeHeldForCall() {
    if (!heldCall.chunk || heldCall.stored) return;
    storeHeldAround(*interpreter.globals, heldCall);
    heldCall.stored = true;
}

void bytecode::Machine::settleHeldCall(bool completed) {
    if (heldCall.stored) reloadHeldAround(*interpreter.globals, heldCall, completed ? heldCall.call->a : -1);
    heldCall.chunk = nullptr;
}

void detail::Internals::enteringFromNative(Interpreter& in) {
    if (in.machine) in.machine->storeHeldForCall();
}

void bytecode::Machine::callMemberAroundHeld(const Chunk& chunk, const Instruction& i, TolvarineValue* r) {
    HeldCallNoted noted(*this, chunk, i, r);
    // A receiver held for the loop is read by name from its scope, where the call may store it back.
    const bool heldReceiver = (i.flag & bytecode::kReceiverInRegister) && [&] {
        const Chunk::HeldGlobals* hold = heldAround(chunk, std::int32_t(&i - chunk.code.data()));
        return hold && std::any_of(hold->held.begin(), hold->held.end(),
                                   [&](const Chunk::HeldGlobals::Held& h) { return h.reg == i.target; });
    }();
    storeHeldForCall();
    const bool inRegister = (i.flag & bytecode::kReceiverInRegister) && !heldReceiver && !isUnbound(r[i.target]);
    callMemberFromRegisters(i, r, inRegister ? &r[i.target] : nullptr);
    noted.completed = true;
}

bool bytecode::Machine::callLibraryFromRegisters(const Instruction& i, TolvarineValue* r,
                                                 const TolvarineValue& receiver) {
    // Noted only where loops hold Vars (LoopCallNoted notes nothing else).
    if (!bytecode::callRecordOf(i).loopVariables) [[likely]]
        return detail::callObjectMethodOnTree(interpreter, i, r, receiver);
    const LoopCallNoted noted(*this, i, r, interpreter.environment.get());
    return detail::callObjectMethodOnTree(interpreter, i, r, receiver);
}

// Every entry of a method call that the machine's inline test (enterMethodCall) does not find in place:
// the receiver read by name where the machine did not find it, the member looked for, the body compiled,
// the depth checked and the frame made ready. Takes few enough arguments to pass them all in registers, so
// that the way here is a jump.
const Chunk* bytecode::Machine::enterMethodCallApart(Frame& call, const Instruction& i, TolvarineValue* r,
                                                     const TolvarineValue* receiver, char* caller) {
    Interpreter& in = interpreter;
    const auto& e = i.node<CallExpr>();
    if (e.form != form::callMethod) [[unlikely]]
        return nullptr;
    const auto& m = e.callee->as<MemberAccessExpr>();
    // The receiver is read after the arguments, as the tree's member call reads it.
    if (!receiver) receiver = in.receiverInPlace(*m.object);
    const TolvarineCallable* const found = detail::methodCalledStraight(m, receiver, i.c);
    if (!found) [[unlikely]]
        return nullptr;
    const TolvarineCallable& method = *found;
    const auto* const routine = static_cast<const detail::UserRoutine*>(method.userRoutine);
    // In a debug run, a call into another file goes the tree's way (Machine::prepareCall).
    if (Internals::pausable(in) && routine->fileName != Internals::currentFileName(in)) return nullptr;
    const Chunk* chunk = in.compiledBody(*routine);
    if (!chunk) return nullptr;
    // A method in registers: the next call finding it here needs no more checks.
    if (routine->registerBody) {
        const Chunk::CallRecord& record = bytecode::callRecordOf(i);
        record.calleeSerial = method.serial;
        record.enteredBody = routine->registerBody;
    }
    const std::size_t used = in.callFramesInUse;
    Environment* const frame = detail::readyCallEntry(in, *routine);
    // The body takes Me and its arguments into its registers, its frame left empty; or its frame binds
    // them.
    call.self = chunk->registers ? receiver : nullptr;
    if (!chunk->registers) {
        // The frame below this call's is its caller's (the running body's).
        noteRegistersBelow(call, &call - 1);
        try {
            detail::bindMethodFrame(*frame, *receiver, *routine, r + i.b);
        } catch (...) {
            // The frame is still free: the next call takes it empty.
            frame->clearForReuse();
            throw;
        }
    }
    enterFrame(interpreter, call, method, *routine, used, caller, false);
    return chunk;
}

void detail::Internals::spillRegisters(Interpreter& in) {
    in.machine->spillRegisters();
}

Completion detail::Internals::runCompiled(Interpreter& in, const Chunk& chunk, TolvarineValue* arguments,
                                          const TolvarineValue* self) {
    return in.machine->runFromTree(chunk, arguments, self);
}

namespace bytecode::machine {

void callInvariantBroken(const char* what) {
    std::fprintf(stderr, "The bytecode machine's call broke its invariant: %s\n", what);
    std::abort();
}

// The values of the file variables that the loop around instruction `at` holds in registers, moved back
// into the file's scope before an error or a stop leaves the loop: what runs next reads them by name.
// Copied where the loop goes on after a pause, whose debugger reads them there.
[[gnu::noinline, gnu::cold]] void storeHeldGlobals(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                   std::int32_t at, bool keepHeld) {
    const Chunk::HeldGlobals* hold = heldAround(chunk, at);
    if (!hold) return;
    for (const Chunk::HeldGlobals::Held& h : hold->held) {
        if (!h.written) continue;
        if (TolvarineValue* slot = in.environment->lookup(chunk.globalNames[h.global]))
            *slot = keepHeld ? r[h.reg] : std::move(r[h.reg]);
    }
}

// The body's parameters into their registers: from `arguments` (moved) or from the frame the call bound
// them in, which is left empty; a method's Me likewise from `self` or that frame. Once names have leaked
// into scopes, the body keeps its variables (and Me) in the frame instead, as the tree does.
[[gnu::noinline]] void enterRegisters(const Chunk& chunk, Frame& live, TolvarineValue* arguments, bool leaked,
                                      const TolvarineValue* self) {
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

// A frame that had names bound in it, or that something still holds, or deep in a recursion: the count
// leaveCall took over released (the frame stack holds one more), then the frame made ready.
[[gnu::noinline]] void releaseFrameApart(Interpreter& in, std::size_t used, Environment* frame) {
    frame->release();
    detail::releaseCallFrame(in, used);
}
[[gnu::noinline]] void releaseCallable(TolvarineCallable* callable) {
    destroyRefCounted(callable);
}

} // namespace bytecode::machine

void bytecode::Machine::spillRegisters() {
    Interpreter& in = interpreter;
    // The Vars of the loops around the call, each into its loop's scope, where the tree's Var bound it
    // (one that has not run yet this loop is bound nowhere).
    if (loopCall.variables && in.environment.get() == loopCall.scope) {
        for (const LoopVariable& v : *loopCall.variables) {
            TolvarineValue& slot = loopCall.registers[v.reg];
            if (isUnbound(slot)) continue;
            Environment* scope = loopCall.scope;
            for (std::uint16_t hop = 0; hop < v.hops; ++hop)
                scope = scope->parent().get();
            scope->define(v.name, std::move(slot));
            markUnbound(slot);
        }
    }
    bytecode::Frame* live = registerFrame();
    if (!live || live->spilled) return;
    // Only the innermost body with register variables can have its scope in the current chain: every
    // call it makes runs in a frame of its own under the globals.
    for (const Environment* s = in.environment.get(); s; s = s->parent().get()) {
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

void bytecode::Machine::takeOwnScope() {
    Interpreter& in = interpreter;
    bytecode::Frame* const live = registerFrame();
    if (!live || !live->chunk->frameless) return;
    // The innermost body in registers is the running one only while the scope it began in is current:
    // code it called (a body keeping its names in scopes, on the tree or in bytecode) runs in a frame of
    // its own.
    if (in.environment.get() != live->scope) return;
    // A body entered some other way (a native level's first, from the tree or native code, or a method)
    // runs with its frame current, as does one that took it already.
    if (!live->resume || !frameSetAside(*live)) return;
    if (!scopesSetAside.empty() && scopesSetAside.back().taker == live) return;
    // The frame stack's next frame: a call with its frame aside took none as it entered, and what it
    // called gave theirs back.
    const std::size_t used = in.callFramesInUse;
    Environment* const frame = detail::callFrameAt(in, used);
    scopesSetAside.push_back({in.environment.get(), in.frameScope, in.callLoopDepth, used, live});
    in.callFramesInUse = used + 1;
    noteExitsApart();
    // The caller's count moves to the list; the frame is current with a count of its own, as a call's
    // entry makes it.
    (void)in.environment.detach();
    frame->retain();
    in.environment = EnvironmentRef::adopt(frame);
    in.frameScope = frame;
    in.callLoopDepth = 0;
    live->scope = frame;
}

[[gnu::noinline]] void bytecode::Machine::giveOwnScopeBack(const Frame& call) {
    Interpreter& in = interpreter;
    if (scopesSetAside.back().taker != &call) return; // an outer call's
    // The body opened no loop, and everything it ran gave the scopes back: its frame is current.
    Environment* const frame = in.environment.detach();
    const SetAsideScope aside = scopesSetAside.back();
    scopesSetAside.pop_back();
    noteExitsApart();
    in.environment = EnvironmentRef::adopt(aside.scope);
    in.frameScope = aside.frameScope;
    in.callLoopDepth = aside.callLoopDepth;
    in.callFramesInUse = aside.used;
    giveFrameBack(frame, aside.used);
}

const TolvarineValue* bytecode::Machine::meInRegisters() const {
    const Interpreter& in = interpreter;
    const bytecode::Frame* live = registerFrame();
    if (!live || live->spilled || live->scope != in.frameScope) return nullptr;
    const std::uint32_t at = live->chunk->selfRegister;
    if (at == Chunk::kNoSelf || isUnbound(live->registers[at])) return nullptr;
    return &live->registers[at];
}

[[gnu::noinline, gnu::cold]] const Chunk* bytecode::Machine::prepareCall(Frame& call,
                                                                         const TolvarineValue& callee,
                                                                         const CallExpr& site,
                                                                         const Instruction& i, char* caller) {
    Interpreter& in = interpreter;
    const TolvarineCallable& callable = callee.callable();
    if (callable.origin != CallableOrigin::userFunction || !callable.userRoutine ||
        std::size_t(callable.arity) != i.c)
        return nullptr;
    const auto& routine = *static_cast<const detail::UserRoutine*>(callable.userRoutine);
    // In a debug run, a call into another file goes the tree's way, which makes that file's breakpoints
    // current.
    if (Internals::pausable(in) && routine.fileName != in.currentFileName) return nullptr;
    const Chunk* chunk = in.compiledBody(routine);
    if (!chunk || !chunk->registers) return nullptr;
    detail::readyCallEntry(in, routine);
    // A Function in registers: the next call finding it here needs no more checks.
    const Chunk::CallRecord& record = callRecordOf(i);
    record.calleeSerial = callable.serial;
    record.enteredBody = chunk;
    // The op follows the body kept (this is its one writer for a call by name): a global callee whose body
    // enters lean is called by its own op, whose case knows the body's shape (the loop's callName case
    // stays as it is for every other callee); any other body, by callName again.
    keepCallOpInStep(i, *chunk);
    // The depth allowed already (readyCallEntry): the frame's own bound.
    return enterCall(in, call, callee, site, i, caller, &call + 1);
}

void bytecode::Machine::leaveCallFailing(Frame& call, const Chunk& caller, TolvarineError* failure) {
    Interpreter& in = interpreter;
    // The frame the call stack would hold for the call, noted as recordingFailures notes a tree call's.
    const auto& routine = *static_cast<const detail::UserRoutine*>(call.callable->userRoutine);
    const CallFrame frame{routine.name, routine.fileName, routine.line};
    // A body that ran with its frame aside left the caller's file current: the failure is the routine's.
    if (frameSetAside(call)) {
        in.currentFileName = routine.fileName;
        in.currentProgram = &routine.program;
    }
    if (failure)
        in.noteFailureLeavingCall(*failure, frame);
    else
        in.noteForeignFailureLeavingCall(frame);
#if defined(__SANITIZE_ADDRESS__)
    endStackSegment(call, true);
#endif
    leaveCall(interpreter, call, caller);
}

} // namespace tolvarine
