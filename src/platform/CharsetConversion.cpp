/*
 * Converts in two passes over the same bytes: the first, without a buffer, only counts the UTF-16
 * units, and the second fills a string of that size, which then becomes UTF-8.
 */
#include "platform/CharsetConversion.h"

#include <climits>
#include <cstdint>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace tolvarine {

std::optional<std::string> convertToUtf8(UConverter* converter, std::string_view bytes) {
    if (!converter || bytes.size() > std::size_t(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    std::int32_t length =
        ucnv_toUChars(converter, nullptr, 0, bytes.data(), std::int32_t(bytes.size()), &status);
    // A sizing call without a buffer reports overflow as its normal answer; other failures are
    // real.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString unicode;
    char16_t* buffer = unicode.getBuffer(length + 1);
    status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    length = ucnv_toUChars(converter, buffer, length + 1, bytes.data(), std::int32_t(bytes.size()), &status);
    // The buffer must be released even on failure before the string is used again.
    unicode.releaseBuffer(U_SUCCESS(status) ? length : 0);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

} // namespace tolvarine
