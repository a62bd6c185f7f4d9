// DateAndTime: dates as "Date" objects, computed with the Gregorian calendar in the local time zone and
// read and written with fixed English locales. Nothing here throws: unusable input gives Nil.
#include "stdlib/core/DateAndTimeModule.h"

#include "language/values/DateText.h"
#include "stdlib/core/MathModule.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <utility>

namespace tolvarine {

namespace {

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

template <std::size_t N> std::array<TolvarineValue, N> lastingTexts(const char* const (&names)[N]) {
    std::array<TolvarineValue, N> texts;
    for (std::size_t i = 0; i < N; ++i)
        texts[i] = TolvarineValue::makeLastingText(names[i]);
    return texts;
}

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

constexpr double kDayMillis = 86400000.0;
// The first day of the Gregorian calendar (1582-10-15); the calendar counts earlier days as Julian ones.
constexpr double kGregorianStartMillis = -12219292800000.0;
// Wall-clock arithmetic is done here only where a double holds every millisecond exactly (some 140,000
// years either way); the calendar does the rest.
constexpr double kArithmeticLimitMillis = 4.0e15;

// What one thread keeps for dates: the calendar in the local time zone and the stretch of time around the
// last instant asked about in which the zone's offset stays the same (the whole time line in a zone
// without changes), so that most dates need neither a new calendar nor a look at the zone's rules.
struct DateWorkshop {
    std::unique_ptr<icu::Calendar> calendar;
    const icu::BasicTimeZone* zone = nullptr; // the calendar's, when it can list its changes
    double spanStart = 1.0, spanEnd = 0.0;    // empty at first
    std::int32_t spanOffset = 0;

    DateWorkshop() {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(),
                                                             icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) return;
        calendar = std::move(made);
        zone = dynamic_cast<const icu::BasicTimeZone*>(&calendar->getTimeZone());
    }

    // The zone's offset from UTC at the instant, in milliseconds.
    std::int32_t offsetAt(double millis) {
        if (millis >= spanStart && millis < spanEnd) return spanOffset;
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t raw = 0, daylight = 0;
        calendar->getTimeZone().getOffset(millis, false, raw, daylight, status);
        spanOffset = U_SUCCESS(status) ? raw + daylight : 0;
        spanStart = spanEnd = millis; // only this instant, unless the zone says more
        if (U_FAILURE(status) || !zone) return spanOffset;
        icu::TimeZoneTransition change;
        spanStart = zone->getPreviousTransition(millis, true, change) ? change.getTime() : -INFINITY;
        spanEnd = zone->getNextTransition(millis, false, change) ? change.getTime() : INFINITY;
        return spanOffset;
    }

    // Whether the zone's offset stays the same from two days before the instant to two days after it:
    // there every wall-clock time names one instant, found by subtracting that offset.
    bool steadyAround(double millis) {
        offsetAt(millis);
        return millis - 2 * kDayMillis >= spanStart && millis + 2 * kDayMillis < spanEnd;
    }

    // The instant of a local wall-clock time (milliseconds since 1970 as if the zone were UTC), where the
    // zone's offset is steady around it; nothing where the calendar must resolve it (a time skipped or
    // repeated by a change of offset, or near one).
    std::optional<double> instantOfSteadyWallTime(double local) {
        if (std::fabs(local) > kArithmeticLimitMillis) return std::nullopt;
        const std::int32_t offset = offsetAt(local - offsetAt(local));
        const double instant = local - offset;
        if (offsetAt(instant) != offset || !steadyAround(instant)) return std::nullopt;
        return instant;
    }
};

DateWorkshop& workshop() {
    thread_local DateWorkshop kept;
    return kept;
}

// The proleptic Gregorian date of a day counted from 1970-01-01 (H. Hinnant's civil_from_days).
struct CivilDay {
    std::int64_t year;
    std::int32_t month, day;
};
CivilDay civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const auto day = std::int32_t(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const auto month = std::int32_t(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {yearOfEra + era * 400 + (month <= 2), month, day};
}
// The day, counted from 1970-01-01, of a proleptic Gregorian date (days_from_civil).
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}
// A year and a month counted from 1, with months beyond 1 to 12 carried into the year.
struct YearMonth {
    std::int64_t year;
    std::int32_t month;
};
YearMonth carriedMonth(std::int64_t year, std::int64_t month) {
    const std::int64_t months = year * 12 + (month - 1);
    const std::int64_t carried = months >= 0 ? months / 12 : (months - 11) / 12;
    return {carried, std::int32_t(months - carried * 12 + 1)};
}
bool isGregorianLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
std::int32_t gregorianMonthDays(std::int64_t year, std::int32_t month) {
    static const std::int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isGregorianLeapYear(year) ? 29 : kDays[month - 1];
}

// A local wall-clock time (milliseconds since 1970 as if the zone were UTC) worked out by hand: only for
// Gregorian days and within the range a double counts milliseconds exactly.
bool arithmeticWallTime(double local) {
    return local >= kGregorianStartMillis + 2 * kDayMillis && local <= kArithmeticLimitMillis;
}

// The calendar fields of an instant, as the calendar gives them: the year is the year of its era.
struct DateFields {
    std::int64_t year = 0;
    std::int32_t month = 1, day = 1, hour = 0, minute = 0, second = 0, weekday = 1; // weekday: Sunday is 1
};

// The weekday (Sunday 1 ... Saturday 7) of a day counted from 1970-01-01, which was a Thursday.
std::int32_t weekdayOfDay(std::int64_t days) {
    return std::int32_t((days % 7 + 7 + 4) % 7 + 1);
}

DateFields fieldsOf(double millis) {
    DateWorkshop& kept = workshop();
    DateFields fields;
    if (!kept.calendar) return fields;
    const double local = millis + kept.offsetAt(millis);
    if (arithmeticWallTime(local)) {
        const double days = std::floor(local / kDayMillis);
        const auto inDay = std::int64_t(std::floor(local - days * kDayMillis));
        const CivilDay civil = civilFromDays(std::int64_t(days));
        fields.year = civil.year;
        fields.month = civil.month;
        fields.day = civil.day;
        fields.hour = std::int32_t(inDay / 3600000);
        fields.minute = std::int32_t(inDay / 60000 % 60);
        fields.second = std::int32_t(inDay / 1000 % 60);
        fields.weekday = weekdayOfDay(std::int64_t(days));
        return fields;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Calendar& calendar = *kept.calendar;
    calendar.setTime(millis, status);
    fields.year = calendar.get(UCAL_YEAR, status);
    fields.month = std::clamp(calendar.get(UCAL_MONTH, status) + 1, 1, 12);
    fields.day = calendar.get(UCAL_DATE, status);
    fields.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
    fields.minute = calendar.get(UCAL_MINUTE, status);
    fields.second = calendar.get(UCAL_SECOND, status);
    fields.weekday = std::clamp(calendar.get(UCAL_DAY_OF_WEEK, status), 1, 7);
    return fields;
}

// The calendar's own way from fields to an instant, leniently (components beyond their ranges carry into
// larger units); nothing when it fails.
std::optional<double> calendarInstant(std::int32_t year, std::int32_t month0, std::int32_t day,
                                      std::int32_t hour, std::int32_t minute, std::int32_t second) {
    icu::Calendar* calendar = workshop().calendar.get();
    if (!calendar) return std::nullopt;
    calendar->clear();
    calendar->set(year, month0, day, hour, minute, second);
    UErrorCode status = U_ZERO_ERROR;
    double millis = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return millis;
}

// The instant of the fields (month counted from 1, components beyond their ranges carried into larger
// units as the calendar does), by hand where that gives the calendar's answer.
std::optional<double> instantOf(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                std::int64_t minute, std::int64_t second) {
    const YearMonth carried = carriedMonth(year, month);
    if (carried.year > 1582 && carried.year < 100000) {
        const double local = double(daysFromCivil(carried.year, carried.month, 1) + (day - 1)) * kDayMillis +
                             double(hour) * 3600000.0 + double(minute) * 60000.0 + double(second) * 1000.0;
        if (arithmeticWallTime(local))
            if (std::optional<double> instant = workshop().instantOfSteadyWallTime(local)) return instant;
    }
    return calendarInstant(std::int32_t(year), std::int32_t(month - 1), std::int32_t(day), std::int32_t(hour),
                           std::int32_t(minute), std::int32_t(second));
}

// "yyyy-MM-dd HH:mm:ss" as the formatter writes it: the year of its era in at least four digits.
std::string fixedDateText(const DateFields& f) {
    char text[48];
    int length = std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d",
                               static_cast<long long>(f.year), f.month, f.day, f.hour, f.minute, f.second);
    return std::string(text, std::size_t(std::max(length, 0)));
}

// The component an Add method shifts, and whether the calendar must do it (days, months and years keep the
// wall-clock time across daylight-saving changes) or it is plain elapsed time.
struct DateStep {
    const char* name;
    const char* qualifiedName;
    UCalendarDateFields field;
    double seconds; // 0: by the calendar
};
const DateStep kSteps[] = {
    {"AddDays", "Date.AddDays", UCAL_DATE, 0},          {"AddHours", "Date.AddHours", UCAL_HOUR_OF_DAY, 3600},
    {"AddMinutes", "Date.AddMinutes", UCAL_MINUTE, 60}, {"AddSeconds", "Date.AddSeconds", UCAL_SECOND, 1},
    {"AddMonths", "Date.AddMonths", UCAL_MONTH, 0},     {"AddYears", "Date.AddYears", UCAL_YEAR, 0},
};

// The calendar's step of whole days, months or years from a whole millisecond, where it is plain
// arithmetic: days where the zone's offset is the same at both ends (the calendar adds whole days of
// milliseconds and only mends a change of offset), months and years on Gregorian days in a steady zone.
std::optional<double> steppedByHand(double whole, UCalendarDateFields field, std::int32_t n) {
    DateWorkshop& kept = workshop();
    if (field == UCAL_DATE) {
        double shifted = whole + double(n) * kDayMillis;
        if (std::fabs(shifted) > kArithmeticLimitMillis || kept.offsetAt(whole) != kept.offsetAt(shifted))
            return std::nullopt;
        return shifted;
    }
    const double local = whole + kept.offsetAt(whole);
    if (!arithmeticWallTime(local)) return std::nullopt;
    const double days = std::floor(local / kDayMillis);
    const double inDay = local - days * kDayMillis;
    const CivilDay civil = civilFromDays(std::int64_t(days));
    const auto [year, month] = carriedMonth(
        civil.year, civil.month + (field == UCAL_MONTH ? std::int64_t(n) : std::int64_t(n) * 12));
    if (year <= 1582 || year >= 100000) return std::nullopt;
    // The day is pinned to the new month's last, as the calendar does.
    const std::int32_t day = std::min(civil.day, gregorianMonthDays(year, month));
    const double shiftedLocal = double(daysFromCivil(year, month, day)) * kDayMillis + inDay;
    if (!arithmeticWallTime(shiftedLocal)) return std::nullopt;
    return kept.instantOfSteadyWallTime(shiftedLocal);
}

TolvarineValue addedDate(double instant, DateStep step, const TolvarineValue& count) {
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
    std::optional<double> shifted = steppedByHand(whole, step.field, std::int32_t(*n));
    if (!shifted) {
        icu::Calendar* calendar = workshop().calendar.get();
        if (!calendar) return {};
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(whole, status);
        calendar->add(step.field, std::int32_t(*n), status);
        double stepped = calendar->getTime(status);
        if (U_FAILURE(status)) return {};
        shifted = stepped;
    }
    if (!inCalendarRange(*shifted)) return {};
    return makeDateObject(referenceFromMillis(*shifted + (millis - whole)));
}

// A Date's methods keep the instant it was made with, whatever the program later stores in its
// "_timestamp": the object keeps that instant out of the program's reach, and its methods, one set
// shared by every Date of the process, read it there. Sharing them makes a Date no callable of its own.
template <std::size_t Step> TolvarineValue addedTo(TolvarineInstance& date, Arguments args, Interpreter&) {
    return addedDate(date.nativeNumber, kSteps[Step], args[0]);
}
TolvarineValue formatted(TolvarineInstance& date, Arguments args, Interpreter&) {
    return TolvarineValue::makeText(
        writeDateText(millisFromReference(date.nativeNumber), args[0].description(), "en_US"));
}
TolvarineValue fixedText(TolvarineInstance& date, Arguments, Interpreter&) {
    return TolvarineValue::makeText(fixedDateText(fieldsOf(millisFromReference(date.nativeNumber))));
}

template <std::size_t... Steps> constexpr auto sharedDateMethods(std::index_sequence<Steps...>) {
    return std::array<SharedMethodRow, sizeof...(Steps) + 2>{
        SharedMethodRow{kSteps[Steps].name, kSteps[Steps].qualifiedName, 1, addedTo<Steps>}...,
        SharedMethodRow{"Format", "Date.Format", 1, formatted},
        SharedMethodRow{"ToString", "Date.ToString", 0, fixedText},
    };
}

// The methods of every Date, made once for the process and found through each Date's sharedMethods:
// never released, so that every thread may share them, up to the process's last static destructor.
const SharedMethods& dateMethods() {
    static const auto kRows = sharedDateMethods(std::make_index_sequence<std::size(kSteps)>());
    static const SharedMethods& kept = SharedMethods::lasting(kRows, "Date");
    return kept;
}

// What one thread keeps for making Dates: the keys every Date made here has, in one layout (which also
// lets a member site that found a member on one Date find it on the next), and Dates let go here, kept
// with those keys for the next ones, so that making a Date mostly copies no key and allocates nothing.
enum DateProperty : std::size_t {
    timestampAt,
    yearAt,
    monthAt,
    dayAt,
    hourAt,
    minuteAt,
    secondAt,
    weekdayAt,
    dayNameAt,
    monthNameAt,
    dateProperties
};
struct DateKeeping {
    static constexpr std::size_t kKept = 16;
    Dictionary layout;
    std::array<std::unique_ptr<TolvarineInstance>, kKept> spare;
    std::size_t spareCount = 0;
    bool closed = false; // the thread is ending: no Date is kept any more

    DateKeeping() {
        for (const char* name : {"_timestamp", "Year", "Month", "Day", "Hour", "Minute", "Second",
                                 "DayOfWeek", "DayOfWeekName", "MonthName"})
            layout.set(name, TolvarineValue());
        layout.layout();
    }
    ~DateKeeping() { closed = true; }
};
thread_local DateKeeping dateKeeping;

// A Date whose last reference went, kept when it was made on this thread, still has only the keys it
// was made with and there is room: its values let go, it waits for the next Date.
bool keepSpareDate(TolvarineInstance& date) {
    DateKeeping& keeping = dateKeeping;
    if (keeping.closed || keeping.spareCount == DateKeeping::kKept ||
        date.properties.knownLayout() != keeping.layout.knownLayout() || date.propertySetter)
        return false;
    for (std::size_t i = 0; i < dateProperties; ++i)
        date.properties.valueAt(i) = TolvarineValue();
    keeping.spare[keeping.spareCount++].reset(&date);
    return true;
}

// A new "Date" of the instant (already within the calendar's range) and its calendar fields.
TolvarineValue dateObject(double instant, const DateFields& fields) {
    DateKeeping& keeping = dateKeeping;
    InstanceRef date;
    if (keeping.spareCount != 0) {
        date = InstanceRef(keeping.spare[--keeping.spareCount].release());
    } else {
        date = TolvarineInstance::make("Date");
        date->properties = keeping.layout;
        // A Date has no methods of its own: its empty map is copied from one kept with its layout, so
        // that every Date has the same key layouts.
        if (workshop().calendar) dateMethods().give(*date);
        date->recycle = keepSpareDate;
    }
    date->nativeNumber = instant;
    Dictionary& properties = date->properties;
    properties.valueAt(timestampAt) = TolvarineValue::makeDouble(instant);
    properties.valueAt(yearAt) = TolvarineValue::makeInteger(fields.year);
    properties.valueAt(monthAt) = TolvarineValue::makeInteger(fields.month);
    properties.valueAt(dayAt) = TolvarineValue::makeInteger(fields.day);
    properties.valueAt(hourAt) = TolvarineValue::makeInteger(fields.hour);
    properties.valueAt(minuteAt) = TolvarineValue::makeInteger(fields.minute);
    properties.valueAt(secondAt) = TolvarineValue::makeInteger(fields.second);
    properties.valueAt(weekdayAt) = TolvarineValue::makeInteger(fields.weekday);
    // The names are made once for the process and shared by every Date.
    static const auto kDayTexts = lastingTexts(kDayNames);
    static const auto kMonthTexts = lastingTexts(kMonthNames);
    properties.valueAt(dayNameAt) = kDayTexts[std::size_t(fields.weekday - 1)];
    properties.valueAt(monthNameAt) = kMonthTexts[std::size_t(fields.month - 1)];
    return TolvarineValue::makeObject(std::move(date));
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
    DateWorkshop& kept = workshop();
    if (!kept.calendar) return {};
    const double now = currentUnixSeconds() * 1000.0;
    const double local = now + kept.offsetAt(now);
    if (arithmeticWallTime(local))
        if (std::optional<double> midnight =
                kept.instantOfSteadyWallTime(std::floor(local / kDayMillis) * kDayMillis))
            return makeDateObject(referenceFromMillis(*midnight));
    icu::Calendar& calendar = *kept.calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(now, status);
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    double millis = calendar.getTime(status);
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
    // Components within their ranges on a Gregorian day where the zone's offset is steady: they are the
    // Date's fields, which need not be worked out again from its instant.
    if (*year > 1582 && *year < 100000 && *month >= 1 && *month <= 12 && *day >= 1 &&
        *day <= gregorianMonthDays(*year, std::int32_t(*month)) && time[0] >= 0 && time[0] < 24 &&
        time[1] >= 0 && time[1] < 60 && time[2] >= 0 && time[2] < 60 && workshop().calendar) {
        const std::int64_t days = daysFromCivil(*year, *month, *day);
        const double local =
            double(days) * kDayMillis + double(time[0] * 3600000 + time[1] * 60000 + time[2] * 1000);
        if (arithmeticWallTime(local))
            if (std::optional<double> instant = workshop().instantOfSteadyWallTime(local))
                return dateObject(referenceFromMillis(*instant),
                                  {*year, std::int32_t(*month), std::int32_t(*day), std::int32_t(time[0]),
                                   std::int32_t(time[1]), std::int32_t(time[2]), weekdayOfDay(days)});
    }
    std::optional<double> millis = instantOf(*year, *month, *day, time[0], time[1], time[2]);
    if (!millis || !inCalendarRange(*millis)) return {};
    return makeDateObject(referenceFromMillis(*millis));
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
    DateWorkshop& kept = workshop();
    if (!kept.calendar) return {};
    // The calendar counts the days it can add to `from` without passing `to`, each keeping the clock time.
    // Where the offset is steady around `to`, that is the whole days between the two clock readings.
    // (The calendar mends a change of offset only below a whole day: where the zone skipped or repeated a
    // whole day, the calendar does the counting.)
    const std::int32_t fromOffset = kept.offsetAt(fromMillis);
    const double localFrom = fromMillis + fromOffset;
    if (std::fabs(localFrom) <= kArithmeticLimitMillis && std::fabs(toMillis) <= kArithmeticLimitMillis &&
        kept.steadyAround(toMillis) && std::abs(kept.spanOffset - fromOffset) < std::int32_t(kDayMillis))
        return TolvarineValue::makeInteger(
            std::int64_t(std::trunc((toMillis + kept.spanOffset - localFrom) / kDayMillis)));
    UErrorCode status = U_ZERO_ERROR;
    kept.calendar->setTime(fromMillis, status);
    std::int32_t days = kept.calendar->fieldDifference(toMillis, UCAL_DATE, status);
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
    const YearMonth carried = carriedMonth(*year, *month);
    if (carried.year > 1582 && carried.year < 100000)
        return TolvarineValue::makeInteger(gregorianMonthDays(carried.year, carried.month));
    icu::Calendar* calendar = workshop().calendar.get();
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
    return dateObject(referenceFromMillis(millis), fieldsOf(millis));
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
    return writeDateText(unixMillis, pattern, "en_US_POSIX");
}

TolvarineValue timestampMillis(Arguments, Interpreter&) {
    return TolvarineValue::makeInteger(integerFromDouble(currentUnixSeconds() * 1000.0));
}

void registerDateAndTimeModule(Interpreter& interpreter) {
    bindModule(interpreter, "DateAndTime", makeModuleObject("DateAndTime", kDateAndTimeFunctions));
}

} // namespace tolvarine
