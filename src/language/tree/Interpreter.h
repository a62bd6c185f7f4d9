#pragma once
// The state of one program run and the tree-walking interpreter that executes it: scopes, output and
// input handlers, declared classes, imported files, the debugger connection and the call stack.
// Statements, expressions, operators, calls, members and Import live in the Interpreter*.cpp files.

#include "language/syntax/Completion.h"
#include "language/syntax/EvaluationForms.h"
#include "language/syntax/Resolver.h"
#include "language/syntax/SyntaxTree.h"
#include "language/tree/ConsoleHandlers.h"
#include "language/tree/DebugHook.h"
#include "language/tree/RunHost.h"
#include "language/tree/RunState.h"
#include "language/values/Environment.h"
#include "language/values/Value.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tolvarine {

// Where a value was read from, for the write-back of a changed container (WriteBack.h).
struct Place;

struct RunRequest;
struct RunOutcome;
RunOutcome runProgram(const RunRequest& request);

namespace detail {
struct Internals;
struct UserRoutine;
} // namespace detail

namespace bytecode {
struct Chunk;
class Machine;
struct SlowPaths;
} // namespace bytecode

// The deleter of a source text an Interpreter borrows: the text belongs to its run's request.
struct BorrowedSource {
    void operator()(const std::string*) const noexcept {}
};

class Interpreter {
public:
    using CallFrame = tolvarine::CallFrame;
    using OutputFunction = tolvarine::OutputFunction;
    using InputHandler = tolvarine::InputHandler;

    explicit Interpreter(OutputFunction output);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // ---- What modules use: the run's context ---------------------------------------------------------
    OutputFunction output;
    InputHandler inputHandler; // empty when the host gave none
    EnvironmentRef globals;    // modules and top-level names
    // The program's folder: where Import looks and modules resolve relative paths (resolveProgramPath).
    std::optional<std::filesystem::path> importBaseURL;

    // The run's stop flag: the host sets it to end the run before the next statement. Module functions
    // that wait (input, sleeps, child processes, network) poll `stopRequested()` and give up when it is
    // set. A fresh interpreter has its own flag; a host may share one of its own.
    const std::shared_ptr<std::atomic<bool>>& stopFlag() const { return stop; }
    void setStopFlag(std::shared_ptr<std::atomic<bool>> flag);
    bool stopRequested() const { return stop->load(std::memory_order_relaxed); }

    // The host that runs the program (the headless one until the run pipeline sets the request's).
    RunHost& host() const { return *runHost; }
    void setHost(RunHost* host) { runHost = host ? host : &headlessRunHost(); }
    // The state modules keep for this run; an interpreter made for a background task of the run shares it.
    RunState& runState() { return *state; }
    const std::shared_ptr<RunState>& sharedRunState() const { return state; }
    void shareRunState(std::shared_ptr<RunState> runState) { state = std::move(runState); }

    // Calls a callable value from native code (a module calling a program's handler): no arity test,
    // missing parameters take their defaults.
    TolvarineValue call(const TolvarineValue& callee, Arguments arguments);

    // ---- What the debugger and hosts read ------------------------------------------------------------
    // Whether bodies compile to bytecode from here on (the run's engine, until an Import turns it to
    // the tree).
    bool runsBytecode() const { return bytecodeEnabled; }
    // The current scope; after the run, the scope it ended in (the variable inspector's last picture).
    EnvironmentRef environment;
    // One line per frame, newest first: "  at Name() — File.code:12".
    std::string callStackDescription() const;
    static std::string callStackDescription(const std::vector<CallFrame>& frames);
    // A short source-like text of an expression for messages: a, user.Name, a[0], a["k"], a[...], expression.
    static std::string describeExpression(const Expression& expression);

    // User calls in progress are bounded so that runaway recursion ends with an error instead of
    // exhausting the run thread's stack.
    static constexpr std::int64_t kMaxCallDepth = 20000;

private:
    // The run pipeline sets up and reads the run's fields; the guards of the Interpreter*.cpp files save
    // and restore them around calls, loops and imports.
    friend RunOutcome runProgram(const RunRequest& request);
    friend struct detail::Internals;
    friend struct bytecode::SlowPaths;
    friend class bytecode::Machine;

    // ---- The run's fields ----------------------------------------------------------------------------
    std::unordered_map<std::string, std::shared_ptr<const ClassDefinition>> classDefinitions;
    std::unordered_set<std::string> importedFiles;
    DebugHook* debugEngine = nullptr; // owned by the host
    // Set through setBreakpointLines, which keeps breakpointMarks in step.
    std::set<std::int64_t> breakpointLines;
    // breakpointLines as one bit per line: a debug run on the bytecode tests it at every pause point,
    // where a walk of the set would cost more than the statement. A breakpoint on a line past
    // kMarkedLines (a stale one, on no statement) stays in the set alone, so that it costs no memory.
    std::vector<std::uint64_t> breakpointMarks;
    bool farBreakpoints = false;
    static constexpr std::int64_t kMarkedLines = std::int64_t(1) << 22;
    void setBreakpointLines(std::set<std::int64_t> lines);
    bool breakpointMarked(std::int64_t line) const {
        const std::uint64_t word = std::uint64_t(line) >> 6;
        if (word < breakpointMarks.size()) [[likely]]
            return breakpointMarks[word] >> (std::uint64_t(line) & 63) & 1;
        return farBreakpoints && breakpointLines.contains(line);
    }
    Symbol currentFileName; // "Main.code" until the host or a call or Import changes it
    // The calls the tree runs, outermost first. A call the machine enters itself (enterCall,
    // enterMethodCall) has no entry: its frame is made from its routine only where a failure leaves it.
    std::vector<CallFrame> callStack;
    std::int64_t loopDepth = 0;
    // Loops open in the running call alone (a call starts at 0): only code inside a loop runs often
    // enough for remembered variables to pay off.
    std::int64_t callLoopDepth = 0;
    // User calls in progress (functions, methods, initializers) that the tree entered; the calls the
    // machine's loops enter count in the depth without a count here (detail::callDepthNow adds them).
    std::int64_t callDepth = 0;
    // Set once a method bound its parameters in a scope it did not make (a method value called through
    // another name): a scope may then hold names its own code never declared, so from then on the run
    // finds every name by name.
    bool namesLeaked = false;
    // The scope the running body started in: the running call's own scope, or the scope the running
    // file's top level runs in (held alive by the scope chain of `environment`).
    Environment* frameScope = nullptr; // set with `environment` by the constructor;
    // The scopes of user calls, one per call in progress, innermost last: a call takes the next one and
    // gives it back emptied (its storage kept), so a call allocates nothing once a depth was reached
    // before. Each is a scope of its own on the heap, so growing the list never moves a live frame. A
    // frame that something else still holds when its call ends (a scope kept past the call) is left to
    // that holder, and the next call at that depth gets a new one.
    std::vector<EnvironmentRef> callFrames;
    std::size_t callFramesInUse = 0;
    // How many of the first frames are known to be made (under the globals): a call entered below that
    // depth takes its frame without looking at it. Lowered where a holder keeps a frame.
    std::size_t callFramesReady = 0;
    // Set by the call that made a method its own scope, taken by the method as it starts.
    bool methodScopeFresh = false;
    // The value carried by the last `returnValue` completion.
    TolvarineValue returnedValue;
    // The line of the last Return, Break or Continue (for the report when one escapes the whole run).
    std::int64_t signalLine = 0;
    // The parsed file whose statements run; function values declared now keep it alive. Set by the run
    // pipeline, Import and every user call.
    const std::shared_ptr<const StmtList>* currentProgram = nullptr;
    // The source text of each parsed file of the run (the main file and imports), by its tree. The main
    // file's text may be borrowed for the run (a BorrowedSource deleter): what keeps a text beyond the
    // run copies such a one first.
    std::unordered_map<const StmtList*, std::shared_ptr<const std::string>> programSources;

    // ---- Running statements -------------------------------------------------------------------------
    // Whether bodies run as bytecode (Bytecode.h) where they compile; the run pipeline sets it for plain
    // runs. The tree runs everything else, and every debug run. Once it is off, no body compiles.
    bool bytecodeEnabled = false;
    // Set by the run pipeline where a file holding a pausing statement sends the run to the tree: an
    // Import of such a file turns bytecodeEnabled off for the rest of the run (bodies already running
    // as bytecode finish as they are; the imported file's never compile).
    bool pauseWalksTree = false;
    // A debug run on the bytecode: every statement the compiler translates is a place where the run may
    // pause (Op::pausePoint), and calls between bodies go the tree's way.
    bool pausable = false;
    // A user call's body: its bytecode (compiled at its first call) or the tree.
    Completion executeRoutineBody(const detail::UserRoutine& routine);
    // A file's top level, as executeBlock runs it.
    Completion executeProgram(const StmtList& program);
    // The bytecode of a user call's body, compiled at its first call; nullptr when it walks the tree.
    const bytecode::Chunk* compiledBody(const detail::UserRoutine& routine);
    // The register machine that runs the bytecode (BytecodeMachine.h): its state and its calls between
    // its own bodies. Made with the interpreter, never null.
    std::unique_ptr<bytecode::Machine> machine;
    // Binds the Function declarations of a statement list (not of nested lists) in the current scope.
    void hoistFunctions(const StmtList& statements);
    // hoistFunctions, then each statement in order; stops at the first completion other than normal.
    Completion executeBlock(const StmtList& statements);
    // executeBlock's work, in the frame of its caller (executeBlock, a loop's pass).
    [[gnu::always_inline]] Completion runStatements(const StmtList& statements);
    Completion executeStatement(const Statement& statement);
    // The statements that seldom lie between a call and a nested call (declarations, Print, Throw,
    // blocks, Import, Stop), apart from executeStatement's own stack frame.
    [[gnu::noinline]] Completion executeSeldom(const Statement& statement);
    TolvarineValue evaluateExpression(const Expression& expression);
    // The truth of a condition; And and Or in it are decided without making Boolean values.
    bool evaluateCondition(const Expression& expression);
    // A While's or Do's condition, in the loop it decides (see InterpreterStatements.cpp).
    bool loopConditionHolds(const Expression& condition);
    // Runs the file that an Import names, once per run, in the current scope. A Return, Break or Continue
    // at the top level of that file ends it and travels on as the completion.
    Completion executeImport(const std::string& path, std::int64_t line);
    // Checks the stop flag and the debugger before a statement; throws debugStopSignal to stop. Under a
    // debugger with nothing pending and no breakpoint in the file, three loads decide it.
    void attentionCheckpoint(const Statement& statement) {
        if (debugEngine && !debugEngine->wantsEveryStatement() && breakpointLines.empty() && !stopRequested())
            [[likely]]
            return;
        checkStatement(statement);
    }
    [[gnu::noinline]] void checkStatement(const Statement& statement);

    // ---- Operators ----------------------------------------------------------------------------------
    TolvarineValue applyBinaryOperator(TokenType op, const TolvarineValue& left, const TolvarineValue& right,
                                       std::int64_t line);
    TolvarineValue applyUnaryOperator(TokenType op, const TolvarineValue& operand, std::int64_t line);
    // -1, 0 or 1; typeError "Cannot compare A and B" for values without an order.
    static int compareValues(const TolvarineValue& left, const TolvarineValue& right, std::int64_t line);
    // The equality of `=` and Select Case (never fails).
    static bool valuesEqual(const TolvarineValue& a, const TolvarineValue& b);

    // ---- Members and indexes ------------------------------------------------------------------------
    // value.name; `objectExpression` is the node before the point (messages and write-back).
    TolvarineValue accessMember(const TolvarineValue& value, const std::string& name, std::int64_t line,
                                const ExprPtr& objectExpression);
    TolvarineValue accessIndex(const TolvarineValue& value, const TolvarineValue& index, std::int64_t line);

    // ---- Failures -------------------------------------------------------------------------------------
    // Records where a failure happened (the file and frames of the point where it was raised) before the
    // calls and imports it passes restore their state: the file once, and the frame of each user call it
    // leaves, as it leaves (noteFailureLeavingCall, while the call's frame is the last of callStack; a
    // call the machine entered gives its own `frame`, and the frame of a foreign failure goes in among the
    // tree's calls below it).
    void noteFailureOrigin(TolvarineError& error) const;
    void noteFailureLeavingCall(TolvarineError& error) const;
    void noteFailureLeavingCall(TolvarineError& error, const CallFrame& frame) const;
    void noteForeignFailureLeavingCall(const CallFrame& frame);
    void noteFailureOrigin(const std::exception_ptr& error);
    // For errors that are not TolvarineError: the origin recorded for the exception in flight.
    struct ForeignFailure {
        std::exception_ptr error;
        Symbol fileName;
        std::vector<CallFrame> callStack;
    };
    const std::optional<ForeignFailure>& foreignFailure() const { return foreign; }

    // Statements
    Completion executeIf(const IfStmt& s);
    Completion executeFor(const ForLoopStmt& s);
    Completion executeForEach(const ForEachLoopStmt& s);
    // The value a For Each walks (a text where it walks a text's characters).
    TolvarineValue forEachCollection(const Expression& collection);
    Completion executeWhile(const WhileLoopStmt& s);
    Completion executeDoWhile(const DoWhileLoopStmt& s);
    Completion executeLoopBody(const StmtList& body);
    Completion executeTry(const TryCatchStmt& s);
    Completion executeSelect(const SelectCaseStmt& s);
    void executeClass(const ClassDeclarationStmt& s);
    Completion executeBreak(const BreakStmt& s);
    Completion executeContinue(const ContinueStmt& s);
    void executeStop(const StopStmt& s);

    // Expressions
    const TolvarineValue* variableInPlace(const Expression& e);
    // The storage of a variable read by name; undefinedVariable when no scope binds it.
    [[gnu::always_inline]] const TolvarineValue& variableValue(const IdentifierExpr& id) {
        if (const TolvarineValue* slot = variableSlot(id, id.symbol)) return *slot;
        return environment->get(id.symbol, id.line);
    }
    [[gnu::noinline]] TolvarineValue evaluateStringLiteral(const StringLiteralExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateIdentifier(const IdentifierExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateSelf(const Expression& e);
    // The value of Me (and Self); undefinedVariable outside a method.
    const TolvarineValue& selfValue(std::int64_t line);
    [[gnu::noinline]] TolvarineValue evaluateUnary(const UnaryExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateBinary(const BinaryExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateBinaryChain(const BinaryExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateLogical(const LogicalExpr& e);
    [[gnu::noinline]] bool evaluateLogicalChain(const LogicalExpr& e);
    // `a = b` in a condition (`a <> b` is its negation).
    bool operandsEqual(const BinaryExpr& b);
    [[gnu::noinline]] bool operandsEqualInGeneral(const BinaryExpr& b);
    bool asciiCharacterInPlace(const IndexAccessExpr& i, unsigned char& character);
    [[gnu::noinline]] TolvarineValue evaluateMemberAccess(const MemberAccessExpr& e);
    TolvarineValue memberAtSite(const MemberAccessExpr& m, const TolvarineValue& object);
    [[gnu::noinline]] TolvarineValue evaluateIndexAccess(const IndexAccessExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateArrayLiteral(const ArrayLiteralExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateDictionaryLiteral(const DictionaryLiteralExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateCall(const CallExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateMemberCall(const MemberAccessExpr& m, Arguments args,
                                                        std::int64_t line);
    // A member call whose method may change its receiver: when the object expression is a place, it is
    // read once, recording its path for the write-back.
    TolvarineValue evaluateWriteBackCall(const MemberAccessExpr& m, Arguments args, std::int64_t line);
    // The member call on an evaluated receiver; `place` is where the receiver was read, or nullptr.
    TolvarineValue callOnReceiver(const MemberAccessExpr& m, TolvarineValue& receiver, Arguments args,
                                  std::int64_t line, Place* place);
    [[gnu::noinline]] TolvarineValue evaluateNew(const NewExpr& e);
    // The compiled forms (EvaluationForms.h).
    using PureNumber = form::Number;
    // The number a numeric form's subtree comes to, or `none` when the general handlers must decide.
    PureNumber pureNumber(const Expression& e);
    PureNumber pureOperand(const Expression& e);
    // 1 or 0 for a comparison form, or -1 when the general handlers must decide.
    int pureComparison(const BinaryExpr& b);
    // The operator of a numeric form's node on operands already read, by the general rules.
    [[gnu::noinline]] PureNumber generalArithmetic(const Expression& e, PureNumber left, PureNumber right);
    [[gnu::noinline]] TolvarineValue evaluatePureNumber(const Expression& e);
    // A numeric form's node by its kind's general handler.
    TolvarineValue evaluateNumberInGeneral(const Expression& e);
    [[gnu::noinline]] TolvarineValue evaluatePureComparison(const BinaryExpr& b);
    [[gnu::noinline]] TolvarineValue evaluateAssignValue(const AssignmentExpr& e);
    // Stores an assignment's value in its variable and gives it back.
    TolvarineValue storeAssigned(const AssignmentExpr& e, TolvarineValue value);
    [[gnu::noinline]] TolvarineValue evaluateNamedCall(const CallExpr& e);
    // `name(arguments)` and `receiver.name(arguments)` (the receiver Me, Self or a name): a user Function
    // or method runs straight in its own frame, anything else goes to the general handler.
    [[gnu::noinline]] TolvarineValue evaluateDirectFunctionCall(const CallExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateDirectMethodCall(const CallExpr& e);
    // Where the receiver Me, Self or a variable is stored, or nullptr (unbound, or another expression).
    const TolvarineValue* receiverInPlace(const Expression& object);
    // A direct call whose callee changed while its arguments were evaluated into `frame` (from `first` on):
    // the general way, with those values.
    [[gnu::noinline, gnu::cold]] TolvarineValue callWithFrameArguments(const CallExpr& e, Environment& frame,
                                                                       std::size_t first);
    [[gnu::noinline]] TolvarineValue evaluateTextSum(const BinaryExpr& e);
    // Appends a term of a chain of sums to `out` as `+` on a text appends it, with the length checks of
    // `+` at `line`; `extending` is the length of the text before `out` that the sum extends.
    void appendTerm(const Expression& term, std::string& out, std::size_t extending, std::int64_t line);
    [[gnu::noinline]] TolvarineValue evaluateSuper(const SuperExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateAssignment(const AssignmentExpr& e);
    [[gnu::noinline]] TolvarineValue evaluateMemberAssignment(const MemberAssignmentExpr& e);
    void setPropertyAtSite(const MemberAssignmentExpr& e, TolvarineInstance& instance,
                           const TolvarineValue& value);
    [[gnu::noinline]] TolvarineValue evaluateIndexAssignment(const IndexAssignmentExpr& e);
    // The store of `a[i] = v` once v and i are evaluated (the bytecode's storeIndex takes this way when
    // the variable holds no array or dictionary it stores into itself).
    [[gnu::noinline]] void assignIndex(const IndexAssignmentExpr& e, const TolvarineValue& value,
                                       TolvarineValue key);
    TolvarineValue callMember(TolvarineInstance& object, const TolvarineValue& objectValue,
                              const TolvarineValue& method, Arguments args, std::int64_t line);
    TolvarineValue callGeneral(const TolvarineValue& callee, Arguments args, std::int64_t line);

    // Text values of string literals, made once per run (the node's cache slot holds the position).
    const TolvarineValue& literalText(const StringLiteralExpr& e) {
        const std::size_t slot = e.cache;
        if (slot != 0 && slot <= literalTexts.size() && literalTexts[slot - 1].first == &e) [[likely]]
            return literalTexts[slot - 1].second;
        return makeLiteralText(e);
    }
    [[gnu::noinline]] const TolvarineValue& makeLiteralText(const StringLiteralExpr& e);
    TolvarineValue evaluateTextAppend(const AssignmentExpr& e, const BinaryExpr& sum);
    // The text forms of a chain of sums' terms, as `+` appends them to a text of `extending` bytes.
    std::string sumTail(const BinaryExpr& sum, std::size_t extending);
    // The sum with its first term evaluated already (`first`), as evaluating it whole gives it.
    TolvarineValue sumFrom(TolvarineValue first, const BinaryExpr& sum);
    // `Me.name = Me.name + ...`, `b.name = b.name + ...` and `a[k] = a[k] + ...` (form::extendsMember,
    // form::extendsElement): the same result as evaluating the sum and storing it, but where the place
    // read holds a text, it grows in place where the holder keeps the only other reference to it. The
    // object is `held` (b's, read before the sum as the general store reads it), or Me's when nullptr.
    TolvarineValue extendMember(const MemberAssignmentExpr& e, const BinaryExpr& sum,
                                TolvarineInstance* held);
    TolvarineValue extendElement(const IndexAssignmentExpr& e, const BinaryExpr& sum);
    struct ResolvedVariable {
        const Expression* node;
        const Environment* scope;
        std::uint64_t epoch;
        TolvarineValue* slot;
    };
    // The storage of the variable a name or assignment node refers to, or nullptr when no scope binds it.
    // Remembered per node (its cache slot holds the position) while the current scope and the shapes of
    // all scopes stay the same, so a loop's variables are found without walking the scopes.
    TolvarineValue* variableSlot(const CachedExpression& node, Symbol name) {
        if (resolution::isResolved(node.cache)) [[likely]] {
            if (!namesLeaked) [[likely]]
                return resolvedSlot(node, name);
            return environment->lookup(name);
        }
        const std::size_t position = node.cache;
        if (position != 0 && position <= resolvedVariables.size()) {
            const ResolvedVariable& r = resolvedVariables[position - 1];
            if (r.node == &node && r.epoch == Environment::shapeEpoch() && r.scope == environment.get())
                return r.slot;
        }
        return resolveVariable(node, name);
    }
    TolvarineValue* resolveVariable(const CachedExpression& node, Symbol name);
    // A name the resolver placed (Resolver.h): the scope it names, at the position last found there.
    [[gnu::always_inline]] TolvarineValue* resolvedSlot(const CachedExpression& node, Symbol name) {
        const std::uintptr_t c = node.cache;
        Environment* scope;
        if (resolution::isTop(c)) {
            scope = frameScope;
        } else if (resolution::isGlobal(c)) {
            scope = globals.get();
        } else {
            scope = environment.get();
            for (unsigned h = resolution::hops(c); h != 0; --h)
                scope = scope->parent().get();
        }
        const std::uint32_t position = resolution::position(c);
        const auto& bindings = scope->values();
        if (position < bindings.size() && bindings[position].name == name) [[likely]]
            return &scope->valueAt(position);
        return resolvedMiss(node, *scope, name);
    }
    TolvarineValue* resolvedMiss(const CachedExpression& node, Environment& scope, Symbol name);

    std::shared_ptr<std::atomic<bool>> stop;
    RunHost* runHost = &headlessRunHost();
    std::shared_ptr<RunState> state = std::make_shared<RunState>();
    std::optional<ForeignFailure> foreign;
    std::vector<std::pair<const Expression*, TolvarineValue>> literalTexts;
    std::vector<ResolvedVariable> resolvedVariables;
};

inline Completion Interpreter::runStatements(const StmtList& statements) {
    // Most lists are known to declare no function (see hoistFunctions): skip the call for them.
    if (!statements.empty() && statements.front()->cache != 1) hoistFunctions(statements);
    for (const StmtPtr& statement : statements) {
        Completion c;
        try {
            c = executeStatement(*statement);
        } catch (const std::bad_alloc&) {
            // What was allocated for the statement is given back by the unwinding; the program may catch
            // the error and go on, and the host survives either way.
            throw TolvarineError::runtimeError("Out of memory", statement->line);
        }
        if (c != Completion::normal) return c;
    }
    return Completion::normal;
}

namespace detail {

// The door of the Interpreter*.cpp helpers (call guards, parameter binding, loop bounds, Import) to the
// run's fields, which nothing outside the language core touches.
struct Internals {
    static DebugHook*& debugEngine(Interpreter& in) { return in.debugEngine; }
    static bool& bytecodeEnabled(Interpreter& in) { return in.bytecodeEnabled; }
    // Read or move out only; a new set goes in through setBreakpointLines.
    static std::set<std::int64_t>& breakpointLines(Interpreter& in) { return in.breakpointLines; }
    static void setBreakpointLines(Interpreter& in, std::set<std::int64_t> lines) {
        in.setBreakpointLines(std::move(lines));
    }
    static Symbol& currentFileName(Interpreter& in) { return in.currentFileName; }
    static std::unordered_map<const StmtList*, std::shared_ptr<const std::string>>&
    programSources(Interpreter& in) {
        return in.programSources;
    }
    static std::vector<CallFrame>& callStack(Interpreter& in) { return in.callStack; }
    static std::int64_t& loopDepth(Interpreter& in) { return in.loopDepth; }
    static std::int64_t signalLine(const Interpreter& in) { return in.signalLine; }
    static std::int64_t& callLoopDepth(Interpreter& in) { return in.callLoopDepth; }
    static std::int64_t& callDepth(Interpreter& in) { return in.callDepth; }
    static bool namesLeaked(const Interpreter& in) { return in.namesLeaked; }
    // From here on every name is found by name; the scopes' shape changes with it, so that a binding
    // noted with the shape before (a call's callee) is found again.
    static void leakNames(Interpreter& in) {
        in.namesLeaked = true;
        Environment::changeShape();
    }
    static bool pausable(const Interpreter& in) { return in.pausable; }
    static bytecode::Machine& machine(Interpreter& in) { return *in.machine; }
    static const bytecode::Machine& machine(const Interpreter& in) { return *in.machine; }
    // The machine's answers the tree's calls need (BytecodeFrames.cpp).
    static void spillRegisters(Interpreter& in);
    // Program code about to run, called from native code (a library function's callback): the file's
    // variables a loop holds in registers around the call go to their scope first (Machine::heldCall).
    static void enteringFromNative(Interpreter& in);
    static const bytecode::Chunk* compiledBody(Interpreter& in, const UserRoutine& routine) {
        return in.bytecodeEnabled ? in.compiledBody(routine) : nullptr;
    }
    static Completion runCompiled(Interpreter& in, const bytecode::Chunk& chunk, TolvarineValue* arguments,
                                  const TolvarineValue* self = nullptr);
    static Environment*& frameScope(Interpreter& in) { return in.frameScope; }
    static bool& methodScopeFresh(Interpreter& in) { return in.methodScopeFresh; }
    static std::vector<EnvironmentRef>& callFrames(Interpreter& in) { return in.callFrames; }
    static std::size_t& callFramesInUse(Interpreter& in) { return in.callFramesInUse; }
    static std::size_t& callFramesReady(Interpreter& in) { return in.callFramesReady; }
    static const std::int64_t& callDepth(const Interpreter& in) { return in.callDepth; }
    static TolvarineValue& returnedValue(Interpreter& in) { return in.returnedValue; }
    static bool valuesEqual(const TolvarineValue& a, const TolvarineValue& b) { return Interpreter::valuesEqual(a, b); }
    static const std::shared_ptr<const StmtList>*& currentProgram(Interpreter& in) {
        return in.currentProgram;
    }

    static Completion executeBlock(Interpreter& in, const StmtList& statements) {
        return in.executeBlock(statements);
    }
    static Completion executeRoutineBody(Interpreter& in, const UserRoutine& routine) {
        return in.executeRoutineBody(routine);
    }
    static TolvarineValue evaluateExpression(Interpreter& in, const Expression& expression) {
        return in.evaluateExpression(expression);
    }
    static TolvarineValue accessMember(Interpreter& in, const TolvarineValue& value, const std::string& name,
                                       std::int64_t line, const ExprPtr& objectExpression) {
        return in.accessMember(value, name, line, objectExpression);
    }
    static const TolvarineValue* receiverInPlace(Interpreter& in, const Expression& object) {
        return in.receiverInPlace(object);
    }
    static TolvarineValue callGeneral(Interpreter& in, const TolvarineValue& callee, Arguments args,
                                      std::int64_t line) {
        return in.callGeneral(callee, args, line);
    }
    static TolvarineValue evaluateMemberCall(Interpreter& in, const MemberAccessExpr& m, Arguments args,
                                             std::int64_t line) {
        return in.evaluateMemberCall(m, args, line);
    }
    static TolvarineValue callOnReceiver(Interpreter& in, const MemberAccessExpr& m, TolvarineValue& receiver,
                                         Arguments args, std::int64_t line) {
        return in.callOnReceiver(m, receiver, args, line, nullptr);
    }
    static TolvarineValue accessIndex(Interpreter& in, const TolvarineValue& value,
                                      const TolvarineValue& index, std::int64_t line) {
        return in.accessIndex(value, index, line);
    }
    static void noteFailureLeavingCall(const Interpreter& in, TolvarineError& error) {
        in.noteFailureLeavingCall(error);
    }
    static void noteFailureOrigin(Interpreter& in, const std::exception_ptr& error) {
        in.noteFailureOrigin(error);
    }
};

} // namespace detail

} // namespace tolvarine
