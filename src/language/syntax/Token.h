#pragma once
// Token kinds, the keyword tables and the token record that the lexer produces and the parser reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvarine {

// Every token kind, once, in its declared order: X(enumerator, fixed text, declared name, keyword).
// Enumerators carry the declared names; where a declared name is a C++ keyword it gets a trailing
// underscore (`TokenType::if_` is the kind declared as `if`). A keyword's fixed text is its spelling, which
// the lexer matches ignoring letter case.
#define TOLVARINE_TOKEN_KINDS(X) \
    /* Literals and names */ \
    X(integerLiteral, "integerLiteral", "integerLiteral", false) \
    X(doubleLiteral, "doubleLiteral", "doubleLiteral", false) \
    X(stringLiteral, "stringLiteral", "stringLiteral", false) \
    X(identifier, "identifier", "identifier", false) \
    /* Keywords */ \
    X(var, "Var", "var", true) \
    X(as, "As", "as", true) \
    X(dim, "Dim", "dim", true) \
    X(if_, "If", "if", true) \
    X(then, "Then", "then", true) \
    X(else_, "Else", "else", true) \
    X(elseIf, "ElseIf", "elseIf", true) \
    X(end, "End", "end", true) \
    X(select, "Select", "select", true) \
    X(case_, "Case", "case", true) \
    X(for_, "For", "for", true) \
    X(to, "To", "to", true) \
    X(step, "Step", "step", true) \
    X(next, "Next", "next", true) \
    X(while_, "While", "while", true) \
    X(do_, "Do", "do", true) \
    X(loop, "Loop", "loop", true) \
    X(until, "Until", "until", true) \
    X(each, "Each", "each", true) \
    X(in, "In", "in", true) \
    X(sub, "Sub", "sub", true) \
    X(function, "Function", "function", true) \
    X(return_, "Return", "return", true) \
    X(class_, "Class", "class", true) \
    X(new_, "New", "new", true) \
    X(me, "Me", "me", true) \
    X(self, "Self", "self", true) \
    X(inherits, "Inherits", "inherits", true) \
    X(super, "Super", "super", true) \
    X(try_, "Try", "try", true) \
    X(catch_, "Catch", "catch", true) \
    X(finally, "Finally", "finally", true) \
    X(throw_, "Throw", "throw", true) \
    X(and_, "And", "and", true) \
    X(or_, "Or", "or", true) \
    X(not_, "Not", "not", true) \
    X(xor_, "Xor", "xor", true) \
    X(typeString, "String", "typeString", true) \
    X(typeInteger, "Integer", "typeInteger", true) \
    X(typeDouble, "Double", "typeDouble", true) \
    X(typeBoolean, "Boolean", "typeBoolean", true) \
    X(typeArray, "Array", "typeArray", true) \
    X(true_, "True", "true", true) \
    X(false_, "False", "false", true) \
    X(null, "Nil", "null", true) \
    X(break_, "Break", "break", true) \
    X(continue_, "Continue", "continue", true) \
    X(exit, "Exit", "exit", true) \
    X(print, "Print", "print", true) \
    X(stop, "Stop", "stop", true) \
    X(import_, "Import", "import", true) \
    X(is, "Is", "is", true) \
    /* Operators and punctuation */ \
    X(plus, "+", "plus", false) \
    X(minus, "-", "minus", false) \
    X(star, "*", "star", false) \
    X(slash, "/", "slash", false) \
    X(backslash, "\\", "backslash", false) \
    X(mod, "Mod", "mod", true) \
    X(caret, "^", "caret", false) \
    X(equal, "=", "equal", false) \
    X(notEqual, "<>", "notEqual", false) \
    X(less, "<", "less", false) \
    X(lessEqual, "<=", "lessEqual", false) \
    X(greater, ">", "greater", false) \
    X(greaterEqual, ">=", "greaterEqual", false) \
    X(leftParen, "(", "leftParen", false) \
    X(rightParen, ")", "rightParen", false) \
    X(leftBracket, "[", "leftBracket", false) \
    X(rightBracket, "]", "rightBracket", false) \
    X(leftBrace, "{", "leftBrace", false) \
    X(rightBrace, "}", "rightBrace", false) \
    X(comma, ",", "comma", false) \
    X(dot, ".", "dot", false) \
    X(colon, ":", "colon", false) \
    X(arrow, "=>", "arrow", false) \
    /* Layout */ \
    X(newline, "newline", "newline", false) \
    X(eof, "eof", "eof", false) \
    X(comment, "comment", "comment", false) \
    X(lineContinuation, "lineContinuation", "lineContinuation", false)

enum class TokenType : std::uint8_t {
#define TOLVARINE_TOKEN_ENUMERATOR(kind, text, name, keyword) kind,
    TOLVARINE_TOKEN_KINDS(TOLVARINE_TOKEN_ENUMERATOR)
#undef TOLVARINE_TOKEN_ENUMERATOR
};

inline constexpr int kTokenTypeCount = 0
#define TOLVARINE_TOKEN_COUNT(kind, text, name, keyword) +1
    TOLVARINE_TOKEN_KINDS(TOLVARINE_TOKEN_COUNT)
#undef TOLVARINE_TOKEN_COUNT
    ;
inline constexpr int kKeywordCount = 0
#define TOLVARINE_KEYWORD_COUNT(kind, text, name, keyword) +int(keyword)
    TOLVARINE_TOKEN_KINDS(TOLVARINE_KEYWORD_COUNT)
#undef TOLVARINE_KEYWORD_COUNT
    ;
// The length of the longest keyword, in bytes.
inline constexpr std::size_t kLongestKeyword = [] {
    std::size_t longest = 0;
#define TOLVARINE_KEYWORD_LENGTH(kind, text, name, keyword) \
    if (keyword && sizeof(text) - 1 > longest) longest = sizeof(text) - 1;
    TOLVARINE_TOKEN_KINDS(TOLVARINE_KEYWORD_LENGTH)
#undef TOLVARINE_KEYWORD_LENGTH
    return longest;
}();

// Every keyword's spelling, in the table's order: the one list of words that the code editor and the
// assistant's code colouring show as keywords.
inline constexpr std::array<std::string_view, std::size_t(kKeywordCount)> kKeywordTexts = [] {
    std::array<std::string_view, std::size_t(kKeywordCount)> texts{};
    std::size_t at = 0;
#define TOLVARINE_KEYWORD_TEXT(kind, text, name, keyword) \
    if (keyword) texts[at++] = text;
    TOLVARINE_TOKEN_KINDS(TOLVARINE_KEYWORD_TEXT)
#undef TOLVARINE_KEYWORD_TEXT
    return texts;
}();

// The fixed text of a kind: "Var", "<>", "integerLiteral", "newline", ...
std::string_view tokenTypeText(TokenType type);
// The declared name of a kind: "var", "notEqual", "elseIf", "if", ...
std::string_view tokenTypeName(TokenType type);
// The kind whose fixed text equals `text` exactly.
std::optional<TokenType> tokenTypeFromText(std::string_view text);

// The keyword kinds (the word keywords and `Mod`).
bool isKeyword(TokenType type);
// `String`, `Integer`, `Double`, `Boolean`, `Array`.
bool isTypeKeyword(TokenType type);
// `=`, `<>`, `<`, `<=`, `>`, `>=`.
constexpr bool isComparison(TokenType type) {
    return type == TokenType::equal || type == TokenType::notEqual || type == TokenType::less ||
           type == TokenType::lessEqual || type == TokenType::greater || type == TokenType::greaterEqual;
}

struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>()(text);
    }
};
using KeywordTable = std::unordered_map<std::string, TokenType, TransparentStringHash, std::equal_to<>>;

// Keyword text exactly as spelt ("ElseIf") to kind; built once, on first use.
const KeywordTable& keywords();
// Keyword text in lower case ("elseif") to kind; built once from `keywords()`. The lexer looks words up
// here, which is what makes keywords case-insensitive.
const KeywordTable& lowercaseKeywords();

struct Token {
    TokenType type = TokenType::eof;
    // Source text as written; for a string literal the decoded content; for `eof` empty.
    std::string lexeme;
    std::int64_t line = 1;
    std::int64_t column = 1;
    // Where the token stands in the source, in bytes. Every token of an interpolated string carries the
    // span of the whole string, so tools that ask "is this byte inside a string?" get one answer.
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Token(identifier, "total", line: 3)
std::string toString(const Token& token);

} // namespace tolvarine
