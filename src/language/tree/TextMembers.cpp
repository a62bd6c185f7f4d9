// The members of texts. Positions and lengths count user-perceived characters (grapheme clusters);
// ASCII text without CR LF is one character per byte and never reaches the break iterator. Searching
// compares canonically equivalent texts as equal (a precomposed and a combining accent match) and only
// matches whole characters.
#include "language/tree/BuiltinMembers.h"
#include "language/tree/BuiltinMembersSupport.h"
#include "language/tree/InterpreterStatements.h"
#include "language/values/SameBytes.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace tolvarine {

namespace {

using members::kProperty;
using members::MemberCall;
using members::textTable;
using members::MemberTable;

// ---------------------------------------------------------------------------------------------------
// Characters and code points

// Whether a character begins at byte `at` of a text (its two ends count): of an ASCII text every byte
// but the LF of a CR LF pair.
inline bool isBoundaryIn(std::string_view text, bool ascii, std::size_t at) {
    if (at == 0 || at >= text.size()) return true;
    // Between two ASCII bytes (most places a search meets) only CR LF is joined, in any text.
    const auto after = static_cast<unsigned char>(text[at]), last = static_cast<unsigned char>(text[at - 1]);
    if (ascii || (after | last) < 0x80) return last != '\r' || after != '\n';
    return isCharacterBoundary(text, at);
}

// The characters of a text as byte offsets. A text value's own storage keeps what was found of them, so
// that reading one character costs a bounded walk however long the text is.
class Characters {
public:
    // The count is asked of the value only when needed: a search that only tests where a match begins
    // and ends never counts the text.
    explicit Characters(const TolvarineValue& text)
        : value_(&text), text_(text.textView()), ascii_(text.textIsAscii()) {}
    // A text of no value's (a composed copy): its index lives here.
    explicit Characters(std::string_view text) : text_(text), count_(std::size_t(characterCount(text))) {
        if (count_ != text_.size()) own_ = std::make_unique<CharacterIndex>();
        ascii_ = !own_;
    }
    Characters(const Characters&) = delete;
    Characters& operator=(const Characters&) = delete;

    std::string_view text() const { return text_; }
    std::size_t size() const {
        if (value_) return std::size_t(value_->textCharacterCount());
        return count_;
    }
    std::size_t offset(std::size_t i) const {
        if (value_) return value_->textCharacterOffset(std::int64_t(i));
        if (!own_) return std::min(i, text_.size());
        return i >= count_ ? text_.size() : own_->offset(text_, i);
    }
    std::string_view slice(std::size_t from, std::size_t to) const {
        const std::size_t begin = offset(from);
        return text_.substr(begin, offset(to) - begin);
    }
    bool isAscii() const { return ascii_; }
    // Whether a character begins at a byte offset (the end counts).
    bool isBoundary(std::size_t at) const { return isBoundaryIn(text_, ascii_, at); }
    // The character that begins at a byte offset (size() for the end), or none inside a character.
    std::optional<std::size_t> indexAt(std::size_t byteOffset) const {
        if (value_) {
            std::optional<std::int64_t> found = value_->textCharacterAt(byteOffset);
            return found ? std::optional<std::size_t>(std::size_t(*found)) : std::nullopt;
        }
        if (!own_) return byteOffset;
        return own_->characterAt(text_, byteOffset);
    }

private:
    const TolvarineValue* value_ = nullptr;
    std::string_view text_;
    std::size_t count_ = 0; // of a text of no value's
    bool ascii_ = false;    // ASCII, or (of no value's) a character a byte
    std::unique_ptr<CharacterIndex> own_;
};

// Calls visit(code point, byte offset, byte length) for each code point; malformed bytes come as -1.
template <class Visit> void forEachCodePoint(std::string_view text, Visit visit) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = std::int32_t(text.size());
    for (std::int32_t i = 0; i < length;) {
        std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        visit(c, std::size_t(start), std::size_t(i - start));
    }
}

bool isSpace(UChar32 c) {
    return c == '\t' || c == ' ' || (c > 0x7F && u_charType(c) == U_SPACE_SEPARATOR);
}
bool isLineEnd(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isWhiteSpace(UChar32 c) {
    return isSpace(c) || isLineEnd(c);
}

// A character counts as white space when its first code point has the Unicode White_Space property.
bool isWhiteSpaceCharacter(std::string_view character) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(character.data());
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, std::int32_t(character.size()), c);
    return c >= 0 && u_isUWhiteSpace(c);
}

// The text without code points of a set at both ends: only the code points stripped and one more at
// each end are read.
template <class InSet> std::string_view stripCodePoints(std::string_view text, InSet inSet) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = std::int32_t(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !inSet(c)) break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !inSet(c)) break;
        end = previous;
    }
    return text.substr(std::size_t(begin), std::size_t(end - begin));
}

// The pieces between code points of a set, in order; empty pieces kept.
template <class InSet> std::vector<std::string_view> splitAtCodePoints(std::string_view text, InSet inSet) {
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    forEachCodePoint(text, [&](UChar32 c, std::size_t at, std::size_t length) {
        if (c < 0 || !inSet(c)) return;
        pieces.push_back(text.substr(pieceStart, at - pieceStart));
        pieceStart = at + length;
    });
    pieces.push_back(text.substr(pieceStart));
    return pieces;
}

// ---------------------------------------------------------------------------------------------------
// Searching

constexpr std::size_t kNowhere = std::string_view::npos;

// The first whole-character occurrence of `needle` at or after byte `from` of a text in composed form,
// both compared as bytes: where it begins, kNowhere for none. Its first byte is found by memchr and the
// rest compared in place; only a match's two ends are tested for whole characters. An empty needle never
// occurs. Inline: Contains and IndexOf are mostly this.
[[gnu::always_inline]] inline std::size_t findWholeBytes(std::string_view text, bool ascii, std::string_view needle,
                                                         std::size_t from) {
    const std::size_t n = needle.size();
    if (n == 0 || from > text.size() || n > text.size() - from) return kNowhere;
    const char* const base = text.data();
    const std::size_t lastStart = text.size() - n;
    // Of an ASCII text only a CR LF pair joins two bytes: a match that begins with no LF and ends with no
    // CR is whole.
    const bool whole = ascii && needle[0] != '\n' && needle[n - 1] != '\r';
    for (std::size_t pos = from; pos <= lastStart; ++pos) {
        const void* hit = std::memchr(base + pos, needle[0], lastStart - pos + 1);
        if (!hit) return kNowhere;
        pos = std::size_t(static_cast<const char*>(hit) - base);
        if (sameBytes(base + pos + 1, needle.data() + 1, n - 1) &&
            (whole || (isBoundaryIn(text, ascii, pos) && isBoundaryIn(text, ascii, pos + n))))
            return pos;
    }
    return kNowhere;
}

// Calls visit(where) for each byte `c` of a text, in order: eight bytes compared at a time (where the
// machine stores words little-end first), the bytes equal to `c` marked exactly in a word's high bits.
template <class Visit> void forEachByte(std::string_view text, char c, Visit visit) {
    const char* const bytes = text.data();
    const std::size_t n = text.size();
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kLow = 0x7F7F7F7F7F7F7F7Full;
        const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
        for (; k + 8 <= n; k += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + k, 8);
            const std::uint64_t x = word ^ pattern; // a zero byte where `c` stands
            // The high bit of each byte that is zero: no carry crosses a byte, so none is marked falsely.
            std::uint64_t found = ~(((x & kLow) + kLow) | x) & ~kLow;
            for (; found != 0; found &= found - 1)
                visit(k + std::size_t(std::countr_zero(found)) / 8);
        }
    }
    for (; k < n; ++k)
        if (bytes[k] == c) visit(k);
}

// Calls visit(where) for each whole-character occurrence of `needle` in a text in composed form, left to
// right and apart. A needle of one byte in a short text is looked for a word at a time (forEachByte); in
// an ASCII text a byte other than CR or LF is always a whole character.
template <class Visit>
void forEachWholeMatch(std::string_view text, bool ascii, std::string_view needle, Visit visit) {
    if (needle.size() == 1 && text.size() < 256) {
        const char c = needle[0];
        const bool whole = ascii && c != '\n' && c != '\r';
        forEachByte(text, c, [&](std::size_t pos) {
            if (whole || (isBoundaryIn(text, ascii, pos) && isBoundaryIn(text, ascii, pos + 1))) visit(pos);
        });
        return;
    }
    for (std::size_t at = findWholeBytes(text, ascii, needle, 0); at != kNowhere;
         at = findWholeBytes(text, ascii, needle, at + needle.size()))
        visit(at);
}

// A needle in composed form: the caller's own bytes where they are composed already.
class Needle {
public:
    explicit Needle(const TolvarineValue& text) {
        const std::string_view bytes = text.textView();
        // What the value knows of its bytes (kept on it): a needle is mostly a text the program reuses.
        if (text.textIsComposed()) {
            view_ = bytes;
        } else {
            composed_ = canonicalComposition(bytes);
            view_ = composed_;
        }
    }
    Needle(const Needle&) = delete;
    Needle& operator=(const Needle&) = delete;
    std::string_view view() const { return view_; }

private:
    std::string composed_;
    std::string_view view_;
};

// Finds whole-character occurrences of texts in one text, comparing canonically composed forms. A text
// in composed form (as ASCII and most texts are) is searched in its own bytes, with no copy, and a match
// there is tested for whole characters only where it begins and ends. Any other is searched in its
// composed form, composed from its start only as far as the search reads: in pieces cut where nothing
// composes across, each at least as long as all before it.
class TextSearch {
public:
    explicit TextSearch(const TolvarineValue& text) : original_(text), bytewise_(text.textIsComposed()) {}
    TextSearch(const TextSearch&) = delete;
    TextSearch& operator=(const TextSearch&) = delete;

    // Whether the text is searched in its own bytes: matches are then byte ranges of the text itself.
    bool bytewise() const { return bytewise_; }
    // The bytes searched (the text's own, or its composed form, composed whole).
    std::string_view wholeSearchedText() const {
        if (bytewise_) return original_.text();
        while (composeMore()) {
        }
        return composed_;
    }
    // The characters that positions found here refer to in pieces between matches: composition keeps
    // the characters apart, so the same positions name the same characters of the text itself; were
    // that ever not so (another number of them), pieces come from the composed text instead.
    const Characters& characters() const {
        if (bytewise_) return original_;
        const Characters& composed = searchedCharacters();
        return composed.size() == original_.size() ? original_ : composed;
    }

    // The first whole-character occurrence at or after byte `from` of the searched bytes: where it
    // begins. An empty needle never occurs.
    std::optional<std::size_t> findByte(std::string_view needle, std::size_t from) const {
        if (!bytewise_) return needle.empty() ? std::nullopt : findComposed(needle, from);
        const std::size_t at = findWholeBytes(original_.text(), original_.isAscii(), needle, from);
        return at == kNowhere ? std::nullopt : std::optional<std::size_t>(at);
    }
    // The position in characters of the first occurrence, of the searched text.
    std::optional<std::size_t> indexOf(std::string_view needle) const {
        const std::optional<std::size_t> at = findByte(needle, 0);
        if (!at) return std::nullopt;
        if (bytewise_) return original_.indexAt(*at);
        return std::size_t(characterCount(std::string_view(composed_).substr(0, *at)));
    }
    // The first occurrence at or after character `from`, of the searched text: its [start, end) in
    // characters.
    std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view needle, std::size_t from) const {
        const Characters& s = searchedCharacters();
        for (std::optional<std::size_t> at = findByte(needle, s.offset(from)); at; at = findByte(needle, *at + 1)) {
            std::optional<std::size_t> start = s.indexAt(*at), end = s.indexAt(*at + needle.size());
            if (start && end) return std::make_pair(*start, *end);
        }
        return std::nullopt;
    }
    bool startsWith(std::string_view needle) const {
        return bytewise_ && original_.text().starts_with(needle) && original_.isBoundary(needle.size());
    }
    bool endsWith(std::string_view needle) const {
        const std::string_view t = original_.text();
        return bytewise_ && t.ends_with(needle) && original_.isBoundary(t.size() - needle.size());
    }

private:
    const Characters& searchedCharacters() const {
        if (bytewise_) return original_;
        if (!composedCharacters_) composedCharacters_.emplace(wholeSearchedText());
        return *composedCharacters_;
    }
    // Composes the next piece of the text; false when it is composed whole.
    bool composeMore() const {
        const std::string_view text = original_.text();
        if (done_ >= text.size()) return false;
        constexpr std::size_t kFirstPiece = 64;
        const std::size_t cut = compositionCutAtOrAfter(text, done_ + std::max(kFirstPiece, done_));
        composed_ += canonicalComposition(text.substr(done_, cut - done_));
        done_ = cut;
        return true;
    }
    std::optional<std::size_t> findComposed(std::string_view needle, std::size_t from) const {
        for (;;) {
            const std::string_view c = composed_;
            const bool whole = done_ >= original_.text().size();
            for (std::size_t pos = from; (pos = c.find(needle, pos)) != std::string_view::npos; ++pos) {
                const std::size_t end = pos + needle.size();
                // Whether a character begins where a match ends is known once what follows is composed.
                if (end >= c.size() && !whole) break;
                if (isCharacterBoundary(c, pos) && isCharacterBoundary(c, end)) return pos;
            }
            if (!composeMore()) return std::nullopt;
        }
    }

    Characters original_;
    bool bytewise_;
    // The composed form of the text's first done_ bytes (a text not in composed form).
    mutable std::string composed_;
    mutable std::size_t done_ = 0;
    mutable std::optional<Characters> composedCharacters_;
};

// The pieces of a text between the whole-character occurrences of a needle, in order; none when the
// needle never occurs. Pieces are the text's own bytes where the search reads them.
template <class Piece> bool forEachPiece(const TextSearch& search, std::string_view needle, Piece piece) {
    if (search.bytewise()) {
        const std::string_view t = search.wholeSearchedText();
        std::optional<std::size_t> found = search.findByte(needle, 0);
        if (!found) return false;
        std::size_t done = 0;
        for (; found; found = search.findByte(needle, *found + needle.size())) {
            piece(t.substr(done, *found - done));
            done = *found + needle.size();
        }
        piece(t.substr(done));
        return true;
    }
    auto found = search.find(needle, 0);
    if (!found) return false;
    const Characters& c = search.characters();
    std::size_t done = 0;
    for (; found; found = search.find(needle, found->second)) {
        piece(c.slice(done, found->first));
        done = found->second;
    }
    piece(c.slice(done, c.size()));
    return true;
}

// A list this thread lends to one member call at a time and keeps for the next, so that a call that
// gathers matches or pieces before it makes its result allocates nothing for them. A list grown large is
// let go at the end of its call. No member calls back into the program while it holds one.
template <class Item> class ScratchList {
public:
    ScratchList() : items_(spare()) { items_.clear(); }
    ~ScratchList() {
        constexpr std::size_t kKeptItems = 4096;
        items_.clear();
        if (items_.capacity() > kKeptItems) std::vector<Item>().swap(items_);
    }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    std::vector<Item>& items() { return items_; }

private:
    static std::vector<Item>& spare() {
        thread_local std::vector<Item> list;
        return list;
    }
    std::vector<Item>& items_;
};

// ---------------------------------------------------------------------------------------------------
// The table

TolvarineValue textOf(std::string_view s) {
    return TolvarineValue::makeText(s);
}
TolvarineValue boolOf(bool b) {
    return TolvarineValue::makeBoolean(b);
}

// Split of a text in composed form by a separator in composed form, both compared in their own bytes: the
// matches found first (in a list the thread keeps), then the array made at its length. A piece of an
// ASCII text is known to be ASCII.
TolvarineValue splitInBytes(const TolvarineValue& t, std::string_view separator) {
    const std::string_view text = t.textView();
    const bool ascii = t.textIsAscii();
    ScratchList<std::size_t> kept;
    std::vector<std::size_t>& matches = kept.items();
    forEachWholeMatch(text, ascii, separator, [&](std::size_t at) { matches.push_back(at); });
    if (matches.empty()) return TolvarineValue::makeArray({t});
    const auto piece = [&](std::size_t from, std::size_t to) {
        const std::string_view bytes = text.substr(from, to - from);
        // A piece of one ASCII byte is a shared text, reached inline.
        return ascii && bytes.size() > 1 ? TolvarineValue::makeAsciiText(bytes) : TolvarineValue::makeText(bytes);
    };
    // Made at its length and each piece moved into its place (cheaper than growing it piece by piece).
    std::vector<TolvarineValue> items(matches.size() + 1);
    std::size_t done = 0;
    for (std::size_t k = 0; k < matches.size(); ++k) {
        items[k] = piece(done, matches[k]);
        done = matches[k] + separator.size();
    }
    items.back() = piece(done, text.size());
    return TolvarineValue::makeArray(std::move(items));
}

TolvarineValue arrayOfTexts(const std::vector<std::string_view>& pieces) {
    std::vector<TolvarineValue> items;
    items.reserve(pieces.size());
    for (std::string_view piece : pieces)
        items.push_back(textOf(piece));
    return TolvarineValue::makeArray(std::move(items));
}

// A text case-mapped: an ASCII text's mapping is ASCII, and says so.
TolvarineValue caseMapped(const TolvarineValue& t, std::string (*mapAscii)(std::string_view),
                          std::string (*mapAny)(std::string_view)) {
    if (t.textIsAscii()) return TolvarineValue::makeAsciiText(mapAscii(t.textView()));
    return TolvarineValue::makeText(mapAny(t.textView()));
}

bool isAsciiWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without white space at either end: ASCII white space stripped byte by byte, and only where a
// byte beyond ASCII is left at an end are code points read.
std::string_view trimWhiteSpace(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isAsciiWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiWhiteSpace(text[end - 1]))
        --end;
    const std::string_view rest = text.substr(begin, end - begin);
    if (!rest.empty() && (static_cast<unsigned char>(rest.front()) >= 0x80 || static_cast<unsigned char>(rest.back()) >= 0x80))
        return stripCodePoints(rest, [](UChar32 c) { return isWhiteSpace(c); });
    return rest;
}

std::size_t clampCount(std::int64_t n, std::size_t limit) {
    return n <= 0 ? 0 : std::min<std::size_t>(std::uint64_t(n), limit);
}

// Puts the pad in front of or behind the text until it has at least `width` characters; the pad is never
// cut. An empty pad, or one that cannot make the text longer, leaves it as far as it got.
TolvarineValue pad(const TolvarineValue& text, const MemberCall& call, bool inFront) {
    std::optional<std::int64_t> width = call.arg(0).asInteger();
    if (!width) return text;
    std::string padOwn;
    const std::string_view padText = call.argText(1, " ", padOwn);
    std::int64_t length = text.textCharacterCount();
    if (padText.empty() || length >= *width) return text;
    const bool asciiPad = padText.size() == 1 ? static_cast<unsigned char>(padText[0]) < 0x80 : isAsciiText(padText);
    std::int64_t padLength = padText.size() == 1 ? 1 : characterCount(padText);
    std::uint64_t times =
        (std::uint64_t(*width - length) + std::uint64_t(padLength) - 1) / std::uint64_t(padLength);
    const std::string_view s = text.textView();
    if (times > (kMaxTextBytes - std::min(kMaxTextBytes, s.size())) / padText.size()) textTooLong(call.line);
    std::string result;
    result.reserve(s.size() + padText.size() * times);
    if (!inFront) result += s;
    appendRepeated(result, padText, std::size_t(times));
    if (inFront) result += s;
    if (!text.textIsAscii() || !asciiPad) {
        // Characters may merge where pad and text meet (a pad ending in a letter before a combining mark).
        for (std::int64_t count = characterCount(result); count < *width;) {
            result = inFront ? std::string(padText) + result : result + std::string(padText);
            std::int64_t grown = characterCount(result);
            if (grown <= count || result.size() > kMaxTextBytes) break;
            count = grown;
        }
        return TolvarineValue::makeText(std::move(result));
    }
    return TolvarineValue::makeAsciiText(std::move(result));
}

} // namespace

const MemberTable& members::textTable() {
    static const MemberTable table({
        {"Length", kProperty,
         [](const TolvarineValue& t, const MemberCall&) {
             return TolvarineValue::makeInteger(t.textCharacterCount());
         }},
        {"ToUppercase", 0,
         [](const TolvarineValue& t, const MemberCall&) { return caseMapped(t, toUpperAscii, toUpperFull); }},
        {"ToLowercase", 0,
         [](const TolvarineValue& t, const MemberCall&) { return caseMapped(t, toLowerAscii, toLowerFull); }},
        {"Trim", 0,
         [](const TolvarineValue& t, const MemberCall&) {
             const std::string_view trimmed = trimWhiteSpace(t.textView());
             if (trimmed.size() == t.textView().size()) return t;
             return t.textIsAscii() ? TolvarineValue::makeAsciiText(trimmed) : textOf(trimmed);
         }},
        {"TrimStart", 0,
         [](const TolvarineValue& t, const MemberCall&) {
             Characters c(t);
             std::size_t i = 0;
             while (i < c.size() && isWhiteSpaceCharacter(c.slice(i, i + 1)))
                 ++i;
             return textOf(c.slice(i, c.size()));
         }},
        {"TrimEnd", 0,
         [](const TolvarineValue& t, const MemberCall&) {
             Characters c(t);
             std::size_t n = c.size();
             while (n > 0 && isWhiteSpaceCharacter(c.slice(n - 1, n)))
                 --n;
             return textOf(c.slice(0, n));
         }},
        {"Contains", 1,
         [](const TolvarineValue& t, const MemberCall& call) {
             const TolvarineValue& needle = call.arg(0);
             if (!needle.isText()) return boolOf(false);
             // Both composed (as ASCII texts are, the commonest asked first): searched in their own bytes.
             const bool ascii = t.textIsAscii();
             if ((ascii && needle.textIsAscii()) || (t.textIsComposed() && needle.textIsComposed()))
                 return boolOf(findWholeBytes(t.textView(), ascii, needle.textView(), 0) != kNowhere);
             return boolOf(TextSearch(t).findByte(Needle(needle).view(), 0).has_value());
         }},
        {"IndexOf", 1,
         [](const TolvarineValue& t, const MemberCall& call) {
             const TolvarineValue& needle = call.arg(0);
             if (!needle.isText()) return TolvarineValue::makeInteger(-1);
             if (t.textIsComposed() && needle.textIsComposed()) {
                 const std::size_t at = findWholeBytes(t.textView(), t.textIsAscii(), needle.textView(), 0);
                 const std::optional<std::int64_t> found = at != kNowhere ? t.textCharacterAt(at) : std::nullopt;
                 return TolvarineValue::makeInteger(found ? *found : -1);
             }
             const std::optional<std::size_t> found = TextSearch(t).indexOf(Needle(needle).view());
             return TolvarineValue::makeInteger(found ? std::int64_t(*found) : -1);
         }},
        {"Replace", 2,
         [](const TolvarineValue& t, const MemberCall& call) {
             const TolvarineValue &old = call.arg(0), &replacement = call.arg(1);
             if (!old.isText() || !replacement.isText() || old.textValue().empty()) return t;
             const std::string_view with = replacement.textView();
             const TextSearch search(t);
             const Needle needle(old);
             if (search.bytewise()) {
                 // The matches first, then the text made at its length in one piece.
                 const std::string_view text = search.wholeSearchedText(), find = needle.view();
                 if (find.size() == with.size()) {
                     // The text copied whole, then each match written over.
                     std::optional<std::size_t> at = search.findByte(find, 0);
                     if (!at) return t;
                     std::string out(text);
                     for (; at; at = search.findByte(find, *at + find.size()))
                         for (std::size_t k = 0; k < with.size(); ++k)
                             out[*at + k] = with[k];
                     return TolvarineValue::makeText(std::move(out));
                 }
                 ScratchList<std::size_t> kept;
                 std::vector<std::size_t>& matches = kept.items();
                 for (auto at = search.findByte(find, 0); at; at = search.findByte(find, *at + find.size()))
                     matches.push_back(*at);
                 if (matches.empty()) return t;
                 std::string out(text.size() - matches.size() * find.size() + matches.size() * with.size(), '\0');
                 char* to = out.data();
                 std::size_t done = 0;
                 for (std::size_t at : matches) {
                     to = std::copy(text.data() + done, text.data() + at, to);
                     to = std::copy(with.begin(), with.end(), to);
                     done = at + find.size();
                 }
                 std::copy(text.data() + done, text.data() + text.size(), to);
                 return TolvarineValue::makeText(std::move(out));
             }
             std::string out;
             bool first = true;
             const bool found = forEachPiece(search, needle.view(), [&](std::string_view piece) {
                 if (!first) out += with;
                 first = false;
                 out += piece;
             });
             return found ? TolvarineValue::makeText(std::move(out)) : t;
         }},
        {"Split", 1,
         [](const TolvarineValue& t, const MemberCall& call) {
             const TolvarineValue& separator = call.arg(0);
             if (!separator.isText() || separator.textValue().empty()) return TolvarineValue::makeArray({t});
             if (t.textIsComposed() && separator.textIsComposed())
                 return splitInBytes(t, separator.textView());
             const TextSearch search(t);
             // The pieces found first, so that the array is made at its length.
             ScratchList<std::string_view> kept;
             std::vector<std::string_view>& pieces = kept.items();
             const bool found = forEachPiece(search, Needle(separator).view(),
                                             [&](std::string_view piece) { pieces.push_back(piece); });
             if (!found) {
                 const Characters& c = search.characters();
                 return TolvarineValue::makeArray({search.bytewise() ? t : textOf(c.slice(0, c.size()))});
             }
             return arrayOfTexts(pieces);
         }},
        {"Left", 1,
         [](const TolvarineValue& t, const MemberCall& call) {
             std::optional<std::int64_t> n = call.arg(0).asInteger();
             if (!n) return t;
             Characters c(t);
             return textOf(c.slice(0, clampCount(*n, c.size())));
         }},
        {"Right", 1,
         [](const TolvarineValue& t, const MemberCall& call) {
             std::optional<std::int64_t> n = call.arg(0).asInteger();
             if (!n) return t;
             Characters c(t);
             return textOf(c.slice(c.size() - clampCount(*n, c.size()), c.size()));
         }},
        {"SubString", -1,
         [](const TolvarineValue& t, const MemberCall& call) {
             std::optional<std::int64_t> start = call.arg(0).asInteger();
             if (!start) return t;
             Characters c(t);
             std::size_t from = clampCount(*start, c.size());
             std::optional<std::int64_t> length = call.has(1) ? call.arg(1).asInteger() : std::nullopt;
             std::size_t to = length ? from + clampCount(*length, c.size() - from) : c.size();
             return textOf(c.slice(from, to));
         }},
        {"StartsWith", 1,
         [](const TolvarineValue& t, const MemberCall& call) {
             const TolvarineValue& prefix = call.arg(0);
             if (!prefix.isText()) return boolOf(false);
             const Needle needle(prefix);
             if (t.textIsComposed()) return boolOf(TextSearch(t).startsWith(needle.view()));
             // Only as much of the text composed as the prefix can reach.
             const std::string head = composedHead(t.textView(), needle.view().size());
             return boolOf(head.starts_with(needle.view()) && isCharacterBoundary(head, needle.view().size()));
         }},
        {"EndsWith", 1,
         [](const TolvarineValue& t, const MemberCall& call) {
             const TolvarineValue& suffix = call.arg(0);
             if (!suffix.isText()) return boolOf(false);
             const Needle needle(suffix);
             if (t.textIsComposed()) return boolOf(TextSearch(t).endsWith(needle.view()));
             const std::string tail = composedTail(t.textView(), needle.view().size());
             return boolOf(tail.ends_with(needle.view()) &&
                           isCharacterBoundary(tail, tail.size() - needle.view().size()));
         }},
        {"Repeat", 1,
         [](const TolvarineValue& t, const MemberCall& call) {
             std::optional<std::int64_t> n = call.arg(0).asInteger();
             if (!n || *n < 0) return t;
             return TolvarineValue::makeText(repeatText(t.textValue(), *n, call.line));
         }},
        {"PadLeft", -1, [](const TolvarineValue& t, const MemberCall& call) { return pad(t, call, true); }},
        {"PadRight", -1, [](const TolvarineValue& t, const MemberCall& call) { return pad(t, call, false); }},
        {"Reverse", 0,
         [](const TolvarineValue& t, const MemberCall&) {
             // The starts found in order (each a step from the one before), then read backwards.
             Characters c(t);
             std::vector<std::size_t> starts(c.size() + 1);
             for (std::size_t i = 0; i <= c.size(); ++i)
                 starts[i] = c.offset(i);
             std::string out;
             out.reserve(c.text().size());
             for (std::size_t i = c.size(); i > 0; --i)
                 out += c.text().substr(starts[i - 1], starts[i] - starts[i - 1]);
             return TolvarineValue::makeText(std::move(out));
         }},
        {"IsEmpty", kProperty,
         [](const TolvarineValue& t, const MemberCall&) { return boolOf(t.textValue().empty()); }},
        {"IsBlank", kProperty,
         [](const TolvarineValue& t, const MemberCall&) {
             return boolOf(stripCodePoints(t.textValue(), isWhiteSpace).empty());
         }},
        {"IsNumeric", kProperty,
         [](const TolvarineValue& t, const MemberCall&) {
             std::string_view rest = stripCodePoints(t.textValue(), isSpace);
             return boolOf(!rest.empty() && (parseDoubleText(rest) || parseIntegerText(rest)));
         }},
        {"Chars", kProperty,
         [](const TolvarineValue& t, const MemberCall& call) { return detail::forEachItems(t, call.line); }},
        {"Lines", kProperty,
         [](const TolvarineValue& t, const MemberCall&) {
             return arrayOfTexts(splitAtCodePoints(t.textValue(), isLineEnd));
         }},
        {"Words", kProperty,
         [](const TolvarineValue& t, const MemberCall&) {
             std::vector<std::string_view> pieces = splitAtCodePoints(t.textValue(), isSpace);
             std::erase_if(pieces, [](std::string_view piece) { return piece.empty(); });
             return arrayOfTexts(pieces);
         }},
        {"ToString", 0, [](const TolvarineValue& t, const MemberCall&) { return t; }},
        {"ToInteger", 0,
         [](const TolvarineValue& t, const MemberCall&) {
             std::optional<std::int64_t> n = parseIntegerText(t.textValue());
             return n ? TolvarineValue::makeInteger(*n) : TolvarineValue();
         }},
        {"ToDouble", 0,
         [](const TolvarineValue& t, const MemberCall&) {
             std::optional<double> x = parseDoubleText(t.textValue());
             return x ? TolvarineValue::makeDouble(*x) : TolvarineValue();
         }},
    });
    return table;
}


TolvarineValue textMember(Interpreter& interpreter, const TolvarineValue& text, const std::string& name,
                          std::int64_t line) {
    const members::MemberRow* row = textTable().find(name);
    if (!row) members::throwMissingMember("Text", name, MemberListKind::text, line);
    return members::answerMember(*row, text, interpreter, line, nullptr);
}

namespace members {

std::optional<TolvarineValue> callTextMethod(TolvarineValue& receiver, const std::string& name,
                                             const MemberCall& call) {
    return callMemberRow(textTable().find(name), receiver, call);
}

} // namespace members

} // namespace tolvarine
