// The pass that resolves names ahead of time (see Resolver.h).
//
// The scopes a body opens at run time are exactly these: the call's own scope, one per For and For Each
// loop (its counter and everything its body declares), one per Catch and one per block. If, While, Do,
// Select and Try bodies open none: a Var inside them binds in the scope around them. A name's binding is
// therefore in the nearest of those scopes, counted outward from the use, that declares it anywhere
// (before or after the use: a Var later in a loop body binds on the next pass), if that declaration ran;
// else further out. The interpreter starts its search at that scope with the position it last found the
// name at; when the declaration has not run, the search goes on outward by name.
#include "language/syntax/Resolver.h"

#include "language/syntax/EvaluationForms.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace tolvarine {

namespace {

using form::extendsItself;
using form::innermostSum;
using form::isSum;

bool isArithmetic(TokenType op) {
    return op == TokenType::plus || op == TokenType::minus || op == TokenType::star || op == TokenType::mod ||
           op == TokenType::backslash;
}

// The nesting of a subtree of numeric operators over variables and number literals, or -1 when it is
// anything else or nests deeper than `budget`.
int pureDepth(const Expression& e, int budget) {
    if (budget <= 0) return -1;
    switch (e.kind) {
    case Expression::Kind::integerLiteral:
    case Expression::Kind::doubleLiteral:
    case Expression::Kind::identifier:
        return 0;
    case Expression::Kind::grouping: {
        int d = pureDepth(*e.as<GroupingExpr>().expression, budget - 1);
        return d < 0 ? -1 : d + 1;
    }
    case Expression::Kind::unary: {
        const auto& u = e.as<UnaryExpr>();
        if (u.op != TokenType::minus) return -1;
        int d = pureDepth(*u.operand, budget - 1);
        return d < 0 ? -1 : d + 1;
    }
    case Expression::Kind::binary: {
        const auto& b = e.as<BinaryExpr>();
        if (!isArithmetic(b.op)) return -1;
        int l = pureDepth(*b.left, budget - 1);
        if (l < 0) return -1;
        int r = pureDepth(*b.right, budget - 1);
        return r < 0 ? -1 : std::max(l, r) + 1;
    }
    default:
        return -1;
    }
}

// Picks the node's form (EvaluationForms.h); true when the form evaluates the node's whole subtree.
bool chooseForm(const Expression& e) {
    switch (e.kind) {
    case Expression::Kind::binary: {
        const auto& b = e.as<BinaryExpr>();
        if (isArithmetic(b.op) && pureDepth(e, form::kPureDepth) >= 0) {
            e.form = form::pureNumber;
            return true;
        }
        if (isComparison(b.op) && pureDepth(*b.left, form::kPureDepth) >= 0 &&
            pureDepth(*b.right, form::kPureDepth) >= 0) {
            e.form = form::pureComparison;
            return true;
        }
        return false;
    }
    case Expression::Kind::unary:
        if (e.as<UnaryExpr>().op == TokenType::minus && pureDepth(e, form::kPureDepth) >= 0) {
            e.form = form::pureNumber;
            return true;
        }
        return false;
    case Expression::Kind::assignment: {
        // A text extended in place needs the general handler, which a numeric value falls back to.
        const auto& a = e.as<AssignmentExpr>();
        if (!extendsItself(a) || pureDepth(*a.value, form::kPureDepth) > 0) e.form = form::assignValue;
        return false;
    }
    case Expression::Kind::call: {
        const Expression& callee = *e.as<CallExpr>().callee;
        if (callee.kind == Expression::Kind::identifier) {
            e.form = form::callName;
        } else if (callee.kind == Expression::Kind::memberAccess) {
            const Expression::Kind object = callee.as<MemberAccessExpr>().object->kind;
            if (object == Expression::Kind::identifier || object == Expression::Kind::selfExpression)
                e.form = form::callMethod;
        }
        return false;
    }
    default:
        return false;
    }
}

class Resolver {
public:
    // A file's top level runs in whatever scope runs it (the global scope, or the scope of an Import),
    // which may bind any name: the names it does not declare in its own loops are looked for there.
    void resolveFile(const StmtList& program) { resolveBody({}, program, BodyKind::file); }
    // A body resolves on its own: nothing of the body around its declaration reaches into it.
    void resolveRoutine(const std::vector<Parameter>& params, const StmtList& statements, bool method) {
        resolveBody(params, statements, method ? BodyKind::method : BodyKind::function);
    }

private:
    struct StaticScope {
        // A set: a body may declare a hundred thousand names, each looked for by every use below it.
        std::unordered_set<Symbol> declared;
        int parent = -1;
        // An Import runs its file's top level here, or this is a file's top level: any name may be bound.
        bool anyName = false;
        bool declares(Symbol name) const {
            return anyName || declared.count(name) != 0;
        }
    };
    enum class BodyKind { file, function, method };
    struct Use {
        const CachedExpression* node;
        Symbol name;
        int scope;
    };
    // One body being resolved; bodies declared inside it get their own.
    struct Body {
        BodyKind kind = BodyKind::function;
        std::vector<StaticScope> scopes;
        std::vector<Use> uses;
        int current = -1;
    };

    Body* body = nullptr;

    void declare(Symbol name) {
        if (!name.empty()) body->scopes[std::size_t(body->current)].declared.insert(name);
    }
    void use(const CachedExpression& node, Symbol name) { body->uses.push_back(Use{&node, name, body->current}); }
    // Runs `inside` in a new scope of the current body, in which `name` (if any) is declared first.
    template <class F> void inScope(Symbol name, F inside) {
        int outer = body->current;
        body->scopes.push_back(StaticScope{{}, outer});
        body->current = int(body->scopes.size() - 1);
        declare(name);
        inside();
        body->current = outer;
    }

    void resolveBody(const std::vector<Parameter>& params, const StmtList& statements, BodyKind kind) {
        Body own;
        own.kind = kind;
        own.scopes.push_back(StaticScope{});
        own.scopes[0].anyName = kind == BodyKind::file;
        own.current = 0;
        Body* outer = std::exchange(body, &own);
        // A call binds Me and Self (methods) and then the parameters first in its frame, so their
        // positions there are known now; the other names' positions are learned as the body runs.
        std::vector<Symbol> fixed;
        if (kind == BodyKind::method) {
            declare(meSymbol());
            declare(selfSymbol());
            fixed = {meSymbol(), selfSymbol()};
        }
        for (const Parameter& p : params)
            declare(p.symbol);
        if (kind != BodyKind::file)
            for (const Parameter& p : params)
                if (std::find(fixed.begin(), fixed.end(), p.symbol) == fixed.end()) fixed.push_back(p.symbol);
        // Defaults are evaluated in the new call's scope, after the parameters before them.
        for (const Parameter& p : params)
            if (p.defaultValue) walkExpression(*p.defaultValue);
        walkList(statements);
        body = outer;
        for (const Use& u : own.uses) {
            unsigned hops = 0;
            int s = u.scope;
            while (s >= 0 && !own.scopes[std::size_t(s)].declares(u.name)) {
                s = own.scopes[std::size_t(s)].parent;
                ++hops;
            }
            if (hops > resolution::kHopsMask) continue;
            if (s == 0) {
                std::size_t at = std::size_t(std::find(fixed.begin(), fixed.end(), u.name) - fixed.begin());
                u.node->cache = resolution::withPosition(resolution::kResolved | resolution::kTop,
                                                         at < fixed.size() ? at : 0);
            }
            else if (s > 0)
                u.node->cache = resolution::kResolved | (std::uintptr_t(hops) << resolution::kHopsShift);
            else if (kind == BodyKind::function)
                u.node->cache = resolution::kResolved | resolution::kGlobal;
            // A method's other names may be its caller's: found by name.
        }
    }

    void walkList(const StmtList& statements) {
        for (const StmtPtr& s : statements)
            walkStatement(*s);
    }

    void walkStatement(const Statement& statement) {
        switch (statement.kind) {
        case Statement::Kind::expression:
            walkExpression(*statement.as<ExpressionStmt>().expression);
            break;
        case Statement::Kind::variableDeclaration: {
            const auto& s = statement.as<VariableDeclarationStmt>();
            if (s.value) walkExpression(*s.value);
            declare(s.symbol);
            break;
        }
        case Statement::Kind::ifStatement: {
            const auto& s = statement.as<IfStmt>();
            walkExpression(*s.condition);
            walkList(s.thenBranch);
            for (const ElseIfBranch& branch : s.elseIfBranches) {
                walkExpression(*branch.condition);
                walkList(branch.body);
            }
            if (s.elseBranch) walkList(*s.elseBranch);
            break;
        }
        case Statement::Kind::forLoop: {
            const auto& s = statement.as<ForLoopStmt>();
            walkExpression(*s.start);
            walkExpression(*s.end);
            if (s.step) walkExpression(*s.step);
            inScope(s.variableSymbol, [&] { walkList(s.body); });
            break;
        }
        case Statement::Kind::forEachLoop: {
            const auto& s = statement.as<ForEachLoopStmt>();
            walkExpression(*s.collection);
            inScope(s.variableSymbol, [&] { walkList(s.body); });
            break;
        }
        case Statement::Kind::whileLoop: {
            const auto& s = statement.as<WhileLoopStmt>();
            walkExpression(*s.condition);
            walkList(s.body);
            break;
        }
        case Statement::Kind::doWhileLoop: {
            const auto& s = statement.as<DoWhileLoopStmt>();
            walkList(s.body);
            walkExpression(*s.condition);
            break;
        }
        case Statement::Kind::subDeclaration: {
            const auto& s = statement.as<SubDeclarationStmt>();
            declare(s.symbol);
            if (!s.body.deferred()) resolveBody(s.params, s.body.statements(), BodyKind::function);
            break;
        }
        case Statement::Kind::functionDeclaration: {
            const auto& s = statement.as<FunctionDeclarationStmt>();
            declare(s.symbol);
            if (!s.body.deferred()) resolveBody(s.params, s.body.statements(), BodyKind::function);
            break;
        }
        case Statement::Kind::returnStatement:
            if (const auto& s = statement.as<ReturnStmt>(); s.value) walkExpression(*s.value);
            break;
        case Statement::Kind::classDeclaration: {
            const auto& s = statement.as<ClassDeclarationStmt>();
            for (const StmtPtr& p : s.properties)
                if (p->kind == Statement::Kind::propertyDeclaration)
                    if (const auto& property = p->as<PropertyDeclarationStmt>(); property.defaultValue)
                        walkExpression(*property.defaultValue);
            for (const StmtPtr& m : s.methods) {
                if (m->kind == Statement::Kind::subDeclaration) {
                    const auto& sub = m->as<SubDeclarationStmt>();
                    if (!sub.body.deferred()) resolveBody(sub.params, sub.body.statements(), BodyKind::method);
                } else if (m->kind == Statement::Kind::functionDeclaration) {
                    const auto& function = m->as<FunctionDeclarationStmt>();
                    if (!function.body.deferred())
                        resolveBody(function.params, function.body.statements(), BodyKind::method);
                }
            }
            declare(s.symbol);
            break;
        }
        case Statement::Kind::propertyDeclaration:
            break;
        case Statement::Kind::tryCatch: {
            const auto& s = statement.as<TryCatchStmt>();
            walkList(s.tryBody);
            inScope(s.catchVariable ? s.catchSymbol : Symbol(), [&] { walkList(s.catchBody); });
            if (s.finallyBody) walkList(*s.finallyBody);
            break;
        }
        case Statement::Kind::throwStatement:
            walkExpression(*statement.as<ThrowStmt>().value);
            break;
        case Statement::Kind::block:
            inScope(Symbol(), [&] { walkList(statement.as<BlockStmt>().statements); });
            break;
        case Statement::Kind::printStatement:
            walkExpression(*statement.as<PrintStmt>().value);
            break;
        case Statement::Kind::selectCase: {
            const auto& s = statement.as<SelectCaseStmt>();
            walkExpression(*s.expression);
            for (const SelectCaseClause& clause : s.cases) {
                for (const ExprPtr& value : clause.values)
                    walkExpression(*value);
                walkList(clause.body);
            }
            if (s.elseBody) walkList(*s.elseBody);
            break;
        }
        case Statement::Kind::importStatement:
            body->scopes[std::size_t(body->current)].anyName = true;
            break;
        case Statement::Kind::breakStatement:
        case Statement::Kind::continueStatement:
        case Statement::Kind::stopStatement:
            break;
        }
    }

    void walkExpressions(const ExprList& list) {
        for (const ExprPtr& e : list)
            walkExpression(*e);
    }

    // Walks an expression for its names and picks the forms of its nodes; `inside` says that a node
    // above already evaluates this subtree as a whole, so its nodes keep their general forms.
    void walkExpression(const Expression& start, bool inside = false) {
        if (!leftOperand(start)) {
            walkLeaf(start, inside || chooseForm(start));
            return;
        }
        // Operator chains lean left and may be thousands long: followed in a loop, right operands first
        // collected, then walked in source order.
        std::vector<std::pair<const Expression*, bool>> rights;
        const Expression* e = &start;
        // The sums of a run of `+` take the text sum form together when the run's first term is a text
        // literal: the run's end is found once as the walk enters it.
        const BinaryExpr* sumRunEnd = nullptr;
        bool textRun = false;
        while (const ExprPtr* left = leftOperand(*e)) {
            inside = inside || chooseForm(*e);
            if (!inside && isSum(*e)) {
                if (!sumRunEnd) {
                    sumRunEnd = &innermostSum(e->as<BinaryExpr>());
                    textRun = sumRunEnd->left->kind == Expression::Kind::stringLiteral;
                }
                if (textRun) e->form = form::textSum;
                if (e == sumRunEnd) sumRunEnd = nullptr;
            }
            rights.emplace_back(e->kind == Expression::Kind::binary ? e->as<BinaryExpr>().right.get()
                                                                    : e->as<LogicalExpr>().right.get(),
                                inside);
            e = left->get();
        }
        walkLeaf(*e, inside || chooseForm(*e));
        for (std::size_t k = rights.size(); k-- > 0;)
            walkExpression(*rights[k].first, rights[k].second);
    }

    void walkLeaf(const Expression& expression, bool inside) {
        switch (expression.kind) {
        case Expression::Kind::identifier: {
            const auto& id = expression.as<IdentifierExpr>();
            use(id, id.symbol);
            break;
        }
        case Expression::Kind::assignment: {
            const auto& a = expression.as<AssignmentExpr>();
            walkExpression(*a.value);
            use(a, a.symbol);
            break;
        }
        case Expression::Kind::unary:
            walkExpression(*expression.as<UnaryExpr>().operand, inside);
            break;
        case Expression::Kind::call: {
            const auto& c = expression.as<CallExpr>();
            walkExpression(*c.callee);
            walkExpressions(c.arguments);
            break;
        }
        case Expression::Kind::memberAccess:
            walkExpression(*expression.as<MemberAccessExpr>().object);
            break;
        case Expression::Kind::indexAccess: {
            const auto& i = expression.as<IndexAccessExpr>();
            walkExpression(*i.object);
            walkExpression(*i.index);
            break;
        }
        case Expression::Kind::memberAssignment: {
            const auto& m = expression.as<MemberAssignmentExpr>();
            walkExpression(*m.object);
            walkExpression(*m.value);
            break;
        }
        case Expression::Kind::indexAssignment: {
            const auto& i = expression.as<IndexAssignmentExpr>();
            walkExpression(*i.object);
            walkExpression(*i.index);
            walkExpression(*i.value);
            break;
        }
        case Expression::Kind::arrayLiteral:
            walkExpressions(expression.as<ArrayLiteralExpr>().elements);
            break;
        case Expression::Kind::dictionaryLiteral:
            for (const auto& [key, value] : expression.as<DictionaryLiteralExpr>().entries) {
                walkExpression(*key);
                walkExpression(*value);
            }
            break;
        case Expression::Kind::newExpression:
            walkExpressions(expression.as<NewExpr>().arguments);
            break;
        case Expression::Kind::grouping:
            walkExpression(*expression.as<GroupingExpr>().expression, inside);
            break;
        case Expression::Kind::integerLiteral:
        case Expression::Kind::doubleLiteral:
        case Expression::Kind::stringLiteral:
        case Expression::Kind::booleanLiteral:
        case Expression::Kind::nullLiteral:
        case Expression::Kind::selfExpression:
        case Expression::Kind::superExpression:
        case Expression::Kind::binary:
        case Expression::Kind::logical:
            break;
        }
    }
};

} // namespace

void resolveNames(const StmtList& program) {
    Resolver().resolveFile(program);
}

void resolveRoutineNames(const std::vector<Parameter>& params, const StmtList& body, bool method) {
    Resolver().resolveRoutine(params, body, method);
}

} // namespace tolvarine
