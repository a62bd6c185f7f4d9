#include "language/SyntaxTree.h"

#include <array>

namespace tolvarine {

std::string_view expressionKindName(Expression::Kind kind) {
    static constexpr std::array<std::string_view, 21> kNames{
        "integerLiteral",
        "doubleLiteral",
        "stringLiteral",
        "booleanLiteral",
        "nullLiteral",
        "identifier",
        "binary",
        "unary",
        "logical",
        "call",
        "memberAccess",
        "indexAccess",
        "assignment",
        "memberAssignment",
        "indexAssignment",
        "arrayLiteral",
        "dictionaryLiteral",
        "newExpression",
        "selfExpression",
        "superExpression",
        "grouping",
    };
    return kNames[std::size_t(kind)];
}

std::string_view statementKindName(Statement::Kind kind) {
    static constexpr std::array<std::string_view, 21> kNames{
        "expression",      "variableDeclaration", "ifStatement",
        "forLoop",         "forEachLoop",         "whileLoop",
        "doWhileLoop",     "subDeclaration",      "functionDeclaration",
        "returnStatement", "classDeclaration",    "propertyDeclaration",
        "tryCatch",        "throwStatement",      "block",
        "printStatement",  "breakStatement",      "continueStatement",
        "selectCase",      "importStatement",     "stopStatement",
    };
    return kNames[std::size_t(kind)];
}

} // namespace tolvarine
