// The frames of the bytecode's bodies (BytecodeMachine.cpp): a body compiled at its first call, a call's
// frame entered and left around the loop's next run, the parameters moved into registers, the register
// variables spilled into a scope for code that reads names, and the file variables a loop holds in
// registers stored back before an error leaves it.
#include "language/machine/BytecodeMachineInternals.h"
#include "language/tree/InterpreterCalls.h"

namespace tolvarine {

using bytecode::Chunk;
using namespace bytecode::machine;

namespace {
// Apart and cold: a call path that finds the body compiled keeps nothing of this on its stack frame.
[[gnu::noinline, gnu::cold]] void compileRoutine(const detail::UserRoutine& routine, bool pausable) {
    routine.compileTried = true;
    bytecode::CompilingForPauses pausePoints(pausable);
    // A Sub's or Function's frame holds its parameters and Vars alone (a method's may be its caller's
    // scope), so they may live in registers.
    if (!routine.ownFrame)
        routine.compiled = bytecode::compileMethodBody(*routine.body, routine.distinctParameters ? routine.params : nullptr);
    else
        routine.compiled = bytecode::compileBody(*routine.body, routine.distinctParameters ? routine.params : nullptr);
    if (!routine.compiled) return;
    routine.compiled->fileName = routine.fileName;
    routine.compiled->program = &routine.program;
    if (routine.compiled->registers) routine.registerBody = routine.compiled.get();
}
} // namespace

const Chunk* Interpreter::compiledBody(const detail::UserRoutine& routine) {
    if (!routine.compileTried) [[unlikely]] {
        // A run turned to the tree (an imported file that pauses) compiles nothing more.
        if (!bytecodeEnabled) return nullptr;
        compileRoutine(routine, pausable);
    }
    return routine.compiled.get();
}

Completion Interpreter::executeRoutineBody(const detail::UserRoutine& routine) {
    if (bytecodeEnabled) {
        if (const Chunk* chunk = compiledBody(routine)) return machine->runFromTree(*chunk);
    }
    return executeBlock(*routine.body);
}

Completion Interpreter::executeProgram(const StmtList& program) {
    if (bytecodeEnabled) {
        // The main file's top level runs in the global scope, where its Vars are found in place.
        bytecode::CompilingForPauses pausePoints(pausable);
        std::unique_ptr<Chunk> chunk = environment.get() == globals.get() ? bytecode::compileMainFile(program)
                                                              : bytecode::compileBody(program);
        if (chunk) {
            chunk->fileName = currentFileName;
            chunk->program = currentProgram;
            return machine->runFromTree(*chunk);
        }
    }
    return executeBlock(program);
}

Completion bytecode::Machine::runFromTree(const Chunk& chunk, TolvarineValue* arguments,
                                          const TolvarineValue* self) {
    const Completion completion = run(chunk, arguments, self);
    if (completion == Completion::returnValue) interpreter.returnedValue = takeReturned(returnedBits);
    return completion;
}

void detail::Internals::spillRegisters(Interpreter& in) {
    in.machine->spillRegisters();
}

Completion detail::Internals::runCompiled(Interpreter& in, const Chunk& chunk, TolvarineValue* arguments,
                                          const TolvarineValue* self) {
    return in.machine->runFromTree(chunk, arguments, self);
}

namespace bytecode::machine {

// The values of the file variables that the loop around instruction `at` holds in registers, moved back
// into the file's scope before an error or a stop leaves the loop: what runs next reads them by name.
// Copied where the loop goes on after a pause, whose debugger reads them there.
[[gnu::noinline, gnu::cold]] void storeHeldGlobals(Interpreter& in, const Chunk& chunk, TolvarineValue* r,
                                                   std::int32_t at, bool keepHeld) {
    for (const Chunk::HeldGlobals& hold : chunk.heldGlobals) {
        if (at < hold.begin || at >= hold.end) continue;
        for (const Chunk::HeldGlobals::Held& h : hold.held) {
            if (!h.written) continue;
            if (TolvarineValue* slot = in.environment->lookup(chunk.globalNames[h.global]))
                *slot = keepHeld ? r[h.reg] : std::move(r[h.reg]);
        }
        return;
    }
}

// The body's parameters into their registers: from `arguments` (moved) or from the frame the call bound
// them in, which is left empty; a method's Me likewise from `self` or that frame. Once names have leaked
// into scopes, the body keeps its variables (and Me) in the frame instead, as the tree does.
[[gnu::noinline]] void enterRegisters(const Chunk& chunk, LiveFrame& live,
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
    bytecode::LiveFrame* live = registerFrame;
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
    bytecode::LiveFrame* const live = registerFrame;
    if (!live || !live->chunk->frameless) return;
    // The innermost body in registers is the running one only while the scope it began in is current:
    // code it called (a body keeping its names in scopes, on the tree or in bytecode) runs in a frame of
    // its own.
    if (in.environment.get() != live->scope) return;
    // A body runs while it is the innermost call: the last frame the stack lends is its own. A body
    // entered some other way (from the tree or native code), or one that took its frame already, runs
    // with that frame current.
    const std::size_t used = in.callFramesInUse - 1;
    Environment* const frame = in.callFrames[used].get();
    if (in.environment.get() == frame) return;
    scopesSetAside.push_back({in.environment.get(), in.frameScope, in.callLoopDepth, used});
    // The caller's count moves to the list; the frame is current with a count of its own, as a call's
    // entry makes it.
    (void)in.environment.detach();
    frame->retain();
    in.environment = EnvironmentRef::adopt(frame);
    in.frameScope = frame;
    in.callLoopDepth = 0;
    live->scope = frame;
}

[[gnu::noinline]] void bytecode::Machine::giveOwnScopeBack(std::size_t used) {
    Interpreter& in = interpreter;
    if (scopesSetAside.back().used != used) return; // an outer call's
    // The body opened no loop, and everything it ran gave the scopes back: its frame is current.
    Environment* const frame = in.environment.detach();
    const SetAsideScope aside = scopesSetAside.back();
    scopesSetAside.pop_back();
    in.environment = EnvironmentRef::adopt(aside.scope);
    in.frameScope = aside.frameScope;
    in.callLoopDepth = aside.callLoopDepth;
    giveFrameBack(frame, used);
}

const TolvarineValue* bytecode::Machine::meInRegisters() const {
    const Interpreter& in = interpreter;
    const bytecode::LiveFrame* live = registerFrame;
    if (!live || live->spilled || live->scope != in.frameScope) return nullptr;
    const std::uint32_t at = live->chunk->selfRegister;
    if (at == Chunk::kNoSelf || isUnbound(live->registers[at])) return nullptr;
    return &live->registers[at];
}

[[gnu::noinline, gnu::cold]] const Chunk* bytecode::Machine::prepareCall(EnteredCall& call,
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
    site.calleeSerial = callable.serial;
    callRecordOf(i).enteredBody = chunk;
    return enterCall(in, call, callee, site, i, caller);
}

void bytecode::Machine::leaveCallFailing(EnteredCall& call, const Chunk& caller, TolvarineError* failure) {
    Interpreter& in = interpreter;
    // The frame the call stack would hold for the call, noted as recordingFailures notes a tree call's.
    const auto& routine = *static_cast<const detail::UserRoutine*>(call.callable->userRoutine);
    const CallFrame frame{routine.name, routine.fileName, routine.line};
    // A body that ran with its frame aside left the caller's file current: the failure is the routine's.
    if (!call.savedScope) {
        in.currentFileName = routine.fileName;
        in.currentProgram = &routine.program;
    }
    if (failure)
        in.noteFailureLeavingCall(*failure, frame);
    else
        in.noteForeignFailureLeavingCall(frame);
#if defined(__SANITIZE_ADDRESS__)
    detail::endStackSegment(call, true);
#endif
    leaveCall(interpreter, call, caller, true);
}

} // namespace tolvarine
