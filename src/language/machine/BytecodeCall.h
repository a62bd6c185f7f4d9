#pragma once
// What a call between two bodies of the bytecode machine's loop is, read top to bottom: the frame record
// of a running body, the call's tricks with the invariants they rest on, the frame stack and register
// stack the loop takes frames from, the call's entry and exit (enterCall, enterMethodCall, enterFrame,
// leaveCall), then the loop's side of it: a body's frame opened, entered and closed, and the doors of
// Machine::run's loop (CallDoors: a body pushed and popped) over the loop's live state. All inline in the
// loop (BytecodeMachine.cpp), where a call's every level passes; the cold half (a call prepared, left
// failing, a frame given back apart) is BytecodeFrames.cpp.

#include "language/bytecode/Bytecode.h"
#include "language/bytecode/BytecodeMachine.h"
#include "language/tree/CallFrames.h"
#include "language/tree/Interpreter.h"
#include "language/tree/MemberSites.h"

#include <cstring>
#include <memory>
#include <new>

namespace tolvarine::bytecode {

// One body running in the machine's loop: the one record of its state, a level of the machine's frame
// stack (FrameStack, below), innermost last. The machine pushes it as the loop enters the body, from
// the body a native level begins with (Machine::run) or from a call of a body in the loop (enterCall,
// enterMethodCall, then CallDoors::push in the loop), and pops it as the body returns, or as a failure
// leaves it (CallDoors::pop: closeBody, then leaveCall or leaveCallFailing). One per level of a recursion:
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
        if (!caller.chunk || !caller.registers)
            callInvariantBroken("callerOf: no body below the call's frame");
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
// writer of the record's body for a call by name, rewrites the op with it. Checked as callLean enters the
// body, once the callee's serial said the record's body is still the callee's.
inline void keepCallOpInStep(const Instruction& i, const Chunk& body) {
    if (i.target < 0) const_cast<Instruction&>(i).op = body.leanEntry ? Op::callLean : Op::callName;
}
[[gnu::always_inline]] inline void checkLeanEntry(const Chunk& body) {
    if constexpr (kCheckedNodes)
        if (!body.leanEntry) callInvariantBroken("keepCallOpInStep: callLean keeps a body that does not enter lean");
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

// The registers of the bodies running on this thread, innermost last, in blocks that never move: a
// frame's registers stay where they are while calls nest above them. Kept off the native stack, whose
// every byte a deep recursion takes once per level. No register above the top holds a counted value (each
// holds Nil, a number, a Boolean or an unbound mark), so a frame taken needs no writes, and one given back
// needs writes only where a register still holds a text, an array, an object... The machine writes every
// register it reads, and its arguments are moved in.
class RegisterStack {
public:
    // The room left compared as addresses: the frame's end is at hand for the new top, with no division
    // of the room into registers on the way.
    TolvarineValue* take(std::size_t count) {
        const std::uintptr_t after = reinterpret_cast<std::uintptr_t>(top) + count * sizeof(TolvarineValue);
        if (after > reinterpret_cast<std::uintptr_t>(end)) [[unlikely]] {
            grow(count);
            TolvarineValue* first = top;
            top += count;
            return first;
        }
        TolvarineValue* first = top;
        top = reinterpret_cast<TolvarineValue*>(after);
        return first;
    }
    // take for a body whose loop will run its instructions many times over: its first registers kept
    // apart from those instructions by page offset (bytesKeepingRegistersApart). The registers skipped
    // hold nothing counted, as every register above the top, and are taken back with the frame below
    // (below a thread's lowest frame they stay skipped: each run has a thread of its own, and a thread
    // that runs body after body at its bottom skips no further than its first block's end).
    // Also apart from `words`, loaded before each of a debug run's statements (null where none).
    TolvarineValue* takeApartFrom(std::size_t count, const void* code, std::size_t codeBytes,
                                  const std::uintptr_t (&words)[2]) {
        constexpr std::size_t step = sizeof(TolvarineValue);
        const std::size_t firstBytes = std::min(count, kApartRegisters) * step;
        if (count == 0) return take(count);
        // The thread's first frame makes its first block, below which nothing lies: the frame may begin
        // past the block's start (a frame that begins a later block must stay at its start, give's test).
        if (top == nullptr) grow(count);
        const std::size_t skipped =
            (bytecode::bytesKeepingRegistersApart(reinterpret_cast<std::uintptr_t>(top),
                                                  reinterpret_cast<std::uintptr_t>(code), codeBytes,
                                                  firstBytes, words) +
             step - 1) /
            step;
        if (skipped == 0 || !hasRoom(count + skipped)) return take(count);
        top += skipped;
        return takeInRoom(count);
    }
    // Whether `count` registers fit in the current block, where take makes no call to grow it.
    [[gnu::always_inline]] bool hasRoom(std::size_t count) const {
        return reinterpret_cast<std::uintptr_t>(top) + count * sizeof(TolvarineValue) <=
               reinterpret_cast<std::uintptr_t>(end);
    }
    // Where a frame of `count` registers would end, or nullptr where it does not fit the current block;
    // taken by takeUpTo, which reads the count no more.
    [[gnu::always_inline]] TolvarineValue* endOfRoom(std::size_t count) const {
        const std::uintptr_t after = reinterpret_cast<std::uintptr_t>(top) + count * sizeof(TolvarineValue);
        return after <= reinterpret_cast<std::uintptr_t>(end) ? reinterpret_cast<TolvarineValue*>(after) : nullptr;
    }
    [[gnu::always_inline]] TolvarineValue* takeUpTo(TolvarineValue* after) {
        TolvarineValue* first = top;
        top = after;
        return first;
    }
    // take where hasRoom said so.
    [[gnu::always_inline]] TolvarineValue* takeInRoom(std::size_t count) {
        TolvarineValue* first = top;
        top += count;
        return first;
    }
    // The frame at `first`, of which the registers from `counted` on never held a counted value (Me's,
    // released apart, and the literal operands). One branch for the frame: most frames end holding
    // numbers alone. Four registers read, or eight, or four a step: those past `counted` hold nothing
    // counted (literals, registers above the top or a block's spare end), so a frame of up to eight
    // takes one row of reads without a count of its own.
    // `fewKnown`: the caller knows the frame has one to four (Chunk::quickExit).
    [[gnu::always_inline]] void give(TolvarineValue* first, std::size_t counted, bool fewKnown = false) {
        const unsigned char* kind = reinterpret_cast<const unsigned char*>(first) + kKindOffset;
        constexpr std::size_t step = sizeof(TolvarineValue);
        // The kinds' bytes or'ed together: a counted kind among them leaves its bit set.
        const auto four = [](const unsigned char* k) {
            return std::uint8_t(k[0] | k[step] | k[2 * step] | k[3 * step]);
        };
        // A frame of none may lie where no block is yet: the loop's, which reads nothing.
        std::uint8_t anyCounted;
        if (fewKnown || counted - 1 < 4) [[likely]] {
            anyCounted = four(kind);
        } else if (counted - 1 < 8) {
            anyCounted = four(kind) | four(kind + 4 * step);
        } else [[unlikely]] {
            anyCounted = 0;
            const unsigned char* const last = kind + counted * step;
#pragma GCC unroll 1
            for (; kind < last; kind += 4 * step)
                anyCounted |= four(kind);
        }
        if (TolvarineValue::countsKind(anyCounted)) [[unlikely]]
            release(first, counted);
        top = first;
        // The frame that began a block was the first above the previous block's last. One test: no frame
        // lies at kNoBlockBelow, not even a frame of none where no block is yet.
        if (reinterpret_cast<std::uintptr_t>(first) == blockStart) [[unlikely]]
            leaveBlock();
    }

private:
    // Walked by address up to the frame's end: counted by index, the walk kept a count beside the
    // address, an instruction more a register.
    [[gnu::noinline]] static void release(TolvarineValue* first, std::size_t counted) {
        for (TolvarineValue* const last = first + counted; first != last; ++first) {
            if (first->hasPayload()) {
                first->~TolvarineValue();
                new (first) TolvarineValue();
            }
        }
    }

    struct Block {
        std::unique_ptr<unsigned char[]> storage;
        TolvarineValue* start = nullptr;
        std::size_t size = 0;
        TolvarineValue* previousTop = nullptr;
    };
    // The blocks, apart from the three pointers every call reads: those stay plain data, which a thread
    // reaches without the check for a first use that a thread_local with a destructor takes.
    struct Blocks {
        std::vector<Block> blocks;
        std::size_t current = 0;
    };
    static constexpr std::size_t kBlockValues = 4096;
    // Registers give may read past a frame's last: a block ends with as many spare ones, never handed out.
    static constexpr std::size_t kSpareValues = 7;
    // The registers a loop's instructions store into most: its frame's first.
    static constexpr std::size_t kApartRegisters = 16;
    static Blocks& blocks() {
        thread_local Blocks held;
        return held;
    }

    [[gnu::noinline]] void grow(std::size_t count) {
        auto& [blocks, current] = RegisterStack::blocks();
        if (!blocks.empty() && top != nullptr) ++current;
        if (current < blocks.size() && blocks[current].size < count) blocks.resize(current);
        if (current == blocks.size()) {
            Block block;
            block.size = std::max(kBlockValues, count);
            const std::size_t values = block.size + kSpareValues;
            block.storage = std::make_unique<unsigned char[]>(values * sizeof(TolvarineValue));
            block.start = reinterpret_cast<TolvarineValue*>(block.storage.get());
            for (std::size_t i = 0; i < values; ++i)
                new (&block.start[i]) TolvarineValue();
            blocks.push_back(std::move(block));
        }
        blocks[current].previousTop = top;
        top = blocks[current].start;
        end = top + blocks[current].size;
        blockStart = current > 0 ? reinterpret_cast<std::uintptr_t>(top) : kNoBlockBelow;
    }
    [[gnu::noinline]] void leaveBlock() {
        auto& [blocks, current] = RegisterStack::blocks();
        top = blocks[current].previousTop;
        --current;
        end = blocks[current].start + blocks[current].size;
        blockStart = current > 0 ? reinterpret_cast<std::uintptr_t>(blocks[current].start) : kNoBlockBelow;
    }

    TolvarineValue* top = nullptr;
    TolvarineValue* end = nullptr;
    // The address of the current block's first register when a block below it holds frames, else
    // kNoBlockBelow: an odd address, where no register lies.
    static constexpr std::uintptr_t kNoBlockBelow = 1;
    std::uintptr_t blockStart = kNoBlockBelow;
};

// The machine's frame stack: frames in one block that never moves (a frame is the register frame other
// frames and the machine point to), kept for the next calls once a recursion
// returns, so that a call neither allocates nor frees. Each frame is a call counted in the call
// depth, which the entry holds within its limit, so the block has room for every level that limit lets
// in; its pages are taken only as the levels reach them. Storage alone: each native level places and
// leaves its own frames, innermost last.
class FrameStack {
public:
    // Twice the levels the call depth allows: a native level's calls through the tree count in the depth
    // as well, so the block never fills while the limit holds.
    static constexpr std::size_t kFrames = 2 * std::size_t(Interpreter::kMaxCallDepth) + 64;
    FrameStack()
        : storage(std::make_unique_for_overwrite<unsigned char[]>(kFrames * sizeof(Frame))),
          next(reinterpret_cast<Frame*>(storage.get())), limit(next + kFrames) {}
    // The storage of a native level's first frame; the entry fills it and commits it. A call the
    // loop enters takes the one above its caller's (`top + 1`, what `next` holds while the loop runs)
    // without this test: every such call passed the depth limit, within which the block has room.
    Frame* slot() {
        if (next == limit) [[unlikely]]
            full();
        return next;
    }
    void commit(Frame* a) { next = a + 1; }
    // The innermost frame's storage given back (its body closed already).
    void release(Frame* a) { next = a; }
    // The frames in use, outermost first.
    Frame* begin() const { return reinterpret_cast<Frame*>(storage.get()); }
    Frame* end() const { return next; }

private:
    [[noreturn, gnu::noinline, gnu::cold]] static void full() { throw std::bad_alloc(); }

    std::unique_ptr<unsigned char[]> storage;
    Frame* next;
    Frame* limit;
};

} // namespace tolvarine::bytecode::machine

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

// ---- The loop's side of a call: a body's registers taken, its frame opened and closed, its arguments and
// Me moved in, and the doors of Machine::run (CallDoors) through which every call the loop makes enters
// and leaves, over the loop's few live variables. A call by name reads from CallDoors::enterStraight
// (bodyEnteredStraight, Machine::enterFrame, push: openBody, enterBody) to CallDoors::pop (closeBody,
// Machine::leaveCall).
namespace tolvarine::bytecode::machine {

// The register stack of the run thread (defined beside the loop, BytecodeMachine.cpp, the one file that
// runs what follows: there the compiler reaches it at a fixed offset from the thread's own base, as a
// variable of that file; constinit, so no read asks whether the thread set it up yet).
extern constinit thread_local RegisterStack registerStack;

// The registers of a body that opens a loop: in a debug run also apart from the two words its pause
// points load before every statement, the debugger's pointer in the interpreter and its pause word.
[[gnu::noinline]] inline TolvarineValue* takeLoopRegisters(const Chunk& chunk, Interpreter& in) {
    DebugHook* const& engine = Internals::debugEngine(in);
    const std::uintptr_t words[2] = {engine ? reinterpret_cast<std::uintptr_t>(&engine) : 0,
                                     engine ? reinterpret_cast<std::uintptr_t>(engine->pauseWordPlace()) : 0};
    return registerStack.takeApartFrom(chunk.registerCount, chunk.code.data(),
                                       chunk.code.size() * sizeof(Instruction), words);
}

// A body's registers, taken from the register stack: apart from its instructions' page offsets where it
// opens a loop (bytesKeepingRegistersApart).
[[gnu::always_inline]] inline TolvarineValue* takeRegisters(const Chunk& chunk, Interpreter& in) {
    if (!chunk.opensLoops) return registerStack.take(chunk.registerCount);
    return takeLoopRegisters(chunk, in);
}

// A body's part of its frame placed, over its registers (taken already: nothing here may fail). The state
// the body's instructions change (the current scope, the loop depths) is given back as it was by its
// exit (closeBody) on every way out: a return from inside a loop, an error. A body with its own
// variables in registers is the innermost register frame (Machine::registerFrame) while its frame is the
// top one with registers on the frame stack: from its push to its release. `lean`: the body is known to
// open no loop (Chunk::leanEntry).
[[gnu::always_inline]] inline void openBody(bytecode::Frame& frame, Interpreter& in, const Chunk& chunk,
                                            TolvarineValue* registers, bool lean = false) {
    frame.registers = registers;
    frame.chunk = &chunk;
    frame.scope = in.environment.get();
    frame.spilled = false;
    frame.me = nullptr;
    // Read only by a body that opens a loop (its exit, a pass a signal goes on at): a call into a body
    // without one writes a field less.
    if (!lean && chunk.opensLoops) frame.loopDepth = Internals::loopDepth(in);
}

// What the exit of a body that opens a loop or keeps Me in a register gives back before its registers
// (Chunk::plainExit). Out of line, where the compiler had left it: forced in line at the loop's exits, it
// widened the loop, and every call paid (fib 28 instructions a call more, a method's call 11).
[[gnu::noinline]] inline void closeBodyApart(bytecode::Frame& frame, Interpreter& interpreter) {
    // A body that opens no loop finds the depths and the scope as it began (Chunk::opensLoops). One that
    // opens one has run it, beside which the jump here costs little: a method's exit, which comes here for
    // its Me, runs straight on.
    if (frame.chunk->opensLoops) [[unlikely]] {
        Internals::loopDepth(interpreter) = frame.loopDepth;
        // Every body begins with no loop of its call open: each runs as a call, whose entry (enterFrame,
        // RunningCall) counts from none, or as the main file's top level. So the count goes back to none
        // rather than to a value kept here; the call's exit gives its caller's back.
        Internals::callLoopDepth(interpreter) = 0;
        // The loop scopes the body opened lie between the current scope and the one it began in.
        while (interpreter.environment.get() != frame.scope)
            [[unlikely]] {
                EnvironmentRef outer = interpreter.environment->parent();
                interpreter.environment = std::move(outer);
            }
    }
    // A method's Me, which its register holds to the end, released apart: the frame's one test then finds
    // numbers alone in most frames.
    if (const std::uint32_t me = frame.chunk->selfRegister; me != Chunk::kNoSelf) {
        TolvarineValue& slot = frame.registers[me];
        // Where the register holds Me (Frame::me) and its object lives on: its count let go without asking
        // the slot's kind, and the slot Nil by its kind alone.
        const TolvarineInstance* const object = frame.me;
        if (const std::int32_t count = object ? object->useCount() : 1; count != 1) [[likely]] {
            object->releaseCounted(count);
            reinterpret_cast<unsigned char*>(&slot)[kKindOffset] = std::uint8_t(ValueType::Null);
        } else if (slot.hasPayload()) {
            slot.~TolvarineValue();
            new (&slot) TolvarineValue();
        }
    }
}

// A body's part of its frame left: what its instructions changed given back, its registers released.
// (The register frame below it is innermost again once its frame leaves the stack.)
[[gnu::always_inline]] inline void closeBody(bytecode::Frame& frame, bytecode::Machine& machine) {
    const Chunk& chunk = *frame.chunk;
    if (chunk.quickExit) [[likely]] {
        registerStack.give(frame.registers, chunk.countedRegisters, true);
        return;
    }
    if (!chunk.plainExit) [[unlikely]]
        closeBodyApart(frame, machine.owner());
    registerStack.give(frame.registers, chunk.countedRegisters);
}

// The body's parameters (and a method's Me) into their registers, other than by the plain move of a
// call from the bytecode (BytecodeFrames.cpp).
void enterRegisters(const Chunk& chunk, Frame& live, TolvarineValue* arguments, bool leaked,
                    const TolvarineValue* self);

// An argument of a call from the bytecode moved into the callee's register, which holds nothing counted.
// One that counts nothing stays in the caller's register too: the operator that fills that register for
// the next call then finds a number of its kind there, not Nil. One that counts storage leaves the
// register with a kind that counts nothing over bits that mean nothing (leaveMovedFrom).
[[gnu::always_inline]] inline void takeArgument(TolvarineValue& slot, TolvarineValue& argument) {
    std::memcpy(static_cast<void*>(&slot), &argument, sizeof(TolvarineValue));
    leaveMovedFrom(argument);
}

// A method's receiver into Me's register, which holds nothing counted: every call passing one found it
// to be an object, so it is counted once more with no kind asked.
[[gnu::always_inline]] inline void enterMe(bytecode::Frame& live, TolvarineValue& slot,
                                           const TolvarineValue& self) {
    TolvarineInstance& me = self.instance();
    me.retain();
    std::memcpy(static_cast<void*>(&slot), &self, sizeof(TolvarineValue));
    live.me = &me;
}

// What enterBody does apart from a plain entry: out of line, so that a call's common entry holds no
// value of its own across a call here.
[[gnu::noinline]] inline void enterBodyApart(bytecode::Machine& m, Interpreter& in, bytecode::Frame& frame,
                                             const Chunk& chunk, TolvarineValue* arguments,
                                             const TolvarineValue* self) {
    bytecode::Frame& live = frame;
    TolvarineValue* const r = live.registers;
    if (chunk.registers) {
        if (arguments && !Internals::namesLeaked(in)) [[likely]] {
            // A call from the bytecode: its arguments move straight in and a method's Me is copied in,
            // over registers that hold nothing counted.
            const std::size_t parameters = chunk.parameterCount, locals = chunk.localCount;
            for (std::size_t k = 0; k < parameters; ++k)
                takeArgument(r[k], arguments[k]);
            for (std::size_t k = parameters; k < locals; ++k)
                reinterpret_cast<unsigned char*>(&r[k])[kKindOffset] = TolvarineValue::kNoValueKind;
            if (self) enterMe(live, r[chunk.selfRegister], *self);
        } else {
            // A body that runs with its frame aside binds its parameters by name where names
            // leaked: in its frame, which it takes first.
            if (chunk.frameless) m.takeOwnScope();
            enterRegisters(chunk, live, arguments, Internals::namesLeaked(in), self);
            if (const std::uint32_t me = chunk.selfRegister;
                me != Chunk::kNoSelf && !live.spilled && r[me].isObject())
                live.me = &r[me].instance();
        }
    }
    // The literal operands: numbers, nothing to count, over registers holding nothing counted. Copied
    // one by one: a frame has a few, and a call of memcpy costs more than the copies. Most bodies have
    // none, their literals in their instructions.
    if (chunk.preloadBase != chunk.registerCount) [[unlikely]] {
        const TolvarineValue* from = chunk.preloaded.data();
        const TolvarineValue* const last = from + chunk.preloaded.size();
        for (TolvarineValue* to = r + chunk.preloadBase; from != last; ++from, ++to)
            std::memcpy(static_cast<void*>(to), from, sizeof(TolvarineValue));
    }
}

// A body's registers made ready for its first instruction: its parameters and a method's Me moved in
// (or bound by name where names leaked), its literal operands placed. The same for the body a native
// level begins with and for each body the loop enters itself. `namesKept`: the caller found that no names
// leaked on its way here (the common call by name), which is then not asked again; `lean`: that call
// found the body's entry lean (Chunk::leanEntry), one or two parameters and nothing else to place.
[[gnu::always_inline]] inline void enterBody(bytecode::Machine& m, Interpreter& in, bytecode::Frame& frame,
                                             const Chunk& chunk, TolvarineValue* arguments,
                                             const TolvarineValue* self, bool namesKept = false,
                                             bool lean = false) {
    bytecode::Frame& live = frame;
    TolvarineValue* const r = live.registers;
    if (lean) {
        takeArgument(r[0], arguments[0]);
        if (chunk.parameterCount == 2) takeArgument(r[1], arguments[1]);
        return;
    }
    if (chunk.plainEntry && arguments && (namesKept || !Internals::namesLeaked(in))) [[likely]] {
        // A call from the bytecode into a body that has its parameters and a method's Me alone to place
        // (only a body with Me's register is given a self, and a call by name gives none, so its entry
        // makes no test of it). No loop: one or two most often.
        static_assert(Chunk::kPlainEntryMost == 2);
        if (const std::uint32_t parameters = chunk.parameterCount; parameters != 0) {
            takeArgument(r[0], arguments[0]);
            if (parameters == 2) takeArgument(r[1], arguments[1]);
        }
        if (self) enterMe(live, r[chunk.selfRegister], *self);
    } else {
        enterBodyApart(m, in, frame, chunk, arguments, self);
    }
}

// The body a call by name from the bytecode enters in the loop with no call of its own on the way: the
// Function or Sub it last entered straight (its serial, which only a user routine's callable has), where
// it was, with everything in place (the depth allowed, its frame ready, its registers' room in the
// block, whose end `registersEnd` it gives for takeUpTo); else nullptr, nothing changed, and the call
// takes the general way (Machine::enterCall). `lean`: the body is known to enter lean (Chunk::leanEntry),
// with its frame aside, which it then takes no frame of the frame stack for.
[[gnu::always_inline]] inline const Chunk* bodyEnteredStraight(Interpreter& in, const TolvarineValue& callee,
                                                               const Chunk::CallRecord& record,
                                                               const bytecode::Frame* slot,
                                                               const bytecode::Frame* depthEnd,
                                                               TolvarineValue*& registersEnd, bool lean) {
    if (!callee.isCallable()) [[unlikely]]
        return nullptr;
    const TolvarineCallable& callable = callee.callable();
    const Chunk* const body = record.enteredBody;
    if (callable.serial != record.calleeSerial ||
        !(lean ? __builtin_expect(slot < depthEnd, 1)
               : bytecode::machine::callInPlace(in, Internals::callFramesInUse(in), slot, depthEnd)))
        [[unlikely]]
        return nullptr;
    registersEnd = registerStack.endOfRoom(body->registerCount);
    if (!registersEnd) [[unlikely]]
        return nullptr;
    return body;
}

// A call the loop entered reported to the debugger (Machine::reportsFrames): its name, the line of the
// call and the caller's file. Apart and cold, as is its end.
[[gnu::noinline, gnu::cold]] inline void reportFrame(Interpreter& in, const Frame& entered, Symbol callerFile,
                                                     std::int64_t line) {
    Internals::debugEngine(in)->pushFrame(entered.callable->nameSymbol(), line, callerFile);
}
[[gnu::noinline, gnu::cold]] inline void reportFrameLeft(Interpreter& in) {
    Internals::debugEngine(in)->popFrame();
}

// A native level's first frame left, on every way out of Machine::run, and the level below it innermost
// again for the call depth.
struct LeaveFirst {
    Frame* first;
    FrameStack& stack;
    bytecode::Machine& machine;
    const Frame* levelFirstBelow;
    std::int64_t callsBelow;
    ~LeaveFirst() {
        closeBody(*first, machine);
        stack.release(first);
        machine.levelFirst = levelFirstBelow;
        machine.callsBelow = callsBelow;
    }
};

// The doors of a body Machine::run's loop runs above its level's first: a call's body entered and left,
// over the loop's live state (the innermost frame `top`, the running body's bytecode `chunk`, registers `r`
// and instruction `pc`), which the doors change in place. Always inline, so that the state stays in the
// loop's own variables (through these references, as a lambda of the loop would hold them).
struct CallDoors {
    bytecode::Machine& machine;
    Interpreter& in;
    FrameStack& stack;
    Frame*& top;
    const Chunk*& chunk;
    TolvarineValue*& r;
    const Instruction*& pc;
    const Frame* const depthEnd;
    // The interpreter's stop flag, as the loop reads it.
    const std::shared_ptr<std::atomic<bool>>& stop;

    // The call entered into `slot` (enterCall, enterMethodCall: what the call changed is in the frame
    // already) runs its body `callee` here, over its `registers`: the frame pushed on the machine's frame
    // stack (and reported, where the machine reports), its arguments (the caller's registers from b) and
    // Me moved in, and its first instruction next.
    [[gnu::always_inline]] void push(Frame* slot, const Chunk& callee, TolvarineValue* registers,
                                     const TolvarineValue* self, bool namesKept = false, bool lean = false) {
        openBody(*slot, in, callee, registers, lean);
        slot->resume = pc;
        stack.commit(slot);
        if (machine.reportsFrames) [[unlikely]]
            reportFrame(in, *slot, chunk->fileName, pc->node<CallExpr>().line);
        // Found past the report, so that nothing keeps it aside across that call.
        TolvarineValue* const arguments = r + pc->b;
        if (!arguments) __builtin_unreachable();
        r = slot->registers;
        chunk = &callee;
        pc = callee.code.data();
        // Innermost before the body's entry, which may fail apart (enterBodyApart).
        top = slot;
        enterBody(machine, in, *top, callee, arguments, self, namesKept, lean);
    }

    // The registers of a call's body `callee` where they may not fit the register stack's block (the
    // common call by name knows they fit: bodyEnteredStraight, which then keeps nothing aside for a
    // failure): a failure to take them gives back what the call's entry changed.
    [[gnu::always_inline]] TolvarineValue* registersOf(Frame* slot, const Chunk& callee) {
        try {
            return takeRegisters(callee, in);
        } catch (...) {
            machine.leaveCallFailing(*slot, *chunk, nullptr);
            throw;
        }
    }

    // The innermost body of this loop above the first is left: its frame ends, the caller's state is
    // current again at its call instruction, and the call gives back what its entry changed (leaveCall;
    // leaveCallFailing where `failing`, noting its frame in the error, `failure`, or a foreign exception's
    // where null); then its storage goes back to the stack. The innermost frame changes last, one step
    // down from the one left, so that the loop keeps no second frame aside on the way. `resumed`: pc is at
    // the caller's call instruction already (a Return of a value: RETURN_VALUE).
    [[gnu::always_inline]] void pop(bool failing, TolvarineError* failure, bool resumed = false) {
        Frame* const left = top;
        closeBody(*left, machine);
        const bool apart = machine.exitsApart;
        if (apart && machine.reportsFrames) [[unlikely]]
            reportFrameLeft(in);
        checkResumesInCaller(*left);
        if (!resumed) pc = left->resume;
        const Frame& caller = callerOf(*left);
        r = caller.registers;
        const Chunk* const callerChunk = caller.chunk;
        if (failing)
            machine.leaveCallFailing(*left, *callerChunk, failure);
        else
            machine.leaveCall(in, *left, *callerChunk, apart);
        stack.release(left);
        top = left - 1;
        chunk = callerChunk;
    }

    // The common call by name's entry (callName, callLean): the Function or Sub the call `record` last
    // entered straight, found in place with everything ready (bodyEnteredStraight), entered into this
    // loop's next frame with nothing on the way that may call out or fail; false, nothing changed, where
    // it is not. `lean`: the call knows the body's entry is lean (Chunk::leanEntry), which it then does
    // not ask of the body. `caller`: the loop's native frame (callerFrame()).
    [[gnu::always_inline]] bool enterStraight(const Chunk::CallRecord& record, bool lean, char* caller) {
        const TolvarineValue& called = *record.calleeSlot;
        Frame* const slot = top + 1;
        TolvarineValue* registersEnd;
        const Chunk* const body = bodyEnteredStraight(in, called, record, slot, depthEnd, registersEnd, lean);
        if (!body) [[unlikely]]
            return false;
        if (lean) checkLeanEntry(*body);
        const TolvarineCallable& callable = called.callable();
        machine.enterFrame(in, *slot, callable,
                           *static_cast<const detail::UserRoutine*>(callable.userRoutine),
                           Internals::callFramesInUse(in), caller, lean || body->frameless);
        push(slot, *body, registerStack.takeUpTo(registersEnd), nullptr, true, lean);
        // The body's check of the stop flag (Chunk::checksFirst) made here, without a dispatch of its own;
        // where a stop waits, the check runs and takes it.
        if ((lean || body->checksFirst) && !stop->load(std::memory_order_relaxed)) [[likely]]
            ++pc;
        return true;
    }
};

} // namespace tolvarine::bytecode::machine
