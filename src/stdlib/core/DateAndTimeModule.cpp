// DateAndTime: dates as "Date" objects, computed with the Gregorian calendar in the local time zone and
// read and written with fixed English locales. Nothing here throws: unusable input gives Nil.
#include "stdlib/core/DateAndTimeModule.h"

#include "language/values/DateText.h"
#include "stdlib/core/MathModule.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace tolvarine {

namespace {

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// The calendar's range, in milliseconds since the Unix epoch.
constexpr double kEarliestMillis = -184303902528000000.0;
constexpr double kLatestMillis = 183882168921600000.0;

double millisFromReference(double seconds) {
    return (seconds + kReferenceDateUnixSeconds) * 1000.0;
}
double referenceFromMillis(double millis) {
    return millis / 1000.0 - kReferenceDateUnixSeconds;
}

bool inCalendarRange(double millis) {
    return millis >= kEarliestMillis && millis <= kLatestMillis;
}

std::shared_ptr<icu::Calendar> localCalendar() {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_shared<icu::GregorianCalendar>(icu::TimeZone::createDefault(),
                                                             icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

icu::UnicodeString unicodeText(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
}

// A formatter in the local time zone; nothing for a pattern the formatter refuses.
std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view pattern, const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto result = std::make_unique<icu::SimpleDateFormat>(unicodeText(pattern), icu::Locale(locale), status);
    if (U_FAILURE(status)) return nullptr;
    return result;
}

std::string formatted(double millis, std::string_view pattern, const char* locale) {
    std::unique_ptr<icu::SimpleDateFormat> format = formatter(pattern, locale);
    if (!format) return {};
    icu::UnicodeString text;
    format->format(millis, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The component an Add method shifts, and whether the calendar must do it (days, months and years keep the
// wall-clock time across daylight-saving changes) or it is plain elapsed time.
struct DateStep {
    UCalendarDateFields field;
    double seconds; // 0: by the calendar
};

TolvarineValue addedDate(double instant, const icu::Calendar& captured, DateStep step,
                         const TolvarineValue& count) {
    std::optional<std::int64_t> n = count.asInteger();
    if (!n) return {};
    double millis = millisFromReference(instant);
    if (step.seconds != 0) {
        double shifted = millis + double(*n) * step.seconds * 1000.0;
        if (!inCalendarRange(shifted)) return {};
        return makeDateObject(referenceFromMillis(shifted));
    }
    if (*n < INT32_MIN || *n > INT32_MAX || !inCalendarRange(millis)) return {};
    // The calendar works in whole milliseconds; the fraction below them is carried over by hand.
    double whole = std::floor(millis);
    std::unique_ptr<icu::Calendar> calendar(captured.clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(whole, status);
    calendar->add(step.field, std::int32_t(*n), status);
    double shifted = calendar->getTime(status);
    if (U_FAILURE(status) || !inCalendarRange(shifted)) return {};
    return makeDateObject(referenceFromMillis(shifted + (millis - whole)));
}

void addDateMethods(TolvarineInstance& date, double instant, std::shared_ptr<const icu::Calendar> calendar) {
    static const struct {
        const char* name;
        DateStep step;
    } kSteps[] = {
        {"AddDays", {UCAL_DATE, 0}},       {"AddHours", {UCAL_HOUR_OF_DAY, 3600}},
        {"AddMinutes", {UCAL_MINUTE, 60}}, {"AddSeconds", {UCAL_SECOND, 1}},
        {"AddMonths", {UCAL_MONTH, 0}},    {"AddYears", {UCAL_YEAR, 0}},
    };
    for (const auto& entry : kSteps) {
        DateStep step = entry.step;
        date.addMethod(entry.name, std::string("Date.") + entry.name, 1,
                       [instant, calendar, step](Arguments args, Interpreter&) {
                           return addedDate(instant, *calendar, step, args[0]);
                       });
    }
    double millis = millisFromReference(instant);
    date.addMethod("Format", "Date.Format", 1, [millis](Arguments args, Interpreter&) {
        return TolvarineValue::makeText(formatted(millis, args[0].description(), "en_US"));
    });
    date.addMethod("ToString", "Date.ToString", 0, [millis](Arguments, Interpreter&) {
        return TolvarineValue::makeText(formatted(millis, "yyyy-MM-dd HH:mm:ss", "en_US_POSIX"));
    });
}

// ---- Module functions ------------------------------------------------------------------------------------

double currentUnixSeconds() {
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count();
}

TolvarineValue now(Arguments, Interpreter&) {
    return makeDateObject(currentUnixSeconds() - kReferenceDateUnixSeconds);
}

TolvarineValue today(Arguments, Interpreter&) {
    std::shared_ptr<icu::Calendar> calendar = localCalendar();
    if (!calendar) return {};
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(currentUnixSeconds() * 1000.0, status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    double millis = calendar->getTime(status);
    if (U_FAILURE(status)) return {};
    return makeDateObject(referenceFromMillis(millis));
}

TolvarineValue timestamp(Arguments, Interpreter&) {
    return TolvarineValue::makeInteger(integerFromDouble(currentUnixSeconds()));
}

// Components far beyond what the calendar can place are refused before it sees them.
bool fitsCalendar(std::int64_t value, std::int64_t limit) {
    return value >= -limit && value <= limit;
}

TolvarineValue create(Arguments args, Interpreter&) {
    if (args.size() < 3) return {};
    std::optional<std::int64_t> year = args[0].asInteger(), month = args[1].asInteger(),
                                day = args[2].asInteger();
    if (!year || !month || !day) return {};
    std::int64_t time[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i)
        time[i] = integerArgument(args, 3 + i, 0);
    if (!fitsCalendar(*year, 5'000'000) || !fitsCalendar(*month, 60'000'000) ||
        !fitsCalendar(*day, 1'000'000'000))
        return {};
    for (std::int64_t component : time)
        if (!fitsCalendar(component, 1'000'000'000)) return {};
    std::shared_ptr<icu::Calendar> calendar = localCalendar();
    if (!calendar) return {};
    calendar->clear();
    calendar->set(std::int32_t(*year), std::int32_t(*month - 1), std::int32_t(*day), std::int32_t(time[0]),
                  std::int32_t(time[1]), std::int32_t(time[2]));
    UErrorCode status = U_ZERO_ERROR;
    double millis = calendar->getTime(status);
    if (U_FAILURE(status) || !inCalendarRange(millis)) return {};
    return makeDateObject(referenceFromMillis(millis));
}

TolvarineValue parseDate(Arguments args, Interpreter&) {
    // A text is read where it stands: a long one is refused by its length without a copy.
    std::string described;
    const std::string& text = args[0].isText() ? args[0].textValue() : (described = args[0].description());
    std::optional<double> millis = readDateText(text, args[1].description());
    if (!millis || !inCalendarRange(*millis)) return {};
    return makeDateObject(referenceFromMillis(*millis));
}

TolvarineValue daysBetween(Arguments args, Interpreter&) {
    std::optional<double> from = dateFromValue(args[0]), to = dateFromValue(args[1]);
    if (!from || !to) return {};
    double fromMillis = millisFromReference(*from), toMillis = millisFromReference(*to);
    if (!inCalendarRange(fromMillis) || !inCalendarRange(toMillis)) return {};
    std::shared_ptr<icu::Calendar> calendar = localCalendar();
    if (!calendar) return {};
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(fromMillis, status);
    std::int32_t days = calendar->fieldDifference(toMillis, UCAL_DATE, status);
    if (U_FAILURE(status)) return {};
    return TolvarineValue::makeInteger(days);
}

TolvarineValue secondsBetween(Arguments args, Interpreter&) {
    std::optional<double> from = dateFromValue(args[0]), to = dateFromValue(args[1]);
    if (!from || !to) return {};
    return TolvarineValue::makeInteger(integerFromDouble(*to - *from));
}

TolvarineValue isLeapYear(Arguments args, Interpreter&) {
    std::optional<std::int64_t> year = args[0].asInteger();
    if (!year) return TolvarineValue::makeBoolean(false);
    return TolvarineValue::makeBoolean((*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0);
}

TolvarineValue daysInMonth(Arguments args, Interpreter&) {
    std::optional<std::int64_t> year = args[0].asInteger(), month = args[1].asInteger();
    if (!year || !month) return {};
    if (!fitsCalendar(*year, 5'000'000) || !fitsCalendar(*month, 60'000'000)) return {};
    std::shared_ptr<icu::Calendar> calendar = localCalendar();
    if (!calendar) return {};
    calendar->clear();
    calendar->set(UCAL_YEAR, std::int32_t(*year));
    calendar->set(UCAL_MONTH, std::int32_t(*month - 1));
    UErrorCode status = U_ZERO_ERROR;
    double millis = calendar->getTime(status);
    if (U_FAILURE(status) || !inCalendarRange(millis)) return {};
    std::int32_t days = calendar->getActualMaximum(UCAL_DATE, status);
    if (U_FAILURE(status)) return {};
    return TolvarineValue::makeInteger(days);
}

const ModuleFunction kDateAndTimeFunctions[] = {
    {"Now", 0, now},                         // DateAndTime.Now(): the current instant
    {"Today", 0, today},                     // DateAndTime.Today(): today at 00:00:00
    {"Timestamp", 0, timestamp},             // DateAndTime.Timestamp(): Unix seconds
    {"TimestampMillis", 0, timestampMillis}, // DateAndTime.TimestampMillis(): Unix milliseconds
    {"Create", -1, create},          // DateAndTime.Create(year, month, day [, hour [, minute [, second]]])
    {"Parse", 2, parseDate},         // DateAndTime.Parse(text, pattern)
    {"DaysBetween", 2, daysBetween}, // DateAndTime.DaysBetween(from, to): whole days
    {"SecondsBetween", 2, secondsBetween}, // DateAndTime.SecondsBetween(from, to)
    {"IsLeapYear", 1, isLeapYear},         // DateAndTime.IsLeapYear(year)
    {"DaysInMonth", 2, daysInMonth},       // DateAndTime.DaysInMonth(year, month)
};

} // namespace

TolvarineValue makeDateObject(double secondsSinceReference) {
    double millis = std::isnan(secondsSinceReference) ? millisFromReference(0)
                                                      : std::clamp(millisFromReference(secondsSinceReference),
                                                                   kEarliestMillis, kLatestMillis);
    double instant = referenceFromMillis(millis);
    InstanceRef date = TolvarineInstance::make("Date");
    date->properties.set("_timestamp", TolvarineValue::makeDouble(instant));
    std::shared_ptr<icu::Calendar> calendar = localCalendar();
    UErrorCode status = U_ZERO_ERROR;
    if (calendar) calendar->setTime(millis, status);
    auto field = [&](UCalendarDateFields f) -> std::int32_t {
        return calendar ? calendar->get(f, status) : 0;
    };
    std::int32_t weekday = std::clamp(field(UCAL_DAY_OF_WEEK), 1, 7);
    std::int32_t month = std::clamp(field(UCAL_MONTH) + 1, 1, 12);
    date->properties.set("Year", TolvarineValue::makeInteger(field(UCAL_YEAR)));
    date->properties.set("Month", TolvarineValue::makeInteger(month));
    date->properties.set("Day", TolvarineValue::makeInteger(field(UCAL_DATE)));
    date->properties.set("Hour", TolvarineValue::makeInteger(field(UCAL_HOUR_OF_DAY)));
    date->properties.set("Minute", TolvarineValue::makeInteger(field(UCAL_MINUTE)));
    date->properties.set("Second", TolvarineValue::makeInteger(field(UCAL_SECOND)));
    date->properties.set("DayOfWeek", TolvarineValue::makeInteger(weekday));
    date->properties.set("DayOfWeekName", TolvarineValue::makeText(kDayNames[weekday - 1]));
    date->properties.set("MonthName", TolvarineValue::makeText(kMonthNames[month - 1]));
    if (calendar) addDateMethods(*date, instant, std::move(calendar));
    return TolvarineValue::makeObject(std::move(date));
}

std::optional<double> dateFromValue(const TolvarineValue& value) {
    if (value.isText()) return parseDateText(value.textValue());
    if (!value.isObject() || value.instance().className != "Date") return std::nullopt;
    const TolvarineValue* stamp = value.instance().properties.find("_timestamp");
    if (!stamp || !stamp->isDouble()) return std::nullopt;
    return stamp->doubleValue();
}

std::optional<double> parseDateText(std::string_view text) {
    for (const char* pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"})
        if (std::optional<double> millis = readDateText(text, pattern)) return referenceFromMillis(*millis);
    return std::nullopt;
}

std::string formatPosixDate(double unixMillis, std::string_view pattern) {
    return formatted(unixMillis, pattern, "en_US_POSIX");
}

TolvarineValue timestampMillis(Arguments, Interpreter&) {
    return TolvarineValue::makeInteger(integerFromDouble(currentUnixSeconds() * 1000.0));
}

void registerDateAndTimeModule(Interpreter& interpreter) {
    bindModule(interpreter, "DateAndTime", makeModuleObject("DateAndTime", kDateAndTimeFunctions));
}

} // namespace tolvarine
