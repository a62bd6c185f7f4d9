#include "language/run/DetachedCall.h"

#include "language/syntax/Parser.h"
#include "language/tree/Interpreter.h"
#include "language/tree/InterpreterCalls.h"

namespace tolvarine {

namespace {

struct Declaration {
    const std::string* name;
    Symbol symbol;
    const std::vector<Parameter>* params;
    const RoutineBody* body;
};

// The Sub or Function with this name and line declared in `statements` or in a block nested in them (an
// If, a loop, a Try, a Select or another Sub's body). Methods of classes are not looked at: they need
// their object.
std::optional<Declaration> findDeclaration(const StmtList& statements, std::string_view name,
                                           std::int64_t line) {
    for (const StmtPtr& statement : statements) {
        if (statement->line == line) {
            if (statement->is<FunctionDeclarationStmt>()) {
                const auto& f = statement->as<FunctionDeclarationStmt>();
                if (f.symbol.str() == name) return Declaration{&f.name, f.symbol, &f.params, &f.body};
            } else if (statement->is<SubDeclarationStmt>()) {
                const auto& s = statement->as<SubDeclarationStmt>();
                if (s.symbol.str() == name) return Declaration{&s.name, s.symbol, &s.params, &s.body};
            }
        }
        if (statement->line > line) continue; // a block holding the line starts at or before it
        std::optional<Declaration> found;
        forEachNestedBody(*statement, [&](const StmtList& body, NestedBody what) {
            if (!found && what != NestedBody::methods) found = findDeclaration(body, name, line);
        });
        if (found) return found;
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
    if (!findDeclaration(*routine.program, routine.name.str(), routine.line)) return std::nullopt;
    // The detached call may outlive the run, and with it the run's request whose text is borrowed.
    if (std::get_deleter<BorrowedSource>(source->second))
        source->second = std::make_shared<const std::string>(*source->second);
    return DetachedFunction{source->second, std::string(routine.name.str()), routine.line,
                            detail::Internals::bytecodeEnabled(in)};
}

void runDetached(const DetachedFunction& function, std::shared_ptr<std::atomic<bool>> stop,
                 const std::function<void(const TolvarineValue&)>& useResult) {
    auto program = std::make_shared<const StmtList>();
    try {
        program = std::make_shared<const StmtList>(Parser::parseSource(*function.source));
    } catch (const ParseError& e) {
        throw TolvarineError::parseError(e.message, e.line);
    }
    std::optional<Declaration> found = findDeclaration(*program, function.name, function.line);
    if (!found) throw TolvarineError::undefinedFunction(function.name, function.line);

    Interpreter fresh([](const std::string&) {});
    fresh.setStopFlag(std::move(stop));
    detail::Internals::bytecodeEnabled(fresh) = function.bytecode;
    detail::Internals::currentProgram(fresh) = &program;
    TolvarineValue work = detail::makeFunctionValue(fresh, *found->name, found->symbol, *found->params,
                                                    *found->body, function.line);
    TolvarineValue result = fresh.call(work, {});
    useResult(result);
    detail::Internals::currentProgram(fresh) = nullptr;
}

} // namespace tolvarine
