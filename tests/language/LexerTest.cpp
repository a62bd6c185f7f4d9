#include "language/syntax/Lexer.h"
#include "language/values/UnicodeText.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

namespace tolvarine {
namespace {

// The declared names of the kinds, without the final `eof`.
std::string kinds(std::string_view source) {
    std::string out;
    for (const Token& t : tokenize(source)) {
        if (t.type == TokenType::eof) break;
        if (!out.empty()) out += ' ';
        out += tokenTypeName(t.type);
    }
    return out;
}

// The lexemes joined by "|", without the final `eof`.
std::string lexemes(std::string_view source) {
    std::string out;
    bool first = true;
    for (const Token& t : tokenize(source)) {
        if (t.type == TokenType::eof) break;
        if (!first) out += '|';
        out += t.lexeme;
        first = false;
    }
    return out;
}

TEST(Lexer, TokenKinds) {
    struct Case {
        std::string_view source;
        std::string_view kinds;
    };
    const Case cases[] = {
        {"a<>b", "identifier notEqual identifier"},
        {"a=>b", "identifier arrow identifier"},
        {"a< =b", "identifier less equal identifier"},
        {"a<=b>=c>d<e",
         "identifier lessEqual identifier greaterEqual identifier greater identifier less identifier"},
        {"+-*/\\^()[]{},.:",
         "plus minus star slash backslash caret leftParen rightParen leftBracket rightBracket "
         "leftBrace rightBrace comma dot colon"},
        {"x = 1 // note\n", "identifier equal integerLiteral comment newline"},
        {"3.14", "doubleLiteral"},
        {"3.\n", "integerLiteral dot newline"},
        {"-5", "minus integerLiteral"},
        {"5.ToString()", "integerLiteral dot identifier leftParen rightParen"},
        {"1e5", "integerLiteral identifier"},
        {"1.2.3", "doubleLiteral dot integerLiteral"},
        // A character that begins no token is the parser's to refuse: a mark holding it.
        {"a # b ;", "identifier lineContinuation identifier lineContinuation"},
        {"! % & | ? ' @ ~ ` \x01", "lineContinuation lineContinuation lineContinuation lineContinuation "
                                   "lineContinuation lineContinuation lineContinuation lineContinuation "
                                   "lineContinuation lineContinuation"},
        {"a\U0001F600b", "identifier lineContinuation identifier"},
        // White space the lexer has no rule for reads as a blank, so do invisible spaces.
        {"x\u00A0y\u2003z\u3000w", "identifier identifier identifier identifier"},
        {"\uFEFFx\v\fy\u200Bz", "identifier identifier identifier"},
        {"\"#%\" // & ;", "stringLiteral comment"},
        {"ElseIf elseif ELSEIF", "elseIf elseIf elseIf"},
        {"Else If", "else if"},
        {"Mod mod MOD Xor Nil nil Dim Me Self", "mod mod mod xor null null dim me self"},
        {"Array String Integer Double Boolean", "typeArray typeString typeInteger typeDouble typeBoolean"},
        {"Var As If Then End Select Case For To Step Next While Do Loop Until Each In Sub Function Return",
         "var as if then end select case for to step next while do loop until each in sub function return"},
        {"Class New Inherits Super Try Catch Finally Throw And Or Not True False Break Continue Exit Print "
         "Stop Import Is",
         "class new inherits super try catch finally throw and or not true false break continue exit print "
         "stop import is"},
        {"Ifx _if $if if_ x2", "identifier identifier identifier identifier identifier"},
        {"$abc $", "identifier identifier"},
        {"a _\nb", "identifier identifier"}, // line continuation: no newline token
        {"a _ b", "identifier identifier identifier"},
        {"a _", "identifier"},
        {"a\r\nb\rc\n", "identifier newline identifier newline identifier newline"},
        {"\"abc\nx", "stringLiteral newline identifier"}, // an unterminated string ends at its line end
        {"caf\u00e9 na\u00efve", "identifier identifier"},
        {"\u0663\u0662 \u00bd", "integerLiteral integerLiteral"}, // any Unicode numeric type is a number
        {"x\u00b2", "identifier"},
        {"\xff x", "lineContinuation identifier"}, // and so is a byte that is no UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(kinds(c.source), c.kinds) << c.source;
    EXPECT_EQ(lexemes("a%\U0001F600"), "a|%|\U0001F600");
}

TEST(Lexer, LexemesKeepTheSourceText) {
    EXPECT_EQ(lexemes("END IF"), "END|IF");
    EXPECT_EQ(lexemes("x = 1 // note\n"), "x|=|1|// note|\n");
    EXPECT_EQ(lexemes("a\r\nb"), "a|\r\n|b");
    EXPECT_EQ(lexemes("3.14 x\u00b2 $abc"), "3.14|x\u00b2|$abc");
    EXPECT_EQ(lexemes("e\u0301x"), "e\u0301x"); // a combining mark belongs to its letter
}

TEST(Lexer, PlainStringsAreDecoded) {
    struct Case {
        std::string_view source;
        std::string expected;
    };
    const Case cases[] = {
        {"\"a\\nb\"", "a\nb"},
        {"\"\\t\\r\\\\\\\"\"", "\t\r\\\""},
        {"\"\\0\"", std::string(1, '\0')},
        {"\"\\u0041\"", "A"},
        {"\"\\u00e9!\"", "\u00e9!"},
        {"\"\\u41Z\"", "AZ"},  // fewer than four digits
        {"\"\\uZ\"", "Z"},     // no digit: nothing
        {"\"\\uD800x\"", "x"}, // a surrogate: nothing
        {"\"\\q\"", "\\q"},
        {"\"\\{\"", "\\{"},
        {"\"abc", "abc"},
        {"\"\\", ""},
        {"\"a\rb\"", "a\rb"}, // a lone CR does not end a string
        {"\"\"", ""},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.source);
        ASSERT_EQ(tokens.size(), 2u) << c.source;
        EXPECT_EQ(tokens[0].type, TokenType::stringLiteral) << c.source;
        EXPECT_EQ(tokens[0].lexeme, c.expected) << c.source;
    }
}

TEST(Lexer, InterpolatedStringsBecomeConcatenations) {
    struct Case {
        std::string_view source;
        std::string_view lexemes;
    };
    const Case cases[] = {
        {"$\"Hello {name}!\"", "(|Hello |+|(|name|)|.|ToString|(|)|+|!|)"},
        {"$\"abc\"", "(|abc|)"},
        {"$\"\"", "(||)"},
        {"$\"{x}\"", "(||+|(|x|)|.|ToString|(|)|)"},
        {"$\"{a}{b}\"", "(||+|(|a|)|.|ToString|(|)|+|(|b|)|.|ToString|(|)|)"},
        {"$\"{a + 1} and {f(\"x\")}\"",
         "(||+|(|a|+|1|)|.|ToString|(|)|+| and |+|(|f|(|x|)|)|.|ToString|(|)|)"},
        {"$\"{d[{1}]}\"", "(||+|(|d|[|{|1|}|]|)|.|ToString|(|)|)"},
        {"$\"{x", "(||+|(|x|)|.|ToString|(|)|)"}, // an unclosed brace takes the rest of the text
        {"$\"a\\{b\\}\\n\\q\"", "(|a{b}\n\\q|)"},
        {"$\"\\u0041\"", "(|\\u0041|)"}, // no \u escape here
        {"$\"ab\nc", "(|ab|)|\n|c"},
        {"$\"{x // c}\"", "(||+|(|x|// c|)|.|ToString|(|)|)"}, // comments inside the braces stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(lexemes(c.source), c.lexemes) << c.source;

    auto tokens = tokenize("$\"Hi {n}\"");
    EXPECT_EQ(tokens[1].type, TokenType::stringLiteral);
    EXPECT_EQ(tokens[2].type, TokenType::plus);
    EXPECT_EQ(tokens[4].type, TokenType::identifier);
    EXPECT_EQ(tokens[7].type, TokenType::identifier); // ToString
}

TEST(Lexer, LinesAndColumns) {
    auto tokens = tokenize("  x = 1\n\ty\r\n\u00e9t\u00e9 z\n");
    struct Expect {
        std::string_view lexeme;
        std::int64_t line, column;
    };
    const Expect expected[] = {
        {"x", 1, 3},
        {"=", 1, 5},
        {"1", 1, 7},
        {"\n", 1, 8},
        {"y", 2, 2},
        {"\r\n", 2, 3},
        {"\u00e9t\u00e9", 3, 1},
        {"z", 3, 5},
        {"\n", 3, 6},
        {"", 4, 1},
    };
    ASSERT_EQ(tokens.size(), std::size(expected));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].lexeme, expected[i].lexeme) << i;
        EXPECT_EQ(tokens[i].line, expected[i].line) << i;
        EXPECT_EQ(tokens[i].column, expected[i].column) << i;
    }

    auto empty = tokenize("");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].type, TokenType::eof);
    EXPECT_EQ(empty[0].line, 1);
    EXPECT_EQ(empty[0].column, 1);

    // A continued line: no newline, the next token on the next line.
    auto continued = tokenize("a _\n  b");
    ASSERT_EQ(continued.size(), 3u);
    EXPECT_EQ(continued[1].line, 2);
    EXPECT_EQ(continued[1].column, 3);

    // A combining mark is part of its character, so columns count what the user sees.
    auto combining = tokenize("e\u0301 = 1");
    EXPECT_EQ(combining[1].column, 3);

    // Every token of an interpolated string carries its first line; the "(" the column of "$".
    auto interpolated = tokenize("x = $\"a{b}\"");
    EXPECT_EQ(interpolated[2].column, 5);
    EXPECT_EQ(interpolated[2].lexeme, "(");
    for (std::size_t i = 2; i + 1 < interpolated.size(); ++i)
        EXPECT_EQ(interpolated[i].line, 1);
}

// The lexer's columns and a text's Length count characters with the same breaker: a string literal moves
// the next token's column by exactly the characters its content counts, invalid UTF-8 included.
TEST(Lexer, ColumnsCountTheCharactersThatTextsCount) {
    const std::string_view contents[] = {
        "plain",
        "e\xCC\x81\xCC\x81x",                     // stacked combining marks
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", // a ZWJ sequence
        "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB4" "a",      // a flag, then a letter
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8",       // a Hangul syllable in jamo
        "a\xFF\xC3" "b\xE2\x82",                    // stray and cut-off bytes
        "\xC3\xA9\t\xE2\x80\x8D\xC3\xA9",              // a tab, a joiner after ASCII
    };
    for (std::string_view content : contents) {
        std::string source = "x = \"" + std::string(content) + "\" y";
        auto tokens = tokenize(source);
        ASSERT_GE(tokens.size(), 4u);
        EXPECT_EQ(tokens[3].column - tokens[2].column, characterCount(content) + 3) << content;
        std::int64_t views = 0;
        std::size_t bytes = 0;
        for (std::string_view c : characterViews(content)) {
            ++views;
            bytes += c.size();
        }
        EXPECT_EQ(views, characterCount(content)) << content;
        EXPECT_EQ(bytes, content.size()) << content;
    }
}

// A text's count runs the break rules only around its non-ASCII bytes; it must equal the count of the
// rules run over the whole text. Random texts of the pieces whose clusters reach across ASCII: marks and
// joiners after letters, CR LF, prepended marks before letters, flags, jamo, conjuncts, stray bytes, and
// ASCII runs long enough to part the stretches.
TEST(Lexer, CharacterCountEqualsTheWholeTextsBreaks) {
    const std::string ascii(70, 'a');
    const std::string pieces[] = {"a", " ", "\r\n", "\r", "\n", "\t", "e\u0301", "\u0301", "\u200d", "\u00e9",
                                  "\u0600", "\u0915\u094d\u0937", "\U0001F469", "\U0001F1F3", "\u1100\u1161",
                                  "\xFF", "\xE2\x82", "\uFE0F", ascii, ascii + "\r", "\n" + ascii};
    std::mt19937 random(29);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
        std::int64_t whole = 0;
        forEachCharacter(text, [&whole](std::size_t, std::size_t) { ++whole; });
        ASSERT_EQ(characterCount(text), whole) << text;
    }
}

// Where a token stands, told from the text alone: its line is one more than the line breaks before it
// (a CR LF one break), its column one more than the characters between the last of them and the token,
// where a quote, bracket or sign followed by a mark is two characters.
// Random texts of ASCII runs and characters of several bytes, so that the lexer's table of the latter
// is read at every kind of place: in names, numbers, strings, comments, blanks and interpolations.
TEST(Lexer, TokensStandWhereTheTextsCharactersPutThem) {
    const std::string pieces[] = {"abc", "x_1", "12", "4.5", " ", "\t", "\n", "\r\n", "\r", "\"", "\"s\"", "// c",
                                  "$\"a{b}\"", "(", ".", "+", "\\", "\u00e9", "e\u0301", "\u4e2d", "\U0001F600",
                                  "\U0001F469\u200D\U0001F4BB", "\u0663", "\xFF", "\xE2\x82", "\"\u0301", "\u00a0"};
    std::mt19937 random(4545);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (int round = 0; round < 5000; ++round) {
        std::string source;
        for (int n = length(random); n > 0; --n) source += pieces[piece(random)];
        // The line and column of every character's first byte.
        std::vector<std::pair<std::int64_t, std::int64_t>> at(source.size() + 1);
        std::int64_t line = 1, column = 1;
        for (std::string_view c : characterViews(source)) {
            const auto offset = std::size_t(c.data() - source.data());
            at[offset] = {line, column};
            if (c == "\n" || c == "\r" || c == "\r\n") {
                ++line;
                column = 1;
            } else if (c.size() > 1 && std::ispunct(static_cast<unsigned char>(c[0])) && c[0] != '_') {
                // A quote, bracket or sign stands alone: the mark Unicode joins to it is a character
                // of its own in the source.
                at[offset + 1] = {line, column + 1};
                column += 2;
            } else {
                ++column;
            }
        }
        at[source.size()] = {line, column};
        for (const Token& t : tokenize(source)) {
            // An interpolated string's tokens all carry the place of its "$"; a comment the line it ends on.
            if (source.compare(t.offset, 2, "$\"") == 0 && t.type != TokenType::eof) continue;
            if (t.type == TokenType::comment && t.lexeme.find('\r') != std::string::npos) continue;
            ASSERT_LE(t.offset, source.size()) << source;
            EXPECT_EQ(t.line, at[t.offset].first) << toString(t) << " in " << source;
            EXPECT_EQ(t.column, at[t.offset].second) << toString(t) << " in " << source;
            if (t.type == TokenType::identifier) { EXPECT_EQ(source.substr(t.offset, t.length), t.lexeme) << source; }
        }
    }
}

// Byte spans let tools map a token back onto the text: a string's span holds its quotes and escapes, a
// comment's its slashes, and every token of an interpolated string the whole string.
TEST(Lexer, TokensCarryTheirByteSpans) {
    const std::string source = "x = \"a\\\"b\" // c\r\n\u00e9t\u00e9 = $\"v{n + 1}w\"";
    auto span = [&](const Token& t) { return source.substr(t.offset, t.length); };
    auto tokens = tokenize(source);
    ASSERT_GE(tokens.size(), 8u);
    EXPECT_EQ(span(tokens[0]), "x");
    EXPECT_EQ(span(tokens[2]), "\"a\\\"b\"");
    EXPECT_EQ(tokens[2].lexeme, "a\"b");
    EXPECT_EQ(span(tokens[3]), "// c");
    EXPECT_EQ(span(tokens[4]), "\r\n");
    EXPECT_EQ(span(tokens[5]), "\u00e9t\u00e9");
    EXPECT_EQ(span(tokens[6]), "=");
    for (std::size_t i = 7; i + 1 < tokens.size(); ++i)
        EXPECT_EQ(span(tokens[i]), "$\"v{n + 1}w\"") << i;
    EXPECT_EQ(tokens.back().offset, source.size());
    EXPECT_EQ(tokens.back().length, 0u);

    // An unterminated string ends at its line end, and so does its span.
    auto open = tokenize("s = \"abc\nt");
    EXPECT_EQ(open[2].offset, 4u);
    EXPECT_EQ(open[2].length, 4u);
}

// Line breaks swallowed by a string escape, a comment or an interpolation still count, so the tokens
// after them carry the line an editor shows.
TEST(Lexer, LineBreaksInsideStringsStillCount) {
    struct Case {
        std::string_view source;
        std::int64_t lineOfZ;
    };
    const Case cases[] = {
        {"\"a\\\nb\"\nz", 3}, {"$\"{a +\nb}\"\nz", 3}, {"$\"a\\\nb\"\nz", 3},
        {"// a\rb\nz", 3},    {"\"a\rb\"\nz", 3},
    };
    for (const Case& c : cases) {
        auto tokens = tokenize(c.source);
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[tokens.size() - 2].lexeme, "z") << c.source;
        EXPECT_EQ(tokens[tokens.size() - 2].line, c.lineOfZ) << c.source;
    }
    // The string's own tokens keep the line on which it began.
    auto tokens = tokenize("$\"{a +\nb}\"");
    for (const Token& t : tokens) {
        if (t.type != TokenType::eof) {
            EXPECT_EQ(t.line, 1) << t.lexeme;
        }
    }
}

TEST(Lexer, DeeplyNestedInterpolationIsMarkedNotRecursedForever) {
    std::string source;
    for (int i = 0; i < 100000; ++i)
        source += "$\"{";
    auto tokens = tokenize(source);
    int marks = 0;
    for (const Token& t : tokens)
        marks += t.type == TokenType::lineContinuation;
    EXPECT_EQ(marks, 1);

    std::string shallow = "$\"{$\"{$\"{x}\"}\"}\"";
    for (const Token& t : tokenize(shallow))
        EXPECT_NE(t.type, TokenType::lineContinuation);
}

// A lexer told to keep only strings and comments (and line breaks) passes over the rest; what it keeps
// must be exactly the tokens of those kinds `tokenize` makes, down to their lines, columns and spans, and
// it must end where `tokenize` ends. Random texts of the pieces that decide where a string or comment
// begins or a line ends: quotes, escapes, interpolations, "_" in names, after numbers and before line
// breaks, slashes, CR LF and lone CRs, and characters beyond ASCII.
TEST(Lexer, KeepingSomeKindsKeepsExactlyTheTokensOfThoseKinds) {
    const char* const pieces[] = {"\"", "$\"", "{", "}", "\\", "\\n", "\\{", "\n", "\r\n", "\r", " ", "\t",
                                  "//", "/", "_", "_\n", "_\r", "a", "x1", "12", "4.5", ".", "$", "Var", "If", "=",
                                  "+", "(", ")", "\u00e9", "e\u0301", "\u0663", "_x", "x_y", "a_1_", "#",
                                  // Characters of several bytes between the bytes a skim stops at.
                                  "\"\u0301", "_\u0301", "\u4e2d", "\U0001F600", "\xFF", "1\u00e9_", "\u00e9_\n"};
    std::mt19937 random(17);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (const bool lines : {false, true}) {
        for (int round = 0; round < 20000; ++round) {
            std::string source;
            for (int n = length(random); n > 0; --n) source += pieces[piece(random)];
            std::vector<Token> expected;
            for (const Token& t : tokenize(source))
                if (t.type == TokenType::stringLiteral || t.type == TokenType::comment ||
                    t.type == TokenType::eof || (lines && t.type == TokenType::newline))
                    expected.push_back(t);
            Lexer lexer(source);
            if (lines)
                lexer.keepOnly({TokenType::stringLiteral, TokenType::comment, TokenType::newline});
            else
                lexer.keepOnly({TokenType::stringLiteral, TokenType::comment});
            while (!lexer.isAtEnd()) {
                lexer.beginToken();
                lexer.scanToken();
            }
            std::vector<Token> kept = lexer.tokens();
            kept.push_back(lexer.eofToken());
            ASSERT_EQ(kept.size(), expected.size()) << source;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(toString(kept[i]), toString(expected[i])) << source;
                EXPECT_EQ(kept[i].column, expected[i].column) << source;
                EXPECT_EQ(kept[i].offset, expected[i].offset) << source;
                ASSERT_EQ(kept[i].length, expected[i].length) << source;
            }
        }
    }
}

} // namespace
} // namespace tolvarine
