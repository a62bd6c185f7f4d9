// The assistant's code: fences, extraction, the line checks and the syntax test with the real parser.

#include "assistant/ChatConversation.h"
#include "assistant/CodeChecks.h"

#include <gtest/gtest.h>

namespace tolvarine {
// Readable failures for the tables below.
void PrintTo(const ContentPart& part, std::ostream* out) {
    *out << (part.kind == ContentPart::Kind::code ? "code[" + part.language.toStdString() + "]" : std::string("text")) << "("
         << part.text.toStdString() << ")";
}
} // namespace tolvarine

namespace tolvarine::testing {
namespace {

using Kind = ContentPart::Kind;

// Leaves the language empty, which is also what a code part gets when its fence has no tag, so
// kind and language are both spelled out in the tables.
ContentPart text(const char* t) {
    return {Kind::text, {}, QString::fromUtf8(t)};
}
// The language is given as the parser is expected to return it, in lower case and without the
// fence, and the code without the line end before the closing fence.
ContentPart code(const char* language, const char* c) {
    return {Kind::code, QString::fromUtf8(language), QString::fromUtf8(c)};
}


// Feeds whole answers to parseContent and compares the complete list of parts, so an extra empty
// part fails as surely as a missing one. A tag counts when it is short, made of letters or hyphens
// and followed directly by a line feed or the closing fence; anything else stays in the code.
TEST(ContentTest, SplitsAtFences) {
    struct Case {
        const char* content;
        // Parts in the order of the answer. Blank lines between two blocks give no part, and line
        // feeds are trimmed from text while spaces stay: "a ```word``` b " yields "a " and " b ",
        // the fenced word being a tag without code.
        std::vector<ContentPart> parts;
    } cases[] = {
        {"\n\nJust text.\n", {text("Just text.")}},
        {"Before\n```Tolvarine\nPrint(1)\n```\nAfter", {text("Before"), code("tolvarine", "Print(1)"), text("After")}},
        {"```abcdefghijklmnopqrst\nx\n```", {code("", "abcdefghijklmnopqrst\nx")}}, // 20 letters: code
        {"```abcdefghijklmnopqrs\nx\n```", {code("abcdefghijklmnopqrs", "x")}},     // 19 letters: a tag
        {"```tolvarine2\nx\n```", {code("", "tolvarine2\nx")}},
        {"```tolvarine \nx\n```", {code("", "tolvarine \nx")}},
        {"```Plain-Text\nx\n```", {code("plain-text", "x")}},
        {"```Café\nx\n```", {code("café", "x")}},
        {"```tolvarine\r\nx\r\n```", {code("", "tolvarine\r\nx")}}, // CR LF is one character, not a line end
        {"```tolvarine\n```", {}},
        {"``````", {}},
        {"```tolvarine```", {}},
        {"```x = 1```", {code("", "x = 1")}},
        {"Text\n```\nunclosed\ncode", {text("Text"), code("", "unclosed\ncode")}},
        {"a ```word``` b ```x+1``` c", {text("a "), text(" b "), code("", "x+1"), text(" c")}},
        {"```\nfirst\n```\n\n\n```\nsecond\n```", {code("", "first"), code("", "second")}},
    };
    // The raw answer is printed on failure because the cases have no names of their own.
    for (const Case& c : cases)
        EXPECT_EQ(parseContent(QString::fromUtf8(c.content)), c.parts) << c.content;
}

// extractCodeBlock gives one block per answer: the last that has code in it. In the third case the
// second block holds just blank lines, so "first" is returned.
TEST(ExtractionTest, TakesTheLastNonEmptyBlock) {
    struct Case {
        const char* answer;
        // No value means that there is nothing to insert, as for "```Hello```", where the word is
        // read as a tag. An unclosed fence still yields its code, so a caller has to learn from
        // elsewhere whether the answer was complete.
        std::optional<QString> code;
    } cases[] = {
        {"Here:\n```tolvarine\nPrint(1)\n```", QStringLiteral("Print(1)")},
        {"```\nfirst\n```\nand\n```\nsecond\n```", QStringLiteral("second")},
        {"```\nfirst\n```\nand\n```\n\n\n```", QStringLiteral("first")},
        {"Cut short:\n```tolvarine\nVar x As Integer = 1\nPrint", QStringLiteral("Var x As Integer = 1\nPrint")},
        {"```Hello```", std::nullopt},
        {"```x = 1```", QStringLiteral("x = 1")},
        {"```\nword+\nmore\n```", QStringLiteral("word+\nmore")},
        {"```\n\tindented  \n```", QStringLiteral("\tindented  ")},
        {"No fence at all", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractCodeBlock(QString::fromUtf8(c.answer)), c.code) << c.answer;
}

// The check works on single lines without parsing, and the table pins its limits: a line that
// starts as a comment is skipped but a trailing comment is searched, and "Next" is reported when
// it stands alone, not in "Next i".
TEST(MistakesTest, FindsConstructsTheLanguageDoesNotHave) {
    const QString compound = QStringLiteral(": Compound operators (+=, -=, *=, /=) don't exist. Use 'x = x + 1' instead.");
    const QString dictionary = QStringLiteral(": 'As Dictionary' doesn't exist. Use 'As Object' for key-value pairs.");
    const QString next = QStringLiteral(": Use 'End For' instead of 'Next' to end For loops.");
    const QString temp = QStringLiteral(": FileAndFolder.TempDirectory is a property, not a function. Remove the parentheses ().");
    struct Case {
        const char* code;
        QStringList issues;
    } cases[] = {
        {"Var x As Integer = 1\n    count += 1", {QStringLiteral("Line 2") + compound}},
        {"Print \"a += b\"", {}},
        {"Print \"a\" + b -= 1", {QStringLiteral("Line 1") + compound}},
        {"Print \"x += 1\" : y += 1", {}}, // only the first match counts, and it is inside the literal
        {"Var d As dictionary = {}", {QStringLiteral("Line 1") + dictionary}},
        {"Next i", {}},
        {"  next  ", {QStringLiteral("Line 1") + next}},
        {"// x += 1", {}},
        {"x = 1 // y += 2", {QStringLiteral("Line 1") + compound}},
        {"p = FileAndFolder.TempDirectory()", {QStringLiteral("Line 1") + temp}},
        {"a\nd *= 2 As Dictionary", {QStringLiteral("Line 2") + compound, QStringLiteral("Line 2") + dictionary}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkCommonMistakes(QString::fromUtf8(c.code)), c.issues) << c.code;
}

// An empty optional means that the code parses; empty text and text with nothing but a comment
// both count as valid.
TEST(SyntaxTest, UsesTheLanguagesOwnParser) {
    EXPECT_EQ(syntaxError(QString()), std::nullopt);
    EXPECT_EQ(syntaxError(QStringLiteral("// only a comment\n\n")), std::nullopt);
    EXPECT_EQ(syntaxError(QStringLiteral("Var x As Integer = 1\nIf x > 0 Then\n  Print x\nEnd If")), std::nullopt);
    const std::optional<QString> unclosed = syntaxError(QStringLiteral("Var x As Integer = 1\nIf x > 0 Then\n  Print x\n"));
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(unclosed);
    // Checks the start of the message and leaves the number open, because which line an unclosed
    // If is reported at is the parser's choice. syntaxCorrectionRequest reads its line number from
    // this same form.
    EXPECT_TRUE(unclosed->startsWith(QStringLiteral("Parse Error (line "))) << unclosed->toStdString();
}

TEST(CorrectionTest, QuotesTheLinesAroundASyntaxError) {
    QStringList twenty;
    // Each line names its own number, so an excerpt shifted by one shows up as a label that
    // doesn't match.
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("L%1").arg(i);
    const QString code = twenty.join(QLatin1Char('\n'));
    const QString head = QStringLiteral("\n\nThe error is around these lines:\n```\n");
    const QString end = QStringLiteral("```\nPlease provide the COMPLETE corrected code.");
    struct Case {
        const char* name;
        QString code;
        QString description;
        std::optional<std::int64_t> line;
        // Empty means a request without an excerpt: either the description names no line or the
        // line lies beyond the code.
        QString context;
    } cases[] = {
        {"middle", code, QStringLiteral("Parse Error (line 12): x"), 12,
         head + QStringLiteral("   10: L10\n   11: L11\n \u2192 12: L12\n   13: L13\n   14: L14\n")},
        {"first", code, QStringLiteral("Parse Error (line 1): x"), 1,
         head + QStringLiteral(" \u2192 1: L1\n   2: L2\n   3: L3\n")},
        {"last", code, QStringLiteral("Parse Error (line 20): x"), 20,
         head + QStringLiteral("   18: L18\n   19: L19\n \u2192 20: L20\n")},
        {"beyond the end", QStringLiteral("a\nb\nc"), QStringLiteral("Parse Error (line 10): x"), 10, {}},
        {"no line number", code, QStringLiteral("Something failed"), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a number left by an earlier case can't stand in for one
        // that this call failed to set.
        std::optional<std::int64_t> line;
        const QString request = syntaxCorrectionRequest(c.code, c.description, &line);
        EXPECT_EQ(line, c.line) << c.name;
        // Without an excerpt the closing sentence follows the description directly; with one, it
        // follows the closing fence.
        const QString expected = QStringLiteral("The code has a syntax error:\n") + c.description +
                                 (c.context.isEmpty() ? QStringLiteral("\nPlease provide the COMPLETE corrected code.")
                                                      : c.context + end);
        EXPECT_EQ(request, expected) << c.name;
    }
    // Issues are joined one a line, with an empty line before the closing sentence.
    EXPECT_EQ(issueCorrectionRequest({QStringLiteral("Line 1: a"), QStringLiteral("Line 2: b")}),
              QStringLiteral("The code has these issues:\nLine 1: a\nLine 2: b\n\nPlease fix ALL issues and provide "
                             "the COMPLETE corrected code."));
}

} // namespace
} // namespace tolvarine::testing
