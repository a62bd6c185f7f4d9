#include "forms/model/FormCodeText.h"

#include "language/syntax/Lexer.h"
#include "language/values/UnicodeText.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace tolvarine {

namespace {

// The first `c` among units[from, to), or -1: four units compared at a step, as one 64-bit word.
int32_t findUnit(const char16_t* units, int32_t from, int32_t to, char16_t c) {
    constexpr std::uint64_t kOnes = 0x0001000100010001ull, kHighs = 0x8000800080008000ull;
    const std::uint64_t pattern = kOnes * c;
    int32_t i = from;
    for (; i + 4 <= to; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + i, sizeof word);
        const std::uint64_t x = word ^ pattern; // a unit equal to `c` is zero here
        if ((x - kOnes) & ~x & kHighs) break;
    }
    for (; i < to; ++i)
        if (units[i] == c) return i;
    return -1;
}

// The word [from, to) of `text` case-folded, as UTF-8; an ASCII word in lower case without ICU.
std::string foldedWord(const icu::UnicodeString& text, int32_t from, int32_t to) {
    std::string out;
    for (int32_t i = from; i < to; ++i) {
        const char16_t c = text.charAt(i);
        if (c >= 0x80) {
            icu::UnicodeString word(text, from, to - from);
            word.foldCase();
            out.clear();
            word.toUTF8String(out);
            return out;
        }
        out += c >= u'A' && c <= u'Z' ? char(c - u'A' + 'a') : char(c);
    }
    return out;
}

} // namespace

bool isWordCharacter(UChar32 c) {
    return u_isalnum(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_charType(c) == U_CONNECTOR_PUNCTUATION ||
           (U_GET_GC_MASK(c) & U_GC_M_MASK) || u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL);
}

namespace {

// Where the word that ends at `end` begins (`end` itself when none does).
int32_t wordStartBefore(const icu::UnicodeString& text, int32_t end) {
    int32_t begin = end;
    while (begin > 0) {
        int32_t before = begin;
        UChar32 c = 0;
        U16_PREV(text.getBuffer(), 0, before, c);
        if (!isWordCharacter(c)) break;
        begin = before;
    }
    return begin;
}

} // namespace

FormCodeText::FormCodeText(std::string_view utf8) : source(utf8) {
    // One pass: ASCII widens unit for unit, and every other character is decoded as the general
    // conversion does it (an ill-formed sequence one U+FFFD). Where a character's bytes and units differ
    // in number, a new run of the unit-to-byte map begins; a surrogate pair's second unit maps to the
    // character's first byte, as its first does.
    const auto n = int32_t(std::min<std::size_t>(source.size(), INT32_MAX));
    char16_t* units = text.getBuffer(std::max<int32_t>(n, 1)); // never more units than bytes
    if (units) {
        const auto* b = reinterpret_cast<const uint8_t*>(source.data());
        int32_t i = 0, k = 0;
        while (i < n) {
            const auto high = int32_t(std::min<std::size_t>(firstHighByte(source, std::size_t(i)), std::size_t(n)));
            for (; i < high; ++i)
                units[k++] = char16_t(b[i]);
            if (i == n) break;
            const int32_t at = i;
            UChar32 c = 0;
            U8_NEXT(b, i, n, c);
            if (c < 0) c = 0xFFFD;
            U16_APPEND_UNSAFE(units, k, c);
            if (c >= 0x10000) unitRuns.push_back({k - 1, std::uint32_t(at)});
            if (c >= 0x10000 || i - at > 1) unitRuns.push_back({k, std::uint32_t(i)});
        }
        text.releaseBuffer(k);
    }
    if (unitRuns.empty()) {
        // Units and bytes line up: the line feeds are found in the bytes.
        for (const char* p = source.data(); (p = static_cast<const char*>(
                                                 std::memchr(p, '\n', std::size_t(source.data() + source.size() - p))));
             ++p)
            lineFeeds.push_back(int32_t(p - source.data()));
    } else {
        const char16_t* units = text.getBuffer();
        const int32_t n = units ? text.length() : 0;
        for (int32_t i = findUnit(units, 0, n, u'\n'); i >= 0; i = findUnit(units, i + 1, n, u'\n'))
            lineFeeds.push_back(i);
    }

    // Tokens are taken in batches and dropped, so a large text never holds all of its tokens at once.
    // Only comments, strings and line ends are asked of the lexer; every token of an interpolated string,
    // its string parts among them, carries the span of the whole string. A line feed that ends no line to
    // the lexer (one after a "_" that continues the statement) is known by the line end it lacks.
    Lexer lexer(source);
    lexer.keepOnly({TokenType::comment, TokenType::stringLiteral, TokenType::newline});
    std::vector<std::size_t> lineEnds; // byte offsets of the line feeds that end a line
    auto take = [&](std::vector<Token>& batch) {
        for (Token& token : batch) {
            if (token.type == TokenType::newline) {
                const std::size_t last = std::size_t(token.offset) + token.length - 1;
                if (token.length > 0 && last < source.size() && source[last] == '\n')
                    lineEnds.push_back(last);
                continue;
            }
            if (token.length == 0) continue;
            const bool comment = token.type == TokenType::comment;
            const int32_t from = position(token.offset);
            const int32_t to = position(std::size_t(token.offset) + token.length);
            if (!masked.empty() && from < masked.back().to) continue; // a token of the same string
            masked.push_back(Range{from, to, comment, literals.size()});
            if (!comment) {
                // Closed by a quote after the opening one that no backslash escapes.
                const std::size_t begin = token.offset, end = std::size_t(token.offset) + token.length;
                const std::size_t opening = source[begin] == '$' ? begin + 1 : begin;
                std::size_t escapes = 0;
                while (end >= 2 + escapes && end - 2 - escapes > opening && source[end - 2 - escapes] == '\\')
                    ++escapes;
                if (!(end >= opening + 2 && source[end - 1] == '"' && escapes % 2 == 0)) unclosed.push_back(from);
            }
            // An interpolated string ("$\"...") has no literal contents of its own.
            const bool plain = !comment && source[token.offset] == '"';
            literals.push_back(plain ? std::move(token.lexeme) : std::string());
        }
        batch.clear();
    };
    while (!lexer.isAtEnd()) {
        lexer.beginToken();
        lexer.scanToken();
        if (lexer.tokens().size() >= 512) take(lexer.tokens());
    }
    take(lexer.tokens());
    joinContinuedLines(lineEnds);
    // Positions in text order pass the comments and literals once, not by a search each.
    auto inCode = [this](std::vector<Range>::const_iterator& range, int32_t at) {
        while (range != masked.end() && range->to <= at)
            ++range;
        return range == masked.end() || at < range->from;
    };
    auto range = masked.cbegin();
    for (int32_t i = find(u'}', 0, length()); i >= 0; i = find(u'}', i + 1, length())) {
        if (!inCode(range, i)) continue;
        int32_t j = i + 1;
        while (j < text.length() && u_isWhitespace(text.charAt(j)))
            ++j;
        if (j < text.length() && text.charAt(j) == u')') closers.push_back(i);
    }
    range = masked.cbegin();
    for (int32_t i = find(u'.', 0, length()); i >= 0; i = find(u'.', i + 1, length())) {
        if (!inCode(range, i)) continue;
        MemberSite site{i, {}};
        for (int32_t j = i + 1; j < text.length(); ++j) {
            const char16_t c = text.charAt(j);
            if (c >= u'A' && c <= u'Z')
                site.word += char(c - u'A' + 'a');
            else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')
                site.word += char(c);
            else
                break;
        }
        if (site.word.empty()) continue;
        // The receiver as a search for a word before the match takes it.
        const int32_t begin = wordStartBefore(text, i);
        if (begin < i) sitesByReceiver[foldedWord(text, begin, i)].push_back(sites.size());
        sites.push_back(std::move(site));
    }
    findBodies();
}

void FormCodeText::joinContinuedLines(const std::vector<std::size_t>& lineEnds) {
    auto end = lineEnds.begin();
    for (const int32_t feed : lineFeeds) {
        const std::size_t byte = byteOffset(feed);
        while (end != lineEnds.end() && *end < byte)
            ++end;
        if (end != lineEnds.end() && *end == byte) {
            lineEndFeeds.push_back(feed);
            continue;
        }
        if (maskedUntil(feed)) continue;
        // The lexer takes a "_" just before a line break as a continuation, so the patterns see one line:
        // the "_" and the break read as blanks.
        int32_t at = feed;
        if (at > 0 && text.charAt(at - 1) == u'\r') --at;
        if (at == 0 || text.charAt(at - 1) != u'_') continue;
        for (int32_t i = at - 1; i <= feed; ++i)
            text.setCharAt(i, u' ');
        continuations.push_back(feed);
    }
}

bool FormCodeText::continues(int32_t lineFeed) const {
    return std::binary_search(continuations.begin(), continuations.end(), lineFeed);
}

int32_t FormCodeText::statementEndFrom(int32_t position) const {
    int depth = 0;
    auto masked = nextMasked(position);
    auto feed = std::lower_bound(lineEndFeeds.begin(), lineEndFeeds.end(), position);
    for (int32_t i = position; i < text.length(); ++i) {
        if (masked && i >= masked->from) {
            i = masked->to - 1;
            masked = nextMasked(masked->to);
            continue;
        }
        const char16_t c = text.charAt(i);
        if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            if (depth > 0) --depth;
        } else if (c == u'\n') {
            while (feed != lineEndFeeds.end() && *feed < i)
                ++feed;
            if (depth == 0 && feed != lineEndFeeds.end() && *feed == i) return i;
        }
    }
    return -1;
}

const std::vector<std::size_t>* FormCodeText::sitesOn(std::string_view receiver) const {
    const icu::UnicodeString word =
        icu::UnicodeString::fromUTF8(icu::StringPiece(receiver.data(), int32_t(receiver.size())));
    const auto found = sitesByReceiver.find(foldedWord(word, 0, word.length()));
    return found == sitesByReceiver.end() ? nullptr : &found->second;
}

void FormCodeText::findBodies() {
    // Declarations, blocks and their ends open their statements: a statement is looked at by its first
    // word, and a line that begins inside a comment or a string literal, or that a "_" before it continues,
    // is passed over.
    const int32_t n = text.length();
    auto skipBlanks = [&](int32_t i) {
        while (i < n && (text.charAt(i) == u' ' || text.charAt(i) == u'\t'))
            ++i;
        return i;
    };
    // The ASCII word at `i` in lower case, and the position after it.
    auto wordAt = [&](int32_t i) {
        std::string word;
        while (i < n && word.size() < 9) {
            const char16_t c = text.charAt(i);
            if (c >= u'A' && c <= u'Z')
                word += char(c - u'A' + 'a');
            else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_')
                word += char(c);
            else
                break;
            ++i;
        }
        return std::pair{word, i};
    };
    // What an opening word opens, named by the word its "End" takes.
    auto opened = [](const std::string& w) -> std::string {
        if (w == "function" || w == "sub" || w == "class" || w == "if" || w == "select" || w == "for" ||
            w == "while" || w == "do" || w == "try")
            return w;
        return {};
    };
    // Whether the If statement on [from, to) ends with its "Then", so that its block runs on the lines
    // after it; one with a statement after "Then" is a block of its own line.
    auto thenEndsLine = [&](int32_t from, int32_t to) {
        bool then = false;
        for (int32_t i = from; i < to;) {
            if (auto until = maskedUntil(i)) {
                if (commentStartIn(i, i + 1)) break;
                then = false;
                i = *until;
                continue;
            }
            const char16_t c = text.charAt(i);
            if (c == u' ' || c == u'\t' || c == u'\r') {
                ++i;
                continue;
            }
            const auto [word, after] = wordAt(i);
            then = word == "then" && (after >= to || !isWordCharacter(text.charAt(after)));
            i = word.empty() ? i + 1 : after;
            while (i < to && isWordCharacter(text.charAt(i)))
                ++i;
        }
        return then;
    };
    std::vector<std::pair<std::size_t, std::string>> open;
    auto close = [&](const std::string& kind, int32_t end) {
        auto found =
            std::find_if(open.rbegin(), open.rend(), [&](const auto& o) { return o.second == kind; });
        if (found == open.rend()) return;
        const std::size_t keep = std::size_t(open.rend() - found) - 1;
        for (std::size_t i = keep; i < open.size(); ++i)
            bodyList[open[i].first].to = end;
        open.resize(keep);
    };
    auto range = masked.cbegin();
    for (std::size_t k = 0; k <= lineFeeds.size(); ++k) {
        const int32_t lineStart = k == 0 ? 0 : lineFeeds[k - 1] + 1;
        if (k > 0 && continues(lineFeeds[k - 1])) continue;
        std::size_t last = k;
        while (last < lineFeeds.size() && continues(lineFeeds[last]))
            ++last;
        const int32_t lineEnd = last < lineFeeds.size() ? lineFeeds[last] : n;
        const int32_t at = skipBlanks(lineStart);
        while (range != masked.cend() && range->to <= at)
            ++range;
        if (range != masked.cend() && range->from <= at) continue;
        const auto [word, after] = wordAt(at);
        const int outer = open.empty() ? -1 : int(open.back().first);
        if (const std::string kind = opened(word); !kind.empty()) {
            if (kind == "if" && !thenEndsLine(after, lineEnd)) {
                bodyList.push_back(Body{lineStart, lineEnd, outer});
                continue;
            }
            bodyList.push_back(Body{lineStart, n, outer});
            open.emplace_back(bodyList.size() - 1, kind);
        } else if (word == "next") {
            close("for", lineEnd);
        } else if (word == "loop") {
            close("do", lineEnd);
        } else if (word == "end" && after < n &&
                   (text.charAt(after) == u' ' || text.charAt(after) == u'\t')) {
            const std::string kind = opened(wordAt(skipBlanks(after)).first);
            if (!kind.empty() && kind != "do") close(kind, lineEnd);
        }
    }
}

std::optional<int32_t> FormCodeText::unclosedLiteralIn(int32_t from, int32_t to) const {
    const auto it = std::lower_bound(unclosed.begin(), unclosed.end(), from);
    if (it == unclosed.end() || *it >= to) return std::nullopt;
    return *it;
}

int FormCodeText::bodyAt(int32_t position) const {
    auto after = std::upper_bound(bodyList.begin(), bodyList.end(), position,
                                  [](int32_t p, const Body& b) { return p < b.from; });
    if (after == bodyList.begin()) return -1;
    int index = int(after - bodyList.begin()) - 1;
    while (index >= 0 && bodyList[std::size_t(index)].to <= position)
        index = bodyList[std::size_t(index)].outer;
    return index;
}

std::vector<std::pair<int32_t, int32_t>> FormCodeText::bodiesIn(int32_t from, int32_t to) const {
    std::vector<std::pair<int32_t, int32_t>> met;
    for (const Body& b : bodyList) {
        if (b.from >= to) break;
        if (b.to > from) met.emplace_back(std::max(b.from, from) - from, std::min(b.to, to) - from);
    }
    return met;
}

int32_t FormCodeText::find(char16_t c, int32_t from, int32_t to) const {
    if (from >= to) return -1;
    if (c < 0x80 && continuations.empty()) {
        // An ASCII character is one byte and one unit, and no other byte or unit equals it: the C
        // library's search over the bytes, many a step (not where a continuation reads as blanks).
        if (unitRuns.empty()) {
            const void* found = std::memchr(source.data() + from, int(c), std::size_t(to - from));
            return found ? int32_t(static_cast<const char*>(found) - source.data()) : -1;
        }
        const std::size_t begin = byteOffset(from), end = byteOffset(to);
        const void* found = std::memchr(source.data() + begin, int(c), end - begin);
        if (!found) return -1;
        return position(std::size_t(static_cast<const char*>(found) - source.data()));
    }
    return findUnit(text.getBuffer(), from, to, c);
}

std::optional<int32_t> FormCodeText::dictionaryCloserFrom(int32_t at) const {
    auto it = std::lower_bound(closers.begin(), closers.end(), at);
    if (it == closers.end()) return std::nullopt;
    return *it;
}

std::size_t FormCodeText::byteOffset(int32_t at) const {
    if (unitRuns.empty()) return std::size_t(at);
    at = std::clamp<int32_t>(at, 0, text.length());
    auto run = std::upper_bound(unitRuns.begin(), unitRuns.end(), at,
                                [](int32_t unit, const UnitRun& r) { return unit < r.unit; });
    if (run == unitRuns.begin()) return std::size_t(at);
    --run;
    return run->byte + std::size_t(at - run->unit);
}

// The first unit whose byte offset is `offset` or more (one past the last unit when none is).
int32_t FormCodeText::position(std::size_t offset) const {
    if (unitRuns.empty()) return int32_t(offset);
    // The last run that begins before `offset`; the units before the first run begin at byte 0.
    auto run = std::lower_bound(unitRuns.begin(), unitRuns.end(), offset,
                                [](const UnitRun& r, std::size_t o) { return r.byte < o; });
    const int32_t next = run == unitRuns.end() ? text.length() + 1 : run->unit;
    const std::size_t unit = run == unitRuns.begin() ? offset
                                                     : std::size_t((run - 1)->unit) + (offset - (run - 1)->byte);
    return int32_t(std::min<std::size_t>(unit, std::size_t(next)));
}

std::string FormCodeText::slice(int32_t from, int32_t to) const {
    const std::size_t a = byteOffset(from);
    return source.substr(a, byteOffset(to) - a);
}

std::int64_t FormCodeText::lineOf(int32_t at) const {
    return std::int64_t(std::lower_bound(lineFeeds.begin(), lineFeeds.end(), at) - lineFeeds.begin()) + 1;
}

std::optional<int32_t> FormCodeText::maskedUntil(int32_t at) const {
    auto it = std::upper_bound(masked.begin(), masked.end(), at,
                               [](int32_t p, const Range& r) { return p < r.from; });
    if (it == masked.begin()) return std::nullopt;
    --it;
    if (at < it->to) return it->to;
    return std::nullopt;
}

std::optional<FormCodeText::MaskedRange> FormCodeText::nextMasked(int32_t position) const {
    auto it = std::upper_bound(masked.begin(), masked.end(), position,
                               [](int32_t p, const Range& r) { return p < r.to; });
    if (it == masked.end()) return std::nullopt;
    return MaskedRange{it->from, it->to, !it->comment && text.charAt(it->from) == u'"'};
}

std::optional<int32_t> FormCodeText::commentStartIn(int32_t from, int32_t to) const {
    auto it = std::lower_bound(masked.begin(), masked.end(), from,
                               [](const Range& r, int32_t p) { return r.from < p; });
    for (; it != masked.end() && it->from < to; ++it)
        if (it->comment) return it->from;
    return std::nullopt;
}

std::optional<FormCodeText::Literal> FormCodeText::stringLiteralAt(int32_t at) const {
    auto it = std::lower_bound(masked.begin(), masked.end(), at,
                               [](const Range& r, int32_t p) { return r.from < p; });
    if (it == masked.end() || it->from != at || it->comment || text.charAt(at) != u'"') return std::nullopt;
    return Literal{literals[it->literal], it->to};
}

namespace {

// Compiled patterns by their text. Compiling a case-insensitive pattern takes milliseconds (ICU closes
// each of its classes over case), and the writers compile the same few patterns at every edit, the
// inspector's drags many times a second. ICU lets any number of threads make matchers of one pattern.
std::shared_ptr<const icu::RegexPattern> compiledPattern(std::string_view pattern, bool caseInsensitive) {
    // Patterns that name a variable or a control differ from program to program: the store is emptied
    // when it is full rather than growing without end.
    constexpr std::size_t kKept = 512;
    static std::mutex lock;
    static std::unordered_map<std::string, std::shared_ptr<const icu::RegexPattern>> kept;
    std::string key(1, caseInsensitive ? 'i' : 's');
    key += pattern;
    {
        std::lock_guard guard(lock);
        if (const auto found = kept.find(key); found != kept.end()) return found->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), int32_t(pattern.size())));
    std::shared_ptr<const icu::RegexPattern> made(
        icu::RegexPattern::compile(source, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status)) made.reset();
    std::lock_guard guard(lock);
    if (kept.size() >= kKept) kept.clear();
    kept.emplace(std::move(key), made);
    return made;
}

} // namespace

FormPattern::FormPattern(std::string_view pattern, bool caseInsensitive)
    : compiled(compiledPattern(pattern, caseInsensitive)) {}

FormPattern FormPattern::withReceiver(std::string_view pattern, bool caseInsensitive,
                                      std::vector<std::string> members,
                                      std::vector<std::string> memberPrefixes) {
    FormPattern p(pattern, caseInsensitive);
    p.receiver = true;
    p.members = std::move(members);
    p.memberPrefixes = std::move(memberPrefixes);
    return p;
}

FormPattern FormPattern::withKey(std::string_view pattern, std::string key) {
    FormPattern p(pattern, false);
    p.key = std::move(key);
    return p;
}

namespace {

// Whether a character can stand in the head of a statement before a pattern's key: more than white
// space, word characters and "=" (every non-ASCII character counts), never less.
bool inStatementHead(char16_t c) {
    return c >= 0x80 || c <= 0x20 || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') ||
           (c >= u'A' && c <= u'Z') || c == u'_' || c == u'=';
}

} // namespace

bool FormPattern::findByKey(icu::RegexMatcher& matcher, const icu::UnicodeString& input, const FormCodeText* text,
                            int32_t from, int32_t to, UErrorCode& status) const {
    const char16_t* units = input.getBuffer();
    const auto length = int32_t(key.size());
    int32_t tried = from; // every start before this has been tried
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c; };
    // The key's first character that is no letter (the "." of "form.window(") has one case only: the
    // search runs from one of those to the next.
    int32_t anchor = 0;
    while (anchor < length && key[std::size_t(anchor)] >= 'a' && key[std::size_t(anchor)] <= 'z')
        ++anchor;
    for (int32_t k = from; k + length <= to; ++k) {
        if (anchor < length) {
            const auto c = char16_t(key[std::size_t(anchor)]);
            const int32_t last = to - length + anchor + 1;
            const int32_t at = text ? text->find(c, k + anchor, last) : findUnit(units, k + anchor, last, c);
            if (at < 0) break;
            k = at - anchor;
        }
        int32_t i = 0;
        while (i < length && lower(units[k + i]) == char16_t(key[std::size_t(i)]))
            ++i;
        if (i < length) continue;
        // A match that holds this occurrence starts in the head before it; one that starts further back
        // would take in a character no head holds.
        int32_t start = k;
        while (start > tried && inStatementHead(units[start - 1]))
            --start;
        for (; start <= k; ++start) {
            matcher.region(start, to, status);
            if (U_FAILURE(status)) return false;
            if (matcher.lookingAt(status)) return true;
            if (U_FAILURE(status)) return false;
        }
        tried = k + 1;
    }
    return false;
}

FormPattern::FormPattern(FormPattern&&) noexcept = default;
FormPattern::~FormPattern() = default;

template <class Visit>
void FormPattern::search(const icu::UnicodeString& input, const FormCodeText* masks, int32_t from, int32_t to,
                         Visit&& visit, const std::vector<std::size_t>* onlySites) const {
    if (!compiled || from >= to) return;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status)) return;
    matcher->useTransparentBounds(true);
    matcher->useAnchoringBounds(false);
    // With the member words known, the pattern is tried only where one of them follows a "." in code.
    const bool bySite = receiver && masks && (!members.empty() || !memberPrefixes.empty());
    // The sites tried, in order: all of them, or the listed ones.
    const std::size_t siteCount =
        !bySite ? 0 : onlySites ? onlySites->size() : masks->memberSites().size();
    auto siteAt = [&](std::size_t k) -> const FormCodeText::MemberSite& {
        return masks->memberSites()[onlySites ? (*onlySites)[k] : k];
    };
    std::size_t next = 0;
    if (bySite) {
        std::size_t low = 0, high = siteCount;
        while (low < high) {
            const std::size_t mid = (low + high) / 2;
            if (siteAt(mid).dot < from)
                low = mid + 1;
            else
                high = mid;
        }
        next = low;
    }
    auto wanted = [&](const std::string& word) {
        if (std::find(members.begin(), members.end(), word) != members.end()) return true;
        return std::any_of(memberPrefixes.begin(), memberPrefixes.end(),
                           [&](const std::string& p) { return word.rfind(p, 0) == 0; });
    };
    int32_t at = from;
    while (at < to) {
        if (bySite) {
            // Never past the region: a window's search must not walk the member sites of every window after it.
            while (next < siteCount && siteAt(next).dot < to && (siteAt(next).dot < at || !wanted(siteAt(next).word)))
                ++next;
            if (next >= siteCount || siteAt(next).dot >= to) return;
            matcher->region(siteAt(next).dot, to, status);
            ++next;
            if (U_FAILURE(status)) return;
            if (!matcher->lookingAt(status)) {
                if (U_FAILURE(status)) return;
                continue;
            }
        } else if (!key.empty()) {
            if (!findByKey(*matcher, input, masks, at, to, status)) return;
        } else {
            matcher->region(at, to, status);
            if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return;
        }
        FormMatch m;
        m.start = matcher->start(status);
        m.end = matcher->end(status);
        const int32_t count = matcher->groupCount();
        m.groups.resize(std::size_t(count) + 1);
        for (int32_t g = 0; g <= count; ++g)
            m.groups[std::size_t(g)] = {matcher->start(g, status), matcher->end(g, status)};
        if (U_FAILURE(status)) return;
        if (receiver) {
            // The word before the match, as "\\b(\\w+)" would take it.
            const int32_t begin = wordStartBefore(input, m.start);
            if (begin == m.start) {
                at = m.start + 1;
                continue;
            }
            m.groups[1] = {begin, m.start};
            m.start = begin;
        }
        if (masks) {
            if (auto until = masks->maskedUntil(m.start)) {
                at = std::max(*until, m.start + 1);
                continue;
            }
        }
        const int32_t end = m.end;
        const int32_t start = m.start;
        if (!visit(std::move(m))) return;
        at = std::max(end, start + 1);
    }
}

std::vector<FormMatch> FormPattern::findAll(const FormCodeText& text, int32_t from, int32_t to,
                                            bool statements) const {
    std::vector<FormMatch> all;
    search(text.utf16(), statements ? &text : nullptr, from, to, [&](FormMatch m) {
        all.push_back(std::move(m));
        return true;
    });
    return all;
}

std::vector<FormMatch> FormPattern::findAllOn(const FormCodeText& text, std::string_view receiverWord,
                                              int32_t from, int32_t to) const {
    std::vector<FormMatch> all;
    const std::vector<std::size_t>* only = text.sitesOn(receiverWord);
    if (!only) return all;
    search(
        text.utf16(), &text, from, to,
        [&](FormMatch m) {
            all.push_back(std::move(m));
            return true;
        },
        only);
    return all;
}

std::optional<FormMatch> FormPattern::findFirst(const FormCodeText& text, int32_t from, int32_t to,
                                                bool statements) const {
    std::optional<FormMatch> first;
    search(text.utf16(), statements ? &text : nullptr, from, to, [&](FormMatch m) {
        first = std::move(m);
        return false;
    });
    return first;
}

void FormPattern::forEach(const FormCodeText& text, int32_t from, int32_t to,
                          const std::function<bool(FormMatch)>& visit, bool statements) const {
    search(text.utf16(), statements ? &text : nullptr, from, to, [&](FormMatch m) { return visit(std::move(m)); });
}

std::vector<FormMatch> FormPattern::findAll(const icu::UnicodeString& text, int32_t from, int32_t to) const {
    std::vector<FormMatch> all;
    search(text, nullptr, from, to, [&](FormMatch m) {
        all.push_back(std::move(m));
        return true;
    });
    return all;
}

bool FormPattern::matchesExactly(const icu::UnicodeString& input, int32_t from, int32_t to) const {
    if (!compiled) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status)) return false;
    matcher->useTransparentBounds(true);
    matcher->region(from, to, status);
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

std::string escapePattern(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (std::string_view("\\^$.|?*+()[]{}/-#&~<>=!:, \"'`@%").find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string foldCase(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    u.foldCase();
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            const auto ux = static_cast<unsigned char>(x), uy = static_cast<unsigned char>(y);
            if (ux >= 0x80 || uy >= 0x80) return x == y;
            return std::tolower(ux) == std::tolower(uy);
        }))
        return true;
    return foldCase(a) == foldCase(b);
}

} // namespace tolvarine
