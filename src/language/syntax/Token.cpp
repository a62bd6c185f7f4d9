/*
 * Answers questions about token kinds from one array, kKinds, which is expanded from the same
 * macro list as the TokenType enum, so a kind's numeric value is its index there. Going from text
 * back to a kind uses hash tables filled from that array on first use. The lower-case table is
 * derived from the keyword table, so asking for it first builds both.
 */
#include "language/syntax/Token.h"

#include "language/values/Symbol.h"

#include <array>

namespace tolvarine {

namespace {

struct KindInfo {
    std::string_view text;
    std::string_view name;
    bool keyword;
};

// Indexed by TokenType.
constexpr std::array<KindInfo, kTokenTypeCount> kKinds{{
#define TOLVARINE_TOKEN_INFO(kind, text, name, keyword) {text, name, keyword},
    TOLVARINE_TOKEN_KINDS(TOLVARINE_TOKEN_INFO)
#undef TOLVARINE_TOKEN_INFO
}};

} // namespace

std::string_view tokenTypeText(TokenType type) {
    return kKinds[std::size_t(type)].text;
}

std::string_view tokenTypeName(TokenType type) {
    return kKinds[std::size_t(type)].name;
}

std::optional<TokenType> tokenTypeFromText(std::string_view text) {
    // Holds every kind, not just keywords, and matches letter case: "Var" finds var, while "var"
    // finds nothing. The table is never deleted, so it stays usable while other statics are being
    // destroyed at exit.
    static const KeywordTable* byText = [] {
        auto* table = new KeywordTable();
        for (int i = 0; i < kTokenTypeCount; ++i)
            table->emplace(std::string(kKinds[i].text), TokenType(i));
        return table;
    }();
    auto it = byText->find(text);
    if (it == byText->end()) return std::nullopt;
    return it->second;
}

bool isKeyword(TokenType type) {
    return kKinds[std::size_t(type)].keyword;
}

// String, Integer, Double, Boolean and Array stand together in the list.
static_assert(int(TokenType::typeArray) - int(TokenType::typeString) == 4);

// A range test, so a new type keyword has to stand between typeString and typeArray in the list,
// and the asserted distance has to grow with it.
bool isTypeKeyword(TokenType type) {
    return type >= TokenType::typeString && type <= TokenType::typeArray;
}

const KeywordTable& keywords() {
    static const KeywordTable* table = [] {
        auto* t = new KeywordTable();
        for (int i = 0; i < kTokenTypeCount; ++i)
            if (kKinds[std::size_t(i)].keyword) t->emplace(std::string(kKinds[std::size_t(i)].text), TokenType(i));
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
