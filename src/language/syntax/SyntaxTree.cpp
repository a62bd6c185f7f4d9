#include "language/syntax/SyntaxTree.h"

#include <vector>

namespace tolvarine {

namespace {

// Takes an operator chain apart from the top: each node is released once its left operand has been
// moved out, so no destructor recurses along the chain. Nodes still shared elsewhere stay whole.
void releaseLeftChain(ExprPtr& left) {
    while (left && left.use_count() == 1) {
        const ExprPtr* next = leftOperand(*left);
        if (!next) break;
        // The node is about to be destroyed and was made mutable; only its const view is shared.
        ExprPtr below = std::move(const_cast<ExprPtr&>(*next));
        left = std::move(below);
    }
}

} // namespace

BinaryExpr::~BinaryExpr() {
    releaseLeftChain(left);
}

LogicalExpr::~LogicalExpr() {
    releaseLeftChain(left);
}

std::string_view expressionKindName(Expression::Kind kind) {
    switch (kind) {
#define TOLVARINE_NODE_KIND_NAME(name) \
    case Expression::Kind::name:       \
        return #name;
        TOLVARINE_EXPRESSION_KINDS(TOLVARINE_NODE_KIND_NAME)
#undef TOLVARINE_NODE_KIND_NAME
    }
    return {};
}

std::string_view statementKindName(Statement::Kind kind) {
    switch (kind) {
#define TOLVARINE_NODE_KIND_NAME(name) \
    case Statement::Kind::name:        \
        return #name;
        TOLVARINE_STATEMENT_KINDS(TOLVARINE_NODE_KIND_NAME)
#undef TOLVARINE_NODE_KIND_NAME
    }
    return {};
}

namespace {

// The walk of holdsPausingStatement, from the lists in `pending`.
struct PauseSearch {
    struct Pending {
        const StmtList* list;
        bool inLoop;
    };
    // Followed with a list of its own, not by recursion: nesting is as deep as the program makes it.
    std::vector<Pending> pending;

    bool pauses(const Statement& statement, bool inLoop) {
        if (statement.kind == Statement::Kind::stopStatement) return true;
        if (statement.kind == Statement::Kind::breakStatement && !inLoop) return true;
        // A declaration's body runs when called, where no loop of this list is open; its parse knew
        // whether it pauses.
        if (const RoutineBody* body = routineBody(statement)) return body->holdsPause();
        forEachNestedBody(
            statement,
            [this, inLoop](const StmtList& body, NestedBody what) {
                pending.push_back({&body, repeats(what) || (runsInPlace(what) && inLoop)});
            },
            RoutineBodies::skip);
        return false;
    }

    bool run() {
        while (!pending.empty()) {
            const Pending next = pending.back();
            pending.pop_back();
            for (const StmtPtr& statement : *next.list)
                if (pauses(*statement, next.inLoop)) return true;
        }
        return false;
    }
};

} // namespace

bool holdsPausingStatement(const StmtList& statements) {
    PauseSearch search;
    search.pending.push_back({&statements, false});
    return search.run();
}

bool holdsPausingStatement(const Statement& statement) {
    PauseSearch search;
    return search.pauses(statement, false) || search.run();
}

void RoutineBody::build(StmtList statements, bool holdsPause) {
    list = std::move(statements);
    pauses = holdsPause;
}

void RoutineBody::defer(Text where, bool holdsPause) {
    text = std::move(where);
    pauses = holdsPause;
    ready.store(false, std::memory_order_relaxed);
}

} // namespace tolvarine

namespace tolvarine {
// A long program holds millions of nodes: their headers stay at two words (vtable pointer; kind and line).
static_assert(sizeof(void*) != 8 || (sizeof(Expression) == 16 && sizeof(Statement) == 16));
} // namespace tolvarine
