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

bool holdsPausingStatement(const StmtList& statements) {
    // Followed with a list of its own, not by recursion: nesting is as deep as the program makes it.
    struct Pending {
        const StmtList* list;
        bool inLoop;
    };
    std::vector<Pending> pending{{&statements, false}};
    while (!pending.empty()) {
        const auto [list, inLoop] = pending.back();
        pending.pop_back();
        for (const StmtPtr& statement : *list) {
            switch (statement->kind) {
            case Statement::Kind::stopStatement:
                return true;
            case Statement::Kind::breakStatement:
                if (!inLoop) return true;
                break;
            case Statement::Kind::ifStatement: {
                const auto& s = statement->as<IfStmt>();
                pending.push_back({&s.thenBranch, inLoop});
                for (const ElseIfBranch& branch : s.elseIfBranches)
                    pending.push_back({&branch.body, inLoop});
                if (s.elseBranch) pending.push_back({&*s.elseBranch, inLoop});
                break;
            }
            case Statement::Kind::forLoop:
                pending.push_back({&statement->as<ForLoopStmt>().body, true});
                break;
            case Statement::Kind::forEachLoop:
                pending.push_back({&statement->as<ForEachLoopStmt>().body, true});
                break;
            case Statement::Kind::whileLoop:
                pending.push_back({&statement->as<WhileLoopStmt>().body, true});
                break;
            case Statement::Kind::doWhileLoop:
                pending.push_back({&statement->as<DoWhileLoopStmt>().body, true});
                break;
            case Statement::Kind::subDeclaration:
                pending.push_back({&statement->as<SubDeclarationStmt>().body, false});
                break;
            case Statement::Kind::functionDeclaration:
                pending.push_back({&statement->as<FunctionDeclarationStmt>().body, false});
                break;
            case Statement::Kind::classDeclaration:
                pending.push_back({&statement->as<ClassDeclarationStmt>().methods, false});
                break;
            case Statement::Kind::tryCatch: {
                const auto& s = statement->as<TryCatchStmt>();
                pending.push_back({&s.tryBody, inLoop});
                pending.push_back({&s.catchBody, inLoop});
                if (s.finallyBody) pending.push_back({&*s.finallyBody, inLoop});
                break;
            }
            case Statement::Kind::block:
                pending.push_back({&statement->as<BlockStmt>().statements, inLoop});
                break;
            case Statement::Kind::selectCase: {
                const auto& s = statement->as<SelectCaseStmt>();
                for (const SelectCaseClause& clause : s.cases)
                    pending.push_back({&clause.body, inLoop});
                if (s.elseBody) pending.push_back({&*s.elseBody, inLoop});
                break;
            }
            default:
                break;
            }
        }
    }
    return false;
}

} // namespace tolvarine

namespace tolvarine {
// A long program holds millions of nodes: their headers stay at two words (vtable pointer; kind and line).
static_assert(sizeof(void*) != 8 || (sizeof(Expression) == 16 && sizeof(Statement) == 16));
} // namespace tolvarine
