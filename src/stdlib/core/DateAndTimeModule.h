#pragma once
// DateAndTime: the current time, Unix timestamps, making, parsing, formatting and shifting dates, with
// the Gregorian calendar in the local time zone. Also the bridge between platform dates and the "Date"
// objects of programs, which the form runtime's date pickers and the System module use.

#include "language/values/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

class Interpreter;

void registerDateAndTimeModule(Interpreter& interpreter);

// A platform date is a number of seconds since 2001-01-01 00:00:00 UTC (negative before it), fraction kept;
// that reference instant lies this many seconds after the Unix epoch.
constexpr double kReferenceDateUnixSeconds = 978307200.0;

// A new "Date" object for the instant: "_timestamp", the calendar fields, the English day and month names
// and the Add, Format and ToString methods. Instants beyond the calendar's range (about five million
// years either way) are pinned to its ends and NaN counts as the reference instant, so it never fails.
TolvarineValue makeDateObject(double secondsSinceReference);

// A text read by parseDateText, or a "Date" object's "_timestamp" (only when that is a double); nothing
// for every other value.
std::optional<double> dateFromValue(const TolvarineValue& value);

// "yyyy-MM-dd HH:mm:ss", else "yyyy-MM-dd" (midnight), in the local time zone; nothing when neither fits.
std::optional<double> parseDateText(std::string_view text);

// The instant (Unix milliseconds) written with an ICU date pattern in the POSIX locale "en_US_POSIX"
// (English day and month names) and the local time zone; "" for a pattern the formatter refuses.
std::string formatPosixDate(double unixMillis, std::string_view pattern);

// DateAndTime.TimestampMillis: the Unix time in milliseconds, cut toward zero, as an integer.
TolvarineValue timestampMillis(Arguments args, Interpreter& interpreter);

} // namespace tolvarine
