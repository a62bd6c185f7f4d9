#include "language/DateText.h"

#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace tolvarine {

std::optional<double> readDateText(std::string_view text, std::string_view pattern) {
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
