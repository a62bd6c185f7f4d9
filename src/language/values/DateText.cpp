#include "language/values/DateText.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <vector>

namespace tolvarine {

namespace {

// More than any one field of a pattern is ever written with in "en_US_POSIX": the longest time-zone
// names, eras, month and day names, and numbers with their sign and padding, with room for the spaces the
// formatter skips before a field.
constexpr std::size_t kLongestField = 64;
// No field means more when written with more letters (a year of 16 letters is a year padded to 16 digits),
// and the formatter's cost grows with the square of a field's letters.
constexpr std::size_t kLongestFieldLetters = 16;
// Far more than any date pattern is written with; the formatter's cost grows faster than its length.
constexpr std::size_t kLongestPattern = 4096;
// The formatter reads a fraction of a second into a 32-bit number and divides it by a power of ten it also
// keeps in 32 bits: past 12 digits that power overflows, and from 35 digits on it is zero and the division
// ends the process. Nine digits are nanoseconds, finer than any clock writes.
constexpr std::size_t kFractionDigits = 9;
// A fraction written apart from other number fields takes every digit that follows it, so with a fraction
// in the pattern the digits of a text are bounded: by the longest run of abutting fields the pattern reads
// (nine digits at least), but never so far that the power of ten above could come near zero.
constexpr std::size_t kLongestDigitRun = 30;

// What a pattern lets through to the formatter; nothing for a pattern refused outright.
struct PatternBounds {
    // The longest text (in UTF-8 bytes) that can be a date in the pattern.
    std::size_t longestText = 0;
    // The longest run of digits the text may hold.
    std::size_t longestDigitRun = SIZE_MAX;
};

bool isPatternLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Each run of pattern letters is a field, each space a run of spaces, and quoted or other literal text
// stands as it is. A longer text is refused before the formatter sees it, so that a text of any length
// costs nothing.
std::optional<PatternBounds> patternBounds(std::string_view pattern) {
    PatternBounds bounds;
    bool quoted = false;
    bool fraction = false;
    std::size_t stretch = 0, longestStretch = 0; // letters of adjacent fields
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (!quoted && isPatternLetter(c)) {
            std::size_t run = 1;
            while (i + 1 < pattern.size() && pattern[i + 1] == c) {
                ++run;
                ++i;
            }
            if (run > kLongestFieldLetters || (c == 'S' && run > kFractionDigits)) return std::nullopt;
            fraction = fraction || c == 'S';
            stretch += run;
            longestStretch = std::max(longestStretch, stretch);
            bounds.longestText += kLongestField + run;
            continue;
        }
        stretch = 0;
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                ++bounds.longestText; // '' is one quote, in or out of quoted text
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            bounds.longestText += kLongestField;
        } else {
            ++bounds.longestText;
        }
    }
    if (fraction) bounds.longestDigitRun = std::clamp(longestStretch, kFractionDigits, kLongestDigitRun);
    return bounds;
}

// The formatter reads digits of every script, as the text's other fields may hold them.
std::size_t longestDigitRun(const icu::UnicodeString& text) {
    std::size_t longest = 0, run = 0;
    for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        run = u_isdigit(text.char32At(i)) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

icu::UnicodeString unicodeText(std::string_view piece) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), std::int32_t(piece.size())));
}

// The formatters of the patterns this thread used last: building one costs some 30 µs (the pattern, the
// locale's symbols, a calendar), using a kept one about a microsecond. A formatter is used by one call at
// a time, so each thread keeps its own.
class KeptFormats {
public:
    // The formatter of (pattern, locale), strict when it is for reading; nullptr for a pattern the
    // formatter refuses.
    icu::SimpleDateFormat* get(std::string_view pattern, const char* locale, bool reading) {
        for (Kept& kept : kept_)
            if (kept.reading == reading && kept.pattern == pattern && kept.locale == locale)
                return kept.format.get();
        UErrorCode status = U_ZERO_ERROR;
        auto format =
            std::make_unique<icu::SimpleDateFormat>(unicodeText(pattern), icu::Locale(locale), status);
        if (U_FAILURE(status)) return nullptr;
        if (reading) format->setLenient(false);
        if (kept_.size() == kKept) kept_.erase(kept_.begin());
        kept_.push_back({std::string(pattern), locale, reading, std::move(format)});
        return kept_.back().format.get();
    }

private:
    static constexpr std::size_t kKept = 16;
    struct Kept {
        std::string pattern;
        std::string locale;
        bool reading;
        std::unique_ptr<icu::SimpleDateFormat> format;
    };
    std::vector<Kept> kept_;
};

KeptFormats& keptFormats() {
    thread_local KeptFormats formats;
    return formats;
}

} // namespace

std::optional<double> readDateText(std::string_view text, std::string_view pattern) {
    if (pattern.size() > kLongestPattern) return std::nullopt;
    const std::optional<PatternBounds> bounds = patternBounds(pattern);
    if (!bounds || text.size() > bounds->longestText) return std::nullopt;
    const icu::UnicodeString input = unicodeText(text);
    if (bounds->longestDigitRun != SIZE_MAX && longestDigitRun(input) > bounds->longestDigitRun)
        return std::nullopt;
    icu::SimpleDateFormat* format = keptFormats().get(pattern, "en_US_POSIX", true);
    if (!format) return std::nullopt;
    icu::ParsePosition position(0);
    const UDate millis = format->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return millis;
}

std::string writeDateText(double millis, std::string_view pattern, const char* locale) {
    icu::SimpleDateFormat* format = keptFormats().get(pattern, locale, false);
    if (!format) return {};
    icu::UnicodeString text;
    format->format(millis, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace tolvarine
