// Colours of code in a chat message: the ranges of the four passes, in UTF-16 units.

#include "assistant/CodeHighlighter.h"
#include "language/syntax/Token.h"

#include <gtest/gtest.h>

namespace tolvarine {
// Readable failures for the tables below.
void PrintTo(const ColorRange& r, std::ostream* out) {
    static const char* names[] = {"comment", "string", "keyword", "number"};
    *out << "{" << r.start << ", " << r.length << ", " << names[int(r.color)] << "}";
}
} // namespace tolvarine

namespace tolvarine::testing {
namespace {

using C = CodeColor;


TEST(HighlightTest, ColoursCommentsStringsKeywordsAndNumbers) {
    struct Case {
        const char* code;
        std::vector<ColorRange> ranges;
    } cases[] = {
        {"", {}},
        {"x = 1 //If 2", {{6, 6, C::comment}, {4, 1, C::number}}},
        {"Print \"say \\\"If\\\" 3\"", {{6, 14, C::string}, {0, 5, C::keyword}}},
        {"// \"quoted\"", {{0, 11, C::comment}}},
        // The literal starts before the slashes, so it is not inside the comment and is coloured too.
        {"s = \"http://x\" + 1", {{10, 8, C::comment}, {4, 10, C::string}}},
        {"a = \"open\nb = \"", {{4, 11, C::string}}},
        {"a = \"open", {}},
        {"If if IF ElseIf", {{0, 2, C::keyword}, {9, 6, C::keyword}}},
        {"Formula For1 Me.Name", {{13, 2, C::keyword}}},
        {"End If", {{4, 2, C::keyword}, {0, 3, C::keyword}}},
        {"42 3.14 x1", {{0, 2, C::number}, {3, 4, C::number}}},
        {"1.5.3", {{0, 3, C::number}, {4, 1, C::number}}},
        {"7. 7.x", {{0, 1, C::number}, {3, 2, C::number}}},
        // Characters outside the basic plane take two units; the ranges after them count both.
        {"\"𝄞\" 5 // é", {{7, 4, C::comment}, {0, 4, C::string}, {5, 1, C::number}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highlightRanges(QString::fromUtf8(c.code)), c.ranges) << c.code;
}

// The words coloured as keywords are the language's own: each keyword of the token table, and no word the
// language does not have (Null, which it spells Nil; DownTo, Const, Object).
TEST(HighlightTest, ColoursEveryKeywordOfTheLanguageAndNoOtherWord) {
    for (std::string_view word : kKeywordTexts) {
        const QString code = QString::fromLatin1(word.data(), qsizetype(word.size()));
        const std::vector<ColorRange> expected{{0, code.size(), C::keyword}};
        EXPECT_EQ(highlightRanges(code), expected) << word;
        EXPECT_EQ(highlightRanges(QStringLiteral("x = ") + code + QStringLiteral("(1)")).front(),
                  (ColorRange{4, code.size(), C::keyword}))
            << word;
    }
    for (const char* word : {"Null", "DownTo", "Const", "Object", "Module", "PrintLn"})
        EXPECT_TRUE(highlightRanges(QString::fromLatin1(word)).empty()) << word;
}

} // namespace
} // namespace tolvarine::testing
