#include "language/DateText.h"

#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace tolvarine {

namespace {

// More than any one field of a pattern is ever written with in "en_US_POSIX": the longest time-zone
// names, eras, month and day names, and numbers with their sign and padding, with room for the spaces the
// formatter skips before a field.
constexpr std::size_t kLongestField = 64;

// The longest text (in UTF-8 bytes) that can be a date in the pattern: each run of pattern letters as a
// field, each space as a run of spaces, and quoted or other literal text as it stands. A longer text is
// refused before the formatter sees it, so that a text of any length costs nothing.
std::size_t longestDateText(std::string_view pattern) {
    std::size_t longest = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                ++longest; // '' is one quote, in or out of quoted text
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            std::size_t run = 1;
            while (i + 1 < pattern.size() && pattern[i + 1] == c) {
                ++run;
                ++i;
            }
            longest += kLongestField + run;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            longest += kLongestField;
        } else {
            ++longest;
        }
    }
    return longest;
}

} // namespace

std::optional<double> readDateText(std::string_view text, std::string_view pattern) {
    if (text.size() > longestDateText(pattern)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const auto unicode = [](std::string_view piece) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), std::int32_t(piece.size())));
    };
    icu::SimpleDateFormat format(unicode(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::nullopt;
    format.setLenient(false);
    const icu::UnicodeString input = unicode(text);
    icu::ParsePosition position(0);
    const UDate millis = format.parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return millis;
}

} // namespace tolvarine
