/*
 * Pins down the tables that tie token kinds to their texts, declared names and keywords, and the
 * printed form of a token. The first and third tests walk the kinds by number, so they also notice
 * a kind added without its table entries; the others check chosen samples.
 */
#include "language/syntax/Token.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>

namespace tolvarine {
namespace {

TEST(TokenType, EveryKindHasAUniqueTextThatGivesItBack) {
    std::set<std::string_view> texts;
    std::set<std::string_view> names;
    for (int i = 0; i < kTokenTypeCount; ++i) {
        // The cast relies on kinds being numbered from 0 to kTokenTypeCount - 1 without gaps.
        const auto kind = TokenType(i);
        texts.insert(tokenTypeText(kind));
        names.insert(tokenTypeName(kind));
        EXPECT_EQ(tokenTypeFromText(tokenTypeText(kind)), kind) << tokenTypeText(kind);
    }
    EXPECT_EQ(kTokenTypeCount, 83);
    // A set drops duplicates, so 83 entries after 83 inserts mean that no two kinds share a text
    // or a name. A new kind changes all three literals.
    EXPECT_EQ(texts.size(), 83u);
    EXPECT_EQ(names.size(), 83u);
}

TEST(TokenType, TextsAndDeclaredNames) {
    struct Case {
        TokenType kind;
        std::string_view text;
        std::string_view name;
    };
    const Case cases[] = {
        {TokenType::integerLiteral, "integerLiteral", "integerLiteral"},
        {TokenType::notEqual, "<>", "notEqual"},
        {TokenType::elseIf, "ElseIf", "elseIf"},
        {TokenType::if_, "If", "if"},
        {TokenType::null, "Nil", "null"},
        {TokenType::typeString, "String", "typeString"},
        {TokenType::mod, "Mod", "mod"},
        {TokenType::backslash, "\\", "backslash"},
        {TokenType::arrow, "=>", "arrow"},
        {TokenType::newline, "newline", "newline"},
        {TokenType::lineContinuation, "lineContinuation", "lineContinuation"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokenTypeText(c.kind), c.text);
        EXPECT_EQ(tokenTypeName(c.kind), c.name);
    }
    // Found because this kind's text and declared name are the same word.
    EXPECT_EQ(tokenTypeFromText("newline"), TokenType::newline);
    EXPECT_EQ(tokenTypeFromText("elseIf"), std::nullopt); // a declared name, not a text
    EXPECT_EQ(tokenTypeFromText("if"), std::nullopt);
}

TEST(TokenType, KeywordTablesHoldTheFiftyThreeKeywords) {
    EXPECT_EQ(keywords().size(), 53u);
    EXPECT_EQ(lowercaseKeywords().size(), 53u);
    int keywordKinds = 0;
    for (int i = 0; i < kTokenTypeCount; ++i)
        keywordKinds += isKeyword(TokenType(i));
    EXPECT_EQ(keywordKinds, 53);
    EXPECT_EQ(kKeywordCount, 53);
    // Measured afresh from the table, so kLongestKeyword must change whenever a longer keyword is
    // added or the longest one goes.
    std::size_t longest = 0;
    for (const auto& [text, kind] : keywords())
        longest = std::max(longest, text.size());
    EXPECT_EQ(longest, kLongestKeyword);
    EXPECT_EQ(keywords().at("ElseIf"), TokenType::elseIf);
    EXPECT_EQ(lowercaseKeywords().at("elseif"), TokenType::elseIf);
    EXPECT_EQ(lowercaseKeywords().at("mod"), TokenType::mod);
    EXPECT_EQ(lowercaseKeywords().at("nil"), TokenType::null);
    // This table is keyed by exact spelling: "ElseIf" is found and "elseif" is not, while
    // lowercaseKeywords() holds the folded form.
    EXPECT_FALSE(keywords().contains("elseif"));
    EXPECT_FALSE(isKeyword(TokenType::identifier));
    EXPECT_FALSE(isKeyword(TokenType::plus));
    EXPECT_TRUE(isTypeKeyword(TokenType::typeArray));
    EXPECT_FALSE(isTypeKeyword(TokenType::true_));
}

TEST(Token, TextForm) {
    // The last number, 7, does not appear in the text: only kind, source text and line are
    // printed.
    EXPECT_EQ(toString(Token{TokenType::identifier, "total", 3, 7}), "Token(identifier, \"total\", line: 3)");
    EXPECT_EQ(toString(Token{TokenType::elseIf, "ELSEIF", 12, 1}), "Token(elseIf, \"ELSEIF\", line: 12)");
    EXPECT_EQ(toString(Token{TokenType::eof, "", 1, 1}), "Token(eof, \"\", line: 1)");
}

} // namespace
} // namespace tolvarine
