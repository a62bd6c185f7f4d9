#include "language/syntax/Lexer.h"

#include "language/values/Symbol.h"
#include "language/values/UnicodeText.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <memory>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tolvarine {

namespace {

constexpr int kOther = -2; // any character that is not a single ASCII byte or CR LF
constexpr int kCrLf = 0x100;

bool isAsciiByte(unsigned char c) {
    return c < 0x80;
}

constexpr bool isAsciiLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isAsciiDigit(int c) {
    return c >= '0' && c <= '9';
}

// Whether a byte continues an ASCII word: a letter, a digit or "_". A table: words are most of a
// program's bytes.
constexpr std::array<bool, 256> kAsciiWordByte = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[std::size_t(c)] = isAsciiLetter(c) || isAsciiDigit(c) || c == '_';
    return table;
}();

bool isAsciiWordByte(unsigned char c) {
    return kAsciiWordByte[c];
}

// An ASCII sign of the language's own (quotes, brackets, operators, punctuation): never part of a longer
// character in the source, whatever Unicode's segmentation would join to it.
bool isSourceSign(unsigned char c) {
    return c > 0x20 && c < 0x7F && !kAsciiWordByte[c];
}

// The bytes where a string, an interpolated string or a comment can begin, a line ends, or a "_" may
// continue a line. No other token holds one of them, so a lexer that keeps only strings, comments and
// line breaks can pass over everything before the next one.
constexpr std::array<char, 6> kSkimStops = {'"', '$', '/', '\n', '\r', '_'};

// The first code point of a character; invalid UTF-8 gives -1, which has no Unicode property.
UChar32 firstCodePoint(std::string_view text) {
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, int32_t(text.size()), c);
    return c;
}

// The escapes that plain and interpolated strings share; false for any other character.
bool appendSharedEscape(int e, std::string& buffer) {
    switch (e) {
    case 'n':
        buffer += '\n';
        return true;
    case 't':
        buffer += '\t';
        return true;
    case 'r':
        buffer += '\r';
        return true;
    case '\\':
        buffer += '\\';
        return true;
    case '"':
        buffer += '"';
        return true;
    default:
        return false;
    }
}

// `lowercaseKeywords` arranged by length and first letter, so that the common case (a short ASCII word)
// costs a couple of byte comparisons rather than a hash.
class KeywordIndex {
public:
    KeywordIndex() {
        for (const auto& [text, kind] : lowercaseKeywords())
            if (text.size() <= kLongestKeyword && text[0] >= 'a' && text[0] <= 'z')
                buckets[text.size()][text[0] - 'a'].push_back({text, kind});
    }
    // `lower` is an ASCII word in lower case.
    std::optional<TokenType> find(std::string_view lower) const {
        if (lower.empty() || lower.size() > kLongestKeyword || lower[0] < 'a' || lower[0] > 'z')
            return std::nullopt;
        for (const auto& [text, kind] : buckets[lower.size()][lower[0] - 'a'])
            if (text == lower) return kind;
        return std::nullopt;
    }

private:
    std::vector<std::pair<std::string_view, TokenType>> buckets[kLongestKeyword + 1][26];
};

// The keywords packed eight bytes to a word, in lower case, by length and first letter: an ASCII word
// of letters, digits and "_" is looked up with one OR and a compare or two, no copy and no hash.
class PackedKeywords {
public:
    PackedKeywords() {
        for (const auto& [text, kind] : lowercaseKeywords())
            if (text.size() <= kMaxLength && text[0] >= 'a' && text[0] <= 'z')
                buckets[text.size()][text[0] - 'a'].push_back({pack(text), kind});
    }
    // `word` holds only ASCII letters, digits and "_".
    std::optional<TokenType> find(std::string_view word) const {
        if (word.empty() || word.size() > kMaxLength) return std::nullopt;
        // Setting bit 5 lowers a letter and leaves a digit alone; it makes "_" a DEL, which no keyword holds.
        const char first = char(word[0] | 0x20);
        if (first < 'a' || first > 'z') return std::nullopt;
        const std::uint64_t lowered = pack(word) | (0x2020202020202020ull >> (8 * (kMaxLength - word.size())));
        for (const auto& [packed, kind] : buckets[word.size()][first - 'a'])
            if (packed == lowered) return kind;
        return std::nullopt;
    }

private:
    static constexpr std::size_t kMaxLength = 8;
    static std::uint64_t pack(std::string_view text) {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            word |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
        return word;
    }
    std::vector<std::pair<std::uint64_t, TokenType>> buckets[kMaxLength + 1][26];
};
static_assert(kLongestKeyword <= 8, "a keyword no longer fits a packed word");

const PackedKeywords& packedKeywords() {
    static const PackedKeywords keywords;
    return keywords;
}

const KeywordIndex& keywordIndex() {
    static const KeywordIndex index;
    return index;
}

std::optional<TokenType> findKeyword(std::string_view word) {
    if (word.size() <= kLongestKeyword) {
        char lower[kLongestKeyword];
        bool ascii = true;
        for (std::size_t i = 0; i < word.size() && ascii; ++i) {
            const auto ch = static_cast<unsigned char>(word[i]);
            ascii = isAsciiByte(ch);
            lower[i] = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : char(ch);
        }
        if (ascii) return keywordIndex().find(std::string_view(lower, word.size()));
    } else if (std::all_of(word.begin(), word.end(), [](char ch) { return isAsciiByte(ch); })) {
        return std::nullopt;
    }
    // Other words go through full Unicode lower-casing, which may change their length.
    const KeywordTable& table = lowercaseKeywords();
    auto found = table.find(toLowerFull(word));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

} // namespace


Lexer::Lexer(std::string_view text) : source(text) {
    segment();
}

Lexer::Lexer(std::string_view text, StartingAt where) : source(text), line(where.line) {
    segment();
}

// An interpolated string's lexer: its caller sets what it keeps, and room for its tokens where it keeps all.
Lexer::Lexer(std::string_view text, int interpolationDepth) : source(text), depth(interpolationDepth) {
    segment();
}

// A boundary always lies between two ASCII bytes other than CR LF, so only the stretches around
// non-ASCII bytes need the Unicode segmentation rules; pure ASCII text needs no table at all.
void Lexer::segment() {
    const std::size_t n = source.size();
    characters = n;
    if (isAsciiText(source) && source.find("\r\n") == std::string_view::npos) return;

    std::size_t excess = 0; // the bytes past one a character so far
    auto add = [&](std::size_t begin, std::size_t end) {
        if (end - begin == 1 && isAsciiByte(static_cast<unsigned char>(source[begin]))) return;
        const std::size_t index = begin - excess;
        excess += end - begin - 1;
        wide.push_back(Wide{std::uint32_t(index), std::uint32_t(excess)});
    };
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes without a CR, followed by an ASCII byte or the end, are eight characters.
        if (i + 8 <= n && (i + 8 == n || isAsciiByte(static_cast<unsigned char>(source[i + 8])))) {
            std::uint64_t word;
            std::memcpy(&word, source.data() + i, 8);
            constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
            const std::uint64_t cr = word ^ (kOnes * '\r'); // a CR byte is zero here
            if (!(word & kHighs) && !((cr - kOnes) & ~cr & kHighs)) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(source[i]);
        if (isAsciiByte(c)) {
            if (c == '\r' && i + 1 < n && source[i + 1] == '\n') {
                add(i, i + 2);
                i += 2;
                continue;
            }
            if (i + 1 == n || isAsciiByte(static_cast<unsigned char>(source[i + 1]))) {
                ++i;
                continue;
            }
        }
        // A stretch runs until two ASCII bytes meet (not a CR LF pair) or the text ends.
        std::size_t j = i + 1;
        while (j < n) {
            const auto a = static_cast<unsigned char>(source[j - 1]);
            const auto b = static_cast<unsigned char>(source[j]);
            if (isAsciiByte(a) && isAsciiByte(b) && !(a == '\r' && b == '\n')) break;
            ++j;
        }
        forEachCharacter(source.substr(i, j - i), [&](std::size_t from, std::size_t to) {
            // A quote, bracket or operator sign never takes the mark or joiner typed after it: `"` followed
            // by a combining accent opens a text whose first character is that accent.
            if (to - from > 1 && isSourceSign(static_cast<unsigned char>(source[i + from]))) {
                add(i + from, i + from + 1);
                ++from;
            }
            add(i + from, i + to);
        });
        i = j;
    }
    characters = n - excess;
}

int Lexer::wideCharAt(std::size_t index) const {
    if (index >= characters) return kPastEnd;
    seek(index);
    const std::size_t before = nextWide > 0 ? wide[nextWide - 1].excess : 0;
    const std::size_t begin = index + before;
    if (nextWide == wide.size() || wide[nextWide].index != index) return int(static_cast<unsigned char>(source[begin]));
    const std::size_t size = 1 + wide[nextWide].excess - before;
    if (size == 2 && source[begin] == '\r' && source[begin + 1] == '\n') return kCrLf;
    return kOther;
}

std::string_view Lexer::charText(std::size_t index) const {
    const std::size_t begin = byteOffset(index);
    return source.substr(begin, byteOffset(index + 1) - begin);
}

bool Lexer::isLetter(std::size_t index) const {
    const int c = charAt(index);
    if (c >= 0 && c < 0x80) return isAsciiLetter(c);
    if (c != kOther) return false;
    const UChar32 cp = firstCodePoint(charText(index));
    return cp >= 0 && u_hasBinaryProperty(cp, UCHAR_ALPHABETIC);
}

bool Lexer::isNumber(std::size_t index) const {
    const int c = charAt(index);
    if (c >= 0 && c < 0x80) return isAsciiDigit(c);
    if (c != kOther) return false;
    const UChar32 cp = firstCodePoint(charText(index));
    return cp >= 0 && u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool Lexer::isBlank(std::size_t index) const {
    // Text pasted from a web page or a word processor brings non-breaking and other wide spaces, and a
    // file saved by some editors begins with a byte order mark: none of them is visible, all read as a blank.
    const UChar32 cp = firstCodePoint(charText(index));
    return cp == 0xFEFF || cp == 0x200B || (cp >= 0 && u_isUWhiteSpace(cp));
}

bool Lexer::isLineEnd(int c) {
    return c == '\n' || c == kCrLf;
}

bool Lexer::isLineBreak(int c) {
    return isLineEnd(c) || c == '\r';
}

int Lexer::advance() {
    const int c = charAt(current);
    ++current;
    ++column;
    return c;
}

int Lexer::advanceCounted() {
    const int c = advance();
    if (isLineBreak(c)) newLine();
    return c;
}

bool Lexer::match(int expected) {
    if (peek() != expected) return false;
    advance();
    return true;
}

void Lexer::newLine() {
    ++line;
    column = 1;
}

void Lexer::keepOnly(std::initializer_list<TokenType> kinds) {
    kept.reset();
    for (TokenType kind : kinds) kept.set(std::size_t(kind));
    applyKept();
}

void Lexer::applyKept() {
    keepsWords = kept.test(std::size_t(TokenType::identifier));
    for (int kind = 0; kind < kTokenTypeCount; ++kind)
        if (isKeyword(TokenType(kind)) && kept.test(std::size_t(kind))) keepsWords = true;
    std::bitset<kTokenTypeCount> skimmable;
    for (TokenType kind : {TokenType::comment, TokenType::stringLiteral, TokenType::newline})
        skimmable.set(std::size_t(kind));
    skims = (kept & ~skimmable).none();
}

std::size_t Lexer::findByte(char c, std::size_t from) const {
    if (from >= source.size()) return source.size();
    const void* found = std::memchr(source.data() + from, c, source.size() - from);
    return found ? std::size_t(static_cast<const char*>(found) - source.data()) : source.size();
}

bool Lexer::continuesWord(std::size_t tokenStart, std::size_t at) const {
    // Digits before it may end a number (then "_" begins a token) or continue a name: what stands before
    // the digits tells.
    std::size_t from = at;
    while (from > tokenStart && isAsciiDigit(static_cast<unsigned char>(source[from - 1])))
        --from;
    return from > tokenStart && isAsciiWordByte(static_cast<unsigned char>(source[from - 1]));
}

std::size_t Lexer::nextSkimStop(std::size_t from) {
    std::size_t nearest = source.size();
    for (std::size_t i = 0; i < kSkimStops.size(); ++i) {
        // Each stop byte is looked for again only once the lexer has passed the last one found. (A stop
        // taken for one where there is none only makes the lexer read that byte as usual.)
        if (skimStops[i] < from) skimStops[i] = findByte(kSkimStops[i], from);
        nearest = std::min(nearest, skimStops[i]);
    }
    return nearest;
}

// Tokens are made in place: a temporary moved into the list costs as much again.
void Lexer::addToken(TokenType type) {
    if (!kept[std::size_t(type)]) return;
    const std::size_t begin = byteOffset(start);
    const std::size_t size = byteOffset(current) - begin;
    Token& token = output.emplace_back();
    token.type = type;
    token.lexeme.assign(source.data() + begin, size);
    token.line = line;
    token.column = startColumn;
    token.offset = std::uint32_t(begin);
    token.length = std::uint32_t(size);
}

void Lexer::addToken(TokenType type, std::string lexeme, std::int64_t tokenLine, std::int64_t tokenColumn) {
    if (!kept[std::size_t(type)]) return;
    const std::size_t begin = byteOffset(start);
    Token& token = output.emplace_back();
    token.type = type;
    token.lexeme = std::move(lexeme);
    token.line = tokenLine;
    token.column = tokenColumn;
    token.offset = std::uint32_t(begin);
    token.length = std::uint32_t(byteOffset(current) - begin);
}

void Lexer::scanToken() {
    if (skims) {
        // Only strings, comments and line breaks are kept: the single-byte characters before the next byte
        // that can begin such a token (or end a line, or continue one with "_") make no kept token and no
        // line, so they are passed over at once, each one column. A wide character ends the skim and is
        // read as usual. A line feed whose token is not kept only counts its line.
        const bool keepsLines = kept.test(std::size_t(TokenType::newline));
        const PlainRun run = plainRunAt(current);
        std::size_t tokenStart = current; // the lexer would begin a token here
        while (true) {
            const std::size_t stop = std::min(nextSkimStop(current + run.shift) - run.shift, run.end);
            if (stop < run.end && source[stop + run.shift] == '_' &&
                continuesWord(tokenStart + run.shift, stop + run.shift)) {
                // Part of a name ("total_2_"), which begins no line continuation.
                column += std::int64_t(stop + 1 - current);
                current = stop + 1;
                continue;
            }
            column += std::int64_t(stop - current);
            current = stop;
            if (current == run.end && !isAtEnd() && continuesWord(tokenStart + run.shift, current + run.shift)) {
                // A wide character after a name's letters: the name goes on through it when it is a letter
                // or a number, as a name would be read from its start.
                beginToken();
                scanIdentifier();
                return;
            }
            if (keepsLines || current == run.end || source[current + run.shift] != '\n') break;
            ++current;
            newLine();
            tokenStart = current;
        }
        beginToken();
        if (isAtEnd()) return;
    }
    const int c = advance();
    switch (c) {
    case '+':
        addToken(TokenType::plus);
        return;
    case '-':
        addToken(TokenType::minus);
        return;
    case '*':
        addToken(TokenType::star);
        return;
    case '\\':
        addToken(TokenType::backslash);
        return;
    case '^':
        addToken(TokenType::caret);
        return;
    case '(':
        addToken(TokenType::leftParen);
        return;
    case ')':
        addToken(TokenType::rightParen);
        return;
    case '[':
        addToken(TokenType::leftBracket);
        return;
    case ']':
        addToken(TokenType::rightBracket);
        return;
    case '{':
        addToken(TokenType::leftBrace);
        return;
    case '}':
        addToken(TokenType::rightBrace);
        return;
    case ',':
        addToken(TokenType::comma);
        return;
    case '.':
        addToken(TokenType::dot);
        return;
    case ':':
        addToken(TokenType::colon);
        return;
    case '/':
        if (peek() == '/')
            scanComment();
        else
            addToken(TokenType::slash);
        return;
    case '=':
        addToken(match('>') ? TokenType::arrow : TokenType::equal);
        return;
    case '<':
        if (match('>'))
            addToken(TokenType::notEqual);
        else if (match('='))
            addToken(TokenType::lessEqual);
        else
            addToken(TokenType::less);
        return;
    case '>':
        addToken(match('=') ? TokenType::greaterEqual : TokenType::greater);
        return;
    case '$':
        if (peek() == '"') {
            advance();
            scanInterpolatedString();
        } else {
            scanIdentifier();
        }
        return;
    case '"':
        scanString();
        return;
    case '\n':
    case '\r':
    case kCrLf:
        addToken(TokenType::newline);
        newLine();
        return;
    case '_': {
        const int next = peek();
        if (next == kPastEnd || isLineBreak(next)) {
            if (next != kPastEnd) advance();
            newLine();
        } else {
            scanIdentifier();
        }
        return;
    }
    case ' ':
    case '\t':
    case '\v':
    case '\f':
    {
        // A run of blanks makes no token: taken in one call, the single-byte ones at once.
        const PlainRun run = plainRunAt(current);
        const std::size_t from = current;
        while (current < run.end && (source[current + run.shift] == ' ' || source[current + run.shift] == '\t'))
            ++current;
        column += std::int64_t(current - from);
        return;
    }
    default:
        if (c >= 0 && c < 0x80) {
            if (isAsciiDigit(c))
                scanNumber();
            else if (isAsciiLetter(c))
                scanIdentifier();
            else
                addToken(TokenType::lineContinuation);
        } else if (isNumber(current - 1)) {
            scanNumber();
        } else if (isLetter(current - 1)) {
            scanIdentifier();
        } else if (!isBlank(current - 1)) {
            addToken(TokenType::lineContinuation);
        }
        return;
    }
}

void Lexer::scanComment() {
    while (true) {
        // Single-byte characters up to the line feed, a lone CR still counting a line.
        const PlainRun run = plainRunAt(current);
        for (; current < run.end; ++current) {
            const char c = source[current + run.shift];
            if (c == '\n') break;
            if (c == '\r') {
                newLine();
            } else {
                ++column;
            }
        }
        if (current < run.end || isAtEnd() || isLineEnd(peek())) break;
        advanceCounted(); // a wide character
    }
    addToken(TokenType::comment);
}

void Lexer::scanNumber() {
    if (wide.empty()) {
        while (isAsciiDigit(peek()))
            advance();
    } else {
        while (isNumber(current))
            advance();
    }
    if (peek() == '.' && isNumber(current + 1)) {
        advance();
        while (isNumber(current))
            advance();
        addToken(TokenType::doubleLiteral);
    } else {
        addToken(TokenType::integerLiteral);
    }
}

void Lexer::scanIdentifier() {
    while (true) {
        // ASCII word bytes at once; a wide character continues the word when it is a letter or a number.
        const PlainRun run = plainRunAt(current);
        const std::size_t from = current;
        while (current < run.end && isAsciiWordByte(static_cast<unsigned char>(source[current + run.shift])))
            ++current;
        column += std::int64_t(current - from);
        if (current < run.end || isAtEnd() || !(isLetter(current) || isNumber(current))) break;
        advance();
    }
    if (!keepsWords) return;
    const std::size_t begin = byteOffset(start);
    const std::string_view text = source.substr(begin, byteOffset(current) - begin);
    if (text.size() == current - start) // one byte a character: ASCII throughout
        addToken(packedKeywords().find(text).value_or(TokenType::identifier));
    else
        addToken(findKeyword(text).value_or(TokenType::identifier));
}

void Lexer::takePlainRun(std::string& buffer, bool interpolated) {
    // Bit 1: ends a plain string's run; bit 2: an interpolated string's.
    static constexpr std::array<std::uint8_t, 256> kRunEnd = [] {
        std::array<std::uint8_t, 256> table{};
        for (unsigned char c : {'"', '\\', '\n', '\r'}) table[c] = 3;
        table['{'] = 2;
        return table;
    }();
    const std::uint8_t end = interpolated ? 2 : 1;
    const PlainRun run = plainRunAt(current);
    const std::size_t from = current;
    while (current < run.end && !(kRunEnd[static_cast<unsigned char>(source[current + run.shift])] & end))
        ++current;
    buffer.append(source, from + run.shift, current - from);
    column += std::int64_t(current - from);
}

void Lexer::scanString() {
    const std::int64_t stringLine = line;
    std::string buffer;
    while (true) {
        takePlainRun(buffer, false);
        const int c = peek();
        if (c == kPastEnd || c == '"' || isLineEnd(c)) break;
        advanceCounted();
        if (c != '\\') {
            buffer += charText(current - 1);
            continue;
        }
        if (isAtEnd()) break;
        const int e = advanceCounted();
        if (appendSharedEscape(e, buffer)) continue;
        switch (e) {
        case '0':
            buffer += '\0';
            break;
        case 'u': {
            std::uint32_t value = 0;
            int digits = 0;
            // The digits are code points: a digit with a mark typed after it is one character to the
            // lexer, yet the digit still belongs to the escape and the mark follows its code point.
            std::string_view marks;
            while (digits < 4 && marks.empty()) {
                const int c = peek();
                if (hexDigitValue(char32_t(c)) >= 0) {
                    value = value * 16 + std::uint32_t(hexDigitValue(char32_t(advance())));
                } else if (c == kOther && hexDigitValue(char32_t(charText(current).front())) >= 0) {
                    const std::string_view character = charText(current);
                    value = value * 16 + std::uint32_t(hexDigitValue(char32_t(character.front())));
                    marks = character.substr(1);
                    advance();
                } else {
                    break;
                }
                ++digits;
            }
            if (digits > 0 && !(value >= 0xD800 && value <= 0xDFFF)) appendUtf8(buffer, value);
            buffer += marks;
            break;
        }
        default:
            buffer += '\\';
            buffer += charText(current - 1);
            break;
        }
    }
    if (peek() == '"') advance();
    addToken(TokenType::stringLiteral, std::move(buffer), stringLine, startColumn);
}

void Lexer::scanInterpolatedString() {
    const std::int64_t stringLine = line;
    const std::size_t firstToken = output.size();
    // A lexeme is made only for a kind that is kept.
    auto emit = [&](TokenType type, auto&& lexeme) {
        if (kept.test(std::size_t(type)))
            addToken(type, std::string(std::forward<decltype(lexeme)>(lexeme)), stringLine, column);
    };
    addToken(TokenType::leftParen, "(", stringLine, startColumn);
    std::string buffer;
    bool firstPart = true;
    while (true) {
        takePlainRun(buffer, true);
        const int c = peek();
        if (c == kPastEnd || c == '"' || isLineEnd(c)) break;
        if (c == '{') {
            advance();
            if (!buffer.empty()) {
                if (!firstPart) emit(TokenType::plus, "+");
                emit(TokenType::stringLiteral, std::move(buffer));
                buffer.clear();
            } else if (firstPart) {
                emit(TokenType::stringLiteral, "");
            }
            emit(TokenType::plus, "+");
            emit(TokenType::leftParen, "(");

            const std::size_t expressionStart = current;
            int braces = 1;
            while (!isAtEnd()) {
                const int ch = peek();
                if (ch == '{') ++braces;
                if (ch == '}' && --braces == 0) break;
                advanceCounted();
            }
            const std::size_t begin = byteOffset(expressionStart);
            const std::string_view expression =
                source.substr(begin, byteOffset(current) - begin);
            if (depth + 1 >= kMaxInterpolationDepth) {
                emit(TokenType::lineContinuation, "$\"");
            } else {
                Lexer inner(expression, depth + 1);
                inner.kept = kept;
                inner.keepsWords = keepsWords;
                inner.skims = skims;
                if (kept.all()) inner.output.reserve(expression.size() / 2 + 16);
                while (!inner.isAtEnd()) {
                    inner.beginToken();
                    inner.scanToken();
                }
                for (Token& token : inner.output) {
                    if (token.type == TokenType::newline) continue;
                    token.line = stringLine;
                    token.column = column;
                    output.push_back(std::move(token));
                }
            }
            if (peek() == '}') advance();
            emit(TokenType::rightParen, ")");
            emit(TokenType::dot, ".");
            emit(TokenType::identifier, "ToString");
            emit(TokenType::leftParen, "(");
            emit(TokenType::rightParen, ")");
            firstPart = false;
        } else if (c == '\\') {
            advance();
            if (isAtEnd()) break;
            const int e = advanceCounted();
            if (appendSharedEscape(e, buffer)) continue;
            switch (e) {
            case '{':
                buffer += '{';
                break;
            case '}':
                buffer += '}';
                break;
            default:
                buffer += '\\';
                buffer += charText(current - 1);
                break;
            }
        } else {
            advanceCounted();
            buffer += charText(current - 1);
        }
    }
    if (!buffer.empty()) {
        if (!firstPart) emit(TokenType::plus, "+");
        emit(TokenType::stringLiteral, std::move(buffer));
    } else if (firstPart) {
        emit(TokenType::stringLiteral, "");
    }
    if (peek() == '"') advance();
    emit(TokenType::rightParen, ")");
    const std::size_t begin = byteOffset(start);
    for (std::size_t i = firstToken; i < output.size(); ++i) {
        output[i].offset = std::uint32_t(begin);
        output[i].length = std::uint32_t(byteOffset(current) - begin);
    }
}

std::vector<Token> tokenize(std::string_view source) {
    Lexer lexer(source);
    // Programs run at about three bytes a token; untouched capacity costs no memory, a regrowth copies
    // every token. (A parse that streams its tokens takes them a few at a time.)
    lexer.tokens().reserve(source.size() / 2 + 16);
    while (!lexer.isAtEnd()) {
        lexer.beginToken();
        lexer.scanToken();
    }
    std::vector<Token> tokens = std::move(lexer.tokens());
    tokens.push_back(lexer.eofToken());
    return tokens;
}

} // namespace tolvarine
