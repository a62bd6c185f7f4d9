#pragma once
// Dates read from and written to text the same way whatever the user's locale: ICU's date patterns in
// "en_US_POSIX", in the process's time zone unless the text names one. The Date module and the mail views
// read with it.

#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

// The instant (milliseconds since 1970) of the whole text read with the pattern, strictly; nothing when
// any of it does not fit or the pattern is not valid. Texts and patterns beyond what a date can be written
// with (a pattern of more than 4096 bytes, a field of more than 16 letters, a fraction of a second of more
// than nine digits) give nothing before the formatter sees them.
std::optional<double> readDateText(std::string_view text, std::string_view pattern);

// The instant (milliseconds since 1970) written with an ICU date pattern in the locale, in the process's
// time zone; "" for a pattern the formatter refuses. Formatters are kept per thread by pattern and locale.
std::string writeDateText(double millis, std::string_view pattern, const char* locale);

} // namespace tolvarine
