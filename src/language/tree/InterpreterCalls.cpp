// Calls, classes and instances: the call expression, New and Super, and the bodies of user functions,
// methods and classes. Every user call restores the scope, the current file and the call stack on
// every exit; a failure first records where it happened, so the run's report still names that place.
#include "language/bytecode/Bytecode.h"
#include "language/tree/BuiltinMembers.h"
#include "language/tree/BuiltinMembersSupport.h"
#include "language/tree/CallFrames.h"
#include "language/tree/Interpreter.h"
#include "language/tree/InterpreterCalls.h"
#include "language/tree/MemberSites.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <utility>

namespace tolvarine {

using detail::ArgumentBuffer;
using detail::ScopeSwap;
using detail::UserRoutine;

namespace {
using detail::callTooDeep;
using detail::noteForeignFailure;
using detail::refuseCall;

// A user call in progress, from its first statement to its last exit: counts it against the depth limit
// and the stack's floor (refusing one more there), makes its frame the current scope when it was given
// one, makes the current scope the running body's own (Interpreter::frameScope), and makes the call's
// file, parsed file and call-stack entry current. A call into a function of another file also takes that
// file's breakpoint lines, so that the lines of one file never pause the statements of another. All of it
// is restored on every exit. One object rather than a guard per field, each with its own reference to the
// interpreter: a deep recursion holds one of these per level on the run thread's stack.
class RunningCall {
public:
    RunningCall(Interpreter& in, const UserRoutine& routine, Environment* frame)
        : interpreter(in), savedFile(Internals::currentFileName(in)),
          savedProgram(Internals::currentProgram(in)) {
        if (callTooDeep(in)) [[unlikely]]
            refuseCall(in, routine);
        ++Internals::callDepth(in);
        if (frame) savedScope = std::exchange(in.environment, EnvironmentRef(frame));
        savedFrameScope = std::exchange(Internals::frameScope(in), in.environment.get());
        savedCallLoopDepth = std::exchange(Internals::callLoopDepth(in), 0);
        if (Internals::debugEngine(in) && routine.fileName != Internals::currentFileName(in)) [[unlikely]]
            switchBreakpoints(routine.fileName);
        Internals::currentFileName(in) = routine.fileName;
        Internals::currentProgram(in) = &routine.program;
        Internals::callStack(in).push_back(CallFrame{routine.name, routine.fileName, routine.line});
    }
    ~RunningCall() {
        Interpreter& in = interpreter;
        Internals::callStack(in).pop_back();
        Internals::currentFileName(in) = savedFile;
        Internals::currentProgram(in) = savedProgram;
        Internals::callLoopDepth(in) = savedCallLoopDepth;
        if (savedBreakpoints) [[unlikely]]
            restoreBreakpoints();
        Internals::frameScope(in) = savedFrameScope;
        if (savedScope) in.environment = std::move(savedScope);
        --Internals::callDepth(in);
    }
    RunningCall(const RunningCall&) = delete;
    RunningCall& operator=(const RunningCall&) = delete;

private:
    [[gnu::noinline]] void switchBreakpoints(Symbol fileName) {
        savedBreakpoints = std::make_unique<std::set<std::int64_t>>(
            std::move(Internals::breakpointLines(interpreter)));
        Internals::setBreakpointLines(interpreter,
                                      Internals::debugEngine(interpreter)->breakpointLines(fileName.str()));
    }
    [[gnu::noinline]] void restoreBreakpoints() {
        Internals::setBreakpointLines(interpreter, std::move(*savedBreakpoints));
    }

#if defined(__SANITIZE_ADDRESS__)
    detail::StackSegment segment{static_cast<char*>(__builtin_frame_address(0))};
#endif
    Interpreter& interpreter;
    Symbol savedFile;
    const std::shared_ptr<const StmtList>* savedProgram;
    EnvironmentRef savedScope; // the caller's scope when the call was given a frame, else null
    Environment* savedFrameScope = nullptr;
    std::int64_t savedCallLoopDepth = 0;
    std::unique_ptr<std::set<std::int64_t>> savedBreakpoints; // only while another file's lines apply
};

// Pushes a debugger frame for a call and pops it on every exit.
class DebugFrame {
public:
    DebugFrame(Interpreter& in, const TolvarineCallable& callable, std::int64_t line)
        : engine(Internals::debugEngine(in)) {
        if (engine) [[unlikely]]
            push(in, callable, line);
    }
    ~DebugFrame() {
        if (engine) engine->popFrame();
    }
    DebugFrame(const DebugFrame&) = delete;
    DebugFrame& operator=(const DebugFrame&) = delete;

private:
    // Apart, so that the call paths keep no registers of it on their stack frames.
    [[gnu::noinline]] void push(Interpreter& in, const TolvarineCallable& callable, std::int64_t line) {
        engine->pushFrame(callable.nameSymbol(), line, Internals::currentFileName(in));
    }

    DebugHook* engine;
};

// A library function's body run: an error it throws without a line (it knows none) names the line of
// its call.
template <class Body> TolvarineValue atCallLine(std::int64_t line, Body body) {
    try {
        return body();
    } catch (TolvarineError& e) {
        e.placeAtCallLine(line);
        throw;
    }
}

// A library function's body, apart from the call paths.
[[gnu::noinline]] TolvarineValue runNativeBody(Interpreter& in, const TolvarineCallable& callable,
                                               Arguments args, std::int64_t line) {
    return atCallLine(line, [&] { return callable.body(args, in); });
}

// The same for a native method shared by its class's objects, run with the object it is called on.
[[gnu::noinline]] TolvarineValue runSharedMethod(Interpreter& in, const TolvarineCallable& callable,
                                                 TolvarineInstance& object, Arguments args,
                                                 std::int64_t line) {
    return atCallLine(line, [&] { return callable.sharedMethod(object, args, in); });
}

// Inline in every call path, so that it adds no native frame to a level of a recursion.
template <class Body> [[gnu::always_inline]] inline TolvarineValue recordingFailures(Interpreter& in, Body body) {
    try {
        return body();
    } catch (TolvarineError& e) {
        Internals::noteFailureLeavingCall(in, e);
        throw;
    } catch (...) {
        noteForeignFailure(in);
        throw;
    }
}

// Binds a parameter; `fresh` says the scope cannot have its name yet, so no search is needed.
void bindParameter(Environment& scope, Symbol name, TolvarineValue value, bool fresh) {
    if (fresh)
        scope.defineNew(name, std::move(value));
    else
        scope.define(name, std::move(value));
}

// The parameters that have arguments, in a call's empty frame: at the positions the resolver gave them
// when no two share a name. `owned` is the arguments' own storage when the caller is done with them
// (they are moved, not copied).
void bindArguments(Environment& scope, const UserRoutine& routine, Arguments args, TolvarineValue* owned) {
    const std::vector<Parameter>& params = *routine.params;
    const std::size_t count = std::min(args.size(), params.size());
    for (std::size_t i = 0; i < count; ++i)
        bindParameter(scope, params[i].symbol, owned ? std::move(owned[i]) : args[i],
                      routine.distinctParameters);
}

// Parameters without arguments from their default values (evaluated in the new scope, so earlier
// parameters are visible), else Nil.
[[gnu::noinline]] void bindDefaults(Interpreter& in, const UserRoutine& routine, std::size_t from) {
    const std::vector<Parameter>& params = *routine.params;
    Environment& scope = *in.environment;
    for (std::size_t i = from; i < params.size(); ++i) {
        const Parameter& p = params[i];
        TolvarineValue value = p.defaultValue ? Internals::evaluateExpression(in, *p.defaultValue) : TolvarineValue();
        bindParameter(scope, p.symbol, std::move(value), routine.distinctParameters);
    }
}

// The bytecode of a body that keeps its variables in registers, when a call with `count` arguments can
// enter it as the machine's own calls do; nullptr when the call binds its parameters by name in its frame
// (a debug run, a body on the tree, a call short of arguments).
const bytecode::Chunk* registerBody(Interpreter& in, const UserRoutine& routine, std::size_t count) {
    const bytecode::Chunk* chunk = Internals::compiledBody(in, routine);
    if (!chunk || !chunk->registers || count != routine.params->size()) return nullptr;
    return chunk;
}

// A call from native code, New or the tree's general path into a body in registers: its frame stays
// empty, the arguments (copied unless `owned`, the caller's storage, may be moved from) and a method's Me
// go straight into its registers. Apart, so that the copies leave no room on the caller's stack frame.
[[gnu::noinline]] TolvarineValue runInRegisters(Interpreter& in, const UserRoutine& routine,
                                                const bytecode::Chunk& chunk, Arguments args,
                                                TolvarineValue* owned, const TolvarineValue* self) {
    // Never null, also without arguments: a body given no place would look for its parameters and Me in
    // its frame.
    constexpr std::size_t kInline = 4;
    TolvarineValue copies[kInline];
    std::vector<TolvarineValue> more;
    if (!owned) {
        if (args.size() <= kInline) {
            std::copy(args.begin(), args.end(), copies);
            owned = copies;
        } else {
            more.assign(args.begin(), args.end());
            owned = more.data();
        }
    }
    detail::CallFrameLease lease(in);
    RunningCall running(in, routine, &lease.scope());
    return recordingFailures(in, [&] {
        return detail::completionResult(in, Internals::runCompiled(in, chunk, owned, self));
    });
}

// A Sub or Function: its own frame under the globals, parameters from the arguments, then defaults.
TolvarineValue runUserFunction(Interpreter& in, const UserRoutine& routine, Arguments args,
                               TolvarineValue* owned = nullptr) {
    if (const bytecode::Chunk* chunk = registerBody(in, routine, args.size()))
        return runInRegisters(in, routine, *chunk, args, owned, nullptr);
    detail::CallFrameLease lease(in);
    bindArguments(lease.scope(), routine, args, owned);
    RunningCall running(in, routine, &lease.scope());
    return recordingFailures(in, [&] {
        if (args.size() < routine.params->size()) [[unlikely]]
            bindDefaults(in, routine, args.size());
        return detail::completionResult(in, Internals::executeRoutineBody(in, routine));
    });
}

// A method or initializer: runs in the scope its caller made current; missing arguments are Nil.
TolvarineValue runMethod(Interpreter& in, const UserRoutine& routine, Arguments args) {
    const bool ownFrame = std::exchange(Internals::methodScopeFresh(in), false);
    if (!ownFrame) {
        Internals::leakNames(in);
        // The method reads and binds names in the current scope: a body keeping its variables in
        // registers gives them to that scope first.
        Internals::spillRegisters(in);
    }
    RunningCall running(in, routine, nullptr);
    return recordingFailures(in, [&] {
        const auto& params = *routine.params;
        Environment& scope = *in.environment;
        // Native code may call a method in a scope of its caller's; only the frame runWithSelf made,
        // which binds nothing but Me and Self, is known not to have a parameter's name already.
        const auto& bound = scope.values();
        const bool fresh = routine.distinctParameters && ownFrame && bound.size() == 2 &&
                           bound[0].name == meSymbol() && bound[1].name == selfSymbol();
        for (std::size_t i = 0; i < params.size(); ++i)
            bindParameter(scope, params[i].symbol, i < args.size() ? args[i] : TolvarineValue(), fresh);
        return detail::completionResult(in, Internals::executeRoutineBody(in, routine));
    });
}

std::shared_ptr<UserRoutine> makeRoutine(Interpreter& in, Symbol name,
                                               const std::vector<Parameter>& params, const RoutineBody& body,
                                               std::int64_t line) {
    auto routine = std::make_shared<UserRoutine>();
    routine->name = name;
    routine->params = &params;
    routine->body = &body;
    routine->line = line;
    routine->fileName = Internals::currentFileName(in);
    if (Internals::currentProgram(in)) routine->program = *Internals::currentProgram(in);
    routine->distinctParameters = detail::distinctParameters(params);
    return routine;
}

std::string arityMessage(std::int64_t arity, std::size_t count) {
    return "expected " + std::to_string(arity) + " arguments but got " + std::to_string(count);
}

// Error paths kept out of the call paths' own stack frames.
[[noreturn, gnu::noinline, gnu::cold]] void throwNotCallable(const TolvarineValue& callee,
                                                             std::int64_t line) {
    throw TolvarineError::typeError("'" + callee.typeName() + "' is not callable", line);
}
[[noreturn, gnu::noinline, gnu::cold]] void throwWrongCount(const TolvarineCallable& callable,
                                                            std::size_t count, std::int64_t line) {
    throw TolvarineError::argumentError(callable.name + ": " + arityMessage(callable.arity, count), line);
}
[[noreturn, gnu::noinline, gnu::cold]] void throwWrongMemberCount(const TolvarineCallable& callable,
                                                                  std::size_t count, std::int64_t line) {
    throw TolvarineError::argumentError(
        "Expected " + std::to_string(callable.arity) + " arguments but got " + std::to_string(count), line);
}

// The routine of the user Function `callee` holds when a call with `count` arguments can run it straight
// in a frame of its own, binding each argument under its parameter's name as it is evaluated; nullptr when
// the call takes the general way (not a user Function, a wrong count, two parameters of one name).
const UserRoutine* directFunction(const TolvarineValue* callee, std::size_t count) {
    if (!callee || !callee->isCallable()) return nullptr;
    const TolvarineCallable& callable = callee->callable();
    const auto* routine = static_cast<const UserRoutine*>(callable.userRoutine);
    if (!routine || callable.origin != CallableOrigin::userFunction || !routine->distinctParameters ||
        routine->params->size() != count)
        return nullptr;
    return routine;
}

// The same for the member a call site names on `receiver`, found as a read finds it (a property of the
// name comes before a method): the user method, or nullptr. Its routine is its userRoutine.
// The method at `index` of `instance`'s when it is a user method a call with `count` arguments runs
// straight, else nullptr.
[[gnu::always_inline]] inline const TolvarineCallable* userMethodAt(const TolvarineInstance& instance,
                                                                   std::uint32_t index, std::size_t count) {
    const TolvarineCallable& callable = *instance.methods.entries()[index].value;
    // A user method's arity is its count of parameters.
    if (callable.origin != CallableOrigin::userMethod || std::size_t(callable.arity) != count ||
        !callable.userRoutine || !static_cast<const UserRoutine*>(callable.userRoutine)->distinctParameters)
        return nullptr;
    return &callable;
}
// The user method where the site last found the member on an object of `instance`'s keys, or nullptr.
[[gnu::always_inline]] inline const TolvarineCallable* userMethodAtSite(const MemberAccessExpr& m,
                                                                       const TolvarineInstance& instance,
                                                                       std::size_t count) {
    if (m.site.where != detail::siteMethod) return nullptr;
    return userMethodAt(instance, m.site.index, count);
}
[[gnu::always_inline]] inline const TolvarineCallable* directMethodCallable(const MemberAccessExpr& m,
                                                                           const TolvarineValue* receiver,
                                                                           std::size_t count) {
    if (!receiver || !receiver->isObject()) return nullptr;
    const TolvarineInstance& instance = receiver->instance();
    if (!detail::objectSiteHolds(m.site, instance) && !detail::locateObjectMember(instance, m.member(), m.site))
        return nullptr;
    return userMethodAtSite(m, instance, count);
}
const UserRoutine* directMethod(const MemberAccessExpr& m, const TolvarineValue* receiver, std::size_t count) {
    const TolvarineCallable* callable = directMethodCallable(m, receiver, count);
    return callable ? static_cast<const UserRoutine*>(callable->userRoutine) : nullptr;
}

// A user method in the frame its call bound: Me, Self and the parameters. Inline in each call path, so
// that a recursion through methods takes no more native frames per level than it did.
[[gnu::always_inline]] inline TolvarineValue runBoundMethod(Interpreter& in, const UserRoutine& routine,
                                                            const TolvarineCallable& method, Environment& frame,
                                                            std::int64_t line) {
    DebugFrame debug(in, method, line);
    RunningCall running(in, routine, &frame);
    return recordingFailures(in, [&] { return detail::completionResult(in, Internals::executeRoutineBody(in, routine)); });
}

// Binds each argument of a direct call in its frame under its parameter's name as it is evaluated. Apart
// from the call's own function so that the values' temporaries leave the stack before the body runs.
[[gnu::noinline]] void evaluateIntoFrame(Interpreter& in, const CallExpr& e, const UserRoutine& routine,
                                         Environment& frame) {
    const std::vector<Parameter>& params = *routine.params;
    for (std::size_t i = 0; i < params.size(); ++i)
        frame.defineNew(params[i].symbol, Internals::evaluateExpression(in, *e.arguments[i]));
}

// A new user routine's callable serial (TolvarineCallable::serial). Counted for the whole process: a
// syntax tree, and the call sites in it, may outlive one run.
std::uint64_t nextRoutineSerial() {
    static std::atomic<std::uint64_t> lastSerial{0};
    return lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

namespace detail {

TolvarineValue completionResult(Interpreter& in, Completion completion) {
    switch (completion) {
    case Completion::returnValue:
        return std::move(Internals::returnedValue(in));
    case Completion::breakLoop:
        throw TolvarineError::breakSignal();
    case Completion::continueLoop:
        throw TolvarineError::continueSignal();
    case Completion::normal:
        break;
    }
    return {};
}

bool distinctParameters(const std::vector<Parameter>& params) {
    for (std::size_t i = 0; i < params.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (params[j].symbol == params[i].symbol) return false;
    return true;
}

TolvarineValue UserFunctionBody::operator()(Arguments args, Interpreter& interpreter) const {
    Internals::enteringFromNative(interpreter);
    return runUserFunction(interpreter, *routine, args);
}

TolvarineValue makeFunctionValue(Interpreter& in, const std::string& name, Symbol symbol,
                                 const std::vector<Parameter>& params, const RoutineBody& body,
                                 std::int64_t line) {
    std::shared_ptr<UserRoutine> routine = makeRoutine(in, symbol, params, body, line);
    routine->ownFrame = true;
    const UserRoutine* direct = routine.get();
    CallableRef callable = TolvarineCallable::make(name, std::int64_t(params.size()),
                                                   UserFunctionBody{std::move(routine)},
                                                   CallableOrigin::userFunction);
    callable->userRoutine = direct;
    callable->serial = nextRoutineSerial();
    return TolvarineValue::makeCallable(std::move(callable));
}

CallableRef makeMethodCallable(Interpreter& in, const std::string& ownName, const std::string& qualifiedName,
                               const std::vector<Parameter>& params, const RoutineBody& body,
                               std::int64_t line) {
    std::shared_ptr<const UserRoutine> routine =
        makeRoutine(in, Symbol::intern(qualifiedName), params, body, line);
    const UserRoutine* direct = routine.get();
    CallableRef callable = TolvarineCallable::make(
        ownName, std::int64_t(params.size()),
        [routine](Arguments args, Interpreter& interpreter) {
            Internals::enteringFromNative(interpreter);
            return runMethod(interpreter, *routine, args);
        },
        CallableOrigin::userMethod);
    callable->userRoutine = direct;
    callable->serial = nextRoutineSerial();
    return callable;
}

InstanceRef instantiate(const std::shared_ptr<const ClassDefinition>& definition,
                        const std::string& className) {
    InstanceRef instance = TolvarineInstance::make(className, definition);
    // The instances of a class share the layouts of its maps until their keys change, so that a member
    // site finds the same place on each of them.
    definition->properties.layout();
    definition->methods.layout();
    instance->properties = definition->properties;
    instance->methods = definition->methods;
    return instance;
}

TolvarineValue runWithSelf(Interpreter& in, const TolvarineValue& self, const TolvarineCallable& method,
                           Arguments args) {
    const bool user = method.origin == CallableOrigin::userMethod && method.userRoutine;
    if (user) [[likely]] {
        const auto& routine = *static_cast<const UserRoutine*>(method.userRoutine);
        if (const bytecode::Chunk* chunk = registerBody(in, routine, args.size()))
            return runInRegisters(in, routine, *chunk, args, nullptr, &self);
    }
    detail::CallFrameLease lease(in);
    lease.scope().defineNew(meSymbol(), self);
    lease.scope().defineNew(selfSymbol(), self);
    ScopeSwap swap(in, lease.reference());
    Internals::methodScopeFresh(in) = true;
    if (user) [[likely]]
        return runMethod(in, *static_cast<const UserRoutine*>(method.userRoutine), args);
    return method.body(args, in);
}

TolvarineValue makeClassValue(std::shared_ptr<const ClassDefinition> definition) {
    std::string name = definition->name;
    return TolvarineValue::makeCallable(TolvarineCallable::make(
        name, -1,
        [definition](Arguments args, Interpreter& interpreter) {
            Internals::enteringFromNative(interpreter);
            TolvarineValue object = TolvarineValue::makeObject(instantiate(definition, definition->name));
            if (definition->initializer) runWithSelf(interpreter, object, *definition->initializer, args);
            return object;
        },
        CallableOrigin::userClass));
}

} // namespace detail

TolvarineValue Interpreter::callMember(TolvarineInstance& object, const TolvarineValue& objectValue,
                                       const TolvarineValue& method, Arguments args, std::int64_t line) {
    const TolvarineCallable& callable = method.callable();
    if (callable.arity >= 0 && std::size_t(callable.arity) != args.size())
        throwWrongMemberCount(callable, args.size(), line);
    DebugFrame frame(*this, callable, line);
    // Native functions ignore scopes, so only user methods get one with Me and Self.
    if (callable.origin == CallableOrigin::userMethod)
        return detail::runWithSelf(*this, objectValue, callable, args);
    if (callable.origin == CallableOrigin::native) {
        if (callable.sharedMethod) return runSharedMethod(*this, callable, object, args, line);
        return runNativeBody(*this, callable, args, line);
    }
    return callable.body(args, *this);
}

TolvarineValue Interpreter::callGeneral(const TolvarineValue& callee, Arguments args, std::int64_t line) {
    if (!callee.isCallable()) throwNotCallable(callee, line);
    const TolvarineCallable& callable = callee.callable();
    if (callable.arity >= 0 && std::size_t(callable.arity) != args.size())
        throwWrongCount(callable, args.size(), line);
    DebugFrame frame(*this, callable, line);
    if (callable.origin == CallableOrigin::native) return runNativeBody(*this, callable, args, line);
    return callable.body(args, *this);
}

TolvarineValue Interpreter::call(const TolvarineValue& callee, Arguments arguments) {
    if (!callee.isCallable()) throwNotCallable(callee, 0);
    TolvarineValue keep = callee; // the callable stays alive while it runs, whatever the body rebinds
    return keep.callable().body(arguments, *this);
}

TolvarineValue Interpreter::evaluateCall(const CallExpr& e) {
    ArgumentBuffer buffer;
    buffer.reserve(e.arguments.size());
    for (const ExprPtr& argument : e.arguments)
        buffer.push(evaluateExpression(*argument));
    if (e.callee->kind == Expression::Kind::memberAccess)
        return evaluateMemberCall(e.callee->as<MemberAccessExpr>(), buffer.view(), e.line);
    TolvarineValue callee = evaluateExpression(*e.callee);
    return callGeneral(callee, buffer.view(), e.line);
}

// A call straight into the frame it runs in. The arguments are evaluated into that frame under their
// parameters' names, so no argument array sits on the native stack between a call and its body; the
// callee is read again after them, as every call reads it, and when they changed what it is (they
// rebound the name, or the receiver or its method) the call goes the general way with the same values.
const TolvarineValue* Interpreter::receiverInPlace(const Expression& object) {
    if (object.kind == Expression::Kind::identifier) {
        const auto& id = object.as<IdentifierExpr>();
        return variableSlot(id, id.symbol);
    }
    // Me or Self: see selfValue.
    const auto& bindings = frameScope->values();
    if (!bindings.empty() && bindings.front().name == meSymbol()) [[likely]]
        return &frameScope->valueAt(0);
    return machine->meInRegisters();
}

TolvarineValue Interpreter::evaluateDirectFunctionCall(const CallExpr& e) {
    const auto& id = e.callee->as<IdentifierExpr>();
    const UserRoutine* const target = directFunction(variableSlot(id, id.symbol), e.arguments.size());
    if (!target) [[unlikely]]
        return evaluateNamedCall(e);
    const UserRoutine& routine = *target;
    detail::CallFrameLease lease(*this);
    Environment& frame = lease.scope();
    evaluateIntoFrame(*this, e, routine, frame);
    const TolvarineValue& callee = variableValue(id);
    if (directFunction(&callee, e.arguments.size()) != &routine) [[unlikely]]
        return callWithFrameArguments(e, frame, 0);
    // Held while it runs, whatever the body rebinds.
    const CallableRef held = callee.callableRef();
    DebugFrame debug(*this, *held, e.line);
    RunningCall running(*this, routine, &frame);
    return recordingFailures(*this, [&] { return detail::completionResult(*this, executeRoutineBody(routine)); });
}

TolvarineValue Interpreter::evaluateDirectMethodCall(const CallExpr& e) {
    const auto& m = e.callee->as<MemberAccessExpr>();
    const UserRoutine* const target = directMethod(m, receiverInPlace(*m.object), e.arguments.size());
    if (!target) [[unlikely]]
        return evaluateCall(e);
    const UserRoutine& routine = *target;
    detail::CallFrameLease lease(*this);
    Environment& frame = lease.scope();
    // Me and Self first, as runWithSelf binds them; their value is known after the arguments.
    frame.defineNew(meSymbol(), TolvarineValue());
    frame.defineNew(selfSymbol(), TolvarineValue());
    evaluateIntoFrame(*this, e, routine, frame);
    const TolvarineValue* receiver = receiverInPlace(*m.object);
    if (directMethod(m, receiver, e.arguments.size()) != &routine) [[unlikely]]
        return callWithFrameArguments(e, frame, 2);
    // Held while it runs, whatever the call does to the object.
    const CallableRef method = receiver->instance().methods.entries()[m.site.index].value;
    frame.valueAt(0) = *receiver;
    frame.valueAt(1) = frame.valueAt(0);
    return runBoundMethod(*this, routine, *method, frame, e.line);
}

TolvarineValue Interpreter::callWithFrameArguments(const CallExpr& e, Environment& frame, std::size_t first) {
    ArgumentBuffer buffer;
    for (std::size_t i = first; i < frame.values().size(); ++i)
        buffer.push(std::move(frame.valueAt(i)));
    if (e.callee->kind == Expression::Kind::memberAccess)
        return evaluateMemberCall(e.callee->as<MemberAccessExpr>(), buffer.view(), e.line);
    const TolvarineValue callee = variableValue(e.callee->as<IdentifierExpr>());
    return callGeneral(callee, buffer.view(), e.line);
}

namespace {
// The argument registers of a bytecode call, once the call is done with them.
// A register let go of: what it held released inline, where assigning Nil over it would call out first.
inline void releaseRegister(TolvarineValue& value) {
    if (value.hasPayload()) TolvarineValue(std::move(value));
}
// Those holding counted storage let it go; a number stays until the next instruction writing there.
inline void clearArguments(TolvarineValue* r, const bytecode::Instruction& i) {
    for (TolvarineValue *argument = r + i.b, *end = argument + i.c; argument != end; ++argument)
        releaseRegister(*argument);
}

// A library call's result into register a, its arguments' registers cleared.
[[gnu::always_inline]] inline void putLibraryResult(TolvarineValue* r, const bytecode::Instruction& i,
                                                    TolvarineValue&& result) {
    clearArguments(r, i);
    r[i.a] = std::move(result);
}

// A built-in method whose row (`found`, the site's row for the receiver's type) only reads its receiver,
// run on the receiver where it stands and its result put into register a: no copy is held, as the row
// changes nothing and runs none of the program's code. False, with nothing done, for no row, a row that
// writes back or a property.
[[gnu::always_inline]] inline bool callReadingRow(Interpreter& in, const bytecode::Instruction& i,
                                                  TolvarineValue* r, const TolvarineValue& receiver,
                                                  const void* found, const CallExpr& e,
                                                  const MemberAccessExpr& m) {
    const auto* row = static_cast<const members::MemberRow*>(found);
    if (!row) return false;
    // The one row inline here: the dictionary's test for a key with its one argument, which loops make most.
    if (row->run == members::dictionaryContainsKeyRow && i.c == 1) {
        putLibraryResult(r, i, TolvarineValue::makeBoolean(members::dictionaryContainsKey(receiver, r[i.b])));
        return true;
    }
    if (row->writesBack || !members::methodRowTakes(*row, i.c, e.line)) return false;
    putLibraryResult(r, i,
                     row->run(receiver, members::MemberCall{in, Arguments(r + i.b, i.c), e.line, m.object, nullptr}));
    return true;
}
} // namespace

namespace detail {

void bindMethodFrame(Environment& frame, const TolvarineValue& receiver, const UserRoutine& routine,
                     TolvarineValue* arguments) {
    frame.defineNew(meSymbol(), receiver);
    frame.defineNew(selfSymbol(), receiver);
    const std::vector<Parameter>& params = *routine.params;
    for (std::size_t k = 0; k < params.size(); ++k)
        frame.defineNew(params[k].symbol, std::move(arguments[k]));
}

const TolvarineCallable* methodCalledStraight(const MemberAccessExpr& m, const TolvarineValue* receiver,
                                              std::size_t count) {
    return directMethodCallable(m, receiver, count);
}

void callNamedOnTree(Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r,
                     const TolvarineValue& read) {
    const auto& e = i.node<CallExpr>();
    // Held while it runs, whatever the body rebinds.
    const TolvarineValue callee = read;
    TolvarineValue* const arguments = r + i.b;
    const std::size_t count = i.c;
    TolvarineValue result;
    const TolvarineCallable* callable = callee.isCallable() ? &callee.callable() : nullptr;
    if (callable && callable->userRoutine && callable->origin == CallableOrigin::userFunction) {
        if (std::size_t(callable->arity) != count) throwWrongCount(*callable, count, e.line);
        // The machine entered every body in registers itself (Machine::enterCall): this one
        // runs on the tree, or with its variables in its frame.
        const auto& routine = *static_cast<const UserRoutine*>(callable->userRoutine);
        DebugFrame frame(in, *callable, e.line);
        result = runUserFunction(in, routine, Arguments(arguments, count), arguments);
    } else {
        result = Internals::callGeneral(in, callee, Arguments(arguments, count), e.line);
    }
    clearArguments(r, i);
    r[i.a] = std::move(result);
}

void callMemberOnTree(Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r,
                      const TolvarineValue* held) {
    // Every other member call, apart: this function's frame lies on the stack once per level of a
    // recursion through methods.
    static constexpr auto otherwise = [](Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r)
        __attribute__((noinline)) {
        const auto& e = i.node<CallExpr>();
        TolvarineValue result = Internals::evaluateMemberCall(in, e.callee->as<MemberAccessExpr>(),
                                                              Arguments(r + i.b, i.c), e.line);
        clearArguments(r, i);
        r[i.a] = std::move(result);
    };
    const auto& e = i.node<CallExpr>();
    const auto& m = e.callee->as<MemberAccessExpr>();
    // A receiver in a register that is no container a member writes back to by name: the member called
    // on its value, as the tree's call on the value it read (a user method of an object held by a
    // variable below, as the tree's direct call).
    if (held && !held->isArray() && !held->isDictionary() && (e.form != form::callMethod || !held->isObject())) {
        TolvarineValue receiver = *held;
        TolvarineValue result = Internals::callOnReceiver(in, m, receiver, Arguments(r + i.b, i.c), e.line);
        clearArguments(r, i);
        r[i.a] = std::move(result);
        return;
    }
    // The receiver is read after the arguments, as the tree's member call reads it.
    const TolvarineValue* receiver = e.form != form::callMethod ? nullptr
                                     : held                     ? held
                                                                : Internals::receiverInPlace(in, *m.object);
    if (receiver && receiver->isDictionary() &&
        callReadingRow(in, i, r, *receiver,
                       builtinRowAtSite(m.site, ValueType::Dictionary, foldedMemberName(m)), e, m))
        return;
    const UserRoutine* const target = directMethod(m, receiver, i.c);
    if (!target) {
        // The tree's call reads the receiver by name, where the body's variables then are.
        if (held) Internals::spillRegisters(in);
        return otherwise(in, i, r);
    }
    const UserRoutine& routine = *target;
    // Held while it runs, whatever the call does to the object.
    const CallableRef method = receiver->instance().methods.entries()[m.site.index].value;
    detail::CallFrameLease lease(in);
    Environment& frame = lease.scope();
    bindMethodFrame(frame, *receiver, routine, r + i.b);
    r[i.a] = runBoundMethod(in, routine, *method, frame, e.line);
    clearArguments(r, i);
}

// A built-in method of a text, number, Boolean, array or dictionary, apart from the module functions'
// way. A method that stores its changed receiver back (its row writes back) is left to callMember.
bool callBuiltinMethodOnTree(Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r,
                             const TolvarineValue& receiver) {
    // A value of a kind with no table has no row at the site either.
    const auto& e = i.node<CallExpr>();
    const auto& m = e.callee->as<MemberAccessExpr>();
    return callReadingRow(in, i, r, receiver, builtinRowAtSite(m.site, receiver.type(), foldedMemberName(m)),
                          e, m);
}

// A library function of an object (a module's, a library object's method): the member as callOnReceiver
// finds it (a property of the name first), run as callMember runs a native one.
bool callObjectMethodOnTree(Interpreter& in, const bytecode::Instruction& i, TolvarineValue* r,
                            const TolvarineValue& receiver) {
    const auto& e = i.node<CallExpr>();
    const auto& m = e.callee->as<MemberAccessExpr>();
    const TolvarineInstance& instance = receiver.instance();
    if (!objectSiteHolds(m.site, instance) && !locateObjectMember(instance, m.member(), m.site)) return false;
    if (m.site.where == siteProperty) return false;
    const TolvarineCallable& function = *methodAtSite(m.site, instance);
    if (function.origin != CallableOrigin::native || (function.arity >= 0 && std::size_t(function.arity) != i.c))
        return false;
    const Arguments args(r + i.b, i.c);
    DebugFrame frame(in, function, e.line);
    if (const NativeFunction plain = function.function) {
        putLibraryResult(r, i, atCallLine(e.line, [&] { return plain(args, in); }));
    } else if (function.sharedMethod) {
        // The class's map holds the method for as long as its objects live; the object is held while it
        // runs, whatever the call does to the register it was read from.
        const TolvarineValue self = receiver;
        putLibraryResult(r, i, runSharedMethod(in, function, self.instance(), args, e.line));
    } else {
        // Held while it runs, whatever the call does to the object.
        const CallableRef held(instance.methods.entries()[m.site.index].value);
        putLibraryResult(r, i, runNativeBody(in, *held, args, e.line));
    }
    return true;
}

} // namespace detail

TolvarineValue Interpreter::evaluateNamedCall(const CallExpr& e) {
    ArgumentBuffer buffer;
    buffer.reserve(e.arguments.size());
    for (const ExprPtr& argument : e.arguments)
        buffer.push(evaluateExpression(*argument));
    // Held while it runs, whatever the body rebinds.
    const TolvarineValue callee = variableValue(e.callee->as<IdentifierExpr>());
    if (callee.isCallable()) [[likely]] {
        const TolvarineCallable& callable = callee.callable();
        if (const void* routine = callable.userRoutine;
            routine && callable.origin == CallableOrigin::userFunction) {
            if (std::size_t(callable.arity) != buffer.view().size())
                throwWrongCount(callable, buffer.view().size(), e.line);
            DebugFrame frame(*this, callable, e.line);
            // The arguments move into the call's frame: nothing reads the buffer after the call.
            return runUserFunction(*this, *static_cast<const UserRoutine*>(routine), buffer.view(),
                                   buffer.ownedValues());
        }
    }
    return callGeneral(callee, buffer.view(), e.line);
}

using detail::foldedMemberName;

TolvarineValue Interpreter::evaluateMemberCall(const MemberAccessExpr& m, Arguments args, std::int64_t line) {
    // The receiver is evaluated once, also when the member turns out not to be a method of an object.
    Expression::Kind objectKind = m.object->kind;
    if ((objectKind == Expression::Kind::memberAccess || objectKind == Expression::Kind::indexAccess) &&
        writesBackReceiver(foldedMemberName(m)))
        return evaluateWriteBackCall(m, args, line);
    // Appending to an array held in a variable, the way most arrays are built: the variable's own
    // storage grows in place, as the general write-back below would do after finding the same row.
    if (objectKind == Expression::Kind::identifier && args.size() == 1) {
        if (foldedMemberName(m) == std::string_view("Append")) {
            const auto& id = m.object->as<IdentifierExpr>();
            if (TolvarineValue* slot = variableSlot(id, id.symbol); slot && slot->isArray()) {
                slot->mutableArrayStorage().append(args[0]);
                return *slot;
            }
        }
    }
    TolvarineValue receiver = evaluateExpression(*m.object);
    return callOnReceiver(m, receiver, args, line, nullptr);
}

TolvarineValue Interpreter::callOnReceiver(const MemberAccessExpr& m, TolvarineValue& receiver,
                                           Arguments args, std::int64_t line, Place* place) {
    if (receiver.isObject()) {
        TolvarineInstance& instance = receiver.instance();
        // The member as a read finds it: a property of the name comes before a method. The site remembers
        // where it was for the next object with the same keys.
        if (detail::objectSiteHolds(m.site, instance) ||
            detail::locateObjectMember(instance, m.member(), m.site)) {
            // Held while it runs, whatever the call does to the object.
            TolvarineValue member = m.site.where == detail::siteProperty
                                        ? instance.properties.entries()[m.site.index].value
                                        : TolvarineValue::makeCallable(detail::methodAtSite(m.site, instance));
            if (member.isCallable()) return callMember(instance, receiver, member, args, line);
        }
    } else if (!receiver.isNil() && !receiver.isCallable()) {
        if (const void* row = detail::builtinRowAtSite(m.site, receiver.type(), foldedMemberName(m)))
            if (std::optional<TolvarineValue> result =
                    callBuiltinRow(*this, receiver, row, args, line, m.object, place))
                return std::move(*result);
    }
    TolvarineValue callee = accessMember(receiver, m.member(), m.line, m.object);
    receiver = TolvarineValue();
    return callGeneral(callee, args, line);
}

TolvarineValue Interpreter::evaluateNew(const NewExpr& e) {
    auto found = classDefinitions.find(e.className);
    if (found != classDefinitions.end()) {
        std::shared_ptr<const ClassDefinition> definition = found->second;
        TolvarineValue object = TolvarineValue::makeObject(detail::instantiate(definition, e.className));
        if (definition->initializer) {
            ArgumentBuffer buffer;
            for (const ExprPtr& argument : e.arguments)
                buffer.push(evaluateExpression(*argument));
            detail::runWithSelf(*this, object, *definition->initializer, buffer.view());
        }
        return object;
    }
    const TolvarineValue* bound = environment->lookup(e.classSymbol);
    if (!bound || !bound->isCallable()) throw TolvarineError::undefinedFunction(e.className, e.line);
    TolvarineValue callee = *bound;
    ArgumentBuffer buffer;
    for (const ExprPtr& argument : e.arguments)
        buffer.push(evaluateExpression(*argument));
    Arguments args = buffer.view();
    // Like any other call: a body that reads its arguments by position must not be handed too few.
    const TolvarineCallable& callable = callee.callable();
    if (callable.arity >= 0 && std::size_t(callable.arity) != args.size())
        throwWrongCount(callable, args.size(), e.line);
    if (callable.origin == CallableOrigin::native) return runNativeBody(*this, callable, args, e.line);
    return callable.body(args, *this);
}

TolvarineValue Interpreter::evaluateSuper(const SuperExpr& e) {
    const TolvarineValue* me = environment->lookup(meSymbol());
    if (!me) me = machine->meInRegisters();
    if (me && me->isObject() && me->instance().classDef && me->instance().classDef->superclassName) {
        auto found = classDefinitions.find(*me->instance().classDef->superclassName);
        if (found != classDefinitions.end()) {
            const ClassDefinition& superclass = *found->second;
            InstanceRef view = TolvarineInstance::make(superclass.name, found->second);
            view->properties = me->instance().properties;
            view->methods = superclass.methods;
            if (superclass.initializer) view->methods.set("Constructor", superclass.initializer);
            return TolvarineValue::makeObject(std::move(view));
        }
    }
    return environment->get(superSymbol(), e.line);
}

} // namespace tolvarine
