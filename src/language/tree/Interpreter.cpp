#include "language/tree/Interpreter.h"

#include "language/bytecode/Bytecode.h"
#include "language/bytecode/BytecodeMachine.h"
#include "language/tree/InterpreterCalls.h"
#include "language/values/MainThread.h"

#include <algorithm>
#include <new>

namespace tolvarine {

Interpreter::Interpreter(OutputFunction outputFunction)
    : output(std::move(outputFunction)), globals(Environment::make()),
      currentFileName(Symbol::intern("Main.code")), stop(std::make_shared<std::atomic<bool>>(false)) {
    environment = globals;
    frameScope = globals.get();
    machine = std::make_unique<bytecode::Machine>(*this);
    if (!output) output = [](const std::string&) {};
}

Interpreter::~Interpreter() {
    // The global scope may outlive the interpreter (a value can hold it): nothing binds into it any more.
    if (globals && globals->stdlibNames.lateBindings()) globals->stdlibNames.setLateBindings(nullptr);
    // Module state may hold program values (handlers, elements): it goes while the scopes still exist.
    state.reset();
    // Module objects and values may refer back to nothing here, but scopes can be long chains.
    environment.reset();
    globals.reset();
}

void Interpreter::setStopFlag(std::shared_ptr<std::atomic<bool>> flag) {
    if (flag) stop = std::move(flag);
}

void Interpreter::setBreakpointLines(std::set<std::int64_t> lines) {
    breakpointMarks.clear();
    farBreakpoints = false;
    for (const std::int64_t line : lines) {
        if (line < 0 || line >= kMarkedLines) {
            farBreakpoints = true;
            continue;
        }
        const std::uint64_t word = std::uint64_t(line) >> 6;
        if (word >= breakpointMarks.size()) breakpointMarks.resize(word + 1);
        breakpointMarks[word] |= std::uint64_t(1) << (std::uint64_t(line) & 63);
    }
    // The debug engine's word follows the lines that apply now, which a debug run on the bytecode tests.
    if (debugEngine) debugEngine->markBreakpointLines(lines);
    breakpointLines = std::move(lines);
}

void Interpreter::checkStatement(const Statement& statement) {
    if (stopRequested()) throw TolvarineError::debugStopSignal();
    if (!debugEngine) return;
    // With no step pending, no pause asked for and no breakpoint on the line, the engine would pass on
    // (DebugEngine::checkpoint): the debugger takes no look, as at a bytecode pause point, and the calls
    // the bytecode entered go on unreported.
    if (!debugEngine->wantsEveryStatement() && !breakpointMarked(statement.line)) return;
    // The calls the bytecode entered without reporting them are the debugger's from its first look on:
    // its step depths and the call stack a pause shows count them.
    machine->reportEnteredFrames();
    if (!debugEngine->checkpoint(statement.line, currentFileName.str(), *environment, breakpointLines))
        throw TolvarineError::debugStopSignal();
}

void Interpreter::hoistFunctions(const StmtList& statements) {
    // Lists are hoisted before every call and loop pass; the first statement's cache slot remembers
    // whether the list declares any function at all (1: none, 2: some).
    if (statements.empty()) return;
    std::uint8_t& known = statements.front()->cache;
    if (known == 1) return;
    if (known == 0) {
        known = 1;
        for (const StmtPtr& statement : statements)
            if (statement->kind == Statement::Kind::functionDeclaration) known = 2;
        if (known == 1) return;
    }
    for (const StmtPtr& statement : statements) {
        if (statement->kind != Statement::Kind::functionDeclaration) continue;
        const auto& f = statement->as<FunctionDeclarationStmt>();
        environment->define(f.symbol,
                            detail::makeFunctionValue(*this, f.name, f.symbol, f.params, f.body, f.line));
    }
}

Completion Interpreter::executeBlock(const StmtList& statements) {
    return runStatements(statements);
}

std::string Interpreter::callStackDescription(const std::vector<CallFrame>& frames) {
    std::string text;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (!text.empty()) text += '\n';
        text += "  at " + it->name.str() + "() \u2014 " + it->fileName.str() + ":" + std::to_string(it->line);
    }
    return text;
}

std::string Interpreter::callStackDescription() const {
    return callStackDescription(callStack);
}

std::string Interpreter::describeExpression(const Expression& expression) {
    switch (expression.kind) {
    case Expression::Kind::identifier:
        return expression.as<IdentifierExpr>().name();
    case Expression::Kind::memberAccess: {
        const auto& m = expression.as<MemberAccessExpr>();
        return describeExpression(*m.object) + "." + m.member();
    }
    case Expression::Kind::indexAccess: {
        const auto& i = expression.as<IndexAccessExpr>();
        std::string object = describeExpression(*i.object);
        if (i.index->kind == Expression::Kind::integerLiteral)
            return object + "[" + std::to_string(i.index->as<IntegerLiteralExpr>().value) + "]";
        if (i.index->kind == Expression::Kind::stringLiteral)
            return object + "[\"" + i.index->as<StringLiteralExpr>().value + "\"]";
        return object + "[...]";
    }
    default:
        return "expression";
    }
}

void Interpreter::noteFailureOrigin(TolvarineError& error) const {
    if (!error.hasOrigin() && !error.isSignal()) error.setOrigin(currentFileName);
}

void Interpreter::noteFailureLeavingCall(TolvarineError& error) const {
    if (error.isSignal()) return;
    noteFailureOrigin(error);
    if (!callStack.empty()) error.addOriginFrame(callStack.back());
}

void Interpreter::noteFailureLeavingCall(TolvarineError& error, const CallFrame& frame) const {
    if (error.isSignal()) return;
    noteFailureOrigin(error);
    error.addOriginFrame(frame);
}

void Interpreter::noteFailureOrigin(const std::exception_ptr& error) {
    if (foreign && foreign->error == error) return;
    foreign = ForeignFailure{error, currentFileName, callStack};
}

void Interpreter::noteForeignFailureLeavingCall(const CallFrame& frame) {
    noteFailureOrigin(std::current_exception());
    // The tree's calls below this one are the first of those noted where the failure began; the machine's
    // calls below it go in as they are left.
    std::vector<CallFrame>& frames = foreign->callStack;
    frames.insert(frames.begin() + std::ptrdiff_t(std::min(callStack.size(), frames.size())), frame);
}

// The dispatch functions that take a run's interpreter: they ask its host, which MainThread.cpp, below the
// interpreter, does not know.
bool isMainThread(const Interpreter& interpreter) {
    return isMainThread(interpreter.host().mainThread());
}

void postToMain(const Interpreter& interpreter, std::function<void()> block) {
    postToMain(interpreter.host().mainThread(), std::move(block));
}

void runOnMainAndWait(const Interpreter& interpreter, const std::function<void()>& block) {
    runOnMainAndWait(interpreter.host().mainThread(), block);
}

// A body's bytecode, compiled at its first call (language/machine/BytecodeCompiler.cpp), and the machine
// that runs it (language/machine/BytecodeMachine.cpp), or the tree where it has none.
namespace {
// Apart and cold: a call path that finds the body compiled keeps nothing of this on its stack frame.
[[gnu::noinline, gnu::cold]] void compileRoutine(const detail::UserRoutine& routine, bool pausable) {
    routine.compileTried = true;
    bytecode::CompilingForPauses pausePoints(pausable);
    // A Sub's or Function's frame holds its parameters and Vars alone (a method's may be its caller's
    // scope), so they may live in registers.
    if (!routine.ownFrame)
        routine.compiled =
            bytecode::compileMethodBody(routine.body->statements(), routine.distinctParameters ? routine.params : nullptr);
    else
        routine.compiled =
            bytecode::compileBody(routine.body->statements(), routine.distinctParameters ? routine.params : nullptr);
    if (!routine.compiled) return;
    routine.compiled->fileName = routine.fileName;
    routine.compiled->program = &routine.program;
    if (routine.compiled->registers) routine.registerBody = routine.compiled.get();
}
} // namespace

const bytecode::Chunk* Interpreter::compiledBody(const detail::UserRoutine& routine) {
    if (!routine.compileTried) [[unlikely]] {
        // A run turned to the tree (an imported file that pauses) compiles nothing more.
        if (!bytecodeEnabled) return nullptr;
        compileRoutine(routine, pausable);
    }
    return routine.compiled.get();
}

Completion Interpreter::executeRoutineBody(const detail::UserRoutine& routine) {
    if (bytecodeEnabled) {
        if (const bytecode::Chunk* chunk = compiledBody(routine)) return machine->runFromTree(*chunk);
    }
    return executeBlock(routine.body->statements());
}

Completion Interpreter::executeProgram(const StmtList& program) {
    if (bytecodeEnabled) {
        // The main file's top level runs in the global scope, where its Vars are found in place.
        bytecode::CompilingForPauses pausePoints(pausable);
        std::unique_ptr<bytecode::Chunk> chunk = environment.get() == globals.get()
                                                     ? bytecode::compileMainFile(program)
                                                     : bytecode::compileBody(program);
        if (chunk) {
            chunk->fileName = currentFileName;
            chunk->program = currentProgram;
            return machine->runFromTree(*chunk);
        }
    }
    return executeBlock(program);
}

} // namespace tolvarine
