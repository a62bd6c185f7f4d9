#pragma once
// Numbers as texts: the text form of a double and the strict readings of a number written as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

// The text form of a double (as in `TolvarineValue::description`).
std::string formatDouble(double value);
// The fewest significant digits that read back as the same double (positional; exponent form below
// 0.0001; nan, -nan, inf, -inf).
std::string shortestDoubleText(double value);
// The C-locale `strtod` reading of a whole text (no leading white space, nothing after the number).
std::optional<double> parseDoubleText(std::string_view text);
// An optional sign and ASCII digits that fit in 64 bits.
std::optional<std::int64_t> parseIntegerText(std::string_view text);

} // namespace tolvarine
