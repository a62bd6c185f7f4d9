/*
 * Turns the kinds of syntax nodes into their enumerator names, with switch cases generated from
 * the kind lists, so that a kind added to a list gets its name here without further work.
 */
#include "language/SyntaxTree.h"

namespace tolvarine {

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

} // namespace tolvarine
