/*
 * Holds the fixed text and declared name of every token kind and answers lookups in both
 * directions. Kind to text is an array access by enumerator value; text to kind goes through hash
 * tables built on first use and kept for the rest of the process. The lower-case keyword table is
 * derived from the exact one, which is itself derived from the array, so a spelling is changed in
 * one place.
 */
#include "language/Token.h"

#include "language/Symbol.h"

#include <array>

namespace tolvarine {

namespace {

// The two strings often differ by more than case: the kind null has the text "Nil" and the name
// "null", and typeInteger has the text "Integer".
struct KindInfo {
    std::string_view text;
    std::string_view name;
};

// Indexed by TokenType; the order is the declared order of the kinds.
constexpr std::array<KindInfo, kTokenTypeCount> kKinds{{
    {"integerLiteral", "integerLiteral"},
    {"doubleLiteral", "doubleLiteral"},
    {"stringLiteral", "stringLiteral"},
    {"identifier", "identifier"},
    {"Var", "var"},
    {"As", "as"},
    {"Dim", "dim"},
    {"If", "if"},
    {"Then", "then"},
    {"Else", "else"},
    {"ElseIf", "elseIf"},
    {"End", "end"},
    {"Select", "select"},
    {"Case", "case"},
    {"For", "for"},
    {"To", "to"},
    {"Step", "step"},
    {"Next", "next"},
    {"While", "while"},
    {"Do", "do"},
    {"Loop", "loop"},
    {"Until", "until"},
    {"Each", "each"},
    {"In", "in"},
    {"Sub", "sub"},
    {"Function", "function"},
    {"Return", "return"},
    {"Class", "class"},
    {"New", "new"},
    {"Me", "me"},
    {"Self", "self"},
    {"Inherits", "inherits"},
    {"Super", "super"},
    {"Try", "try"},
    {"Catch", "catch"},
    {"Finally", "finally"},
    {"Throw", "throw"},
    {"And", "and"},
    {"Or", "or"},
    {"Not", "not"},
    {"Xor", "xor"},
    {"String", "typeString"},
    {"Integer", "typeInteger"},
    {"Double", "typeDouble"},
    {"Boolean", "typeBoolean"},
    {"Array", "typeArray"},
    {"True", "true"},
    {"False", "false"},
    {"Nil", "null"},
    {"Break", "break"},
    {"Continue", "continue"},
    {"Exit", "exit"},
    {"Print", "print"},
    {"Stop", "stop"},
    {"Import", "import"},
    {"Is", "is"},
    {"+", "plus"},
    {"-", "minus"},
    {"*", "star"},
    {"/", "slash"},
    {"\\", "backslash"},
    {"Mod", "mod"},
    {"^", "caret"},
    {"=", "equal"},
    {"<>", "notEqual"},
    {"<", "less"},
    {"<=", "lessEqual"},
    {">", "greater"},
    {">=", "greaterEqual"},
    {"(", "leftParen"},
    {")", "rightParen"},
    {"[", "leftBracket"},
    {"]", "rightBracket"},
    {"{", "leftBrace"},
    {"}", "rightBrace"},
    {",", "comma"},
    {".", "dot"},
    {":", "colon"},
    {"=>", "arrow"},
    {"newline", "newline"},
    {"eof", "eof"},
    {"comment", "comment"},
    {"lineContinuation", "lineContinuation"},
}};

// The keyword set in its fixed order.
constexpr std::array<TokenType, 53> kKeywordKinds{
    TokenType::var,        TokenType::as,          TokenType::dim,        TokenType::if_,
    TokenType::then,       TokenType::else_,       TokenType::elseIf,     TokenType::end,
    TokenType::select,     TokenType::case_,       TokenType::for_,       TokenType::to,
    TokenType::step,       TokenType::next,        TokenType::while_,     TokenType::do_,
    TokenType::loop,       TokenType::until,       TokenType::each,       TokenType::in,
    TokenType::sub,        TokenType::function,    TokenType::return_,    TokenType::class_,
    TokenType::new_,       TokenType::me,          TokenType::self,       TokenType::inherits,
    TokenType::super,      TokenType::try_,        TokenType::catch_,     TokenType::finally,
    TokenType::throw_,     TokenType::and_,        TokenType::or_,        TokenType::not_,
    TokenType::xor_,       TokenType::break_,      TokenType::continue_,  TokenType::exit,
    TokenType::print,      TokenType::stop,        TokenType::typeString, TokenType::typeInteger,
    TokenType::typeDouble, TokenType::typeBoolean, TokenType::typeArray,  TokenType::true_,
    TokenType::false_,     TokenType::null,        TokenType::import_,    TokenType::is,
    TokenType::mod,
};

} // namespace

// The enumerator value is the index, so a kind inserted in TokenType needs its row at the same
// position in kKinds; otherwise every later kind would get its neighbour's text.
std::string_view tokenTypeText(TokenType type) {
    return kKinds[std::size_t(type)].text;
}

std::string_view tokenTypeName(TokenType type) {
    return kKinds[std::size_t(type)].name;
}

// Covers all kinds, not just keywords: "<>" gives notEqual and "newline" gives newline. Case
// counts, so "ElseIf" is found and "elseif" is not.
std::optional<TokenType> tokenTypeFromText(std::string_view text) {
    static const KeywordTable* byText = [] {
        auto* table = new KeywordTable();
        for (int i = 0; i < kTokenTypeCount; ++i)
            table->emplace(std::string(kKinds[i].text), TokenType(i));
        return table;
    }();
    // The table's transparent hash and comparison let it be searched with the view, without
    // building a string.
    auto it = byText->find(text);
    if (it == byText->end()) return std::nullopt;
    return it->second;
}

bool isKeyword(TokenType type) {
    // The range test relies on the keywords standing together from var to is in TokenType. The
    // kind mod is declared among the operators, between backslash and caret, so it is tested by
    // itself.
    return (type >= TokenType::var && type <= TokenType::is) || type == TokenType::mod;
}

bool isTypeKeyword(TokenType type) {
    // Relies on the five type kinds being declared next to each other, from typeString to
    // typeArray.
    return type >= TokenType::typeString && type <= TokenType::typeArray;
}

const KeywordTable& keywords() {
    static const KeywordTable* table = [] {
        // The table is not deleted, so the references handed out stay valid even while other
        // statics are destroyed at exit.
        auto* t = new KeywordTable();
        for (TokenType kind : kKeywordKinds)
            t->emplace(std::string(tokenTypeText(kind)), kind);
        return t;
    }();
    return *table;
}

const KeywordTable& lowercaseKeywords() {
    static const KeywordTable* table = [] {
        auto* t = new KeywordTable();
        for (const auto& [text, kind] : keywords())
            t->emplace(toLowerFull(text), kind);
        return t;
    }();
    return *table;
}

// The lexeme goes in as it is: quotes or line breaks inside it are not escaped, so the result is
// for reading, not for parsing back.
std::string toString(const Token& token) {
    std::string out = "Token(";
    out += tokenTypeName(token.type);
    out += ", \"";
    out += token.lexeme;
    out += "\", line: ";
    out += std::to_string(token.line);
    out += ')';
    return out;
}

} // namespace tolvarine
