#pragma once
// Turns source text into tokens. The lexer never fails: a character that begins no token becomes a
// `lineContinuation` token holding it, and unterminated strings end at their line end; every problem is
// left for the parser to report.

#include "language/syntax/Token.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

// How deeply interpolated strings may nest inside each other's braces. Deeper nesting yields a
// `lineContinuation` token whose lexeme is `$"`. That kind is the lexer's mark of what the parser must
// refuse: otherwise it holds the one character (outside strings and comments) that begins no token.
inline constexpr int kMaxInterpolationDepth = 32;

class Lexer {
public:
    // The lexer reads `source` where it stands, without a copy: the text must outlive the lexer.
    explicit Lexer(std::string_view source);
    // A part of a longer text that begins a line's token, the first of its tokens on line `line`.
    struct StartingAt {
        std::int64_t line;
    };
    Lexer(std::string_view source, StartingAt where);

    // The caller's loop: while `!isAtEnd()`, `beginToken()` then `scanToken()`; afterwards append
    // `eofToken()`. `tokenize` below runs exactly that.
    bool isAtEnd() const { return current >= characterCount(); }
    void beginToken() {
        start = current;
        startColumn = column;
    }
    // Scans one token, several (an interpolated string), or none (blanks, a line continuation).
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

    // Characters are user-perceived characters (grapheme clusters). Most are one ASCII byte; `wide` lists
    // the others (several bytes, a CR LF pair, a byte that is no UTF-8), so a character's byte offset is
    // its index plus the bytes the wide characters before it add. Empty when every byte is a character.
    struct Wide {
        std::uint32_t index;  // the character's index
        std::uint32_t excess; // byte offset minus index of the character after it
    };
    std::size_t characterCount() const { return characters; }
    std::size_t byteOffset(std::size_t index) const {
        if (wide.empty()) return index;
        seek(index);
        return index + (nextWide > 0 ? wide[nextWide - 1].excess : 0);
    }
    // Moves `nextWide` to the first wide character at or after `index`. The lexer reads forward, a
    // character or two back at most, so this is a step or none.
    void seek(std::size_t index) const {
        while (nextWide < wide.size() && wide[nextWide].index < index)
            ++nextWide;
        while (nextWide > 0 && wide[nextWide - 1].index >= index)
            --nextWide;
    }
    // From character `index` on, the characters before `end` are single ASCII bytes, each at its index
    // plus `shift`.
    struct PlainRun {
        std::size_t end;
        std::size_t shift;
    };
    PlainRun plainRunAt(std::size_t index) const {
        if (wide.empty()) return {source.size(), 0};
        seek(index);
        return {nextWide < wide.size() ? wide[nextWide].index : characters,
                nextWide > 0 ? wide[nextWide - 1].excess : 0};
    }
    // The character at `index` as a single code when it is one ASCII byte, `kCrLf` for a CR LF pair,
    // `kOther` for anything else and `kPastEnd` past the end.
    int charAt(std::size_t index) const {
        if (wide.empty()) [[likely]]
            return index < source.size() ? int(static_cast<unsigned char>(source[index])) : kPastEnd;
        return wideCharAt(index);
    }
    int wideCharAt(std::size_t index) const;
    static constexpr int kPastEnd = -1;
    std::string_view charText(std::size_t index) const;
    bool isLetter(std::size_t index) const;
    bool isNumber(std::size_t index) const;
    // A wide character that reads as a blank: white space beyond blank and TAB, or an invisible space.
    bool isBlank(std::size_t index) const;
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
    // Where the next byte at or after byte `from` that can begin a kept token, end a line or continue one
    // stands, or the end.
    std::size_t nextSkimStop(std::size_t from);
    // Whether the "_" at `at` continues a name, the lexer having begun a token at `tokenStart`.
    bool continuesWord(std::size_t tokenStart, std::size_t at) const;

    void scanComment();
    void scanNumber();
    void scanIdentifier();
    void scanString();
    void scanInterpolatedString();
    // Takes the single-byte characters up to the next quote, backslash, line break (or "{" in an
    // interpolated string) or wide character into `buffer` at once.
    void takePlainRun(std::string& buffer, bool interpolated);
    void segment();

    std::string_view source;
    std::vector<Wide> wide;
    std::size_t characters = 0;
    mutable std::size_t nextWide = 0;
    std::vector<Token> output;
    std::size_t start = 0;
    std::size_t current = 0;
    std::int64_t line = 1;
    std::int64_t column = 1;
    std::int64_t startColumn = 1;
    int depth = 0;
    std::bitset<kTokenTypeCount> kept = std::bitset<kTokenTypeCount>().set();
    bool keepsWords = true; // identifiers or any keyword
    // Only strings, comments and line breaks are kept: the lexer skims from one byte that can matter to
    // the next, or to the next wide character (`skimStops`: the byte offset where each stands next, once
    // the lexer has passed where it was last looked for).
    bool skims = false;
    std::array<std::size_t, 6> skimStops{};
};

// Lexes a whole text and appends the `eof` token, as every caller does.
std::vector<Token> tokenize(std::string_view source);

} // namespace tolvarine
