/*
 * Lets a script function run apart from the interpreter that created it. Detaching reduces the
 * callable to its program's source, its name and its declaration line, and running parses that
 * source again, finds the same declaration and calls it in a new interpreter. Nothing of the old
 * interpreter's variables is carried over, so the function starts without their values.
 */
#include "language/DetachedCall.h"

#include "language/Interpreter.h"
#include "language/InterpreterSupport.h"
#include "language/Parser.h"

namespace tolvarine {

namespace {

struct Declaration {
    // The pointers lead into the searched statement list, which must outlive this struct.
    const std::string* name;
    Symbol symbol;
    const std::vector<Parameter>* params;
    const StmtList* body;
};

// The Sub or Function declared at the top level of `statements` with this name and line.
std::optional<Declaration> findDeclaration(const StmtList& statements, std::string_view name,
                                           std::int64_t line) {
    for (const StmtPtr& statement : statements) {
        // Both line and name must match, and function bodies are not searched.
        if (statement->line != line) continue;
        if (statement->is<FunctionDeclarationStmt>()) {
            const auto& f = statement->as<FunctionDeclarationStmt>();
            if (f.symbol.str() == name) return Declaration{&f.name, f.symbol, &f.params, &f.body};
        } else if (statement->is<SubDeclarationStmt>()) {
            const auto& s = statement->as<SubDeclarationStmt>();
            if (s.symbol.str() == name) return Declaration{&s.name, s.symbol, &s.params, &s.body};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<DetachedFunction> detachFunction(Interpreter& in, const TolvarineValue& callee) {
    if (!callee.isCallable()) return std::nullopt;
    const TolvarineCallable& callable = callee.callable();
    if (callable.origin != CallableOrigin::userFunction) return std::nullopt;
    const auto* body = callable.body.target<detail::UserFunctionBody>();
    if (!body || !body->routine || !body->routine->program) return std::nullopt;
    const detail::UserRoutine& routine = *body->routine;
    auto& sources = detail::Internals::programSources(in);
    auto source = sources.find(routine.program.get());
    if (source == sources.end()) return std::nullopt;
    // The same lookup that runDetached makes later, so a function nested inside another body is
    // refused here instead of failing there.
    if (!findDeclaration(*routine.program, routine.name.str(), routine.line)) return std::nullopt;
    return DetachedFunction{source->second, std::string(routine.name.str()), routine.line};
}

void runDetached(const DetachedFunction& function, std::shared_ptr<std::atomic<bool>> stop,
                 const std::function<void(const TolvarineValue&)>& useResult) {
    // Declared before the interpreter, so it is destroyed after it; currentProgram points at this
    // very variable.
    auto program = std::make_shared<const StmtList>();
    try {
        program = std::make_shared<const StmtList>(Parser::parseSource(*function.source));
    } catch (const ParseError& e) {
        throw TolvarineError::parseError(e.message, e.line);
    }
    std::optional<Declaration> found = findDeclaration(*program, function.name, function.line);
    // Reached when the parsed source has no top-level declaration with both this name and this
    // line.
    if (!found) throw TolvarineError::undefinedFunction(function.name, function.line);

    Interpreter fresh([](const std::string&) {});
    fresh.setStopFlag(std::move(stop));
    detail::Internals::currentProgram(fresh) = &program;
    TolvarineValue work = detail::makeFunctionValue(fresh, *found->name, found->symbol, *found->params,
                                                    *found->body, function.line);
    TolvarineValue result = fresh.call(work, {});
    // The callback gets the result while the interpreter and the parsed program still exist; the
    // reference ends with this call.
    useResult(result);
    detail::Internals::currentProgram(fresh) = nullptr;
}

} // namespace tolvarine
