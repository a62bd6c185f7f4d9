/*
 * Turns doubles into text and reads doubles and 64-bit integers back. Finite whole doubles are
 * printed with one decimal; all others take the shortest form. Both readers use the entire text or
 * return nullopt, so a number followed by other characters is refused.
 */
#include "language/values/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace tolvarine {

std::string shortestDoubleText(double value) {
    // The sign bit is tested because a NaN compares false with zero.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    double magnitude = std::fabs(value);
    std::to_chars_result result;
    // Zero is kept out so that it prints as 0, while 0.00005 becomes 5e-05.
    if (magnitude != 0.0 && magnitude < 0.0001)
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string formatDouble(double value) {
    // An infinity also equals its rounded self, hence the finite test; 3 gives 3.0.
    if (std::isfinite(value) && value == std::nearbyint(value)) {
        char buffer[400];
        int n = std::snprintf(buffer, sizeof buffer, "%.1f", value);
        return std::string(buffer, std::size_t(n));
    }
    return shortestDoubleText(value);
}

namespace {

locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

std::optional<double> parseDoubleText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned char first = static_cast<unsigned char>(text.front());
    // strtod would skip leading white space by itself, so it is refused beforehand.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    std::string copy(text); // strtod needs a terminated text
    if (copy.size() != std::strlen(copy.c_str())) return std::nullopt;
    char* end = nullptr;
    // An exponent too large, as in 1e999, yields infinity, not nullopt.
    double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end == copy.c_str() || std::size_t(end - copy.c_str()) != copy.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseIntegerText(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t limit = 9223372036854775808ull; // 2^63
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tested before multiplying, so magnitude never passes 2^63: after 922337203685477580 an 8
        // is accepted and a 9 refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // 2^63 has no positive int64 form to negate, so the minimum is returned directly.
        if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
        return -std::int64_t(magnitude);
    }
    if (magnitude >= limit) return std::nullopt;
    return std::int64_t(magnitude);
}

} // namespace tolvarine
