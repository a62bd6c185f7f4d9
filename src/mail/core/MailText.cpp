/*
 * Turns raw mail bytes into UTF-8 and gives the parsers their text tools: trimming, line
 * splitting, case-blind search and the charset label of a content type. Nearly all of it rests on
 * one decoder, which steps through a view by character and hands back an invalid byte as a
 * character of length 1, so loops move on through broken input. Text with a named charset goes to
 * ICU first; when that declines, the bytes are kept as valid UTF-8 or widened from ISO 8859-1.
 * Trimmed texts and lines are views into the caller's buffer, which must outlive them. Offsets are
 * in bytes throughout.
 */
#include "mail/core/MailText.h"

#include "platform/CharsetConversion.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unicode/ucnv.h>

namespace tolvarine {

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when none starts there (a stray continuation
// byte, an overlong form, a surrogate, a value above U+10FFFF or a cut sequence).
std::size_t sequenceLength(const unsigned char* at, std::size_t available) {
    // Reads the lead byte before looking at `available`, so callers must have at least one byte
    // left.
    unsigned char lead = at[0];
    if (lead < 0x80) return 1;
    std::size_t length;
    // The second byte's range carries the special cases: E0 80 80 is overlong and fails because 80
    // is below A0, and ED A0 80 is a surrogate and fails because A0 is above 9F.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the continuation bytes are read, or a sequence cut at the end would be read
    // past the buffer.
    if (available < length) return 0;
    if (at[1] < low || at[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((at[i] & 0xC0) != 0x80) return 0;
    return length;
}

// An ISO 8859-1 byte is its own code point, so two UTF-8 bytes are enough: E9 gives C0|3 = C3 and
// 80|29 = A9.
void appendLatin1(std::string& out, unsigned char byte) {
    if (byte < 0x80) {
        out += char(byte);
    } else {
        out += char(0xC0 | byte >> 6);
        out += char(0x80 | (byte & 0x3F));
    }
}

} // namespace

// `i` must lie inside the text. An invalid byte comes back as its own value, so a stray A0 still
// counts as a no-break space when trimming.
char32_t characterAt(std::string_view text, std::size_t i, std::size_t& length) {
    auto at = reinterpret_cast<const unsigned char*>(text.data()) + i;
    length = sequenceLength(at, text.size() - i);
    if (length == 0) {
        length = 1;
        return at[0];
    }
    if (length == 1) return at[0];
    // The mask drops the length bits of the lead byte. For E2 82 AC it leaves 2, then 2<<6|02 = 82
    // and 82<<6|2C = 20AC, the euro sign.
    char32_t c = at[0] & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = c << 6 | (at[k] & 0x3F);
    return c;
}

namespace {

// The start of the character that ends just before `end`.
std::size_t previousStart(std::string_view text, std::size_t end) {
    const std::size_t start = codePointStartAtOrBefore(text, end - 1);
    std::size_t length;
    characterAt(text, start, length);
    // A start is accepted when its character ends exactly at `end`; otherwise the last byte stands
    // alone, as a forward walk would treat a stray one. `end` must be above 0.
    return start + length == end ? start : end - 1;
}

// Characters for which `keep` is true are cut from both ends, up to the first on each side for
// which it is false. A text made wholly of them gives an empty view.
template <class Predicate> std::string_view trim(std::string_view text, Predicate keep) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t length;
        if (!keep(characterAt(text, begin, length))) break;
        begin += length;
    }
    while (end > begin) {
        std::size_t start = previousStart(text, end), length;
        if (!keep(characterAt(text, start, length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace

// Decides sequence by sequence, so a mail mixing encodings keeps both: a lone E9 before a space
// becomes C3 A9, while a C3 A9 already present is copied as it is.
std::string readMailBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = i;
        while (run < bytes.size() && data[run] < 0x80)
            ++run;
        out.append(bytes.data() + i, run - i);
        i = run;
        // Without this, text ending in ASCII would have its lead byte read past the end.
        if (i == bytes.size()) break;
        if (std::size_t length = sequenceLength(data + i, bytes.size() - i)) {
            out.append(bytes.data() + i, length);
            i += length;
        } else {
            appendLatin1(out, data[i++]);
        }
    }
    return out;
}

// Decides for the whole text: one invalid sequence makes every byte ISO 8859-1, so a valid C3 A9
// elsewhere in it turns into two characters.
std::string utf8OrLatin1(std::string bytes) {
    if (isValidUtf8(bytes)) return bytes;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char byte : bytes)
        appendLatin1(out, static_cast<unsigned char>(byte));
    return out;
}

bool isSpaceOrTab(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    return trim(text, isSpaceOrTab);
}

std::string_view trimSpacesAndLineBreaks(std::string_view text) {
    return trim(text, isSpaceOrLineBreak);
}

// Gives the text after the last break as a line too: "a\n" yields "a" and then "", and an empty
// text yields one empty line. CR LF counts as one break.
bool LineReader::next(std::string_view& line) {
    if (position > text.size()) return false;
    std::size_t i = position;
    while (i < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x0A && byte <= 0x0D) {
            line = text.substr(position, i - position);
            position = i + (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1);
            return true;
        }
        // The non-ASCII breaks start at C2 85, so lower bytes need no decoding. A stray 85 is
        // therefore no break here, though `isLineBreak` accepts that value.
        if (byte >= 0xC2) {
            std::size_t length;
            char32_t c = characterAt(text, i, length);
            if (isLineBreak(c)) {
                line = text.substr(position, i - position);
                position = i + length;
                return true;
            }
            i += length;
            continue;
        }
        ++i;
    }
    line = text.substr(position);
    // One past the size marks the end, since a position equal to the size still owes a final empty
    // line.
    position = text.size() + 1;
    return true;
}

// Changes ASCII letters alone, whatever the locale, so multi-byte characters and byte offsets stay
// intact.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

std::string asciiLowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

// The needle must already be lower case, as the text alone is folded.
std::size_t findIgnoringCase(std::string_view text, std::string_view lowerNeedle, std::size_t from) {
    if (lowerNeedle.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (text.size() < lowerNeedle.size()) return std::string_view::npos;
    // The last place the needle still fits, which keeps `text[i + k]` in bounds. For "html" in
    // "Text/HTML" it is 9 - 4 = 5, where the match is found.
    const std::size_t last = text.size() - lowerNeedle.size();
    const char first = lowerNeedle[0];
    const char firstUpper = first >= 'a' && first <= 'z' ? char(first - ('a' - 'A')) : first;
    // The next place the first letter stands in each case, found again only once passed, so a letter
    // that never stands in one case costs one scan, not one a step.
    auto nextOf = [&](char c, std::size_t at) {
        if (at > last) return std::string_view::npos;
        const void* hit = std::memchr(text.data() + at, c, last - at + 1);
        return hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    };
    std::size_t lower = nextOf(first, from),
                upper = first != firstUpper ? nextOf(firstUpper, from) : std::string_view::npos;
    while (lower != std::string_view::npos || upper != std::string_view::npos) {
        // `npos` is the largest value, so a case with no places left loses to the other.
        std::size_t i = std::min(lower, upper);
        std::size_t k = 1;
        while (k < lowerNeedle.size() && asciiLower(text[i + k]) == lowerNeedle[k])
            ++k;
        if (k == lowerNeedle.size()) return i;
        if (i == lower)
            lower = nextOf(first, i + 1);
        else
            upper = nextOf(firstUpper, i + 1);
    }
    return std::string_view::npos;
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
    return findIgnoringCase(text, lowerNeedle) != std::string_view::npos;
}

// Invalid bytes count as one character each.
std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length;
        characterAt(text, i, length);
        i += length;
        ++count;
    }
    return count;
}

} // namespace tolvarine

namespace tolvarine {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

} // namespace

// No value means the caller should use its own fallback: the label is empty, too long or unknown
// to ICU, or names a charset left to the UTF-8 or ISO 8859-1 reading.
std::optional<std::string> decodedInCharset(std::string_view bytes, std::string_view charset) {
    const std::string_view label = trimSpacesAndTabs(charset);
    if (label.empty() || label.size() > 64) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(
        ucnv_open(std::string(label).c_str(), &status));
    if (U_FAILURE(status) || !converter) return std::nullopt;
    // The labels mail was always read under keep their reading: valid UTF-8 stays, anything else is
    // ISO 8859-1 (which a wrong "us-ascii" label on 8-bit text needs).
    const std::string_view name = ucnv_getName(converter.get(), &status);
    if (U_FAILURE(status) || name == "UTF-8" || name == "US-ASCII" || name == "ISO-8859-1")
        return std::nullopt;
    return convertToUtf8(converter.get(), bytes);
}

std::string textInCharset(std::string bytes, std::string_view charset) {
    // The bytes are lent as a view here and moved only afterwards, so the fallback still has them
    // whole.
    if (std::optional<std::string> text = decodedInCharset(bytes, charset)) return std::move(*text);
    return utf8OrLatin1(std::move(bytes));
}

// An empty result, for a missing or empty parameter, leads `textInCharset` to its fallback.
std::string charsetParameter(std::string_view contentType) {
    for (std::size_t at = findIgnoringCase(contentType, "charset"); at != std::string_view::npos;
         at = findIgnoringCase(contentType, "charset", at + 1)) {
        // A whole parameter name: after ";" or white space, before "=" or white space.
        if (at == 0 ||
            (contentType[at - 1] != ';' && contentType[at - 1] != ' ' && contentType[at - 1] != '\t'))
            continue;
        std::string_view rest = trimSpacesAndTabs(contentType.substr(at + 7));
        // Something like "charset*=" fails here, and the search goes on to a later "charset".
        if (!rest.starts_with('=')) continue;
        rest = trimSpacesAndTabs(rest.substr(1));
        if (rest.starts_with('"')) {
            // For "utf-8" in quotes, `close` is 6 and five characters are taken; with no closing
            // quote, the rest of the text is the value.
            const std::size_t close = rest.find('"', 1);
            return std::string(rest.substr(1, close == std::string_view::npos ? close : close - 1));
        }
        return std::string(trimSpacesAndTabs(rest.substr(0, rest.find_first_of("; \t"))));
    }
    return {};
}

} // namespace tolvarine

namespace tolvarine {

// Besides control codes, including tab and line feed, this covers the line separators and the
// bidirectional embeddings, overrides and isolates, which can make text display in another order
// than it is stored.
bool isMailControlCharacter(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isLineBreak(c) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace tolvarine
