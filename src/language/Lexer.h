#pragma once
// Turns source text into tokens. The lexer never fails: unknown characters vanish and unterminated strings
// end at their line end; every problem is left for the parser to report.

#include "language/Token.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

// How deeply interpolated strings may nest inside each other's braces. Deeper nesting yields a
// `lineContinuation` token (a kind the lexer otherwise never produces), which the parser reports.
inline constexpr int kMaxInterpolationDepth = 32;

class Lexer {
public:
    // The lexer reads `source` where it stands, without a copy: the text must outlive the lexer.
    explicit Lexer(std::string_view source);

    // The caller's loop: while `!isAtEnd()`, `beginToken()` then `scanToken()`; afterwards append
    // `eofToken()`. `tokenize` below runs exactly that.
    bool isAtEnd() const { return current >= characterCount(); }
    void beginToken() {
        start = current;
        startColumn = column;
    }
    // Scans one token, several (an interpolated string), or none (blanks, a line continuation, a
    // character that is not recognised).
    void scanToken();
    Token eofToken() const {
        return Token{TokenType::eof, {}, line, column, std::uint32_t(source.size()), 0};
    }

    std::vector<Token>& tokens() { return output; }
    const std::vector<Token>& tokens() const { return output; }

    // From now on only tokens of these kinds are made; the others are scanned and passed over, so a
    // caller that looks only at strings and comments does not pay for a token per word. The kept tokens
    // are the ones `tokenize` would make, with the same lexemes, lines, columns and spans.
    void keepOnly(std::initializer_list<TokenType> kinds);

private:
    // Interpolated strings lex their expressions with a nested lexer; the depth is bounded so that no
    // input can exhaust the stack or take quadratic time.
    Lexer(std::string_view source, int interpolationDepth);

    // Characters are user-perceived characters (grapheme clusters); `bounds` holds their byte offsets
    // (size count + 1), or is empty when every byte is one character (ASCII text without CR LF).
    std::size_t characterCount() const { return bounds.empty() ? source.size() : bounds.size() - 1; }
    std::size_t byteOffset(std::size_t index) const { return bounds.empty() ? index : bounds[index]; }
    // The character at `index` as a single code when it is one ASCII byte, `kCrLf` for a CR LF pair,
    // `kOther` for anything else and `kNone` past the end.
    int charAt(std::size_t index) const;
    std::string_view charText(std::size_t index) const;
    bool isLetter(std::size_t index) const;
    bool isNumber(std::size_t index) const;
    static bool isLineEnd(int c);
    static bool isLineBreak(int c);

    int advance();
    // Takes a character inside a comment, string or interpolation; a line break taken there still
    // counts as a line, so later tokens keep their true line numbers.
    int advanceCounted();
    int peek() const { return charAt(current); }
    int peekNext() const { return charAt(current + 1); }
    bool match(int expected);
    void addToken(TokenType type);
    void addToken(TokenType type, std::string lexeme, std::int64_t tokenLine, std::int64_t tokenColumn);
    void newLine();

    // Derives what follows from `kept`.
    void applyKept();
    // Where `c` next stands at or after `from`, or the end.
    std::size_t findByte(char c, std::size_t from) const;
    // Where the next byte that can begin a kept token, end a line or continue one stands, or the end.
    std::size_t nextSkimStop();
    // Whether the "_" at `at` continues a name, the lexer having begun a token at `tokenStart`.
    bool continuesWord(std::size_t tokenStart, std::size_t at) const;

    void scanComment();
    void scanNumber();
    void scanIdentifier();
    void scanString();
    void scanInterpolatedString();
    // In a text of one byte a character, takes the characters up to the next quote, backslash, line
    // break (or "{" in an interpolated string) into `buffer` at once; elsewhere nothing.
    void takePlainRun(std::string& buffer, bool interpolated);
    void segment();

    std::string_view source;
    std::vector<std::uint32_t> bounds;
    std::vector<Token> output;
    std::size_t start = 0;
    std::size_t current = 0;
    std::int64_t line = 1;
    std::int64_t column = 1;
    std::int64_t startColumn = 1;
    int depth = 0;
    std::bitset<kTokenTypeCount> kept = std::bitset<kTokenTypeCount>().set();
    bool keepsWords = true; // identifiers or any keyword
    // Only strings, comments and line breaks are kept, in a text of one byte a character: the lexer
    // skims from one byte that can matter to the next (`skimStops`: where each stands next, once the
    // lexer has passed where it was last looked for).
    bool skims = false;
    std::array<std::size_t, 6> skimStops{};
};

// Lexes a whole text and appends the `eof` token, as every caller does.
std::vector<Token> tokenize(std::string_view source);

} // namespace tolvarine
