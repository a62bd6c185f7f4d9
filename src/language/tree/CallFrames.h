#pragma once
// A user call's frame: the run's stack of frames and the guards that make a scope, a frame or a loop
// current and restore the interpreter's state on every exit; how deep calls may go before the native
// stack runs out.

#include "language/bytecode/Bytecode.h"
#include "language/bytecode/BytecodeMachine.h"
#include "language/tree/Interpreter.h"
#include "language/tree/InterpreterCalls.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tolvarine::detail {

// Makes a scope current for the guard's lifetime.
class ScopeSwap {
public:
    ScopeSwap(Interpreter& in, EnvironmentRef scope) : interpreter(in), saved(std::move(in.environment)) {
        in.environment = std::move(scope);
    }
    ~ScopeSwap() { interpreter.environment = std::move(saved); }
    ScopeSwap(const ScopeSwap&) = delete;
    ScopeSwap& operator=(const ScopeSwap&) = delete;
    const EnvironmentRef& previous() const { return saved; }

private:
    Interpreter& interpreter;
    EnvironmentRef saved;
};

// The run's frame stack (Interpreter::callFrames): the frame of call depth `used`, empty and under the
// globals, and its return once the call ends. A new scope rather than a released one: a released scope
// keeps its bindings' storage (it was most often a loop's), which a body keeping its variables in
// registers never uses, and a deep recursion holds one frame per level.
[[gnu::noinline]] Environment* newCallFrame(Interpreter& in, std::size_t used);
[[gnu::always_inline]] inline bool callFrameReady(Interpreter& in, std::size_t used) {
    return used < Internals::callFramesReady(in);
}
[[gnu::always_inline]] inline Environment* callFrameAt(Interpreter& in, std::size_t used) {
    if (callFrameReady(in, used)) [[likely]]
        return Internals::callFrames(in)[used].get();
    return newCallFrame(in, used);
}
// A frame with more names than a scope scans in place builds a name index. Frames deeper than these give
// theirs back when their call ends: in a deep recursion that binds a name after its recursive call, each
// level builds its index on the way back, and frames that kept them would hold one per level at once
// (10,000 levels of a method with five locals took 10 MB more).
constexpr std::size_t kFramesKeepingIndex = 256;
// Empties the frame of depth `used` for its next call, unless something still holds it: the stack then
// takes a new one for that depth and leaves that one as it is. A frame nothing was bound in (its body kept
// its variables in registers) is ready as it is.
inline void releaseCallFrame(Interpreter& in, std::size_t used) {
    EnvironmentRef& slot = Internals::callFrames(in)[used];
    if (slot->useCount() == 1 && slot->values().empty() && slot->stdlibNames.empty() &&
        used < kFramesKeepingIndex) [[likely]]
        return;
    if (slot->useCount() != 1) [[unlikely]] {
        slot = nullptr;
        Internals::callFramesReady(in) = std::min(Internals::callFramesReady(in), used);
    } else if (used < kFramesKeepingIndex) [[likely]]
        slot->clearForReuse();
    else
        slot->clearReleasingIndex();
}

// A user call's own scope for the guard's lifetime: the next frame of the run's frame stack.
class CallFrameLease {
public:
    explicit CallFrameLease(Interpreter& in) : interpreter(in) {
        const std::size_t used = Internals::callFramesInUse(in);
        frame = callFrameAt(in, used);
        Internals::callFramesInUse(in) = used + 1;
    }
    ~CallFrameLease() { releaseCallFrame(interpreter, --Internals::callFramesInUse(interpreter)); }
    CallFrameLease(const CallFrameLease&) = delete;
    CallFrameLease& operator=(const CallFrameLease&) = delete;
    Environment& scope() const { return *frame; }
    EnvironmentRef reference() const { return EnvironmentRef(frame); }

private:
    Interpreter& interpreter;
    Environment* frame;
};

// Makes the current scope the running body's own (see Interpreter::frameScope) for the guard's lifetime.
class FrameScope {
public:
    explicit FrameScope(Interpreter& in)
        : interpreter(in), saved(std::exchange(Internals::frameScope(in), in.environment.get())) {}
    ~FrameScope() { Internals::frameScope(interpreter) = saved; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    Interpreter& interpreter;
    Environment* saved;
};

// Counts a loop in loopDepth for the guard's lifetime.
class LoopDepthGuard {
public:
    explicit LoopDepthGuard(Interpreter& in) : interpreter(in) {
        ++Internals::loopDepth(in);
        ++Internals::callLoopDepth(in);
    }
    ~LoopDepthGuard() {
        --Internals::loopDepth(interpreter);
        --Internals::callLoopDepth(interpreter);
    }
    LoopDepthGuard(const LoopDepthGuard&) = delete;
    LoopDepthGuard& operator=(const LoopDepthGuard&) = delete;

private:
    Interpreter& interpreter;
};

// The lowest stack address this thread may use before a user call is refused: the stack's end plus a
// reserve (nullptr when unknown). This, not the depth limit, is what keeps a deep recursion from
// overflowing the native stack on a thread with less room than the run thread's (a module's worker, a
// test's main thread).
[[gnu::noinline]] char* findStackFloor();
// This thread's floor once looked up, as an address (0 where the stack is not known): plain thread data,
// read without a check for a first use. Until the look-up it is the highest address.
struct StackFloor {
    std::uintptr_t floor = std::numeric_limits<std::uintptr_t>::max();
    bool known = false;
};
inline constinit thread_local StackFloor threadStackFloor;
inline char* stackFloor() {
    if (!threadStackFloor.known) [[unlikely]] {
        threadStackFloor.floor = reinterpret_cast<std::uintptr_t>(findStackFloor());
        threadStackFloor.known = true;
    }
    return reinterpret_cast<char*>(threadStackFloor.floor);
}
// The user calls in progress: the tree's, counted as they enter, and those the machine's loops entered
// (asked here only while a loop runs: a run on the tree alone makes no call for them).
[[gnu::always_inline]] inline std::int64_t callDepthNow(const Interpreter& in) {
    const bytecode::Machine& m = Internals::machine(in);
    return Internals::callDepth(in) + (m.levelFirst ? m.enteredCalls() : 0);
}
// Whether one more user call would pass the depth limit or the stack's floor.
[[gnu::always_inline]] inline bool callTooDeep(Interpreter& in) {
    const char* floor = stackFloor();
    char here;
    return callDepthNow(in) >= Interpreter::kMaxCallDepth || (floor && &here < floor);
}
[[noreturn, gnu::noinline, gnu::cold]] void refuseCall(const Interpreter& in, const UserRoutine& routine);
// Kept apart: the exception pointer it makes would otherwise take a slot in every call path's frame.
[[gnu::noinline, gnu::cold]] void noteForeignFailure(Interpreter& in);
// What an entry into a body makes ready before it changes anything (so that nothing after may fail):
// the depth checked, refused past the limit; the call frame of the next level. Returns that frame.
inline Environment* readyCallEntry(Interpreter& in, const UserRoutine& routine) {
    if (callTooDeep(in)) [[unlikely]]
        refuseCall(in, routine);
    return callFrameAt(in, Internals::callFramesInUse(in));
}
#if defined(__SANITIZE_ADDRESS__)
// A segment of the stack that AddressSanitizer takes for the whole stack while the calls in it run
// (CallFrames.cpp says why): a tree call holds one, a bytecode call begins its own at its caller's frame
// and ends it as it returns or fails.
class StackSegment {
public:
    // Starts a segment whose top is `here` once the current one reaches kSize below its own top.
    explicit StackSegment(char* here);
    ~StackSegment();
    StackSegment(const StackSegment&) = delete;
    StackSegment& operator=(const StackSegment&) = delete;

    static void start(char* here, bool& cut, const void*& outerBottom, std::size_t& outerSize, char*& savedTop);
    // `failing`: an exception leaves the segment.
    static void end(bool cut, const void* outerBottom, std::size_t outerSize, char* savedTop, bool failing);

private:
    bool cut = false;
    const void* outerBottom = nullptr;
    std::size_t outerSize = 0;
    char* savedTop = nullptr;
    int exceptions = 0;
};
#endif

} // namespace tolvarine::detail

namespace tolvarine {
using detail::Internals;
} // namespace tolvarine
