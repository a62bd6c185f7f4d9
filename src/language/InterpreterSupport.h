#pragma once
// Pieces shared by the Interpreter*.cpp files: guards that restore interpreter state on every exit,
// the argument buffer of calls and the bodies of user functions, methods and classes.

#include "language/BuiltinMembers.h"
#include "language/Bytecode.h"
#include "language/Interpreter.h"

#include <new>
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
[[gnu::always_inline]] inline Environment* callFrameAt(Interpreter& in, std::size_t used) {
    const std::vector<EnvironmentRef>& frames = Internals::callFrames(in);
    if (used < frames.size() && frames[used] && frames[used]->parent().get() == in.globals.get()) [[likely]]
        return frames[used].get();
    return newCallFrame(in, used);
}
// A frame with more names than a scope scans in place builds a name index. Frames deeper than these give
// theirs back when their call ends: in a deep recursion that binds a name after its recursive call, each
// level builds its index on the way back, and frames that kept them would hold one per level at once
// (10,000 levels of a method with five locals took 10 MB more).
constexpr std::size_t kFramesKeepingIndex = 256;
// Empties the frame of depth `used` for its next call, unless something still holds it: the stack then
// takes a new one for that depth and leaves that one as it is.
inline void releaseCallFrame(Interpreter& in, std::size_t used) {
    EnvironmentRef& slot = Internals::callFrames(in)[used];
    if (slot->useCount() != 1) [[unlikely]]
        slot = nullptr;
    else if (used < kFramesKeepingIndex) [[likely]]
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

// Evaluated arguments of one call; a few live on the stack (made only as they are pushed), more spill to
// the heap.
class ArgumentBuffer {
public:
    ArgumentBuffer() = default;
    ~ArgumentBuffer() {
        for (std::size_t i = 0; i < inlineCount; ++i)
            inlineItem(i).~TolvarineValue();
    }
    ArgumentBuffer(const ArgumentBuffer&) = delete;
    ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;

    void push(TolvarineValue value) {
        if (inlineCount < kInline && overflow.empty()) {
            new (&inlineStorage[inlineCount * sizeof(TolvarineValue)]) TolvarineValue(std::move(value));
            ++inlineCount;
            return;
        }
        if (overflow.empty()) {
            overflow.reserve(kInline * 2);
            for (std::size_t i = 0; i < inlineCount; ++i)
                overflow.push_back(std::move(inlineItem(i)));
        }
        overflow.push_back(std::move(value));
    }
    // The values' own storage, for a callee that takes them over (they are left moved from).
    TolvarineValue* ownedValues() {
        if (!overflow.empty()) return overflow.data();
        return inlineCount ? &inlineItem(0) : nullptr;
    }
    void reserve(std::size_t n) {
        if (n > kInline) overflow.reserve(n);
    }
    Arguments view() const {
        if (!overflow.empty()) return Arguments(overflow.data(), overflow.size());
        return Arguments(std::launder(reinterpret_cast<const TolvarineValue*>(inlineStorage)), inlineCount);
    }

private:
    static constexpr std::size_t kInline = 4;
    TolvarineValue& inlineItem(std::size_t i) {
        return *std::launder(reinterpret_cast<TolvarineValue*>(&inlineStorage[i * sizeof(TolvarineValue)]));
    }

    alignas(TolvarineValue) unsigned char inlineStorage[kInline * sizeof(TolvarineValue)];
    std::size_t inlineCount = 0; // values made in inlineStorage (moved-from ones included)
    std::vector<TolvarineValue> overflow;
};

// A declared Sub, Function or method: what its callable captured when it was made.
struct UserRoutine {
    Symbol name; // the declared name, or Class.Method for methods
    const std::vector<Parameter>* params = nullptr;
    const StmtList* body = nullptr;
    std::int64_t line = 0;
    Symbol fileName;
    std::shared_ptr<const StmtList> program; // keeps the declaring file's tree alive
    // No two parameters share a name (Me and Self are keywords, never parameters), so each binds a name
    // that a fresh call scope does not have yet.
    bool distinctParameters = false;
    // A Sub or Function: its body runs in a frame of its own under the globals (a method runs in the
    // scope its caller made, which may be the caller's own).
    bool ownFrame = false;
    // The body's bytecode, compiled at its first call in a run that uses bytecode; none when the body
    // gains nothing from it (it then walks the tree).
    mutable std::unique_ptr<bytecode::Chunk> compiled;
    mutable bool compileTried = false;
};

// The lowest stack address this thread may use before a user call is refused: the stack's end plus a
// reserve (nullptr when unknown). This, not the depth limit, is what keeps a deep recursion from
// overflowing the native stack on a thread with less room than the run thread's (a module's worker, a
// test's main thread).
[[gnu::noinline]] char* findStackFloor();
inline char* stackFloor() {
    thread_local char* const floor = findStackFloor();
    return floor;
}
// Whether one more user call would pass the depth limit or the stack's floor.
[[gnu::always_inline]] inline bool callTooDeep(Interpreter& in) {
    const char* floor = stackFloor();
    char here;
    return Internals::callDepth(in) >= Interpreter::kMaxCallDepth || (floor && &here < floor);
}
[[noreturn, gnu::noinline, gnu::cold]] void refuseCall(const Interpreter& in, const UserRoutine& routine);
// Kept apart: the exception pointer it makes would otherwise take a slot in every call path's frame.
[[gnu::noinline, gnu::cold]] void noteForeignFailure(Interpreter& in);
[[gnu::noinline]] void growCallStack(std::vector<CallFrame>& stack);
#if defined(__SANITIZE_ADDRESS__)
// A bytecode call's stack segment (InterpreterCalls.cpp), begun at its caller's frame and ended as it
// returns or fails.
void startStackSegment(char* caller, bytecode::EnteredCall& call);
void endStackSegment(bytecode::EnteredCall& call, bool failing);
#endif

// The body of a user function's value (a named type, so that detachFunction can read its routine).
struct UserFunctionBody {
    std::shared_ptr<const UserRoutine> routine;
    TolvarineValue operator()(Arguments args, Interpreter& interpreter) const;
};

// Function values for declarations: Sub and Function (own scope under the globals, default values), and
// methods and initializers (run in the scope their caller opened; missing arguments are Nil).
TolvarineValue makeFunctionValue(Interpreter& in, const std::string& name, Symbol symbol,
                                 const std::vector<Parameter>& params, const StmtList& body,
                                 std::int64_t line);
CallableRef makeMethodCallable(Interpreter& in, const std::string& ownName, const std::string& qualifiedName,
                               const std::vector<Parameter>& params, const StmtList& body, std::int64_t line);
// The callable bound to a class name: makes an instance and runs its initializer.
TolvarineValue makeClassValue(std::shared_ptr<const ClassDefinition> definition);

// A new instance of a class, with copies of its property and method maps.
InstanceRef instantiate(const std::shared_ptr<const ClassDefinition>& definition,
                        const std::string& className);
// Runs an initializer or method with Me and Self bound to `self` in a new scope under the globals.
TolvarineValue runWithSelf(Interpreter& in, const TolvarineValue& self, const TolvarineCallable& method,
                           Arguments args);

// What a member site (MemberSiteCache::where) found last time.
enum MemberSiteFound : std::uint8_t {
    siteEmpty = 0,
    siteProperty,     // an object's property at `index`, as a read or call finds it
    siteMethod,       // an object's method at `index`
    sitePropertySlot, // where a property write stores (no property-before-method question)
};

// The store of `object.name = value` where the object holds no object (an error, or a write-back), the
// value already evaluated: as the tree's member assignment stores it.
void assignMemberOfNoObject(Interpreter& in, const MemberAssignmentExpr& e, const TolvarineValue& value);

// Whether a read or call site found its member on an object with the same key layouts as `instance`'s:
// then `index` is where the member is (one comparison).
inline bool objectSiteHolds(const MemberSiteCache& site, const TolvarineInstance& instance) {
    return ((site.properties ^ instance.properties.knownLayout()) |
            (site.methods ^ instance.methods.knownLayout())) == 0 &&
           (site.where == siteProperty || site.where == siteMethod);
}
// Finds `name` on `instance` the way TolvarineInstance::member does (exact property, exact method, then
// both ignoring case) and remembers where in `site`; false, and nothing remembered, when it has none.
bool locateObjectMember(const TolvarineInstance& instance, std::string_view name, MemberSiteCache& site);

// The table row of a built-in member for a value of type `type`, remembered per type in `site` (nullptr
// when that type has no member of the name).
inline const void* builtinRowAtSite(MemberSiteCache& site, ValueType type, const std::string& foldedName) {
    const std::uint8_t kind = std::uint8_t(std::uint8_t(type) + 1);
    if (site.kind == kind) [[likely]]
        return site.row;
    const void* row = builtinMemberRow(type, foldedName);
    site.kind = kind;
    site.row = row;
    return row;
}

// The folded name of a member expression, found once per node: the fold depends on the written name only,
// and the folded text lives as long as the node or the process.
inline const std::string& foldedMemberName(const MemberAccessExpr& m) {
    if (m.cache == 0) m.cache = reinterpret_cast<std::uintptr_t>(&foldMemberName(m.member()));
    return *reinterpret_cast<const std::string*>(m.cache);
}

// What a For Each loop over `collection` visits, as an array: an array itself, a text's characters, a
// dictionary's keys in their order; typeError at `line` for anything else.
TolvarineValue forEachItems(TolvarineValue collection, std::int64_t line);

// The result of a completed body: the returned value, Nil, or a Break or Continue thrown out of the call.
TolvarineValue completionResult(Interpreter& in, Completion completion);

// Appends `value` to `out` as `+` on a text appends it; `extending` is the length of the text before
// `out` that the sum extends (textTooLong at `line` past the limit).
void appendAsSum(const TolvarineValue& value, std::string& out, std::size_t extending, std::int64_t line);
// The end of `s = s + ...` with s holding the text `left` (read before the sum's terms) and the terms'
// text forms in `tail`: where `now` (s's storage as found after the terms, or nullptr) still holds that
// text, `tail` is appended there in place (the text copied first only where another value shares it) and
// the result is `now`; else it is a new text, left + tail, which the caller stores. `left` is let go.
TolvarineValue* extendText(TolvarineValue* now, TolvarineValue& left, std::string_view tail,
                           TolvarineValue& joined);
// The element or entry `container[key]` as an index read finds it, where a text extended in place may be
// held: an element of an array (not packed: those hold numbers) at an Integer key, a dictionary's entry;
// else nullptr. The mutable form makes the container its holder's own first, as storing into it does.
const TolvarineValue* elementAt(const TolvarineValue& container, const TolvarineValue& key);
TolvarineValue* mutableElementAt(TolvarineValue& container, const TolvarineValue& key);
// The property of an object that a store of `name` lands in (its exact key, else the first equal ignoring
// case), where it lands in place: nullptr where a setter watches the object's properties or no property
// has that name.
TolvarineValue* propertyInPlace(TolvarineInstance& instance, std::string_view name);

} // namespace tolvarine::detail

namespace tolvarine {
using detail::Internals;

[[gnu::always_inline]] inline void Interpreter::enterFrame(bytecode::EnteredCall& call,
                                                           const TolvarineCallable& callable,
                                                           const detail::UserRoutine& routine, Environment* frame,
                                                           std::size_t used, char* caller) {
    callable.retain();
    call.callable = const_cast<TolvarineCallable*>(&callable);
    callFramesInUse = used + 1;
    ++callDepth;
    frame->retain();
    call.savedScope = std::exchange(environment, EnvironmentRef::adopt(frame)).detach();
    call.savedFrameScope = std::exchange(frameScope, frame);
    call.savedCallLoopDepth = std::int32_t(std::exchange(callLoopDepth, 0));
    call.savedFile = std::exchange(currentFileName, routine.fileName);
    call.savedProgram = std::exchange(currentProgram, &routine.program);
    callStack.push_back(CallFrame{routine.name, routine.fileName, routine.line});
#if defined(__SANITIZE_ADDRESS__)
    detail::startStackSegment(caller, call);
#else
    (void)caller;
#endif
}
} // namespace tolvarine
