// Statement execution: declarations, branches, loops, Break, Continue, Return, Print, Stop, classes.
#include "language/bytecode/BytecodeMachine.h"
#include "language/tree/CallFrames.h"
#include "language/tree/Interpreter.h"
#include "language/tree/InterpreterCalls.h"
#include "language/tree/InterpreterStatements.h"
#include "language/tree/MemberSites.h"

namespace tolvarine {

using detail::LoopDepthGuard;
using detail::ScopeSwap;

Completion Interpreter::executeStatement(const Statement& statement) {
    // One predictable branch per statement while no debugger is attached and no stop was asked for.
    if (debugEngine || stop->load(std::memory_order_relaxed)) [[unlikely]]
        attentionCheckpoint(statement);

    // The kinds a call's body passes on the way to a nested call stay here; the others, whose
    // temporaries would widen this function's stack frame, which a deep recursion holds once per level,
    // run in executeSeldom.
    switch (statement.kind) {
    case Statement::Kind::expression:
        evaluateExpression(*statement.as<ExpressionStmt>().expression);
        return Completion::normal;
    case Statement::Kind::variableDeclaration: {
        const auto& s = statement.as<VariableDeclarationStmt>();
        environment->define(s.symbol, s.value ? evaluateExpression(*s.value) : TolvarineValue());
        return Completion::normal;
    }
    case Statement::Kind::ifStatement:
        return executeIf(statement.as<IfStmt>());
    case Statement::Kind::forLoop:
        return executeFor(statement.as<ForLoopStmt>());
    case Statement::Kind::forEachLoop:
        return executeForEach(statement.as<ForEachLoopStmt>());
    case Statement::Kind::whileLoop:
        return executeWhile(statement.as<WhileLoopStmt>());
    case Statement::Kind::doWhileLoop:
        return executeDoWhile(statement.as<DoWhileLoopStmt>());
    case Statement::Kind::returnStatement: {
        const auto& s = statement.as<ReturnStmt>();
        returnedValue = s.value ? evaluateExpression(*s.value) : TolvarineValue();
        signalLine = s.line;
        return Completion::returnValue;
    }
    case Statement::Kind::propertyDeclaration:
        return Completion::normal;
    case Statement::Kind::tryCatch:
        return executeTry(statement.as<TryCatchStmt>());
    case Statement::Kind::breakStatement:
        return executeBreak(statement.as<BreakStmt>());
    case Statement::Kind::continueStatement:
        return executeContinue(statement.as<ContinueStmt>());
    case Statement::Kind::selectCase:
        return executeSelect(statement.as<SelectCaseStmt>());
    default:
        // executeSeldom has a case for every kind, so a new kind missing one does not compile.
        return executeSeldom(statement);
    }
}

Completion Interpreter::executeSeldom(const Statement& statement) {
    switch (statement.kind) {
    case Statement::Kind::subDeclaration: {
        const auto& s = statement.as<SubDeclarationStmt>();
        environment->define(s.symbol,
                            detail::makeFunctionValue(*this, s.name, s.symbol, s.params, s.body, s.line));
        return Completion::normal;
    }
    case Statement::Kind::functionDeclaration: {
        const auto& s = statement.as<FunctionDeclarationStmt>();
        environment->define(s.symbol,
                            detail::makeFunctionValue(*this, s.name, s.symbol, s.params, s.body, s.line));
        return Completion::normal;
    }
    case Statement::Kind::classDeclaration:
        executeClass(statement.as<ClassDeclarationStmt>());
        return Completion::normal;
    case Statement::Kind::throwStatement: {
        const auto& s = statement.as<ThrowStmt>();
        throw TolvarineError::throwError(evaluateExpression(*s.value), s.line);
    }
    case Statement::Kind::block: {
        ScopeSwap scope(*this, Environment::make(environment));
        return executeBlock(statement.as<BlockStmt>().statements);
    }
    case Statement::Kind::printStatement:
        output(evaluateExpression(*statement.as<PrintStmt>().value).description());
        return Completion::normal;
    case Statement::Kind::importStatement: {
        const auto& s = statement.as<ImportStmt>();
        return executeImport(s.path, s.line);
    }
    case Statement::Kind::stopStatement:
        executeStop(statement.as<StopStmt>());
        return Completion::normal;
    case Statement::Kind::expression:
    case Statement::Kind::variableDeclaration:
    case Statement::Kind::ifStatement:
    case Statement::Kind::forLoop:
    case Statement::Kind::forEachLoop:
    case Statement::Kind::whileLoop:
    case Statement::Kind::doWhileLoop:
    case Statement::Kind::returnStatement:
    case Statement::Kind::propertyDeclaration:
    case Statement::Kind::tryCatch:
    case Statement::Kind::breakStatement:
    case Statement::Kind::continueStatement:
    case Statement::Kind::selectCase:
        // executeStatement runs these itself and never passes them here.
        break;
    }
    return executeStatement(statement);
}

Completion Interpreter::executeIf(const IfStmt& s) {
    if (evaluateCondition(*s.condition)) return executeBlock(s.thenBranch);
    for (const ElseIfBranch& branch : s.elseIfBranches)
        if (evaluateCondition(*branch.condition)) return executeBlock(branch.body);
    if (s.elseBranch) return executeBlock(*s.elseBranch);
    return Completion::normal;
}

// One pass of a loop body. A Break or Continue that crossed a call arrives as a thrown signal and is
// turned back into a completion here.
// The statements run in this function's own frame, as executeBlock runs them: a pass of a loop that looks
// at one character is not much more than its one statement.
Completion Interpreter::executeLoopBody(const StmtList& body) {
    // A loop whose body has no statement would never reach a statement's stop check.
    if (body.empty() && stop->load(std::memory_order_relaxed)) [[unlikely]]
        throw TolvarineError::debugStopSignal();
    try {
        return runStatements(body);
    } catch (TolvarineError& e) {
        if (e.kind() == TolvarineError::Kind::breakSignal) return Completion::breakLoop;
        if (e.kind() == TolvarineError::Kind::continueSignal) return Completion::continueLoop;
        throw;
    }
}

namespace {

struct ForBounds {
    std::int64_t start, end, step;
};

// Start, end and step, evaluated once and read as integers (kept out of the loop's own stack frame).
[[gnu::noinline]] ForBounds forBounds(Interpreter& in, const ForLoopStmt& s) {
    TolvarineValue startValue = Internals::evaluateExpression(in, *s.start);
    TolvarineValue endValue = Internals::evaluateExpression(in, *s.end);
    TolvarineValue stepValue =
        s.step ? Internals::evaluateExpression(in, *s.step) : TolvarineValue::makeInteger(1);
    std::optional<std::int64_t> start = startValue.asInteger();
    std::optional<std::int64_t> end = start ? endValue.asInteger() : std::nullopt;
    std::optional<std::int64_t> step = end ? stepValue.asInteger() : std::nullopt;
    if (!start || !end || !step) throw TolvarineError::typeError("For loop requires integer values", s.line);
    return {*start, *end, *step};
}

} // namespace

Completion Interpreter::executeFor(const ForLoopStmt& s) {
    const ForBounds bounds = forBounds(*this, s);
    ScopeSwap scope(*this, Environment::make(environment));
    // The counter is the first binding of the loop's own scope, so every pass writes it in place.
    environment->define(s.variableSymbol, TolvarineValue::makeInteger(bounds.start));
    LoopDepthGuard depth(*this);
    if (bounds.step == 0) return Completion::normal;
    for (std::int64_t counter = bounds.start;
         bounds.step > 0 ? counter <= bounds.end : counter >= bounds.end;) {
        environment->valueAt(0) = TolvarineValue::makeInteger(counter);
        Completion c = executeLoopBody(s.body);
        if (c == Completion::breakLoop) break;
        if (c == Completion::returnValue) return c;
        // A step past the 64-bit range would also pass the end value, which lies inside the range.
        if (__builtin_add_overflow(counter, bounds.step, &counter)) break;
    }
    return Completion::normal;
}

TolvarineValue detail::forEachItems(TolvarineValue collection, std::int64_t line) {
    std::vector<TolvarineValue> items;
    switch (collection.type()) {
    case ValueType::Array:
        return collection;
    case ValueType::Text: {
        // Walked once into values: the count (known or found in one pass) sizes the array first.
        const std::string_view text = collection.textView();
        const auto count = std::size_t(collection.textCharacterCount());
        items.reserve(count);
        if (count == text.size()) {
            // As many characters as bytes: a character a byte.
            for (std::size_t k = 0; k < count; ++k)
                items.push_back(TolvarineValue::makeText(text.substr(k, 1)));
            break;
        }
        CharacterWalker walk(text);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = walk.next(at);
            items.push_back(TolvarineValue::makeText(text.substr(at, end - at)));
            at = end;
        }
        break;
    }
    case ValueType::Dictionary: {
        std::vector<std::string> keys;
        keys.reserve(collection.dictionaryEntries().size());
        for (const auto& entry : collection.dictionaryEntries())
            keys.push_back(entry.key);
        std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            return compareTextsCanonically(a, b) < 0;
        });
        for (std::string& key : keys)
            items.push_back(TolvarineValue::makeText(std::move(key)));
        break;
    }
    default:
        throw TolvarineError::typeError("Cannot iterate over " + collection.typeName(), line);
    }
    return TolvarineValue::makeArray(std::move(items));
}

TolvarineValue detail::nextCharacterByRules(const TolvarineValue& text, std::size_t& at) {
    const std::string_view view = text.textView();
    const std::size_t from = at;
    CharacterWalker walk(view);
    walk.assumeBoundary(from);
    at = walk.next(from);
    return TolvarineValue::makeText(view.substr(from, at - from));
}

namespace {

// The next item into the loop's variable, the first binding of the loop's own scope. Where that binding
// is (a Var in the body may move it), its old item is moved out and let go after the store, so that the
// store itself counts nothing.
[[gnu::always_inline]] inline void bindItem(Environment& scope, TolvarineValue item) {
    TolvarineValue& variable = scope.valueAt(0);
    TolvarineValue previous = std::move(variable);
    variable = std::move(item);
}

} // namespace

// `text.Chars` walks the text itself, whose characters are the elements of that array, in their order:
// the same items without an array of them.
TolvarineValue Interpreter::forEachCollection(const Expression& collection) {
    if (collection.kind == Expression::Kind::memberAccess) {
        const auto& m = collection.as<MemberAccessExpr>();
        if (detail::foldedMemberName(m) == "Chars") {
            TolvarineValue object = evaluateExpression(*m.object);
            if (object.isText()) return object;
            return memberAtSite(m, object);
        }
    }
    return evaluateExpression(collection);
}

Completion Interpreter::executeForEach(const ForEachLoopStmt& s) {
    // An array's elements are read from its own storage: `visited` holds it, so a change the body makes
    // to the array variable copies it first (copy-on-write) and the pass sees the array as it was.
    // Elements are read by position on each pass: the body may turn the shared storage general (a reader
    // of the whole array), which moves the elements but never changes them. A text is held alike and
    // walked a character a pass: nothing is made of characters the loop does not reach.
    TolvarineValue visited = forEachCollection(*s.collection);
    const bool characters = visited.isText();
    if (!characters) visited = detail::forEachItems(std::move(visited), s.line);
    const std::size_t count = characters ? visited.textView().size() : visited.arrayCount();
    if (count == 0) return Completion::normal;

    ScopeSwap scope(*this, Environment::make(environment));
    LoopDepthGuard depth(*this);
    std::size_t at = 0; // in a text, where the next character begins; in an array, the next element
    environment->define(s.variableSymbol,
                        characters ? detail::nextCharacter(visited, at) : visited.arrayElement(at++));
    for (;;) {
        const Completion c = executeLoopBody(s.body);
        if (c == Completion::breakLoop) break;
        if (c == Completion::returnValue) return c;
        if (at == count) break;
        bindItem(*environment, characters ? detail::nextCharacter(visited, at) : visited.arrayElement(at++));
    }
    return Completion::normal;
}

// A loop's condition is not one of its passes: a Break or Continue that a call in it sends belongs to
// a loop around this one, as it would from a For's bounds, and is an error a Try catches where there is
// none.
bool Interpreter::loopConditionHolds(const Expression& condition) {
    try {
        return evaluateCondition(condition);
    } catch (TolvarineError& e) {
        const bool loopSignal =
            e.kind() == TolvarineError::Kind::breakSignal || e.kind() == TolvarineError::Kind::continueSignal;
        if (loopSignal && loopDepth == 1) throw TolvarineError::outsideLoop(e.kind(), signalLine);
        throw;
    }
}

Completion Interpreter::executeWhile(const WhileLoopStmt& s) {
    LoopDepthGuard depth(*this);
    while (loopConditionHolds(*s.condition)) {
        Completion c = executeLoopBody(s.body);
        if (c == Completion::breakLoop) break;
        if (c == Completion::returnValue) return c;
    }
    return Completion::normal;
}

Completion Interpreter::executeDoWhile(const DoWhileLoopStmt& s) {
    LoopDepthGuard depth(*this);
    do {
        Completion c = executeLoopBody(s.body);
        if (c == Completion::breakLoop) break;
        if (c == Completion::returnValue) return c;
    } while (loopConditionHolds(*s.condition));
    return Completion::normal;
}

Completion Interpreter::executeBreak(const BreakStmt& s) {
    signalLine = s.line;
    if (loopDepth > 0) return Completion::breakLoop;
    if (debugEngine && debugEngine->isDebugging()) {
        machine->reportEnteredFrames();
        if (!debugEngine->pauseAtStop(s.line, currentFileName.str(), *environment))
            throw TolvarineError::debugStopSignal();
        return Completion::normal;
    }
    throw TolvarineError::outsideLoop(TolvarineError::Kind::breakSignal, s.line);
}

// Unlike Break, a Continue outside every loop never stands for a breakpoint: it is always a mistake, and
// one a Try can catch.
Completion Interpreter::executeContinue(const ContinueStmt& s) {
    signalLine = s.line;
    if (loopDepth > 0) return Completion::continueLoop;
    throw TolvarineError::outsideLoop(TolvarineError::Kind::continueSignal, s.line);
}

void Interpreter::executeStop(const StopStmt& s) {
    if (!debugEngine) return;
    // A pause shows the calls in progress, those the bytecode entered too.
    machine->reportEnteredFrames();
    if (!debugEngine->pauseAtStop(s.line, currentFileName.str(), *environment))
        throw TolvarineError::debugStopSignal();
}

void Interpreter::executeClass(const ClassDeclarationStmt& s) {
    auto definition = std::make_shared<ClassDefinition>();
    definition->name = s.name;
    definition->superclassName = s.superclass;
    if (s.superclass) {
        auto inherited = classDefinitions.find(*s.superclass);
        if (inherited != classDefinitions.end()) {
            definition->properties = inherited->second->properties;
            definition->methods = inherited->second->methods;
        }
    }
    for (const StmtPtr& p : s.properties) {
        if (p->kind != Statement::Kind::propertyDeclaration) continue;
        const auto& property = p->as<PropertyDeclarationStmt>();
        TolvarineValue value =
            property.defaultValue ? evaluateExpression(*property.defaultValue) : TolvarineValue();
        definition->properties.set(property.name, std::move(value));
    }
    for (const StmtPtr& m : s.methods) {
        const std::string* name = nullptr;
        const std::vector<Parameter>* params = nullptr;
        const RoutineBody* body = nullptr;
        bool isSub = m->kind == Statement::Kind::subDeclaration;
        if (isSub) {
            const auto& sub = m->as<SubDeclarationStmt>();
            name = &sub.name;
            params = &sub.params;
            body = &sub.body;
        } else if (m->kind == Statement::Kind::functionDeclaration) {
            const auto& function = m->as<FunctionDeclarationStmt>();
            name = &function.name;
            params = &function.params;
            body = &function.body;
        } else {
            continue;
        }
        CallableRef method =
            detail::makeMethodCallable(*this, *name, s.name + "." + *name, *params, *body, m->line);
        if (isSub && (*name == "Constructor" || *name == s.name))
            definition->initializer = std::move(method);
        else
            definition->methods.set(*name, std::move(method));
    }
    std::shared_ptr<const ClassDefinition> stored = definition;
    classDefinitions[s.name] = stored;
    environment->define(s.symbol, detail::makeClassValue(stored));
}

} // namespace tolvarine
