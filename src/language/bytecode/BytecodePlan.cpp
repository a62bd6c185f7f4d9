// Where a body's variables live while its bytecode runs: the names a body binds, as the resolver counts
// them, and the searches that tell whether a subtree reaches one of them by name.
#include "language/bytecode/BytecodePlan.h"

#include <algorithm>

namespace tolvarine::bytecode {

namespace {

// Calls `visit(list, ownScope)` for each statement list nested in `s` that runs where it stands (not a
// declaration's body), in source order; `ownScope` when the list runs in a scope of its own (a For or For
// Each body, a Catch, a block).
template <typename Visit> void eachNestedList(const Statement& s, Visit&& visit) {
    forEachNestedBody(
        s,
        [&visit](const StmtList& list, NestedBody what) {
            if (runsInPlace(what)) visit(list, opensScope(what));
        },
        RoutineBodies::skip);
}

// What a statement binds, and where: the one question the planner asks of every statement kind.
struct Binding {
    enum class Where : std::uint8_t {
        nothing,     // no name of its own (its nested lists may bind some)
        variable,    // a Var, in the scope of the list it stands in
        declaration, // a Sub, Function or Class, in the scope of the list it stands in
        anyName,     // names no one can know before it runs (an Import)
        ownScope,    // a name in a scope of its own around its list: a loop's variable, a Catch's error
    };
    Where where = Where::nothing;
    Symbol name;
};

Binding bindingOf(const Statement& s) {
    using Where = Binding::Where;
    switch (s.kind) {
    case Statement::Kind::variableDeclaration:
        return {Where::variable, s.as<VariableDeclarationStmt>().symbol};
    case Statement::Kind::subDeclaration:
        return {Where::declaration, s.as<SubDeclarationStmt>().symbol};
    case Statement::Kind::functionDeclaration:
        return {Where::declaration, s.as<FunctionDeclarationStmt>().symbol};
    case Statement::Kind::classDeclaration:
        return {Where::declaration, s.as<ClassDeclarationStmt>().symbol};
    case Statement::Kind::importStatement:
        return {Where::anyName, Symbol{}};
    case Statement::Kind::forLoop:
        return {Where::ownScope, s.as<ForLoopStmt>().variableSymbol};
    case Statement::Kind::forEachLoop:
        return {Where::ownScope, s.as<ForEachLoopStmt>().variableSymbol};
    case Statement::Kind::tryCatch:
        if (s.as<TryCatchStmt>().catchVariable) return {Where::ownScope, s.as<TryCatchStmt>().catchSymbol};
        return {};
    case Statement::Kind::expression:
    case Statement::Kind::ifStatement:
    case Statement::Kind::whileLoop:
    case Statement::Kind::doWhileLoop:
    case Statement::Kind::returnStatement:
    case Statement::Kind::propertyDeclaration:
    case Statement::Kind::throwStatement:
    case Statement::Kind::block:
    case Statement::Kind::printStatement:
    case Statement::Kind::breakStatement:
    case Statement::Kind::continueStatement:
    case Statement::Kind::selectCase:
    case Statement::Kind::stopStatement:
        return {};
    }
    return {};
}

// Every name a statement list binds anywhere inside it.
void declared(const StmtList& statements, LoopScope& into) {
    for (const StmtPtr& p : statements) {
        const Statement& s = *p;
        const Binding binding = bindingOf(s);
        if (binding.where == Binding::Where::anyName)
            into.open = true;
        else if (binding.where != Binding::Where::nothing)
            into.bound.push_back(binding.name);
        eachNestedList(s, [&into](const StmtList& list, bool) { declared(list, into); });
    }
}

// The names a statement list binds in the body's own scope (`frame`) or in inner scopes, as the resolver
// counts them: a body's variables and a file's Vars into the plan, the rest into innerNames; anything
// that binds names the resolver cannot place refuses the plan.
class BoundNames {
public:
    explicit BoundNames(BytecodePlan& plan) : plan(plan) {}

    bool refused = false;
    // Names bound in the body's inner scopes (loop counters and items, Var inside loops, Catch).
    std::vector<Symbol> innerNames;

    void addLocal(Symbol name) {
        if (plan.locals.emplace(name, std::uint16_t(plan.localNames.size())).second)
            plan.localNames.push_back(name);
    }

    void collect(const StmtList& statements, bool frame) {
        for (const StmtPtr& p : statements) {
            const Statement& s = *p;
            const Binding binding = bindingOf(s);
            switch (binding.where) {
            case Binding::Where::variable:
                if (frame && plan.fileLevel) {
                    if (plan.globals.size() < BytecodePlan::kMaxLocals)
                        plan.globals.emplace(binding.name, std::uint16_t(plan.globals.size()));
                } else if (frame)
                    addLocal(binding.name);
                else
                    innerNames.push_back(binding.name);
                break;
            case Binding::Where::declaration:
                // A file binds its declarations in its own scope, or in the scope of the loop around them.
                if (!plan.fileLevel)
                    refused = true;
                else if (!frame)
                    innerNames.push_back(binding.name);
                break;
            case Binding::Where::anyName:
                refused = true;
                break;
            case Binding::Where::ownScope:
                innerNames.push_back(binding.name);
                [[fallthrough]];
            case Binding::Where::nothing:
                eachNestedList(s, [this, frame](const StmtList& list, bool ownScope) {
                    collect(list, frame && !ownScope);
                });
                break;
            }
        }
    }

private:
    BytecodePlan& plan;
};

// The name whose value a store or a member goes through: the variable under a chain of elements and
// members (`d[1][2]`, `p.items[0]`, `(x)`), or the empty name.
Symbol rootName(const Expression& start) {
    const Expression* e = &start;
    for (int k = 0; k < 200; ++k) {
        switch (e->kind) {
        case Expression::Kind::identifier:
            return e->as<IdentifierExpr>().symbol;
        case Expression::Kind::grouping:
            e = e->as<GroupingExpr>().expression.get();
            break;
        case Expression::Kind::indexAccess:
            e = e->as<IndexAccessExpr>().object.get();
            break;
        case Expression::Kind::memberAccess:
            e = e->as<MemberAccessExpr>().object.get();
            break;
        default:
            return Symbol{};
        }
    }
    return Symbol{};
}

// What a search of a subtree looks for.
enum class Sought {
    // A body's variable in a register (BytecodePlan::names).
    registerVariables,
    // That, a main file variable in its slot or a For counter in its register (BytecodePlan::reads).
    keptVariables,
    // An assignment of one name, or a declaration whose body may make one (BytecodePlan::assigns).
    assignment,
    // That, or a change of the name's value in place: an element or member stored through it, a member
    // of it read or called (BytecodePlan::changes).
    change,
    // Any use of one name: a read, an assignment, a Var, a declaration that may make one.
    mention,
    // A loop's Var in a register (BytecodePlan::namesScoped).
    scopedVariables,
};

class NameSearch {
public:
    NameSearch(const BytecodePlan& plan, Sought sought, Symbol probe = Symbol{})
        : plan(plan), sought(sought), probe(probe) {}

    bool in(const Expression& start, int depth) const {
        if (depth > 200) return true;
        const Expression* e = &start;
        while (const ExprPtr* left = leftOperand(*e)) {
            const Expression& right = e->kind == Expression::Kind::binary ? *e->as<BinaryExpr>().right
                                                                          : *e->as<LogicalExpr>().right;
            if (in(right, depth + 1)) return true;
            e = left->get();
        }
        const auto any = [&](const ExprList& list) {
            return std::any_of(list.begin(), list.end(), [&](const ExprPtr& x) { return in(*x, depth + 1); });
        };
        switch (e->kind) {
        case Expression::Kind::identifier:
            return mentioning() ? e->as<IdentifierExpr>().symbol == probe
                                : !probing() && kept(e->as<IdentifierExpr>().symbol);
        case Expression::Kind::assignment: {
            const auto& a = e->as<AssignmentExpr>();
            return (probing() || mentioning() ? a.symbol == probe : kept(a.symbol)) ||
                   in(*a.value, depth + 1);
        }
        case Expression::Kind::unary:
            return in(*e->as<UnaryExpr>().operand, depth + 1);
        case Expression::Kind::grouping:
            return in(*e->as<GroupingExpr>().expression, depth + 1);
        case Expression::Kind::call: {
            const auto& c = e->as<CallExpr>();
            return in(*c.callee, depth + 1) || any(c.arguments);
        }
        case Expression::Kind::memberAccess:
            return changesThrough(*e->as<MemberAccessExpr>().object) ||
                   in(*e->as<MemberAccessExpr>().object, depth + 1);
        case Expression::Kind::indexAccess: {
            const auto& i = e->as<IndexAccessExpr>();
            return in(*i.object, depth + 1) || in(*i.index, depth + 1);
        }
        case Expression::Kind::memberAssignment: {
            const auto& m = e->as<MemberAssignmentExpr>();
            return changesThrough(*m.object) || in(*m.object, depth + 1) || in(*m.value, depth + 1);
        }
        case Expression::Kind::indexAssignment: {
            const auto& i = e->as<IndexAssignmentExpr>();
            return changesThrough(*i.object) || in(*i.object, depth + 1) || in(*i.index, depth + 1) ||
                   in(*i.value, depth + 1);
        }
        case Expression::Kind::arrayLiteral:
            return any(e->as<ArrayLiteralExpr>().elements);
        case Expression::Kind::dictionaryLiteral:
            for (const auto& [key, value] : e->as<DictionaryLiteralExpr>().entries)
                if (in(*key, depth + 1) || in(*value, depth + 1)) return true;
            return false;
        case Expression::Kind::newExpression: {
            // A class name that no class declares is looked up as a variable.
            const auto& n = e->as<NewExpr>();
            return (mentioning() ? n.classSymbol == probe : !probing() && kept(n.classSymbol)) ||
                   any(n.arguments);
        }
        default:
            return false;
        }
    }

    bool in(const StmtList& list, int depth) const {
        return std::any_of(list.begin(), list.end(), [&](const StmtPtr& s) { return in(*s, depth + 1); });
    }

    bool in(const Statement& s, int depth) const {
        if (depth > 200) return true;
        switch (s.kind) {
        case Statement::Kind::expression:
            return in(*s.as<ExpressionStmt>().expression, depth + 1);
        case Statement::Kind::variableDeclaration: {
            const auto& d = s.as<VariableDeclarationStmt>();
            return declares(d.symbol) || (d.value && in(*d.value, depth + 1));
        }
        case Statement::Kind::ifStatement: {
            const auto& i = s.as<IfStmt>();
            if (in(*i.condition, depth + 1) || in(i.thenBranch, depth)) return true;
            for (const ElseIfBranch& b : i.elseIfBranches)
                if (in(*b.condition, depth + 1) || in(b.body, depth)) return true;
            return i.elseBranch && in(*i.elseBranch, depth);
        }
        case Statement::Kind::forLoop: {
            const auto& f = s.as<ForLoopStmt>();
            return in(*f.start, depth + 1) || in(*f.end, depth + 1) || (f.step && in(*f.step, depth + 1)) ||
                   in(f.body, depth);
        }
        case Statement::Kind::forEachLoop: {
            const auto& f = s.as<ForEachLoopStmt>();
            return in(*f.collection, depth + 1) || in(f.body, depth);
        }
        case Statement::Kind::whileLoop: {
            const auto& w = s.as<WhileLoopStmt>();
            return in(*w.condition, depth + 1) || in(w.body, depth);
        }
        case Statement::Kind::doWhileLoop: {
            const auto& w = s.as<DoWhileLoopStmt>();
            return in(*w.condition, depth + 1) || in(w.body, depth);
        }
        case Statement::Kind::returnStatement: {
            const auto& r = s.as<ReturnStmt>();
            return r.value && in(*r.value, depth + 1);
        }
        case Statement::Kind::tryCatch: {
            const auto& t = s.as<TryCatchStmt>();
            return in(t.tryBody, depth) || in(t.catchBody, depth) ||
                   (t.finallyBody && in(*t.finallyBody, depth));
        }
        case Statement::Kind::throwStatement:
            return in(*s.as<ThrowStmt>().value, depth + 1);
        case Statement::Kind::block:
            return in(s.as<BlockStmt>().statements, depth);
        case Statement::Kind::printStatement:
            return in(*s.as<PrintStmt>().value, depth + 1);
        case Statement::Kind::selectCase: {
            const auto& c = s.as<SelectCaseStmt>();
            if (in(*c.expression, depth + 1)) return true;
            for (const SelectCaseClause& clause : c.cases) {
                for (const ExprPtr& v : clause.values)
                    if (in(*v, depth + 1)) return true;
                if (in(clause.body, depth)) return true;
            }
            return c.elseBody && in(*c.elseBody, depth);
        }
        case Statement::Kind::subDeclaration:
        case Statement::Kind::functionDeclaration:
        case Statement::Kind::classDeclaration:
        case Statement::Kind::importStatement:
            // Declarations and Import refused registers already. A declaration's body may assign a name
            // of the scope it is declared in.
            return probing() || mentioning();
        case Statement::Kind::propertyDeclaration:
        case Statement::Kind::breakStatement:
        case Statement::Kind::continueStatement:
        case Statement::Kind::stopStatement:
            // Only in a class's body, or naming nothing.
            return false;
        }
        return false;
    }

private:
    const BytecodePlan& plan;
    Sought sought;
    Symbol probe;

    bool probing() const { return sought == Sought::assignment || sought == Sought::change; }
    // Whether a store or member through `object` may change the sought name's value in place.
    bool changesThrough(const Expression& object) const {
        return sought == Sought::change && rootName(object) == probe;
    }
    bool mentioning() const { return sought == Sought::mention; }
    // Whether a Var of `name` is what the search looks for.
    bool declares(Symbol name) const {
        if (probing() || mentioning()) return name == probe;
        if (sought == Sought::scopedVariables) return plan.scoped.count(name) != 0;
        return plan.locals.count(name) != 0;
    }
    bool kept(Symbol name) const {
        if (sought == Sought::scopedVariables) return plan.scoped.count(name) != 0;
        return plan.locals.count(name) != 0 ||
               (sought == Sought::keptVariables &&
                (plan.globals.count(name) != 0 || plan.counterRegister(name) >= 0 ||
                 plan.scoped.count(name) != 0));
    }
};

// Whether a statement list declares a Sub, Function or Class anywhere inside it.
bool declaresRoutine(const StmtList& statements) {
    return std::any_of(statements.begin(), statements.end(), [](const StmtPtr& p) {
        const Statement& s = *p;
        if (s.kind == Statement::Kind::subDeclaration || s.kind == Statement::Kind::functionDeclaration ||
            s.kind == Statement::Kind::classDeclaration)
            return true;
        bool found = false;
        eachNestedList(s, [&found](const StmtList& list, bool) { found = found || declaresRoutine(list); });
        return found;
    });
}

// The statements that run in the scope of the list they stand in: an If's, a Select's, a While's or a
// Do's (a Try's run on the tree).
bool opensNoScope(const Statement& s) {
    return s.kind == Statement::Kind::ifStatement || s.kind == Statement::Kind::selectCase ||
           s.kind == Statement::Kind::whileLoop || s.kind == Statement::Kind::doWhileLoop;
}

// Whether `name` is used in `statements` before the Var at position `at` of `declaration` (the list
// holding it), in the order the statements stand; `met` is set once the Var is, and nothing after it
// counts. A statement holding the Var counts with its own expressions (a While's condition runs again
// after a pass of its body) and the part of its lists before the Var. With `met` already set, whether
// `name` is used anywhere but in `declaration`.
bool usedBefore(const StmtList& statements, const StmtList& declaration, std::size_t at, Symbol name,
                const BytecodePlan& plan, bool& met) {
    const NameSearch uses(plan, Sought::mention, name);
    const bool after = met;
    for (std::size_t k = 0; k < statements.size(); ++k) {
        if (&statements == &declaration) {
            if (after) return false;
            if (k >= at) {
                met = true;
                return false;
            }
        }
        const Statement& s = *statements[k];
        if (!opensNoScope(s)) {
            if (uses.in(s, 0)) return true;
            continue;
        }
        // The statement's own expressions, then its lists, where the Var's list may stand.
        if (s.kind == Statement::Kind::ifStatement) {
            const auto& i = s.as<IfStmt>();
            if (uses.in(*i.condition, 1)) return true;
            for (const ElseIfBranch& b : i.elseIfBranches)
                if (uses.in(*b.condition, 1)) return true;
        } else if (s.kind == Statement::Kind::selectCase) {
            const auto& c = s.as<SelectCaseStmt>();
            if (uses.in(*c.expression, 1)) return true;
            for (const SelectCaseClause& clause : c.cases)
                for (const ExprPtr& v : clause.values)
                    if (uses.in(*v, 1)) return true;
        } else if (s.kind == Statement::Kind::whileLoop) {
            if (uses.in(*s.as<WhileLoopStmt>().condition, 1)) return true;
        } else if (uses.in(*s.as<DoWhileLoopStmt>().condition, 1)) {
            return true;
        }
        bool used = false;
        eachNestedList(s, [&](const StmtList& list, bool) {
            if (!used && (after || !met)) used = usedBefore(list, declaration, at, name, plan, met);
        });
        if (used) return true;
        if (met && !after) return false;
    }
    return false;
}

} // namespace

std::vector<Symbol> loopVariables(const StmtList& body, Symbol first, std::vector<Symbol>* unsettled) {
    LoopScope binds;
    declared(body, binds);
    if (binds.open || declaresRoutine(body)) return {};
    const BytecodePlan none;
    std::vector<Symbol> found;
    const auto visit = [&](const StmtList& list, auto& self) -> void {
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Statement& s = *list[k];
            if (opensNoScope(s)) {
                eachNestedList(s, [&](const StmtList& nested, bool) { self(nested, self); });
                continue;
            }
            if (s.kind != Statement::Kind::variableDeclaration) continue;
            const auto& d = s.as<VariableDeclarationStmt>();
            if (d.symbol == first || std::count(binds.bound.begin(), binds.bound.end(), d.symbol) != 1)
                continue;
            if (d.value && NameSearch(none, Sought::mention, d.symbol).in(*d.value, 1)) continue;
            bool met = false;
            if (usedBefore(body, list, k, d.symbol, none, met)) continue;
            found.push_back(d.symbol);
            // Read after the If, Select, While or Do holding it, where it may not have run yet.
            met = true;
            if (unsettled && &list != &body && usedBefore(body, list, k, d.symbol, none, met))
                unsettled->push_back(d.symbol);
        }
    };
    visit(body, visit);
    return found;
}

bool BytecodePlan::namesScoped(const Expression& e) const {
    return !scoped.empty() && NameSearch(*this, Sought::scopedVariables).in(e, 0);
}

void BytecodePlan::openScope(Symbol first, const StmtList& body) {
    LoopScope scope;
    scope.first = first;
    declared(body, scope);
    scopes.push_back(std::move(scope));
}

int BytecodePlan::counterOf(Symbol name) const {
    for (std::size_t k = scopes.size(); k-- > 0;) {
        const LoopScope& scope = scopes[k];
        if (scope.open) return -1;
        const bool binds = std::find(scope.bound.begin(), scope.bound.end(), name) != scope.bound.end();
        if (scope.first == name) return binds ? -1 : int(scopes.size() - 1 - k);
        if (binds) return -1;
    }
    return -1;
}

bool BytecodePlan::settledVariable(Symbol name) const {
    return std::find(settled.begin(), settled.end(), name) != settled.end();
}

bool BytecodePlan::alwaysBound(Symbol name) const {
    if (registers && !fileLevel) {
        const auto found = locals.find(name);
        if (found != locals.end()) return found->second < parameterCount || settledVariable(name);
    }
    if (heldOf(name) >= 0)
        return scoped.empty() ||
               std::find(unsettledScoped.begin(), unsettledScoped.end(), name) == unsettledScoped.end();
    if (globalOf(name) >= 0) return settledVariable(name);
    return counterRegister(name) >= 0;
}

bool BytecodePlan::names(const Expression& e) const {
    return NameSearch(*this, Sought::registerVariables).in(e, 0);
}

bool BytecodePlan::names(const Statement& s) const {
    return NameSearch(*this, Sought::registerVariables).in(s, 0);
}

bool BytecodePlan::reads(const Expression& e) const {
    return NameSearch(*this, Sought::keptVariables).in(e, 0);
}

bool BytecodePlan::assigns(const StmtList& body, Symbol name) const {
    return NameSearch(*this, Sought::assignment, name).in(body, 0);
}

bool BytecodePlan::changes(const StmtList& body, Symbol name) const {
    return NameSearch(*this, Sought::change, name).in(body, 0);
}

namespace {
// How many Vars of each name in the loops of `statements` may live in their loop's register
// (loopVariables): each Var counts once, in the loop whose own list or If, Select, While or Do holds it.
void countLoopVariables(const StmtList& statements, std::unordered_map<Symbol, int>& counts) {
    for (const StmtPtr& p : statements) {
        const Statement& s = *p;
        if (s.kind == Statement::Kind::forLoop || s.kind == Statement::Kind::forEachLoop) {
            const bool isFor = s.kind == Statement::Kind::forLoop;
            const StmtList& body = isFor ? s.as<ForLoopStmt>().body : s.as<ForEachLoopStmt>().body;
            for (Symbol name :
                 loopVariables(body, isFor ? s.as<ForLoopStmt>().variableSymbol : s.as<ForEachLoopStmt>().variableSymbol))
                ++counts[name];
        }
        eachNestedList(s, [&counts](const StmtList& list, bool) { countLoopVariables(list, counts); });
    }
}
} // namespace

std::optional<BytecodePlan> planRegisters(const std::vector<Parameter>& parameters, const StmtList& body) {
    BytecodePlan plan;
    BoundNames found(plan);
    for (const Parameter& p : parameters)
        found.addLocal(p.symbol);
    plan.parameterCount = std::uint32_t(parameters.size());
    found.collect(body, true);
    // An inner scope binding a name of the body's own hides it by name, but for a loop's Var that may live
    // in its loop's register: every use of it inside the loop reads that register. Should the loop keep
    // its Vars by name after all, those uses are no longer the body's own and refuse registers then.
    std::unordered_map<Symbol, int> hiding, inRegisters;
    for (Symbol name : found.innerNames)
        if (plan.locals.count(name)) ++hiding[name];
    if (!hiding.empty()) countLoopVariables(body, inRegisters);
    for (const auto& [name, count] : hiding)
        if (inRegisters[name] != count) found.refused = true;
    if (found.refused || plan.locals.size() > BytecodePlan::kMaxLocals) return std::nullopt;
    plan.registers = true;
    return plan;
}

std::optional<BytecodePlan> planMainFile(const StmtList& program) {
    BytecodePlan plan;
    plan.fileLevel = true;
    BoundNames found(plan);
    found.collect(program, true);
    for (Symbol name : found.innerNames)
        plan.globals.erase(name);
    if (found.refused) return std::nullopt;
    plan.registers = true;
    for (auto& [name, slot] : plan.globals) {
        slot = std::uint16_t(plan.globalNames.size());
        plan.globalNames.push_back(name);
    }
    return plan;
}

} // namespace tolvarine::bytecode
