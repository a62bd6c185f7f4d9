#pragma once
// Token kinds, the keyword tables and the token record that the lexer produces and the parser reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tolvarine {

// The 83 token kinds in their declared order. Enumerators carry the declared names; where a declared name
// is a C++ keyword it gets a trailing underscore (`TokenType::if_` is the kind declared as `if`).
enum class TokenType : std::uint8_t {
    // Literals and names
    integerLiteral,
    doubleLiteral,
    stringLiteral,
    identifier,
    // Keywords
    var,
    as,
    dim,
    if_,
    then,
    else_,
    elseIf,
    end,
    select,
    case_,
    for_,
    to,
    step,
    next,
    while_,
    do_,
    loop,
    until,
    each,
    in,
    sub,
    function,
    return_,
    class_,
    new_,
    me,
    self,
    inherits,
    super,
    try_,
    catch_,
    finally,
    throw_,
    and_,
    or_,
    not_,
    xor_,
    typeString,
    typeInteger,
    typeDouble,
    typeBoolean,
    typeArray,
    true_,
    false_,
    null,
    break_,
    continue_,
    exit,
    print,
    stop,
    import_,
    is,
    // Operators and punctuation
    plus,
    minus,
    star,
    slash,
    backslash,
    mod,
    caret,
    equal,
    notEqual,
    less,
    lessEqual,
    greater,
    greaterEqual,
    leftParen,
    rightParen,
    leftBracket,
    rightBracket,
    leftBrace,
    rightBrace,
    comma,
    dot,
    colon,
    arrow,
    // Layout
    newline,
    eof,
    comment,
    lineContinuation,
};

inline constexpr int kTokenTypeCount = int(TokenType::lineContinuation) + 1;

// The fixed text of a kind: "Var", "<>", "integerLiteral", "newline", ...
std::string_view tokenTypeText(TokenType type);
// The declared name of a kind: "var", "notEqual", "elseIf", "if", ...
std::string_view tokenTypeName(TokenType type);
// The kind whose fixed text equals `text` exactly.
std::optional<TokenType> tokenTypeFromText(std::string_view text);

// The 53 keyword kinds (the 52 word keywords and `mod`).
bool isKeyword(TokenType type);
// `String`, `Integer`, `Double`, `Boolean`, `Array`.
bool isTypeKeyword(TokenType type);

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
