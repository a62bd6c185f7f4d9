/*
 * Finds, reads and edits events and reminders held as .ics files in one folder. Reading goes
 * through loadAll, which parses the files with libical, and the queries then filter the
 * components. Writing takes a second path: rewrite locks the folder and reads the file as text,
 * saveItem or remove changes the lines of one item, and the text is written back. Kind and UID tie
 * the two paths together, so a UID must not change between loading and saving. No calendar is kept
 * in memory between calls. The date functions at the end convert between local-time texts and
 * time_t.
 */
#include "stdlib/net/CalendarStore.h"

#include "stdlib/net/PersonalStoreFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <libical/ical.h>
#include <memory>
#include <unistd.h>

namespace tolvarine {

namespace {

// Marks a file as a reminder list: newCalendar writes it and describe reads it. A file without it
// counts as an event calendar, whatever items it holds.
constexpr const char* kKindProperty = "X-TOLVARINE-KIND";
constexpr const char* kNameProperty = "X-WR-CALNAME";

// Freeing a component frees its children too. Once a component has been added to a parent it
// belongs to that parent, so it must be released from its Component first or it would be freed
// twice.
struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// How deeply components may nest in a calendar file (a calendar, an event, an alarm, …); deeper files
// are refused unread, as the parser and the writer recurse once per level.
constexpr int kDeepestComponents = 32;

// iCalendar names ignore case, so "begin:vevent" matches too. The length is tested first because a
// string_view has no closing zero to stop the comparison.
bool startsWithWord(std::string_view line, std::string_view word) {
    return line.size() >= word.size() && strncasecmp(line.data(), word.data(), word.size()) == 0;
}

// A calendar file as text: where each item (a direct child of a VCALENDAR, or a component standing bare
// at the top) starts and ends, in whole lines, so that a save rewrites the one item it changes and leaves
// every other byte as it was read.
struct CalendarText {
    struct Item {
        // `begin` is the first byte of the BEGIN line and `end` the byte after the END line's line
        // end. Both are offsets into `text` and go stale with the first edit, so a change makes
        // its one edit and does not use them again.
        std::size_t begin, end;
    };
    std::string text;
    std::vector<Item> items;
    // Where a new item goes: before the first VCALENDAR's END line, else at the end.
    std::size_t insertAt = std::string::npos;
    // When set, the scan stopped early: `items` and `insertAt` are incomplete and must not be
    // used.
    bool tooDeep = false;
};

// Walks the lines once, keeping a stack of open components. With VCALENDAR, VEVENT and VALARM
// nested, the VEVENT opens at depth 2 and becomes the item; the alarm closes at depth 3 and is
// passed over; the VEVENT's END at depth 2 records the span. An item whose END is missing is not
// recorded. Folded lines begin with a blank, so text inside a value is not taken for BEGIN or END.
CalendarText scanCalendar(std::string text) {
    CalendarText scanned;
    scanned.text = std::move(text);
    const std::string_view all = scanned.text;
    std::vector<std::string> open; // names of the components around the line, outermost first
    std::size_t itemBegin = 0;
    std::size_t itemDepth = 0;
    for (std::size_t begin = 0; begin < all.size();) {
        std::size_t end = all.find('\n', begin);
        // The line end belongs to the line, so spans join without gaps. A last line without one
        // runs to the end of the text.
        end = end == std::string_view::npos ? all.size() : end + 1;
        std::string_view line = all.substr(begin, end - begin);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (startsWithWord(line, "BEGIN:")) {
            std::string name(line.substr(6));
            for (char& c : name)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            const bool topCalendar = open.empty() && name == "VCALENDAR";
            // Must be worked out before the name is pushed, since it asks what surrounds this
            // line: a VCALENDAR as the only open component, or nothing at all around a component
            // that is not a VCALENDAR itself.
            const bool item = (open.size() == 1 && open[0] == "VCALENDAR") || (open.empty() && !topCalendar);
            open.push_back(std::move(name));
            // Checked as each component opens, so 32 levels pass and the 33rd ends the scan. This
            // happens before libical sees the text, which is why callers scan first and parse
            // afterwards.
            if (open.size() > std::size_t(kDeepestComponents)) {
                scanned.tooDeep = true;
                return scanned;
            }
            if (item) {
                itemBegin = begin;
                itemDepth = open.size();
            }
        } else if (startsWithWord(line, "END:") && !open.empty()) {
            if (open.size() == itemDepth) {
                scanned.items.push_back({itemBegin, end});
                // Zero means no item is open. The stack holds at least one name at an END line, so
                // zero cannot match by chance.
                itemDepth = 0;
            } else if (open.size() == 1 && open[0] == "VCALENDAR" &&
                       scanned.insertAt == std::string::npos) {
                // The start of the END line, so a new item lands inside the calendar as its last
                // child. Only the first VCALENDAR sets it.
                scanned.insertAt = begin;
            }
            open.pop_back();
        }
        begin = end;
    }
    if (scanned.insertAt == std::string::npos) scanned.insertAt = all.size();
    return scanned;
}

std::string tooDeepError(const std::filesystem::path& file) {
    return "The calendar file " + file.filename().string() + " nests its components more than " +
           std::to_string(kDeepestComponents) + " deep.";
}

// The file's text, or nothing with the reason in `error`: unreadable, or nested too deeply.
std::optional<CalendarText> readCalendarText(const std::filesystem::path& file, std::string& error) {
    std::optional<std::string> content = readStoreFile(file);
    if (!content) {
        error = "The calendar file cannot be read.";
        return std::nullopt;
    }
    // The text is moved into the scan and comes back inside it, so the offsets and the bytes they
    // point at stay together.
    CalendarText scanned = scanCalendar(std::move(*content));
    if (scanned.tooDeep) {
        error = tooDeepError(file);
        return std::nullopt;
    }
    return scanned;
}

// The file as one calendar to read: several VCALENDARs in one file (libical gives them under an XROOT)
// are read as one, their items together; a bare event or to-do is read as a calendar holding it.
Component parseCalendar(const std::string& text) {
    icalcomponent* parsed = icalparser_parse_string(text.c_str());
    if (!parsed) return Component();
    if (icalcomponent_isa(parsed) == ICAL_VCALENDAR_COMPONENT) return Component(parsed);
    // From here `root` owns the parsed tree. In the XROOT case it frees the emptied root on
    // return; in the other case it gives up the bare component, which then goes into the new
    // calendar.
    Component root(parsed);
    std::vector<icalcomponent*> parts;
    if (icalcomponent_isa(parsed) == ICAL_XROOT_COMPONENT) {
        // The parts are collected first and detached afterwards, because libical keeps its place
        // for this walk inside the parent, and removing children during it would disturb that
        // place.
        for (icalcomponent* c = icalcomponent_get_first_component(parsed, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(parsed, ICAL_ANY_COMPONENT))
            parts.push_back(c);
        for (icalcomponent* c : parts)
            icalcomponent_remove_component(parsed, c);
    } else {
        parts.push_back(root.release());
    }
    Component calendar;
    std::vector<icalcomponent*> loose;
    for (icalcomponent* part : parts) {
        if (icalcomponent_isa(part) == ICAL_VCALENDAR_COMPONENT && !calendar) {
            // The first VCALENDAR is kept whole, so its properties, such as name and colour, speak
            // for the file. Of the later ones only the child components are taken over.
            calendar.reset(part);
        } else if (icalcomponent_isa(part) == ICAL_VCALENDAR_COMPONENT) {
            std::vector<icalcomponent*> children;
            for (icalcomponent* c = icalcomponent_get_first_component(part, ICAL_ANY_COMPONENT); c;
                 c = icalcomponent_get_next_component(part, ICAL_ANY_COMPONENT))
                children.push_back(c);
            for (icalcomponent* c : children) {
                icalcomponent_remove_component(part, c);
                loose.push_back(c);
            }
            // By now its children have been detached, so this frees the later calendar and its
            // properties but not the items moved to `loose`.
            icalcomponent_free(part);
        } else {
            loose.push_back(part);
        }
    }
    if (!calendar) calendar.reset(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    // Adding hands each component to the calendar, which frees it with itself.
    for (icalcomponent* c : loose)
        icalcomponent_add_component(calendar.get(), c);
    return calendar;
}

// The component's iCalendar text, with the line ends the file uses.
std::string componentText(icalcomponent* component, bool bareNewlines) {
    // The variant ending in _r returns memory the caller must free, unlike the plain one, whose
    // buffer libical recycles. A null result becomes an empty text, which saveItem treats as a
    // failed write.
    char* written = icalcomponent_as_ical_string_r(component);
    if (!written) return {};
    std::string out(written);
    std::free(written);
    // libical ends its lines with CR LF. Dropping the CRs matches a file that uses LF alone, so
    // the rewritten item does not mix line ends.
    if (bareNewlines) std::erase(out, '\r');
    return out;
}

// The first line end decides for the whole file. A text without any line end answers false and so
// gets CR LF.
bool usesBareNewlines(std::string_view text) {
    const std::size_t newline = text.find('\n');
    return newline != std::string_view::npos && (newline == 0 || text[newline - 1] != '\r');
}

// Builds the empty calendar that rewrite starts a new file from. Each property belongs to the
// calendar once added, so only the calendar itself needs an owner here.
Component newCalendar(const std::string& title, bool reminderList) {
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Tolvarine//Calendar//EN"));
    icalproperty* name = icalproperty_new_x(title.c_str());
    icalproperty_set_x_name(name, kNameProperty);
    icalcomponent_add_property(calendar.get(), name);
    if (reminderList) {
        icalproperty* kind = icalproperty_new_x("reminders");
        icalproperty_set_x_name(kind, kKindProperty);
        icalcomponent_add_property(calendar.get(), kind);
    }
    return calendar;
}

// Returns the first X- property of that name, ignoring case. Nothing means absent, while a
// property without a value gives an empty string; describe falls back to the file name only in the
// first case.
std::optional<std::string> xProperty(icalcomponent* component, const char* name) {
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char* xName = icalproperty_get_x_name(p);
        if (xName && strcasecmp(xName, name) == 0) {
            const char* value = icalproperty_get_x(p);
            return std::string(value ? value : "");
        }
    }
    return std::nullopt;
}

// libical answers null for a property that is missing, and a std::string must not be built from
// null.
std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

// Reads "#RRGGBB" and ignores what follows, such as an alpha part. "#FF8000" gives 255, 128 and 0,
// hence 1.0, about 0.502 and 0.0. `info` is touched only once the three numbers are read, so the
// colours are set together or not at all.
bool parseHexColour(const std::string& value, CalendarInfo& info) {
    if (value.size() < 7 || value[0] != '#') return false;
    unsigned r = 0, g = 0, b = 0;
    if (std::sscanf(value.c_str() + 1, "%2x%2x%2x", &r, &g, &b) != 3) return false;
    info.red = r / 255.0;
    info.green = g / 255.0;
    info.blue = b / 255.0;
    return true;
}

// Gathers what identifies a calendar: its own name or else the file name without the extension,
// its kind, its colour, and whether this process may write the file.
CalendarInfo describe(icalcomponent* calendar, const std::filesystem::path& file) {
    CalendarInfo info;
    info.file = file;
    info.title = xProperty(calendar, kNameProperty).value_or(file.stem().string());
    const std::optional<std::string> kind = xProperty(calendar, kKindProperty);
    info.reminderList = kind && strcasecmp(kind->c_str(), "reminders") == 0;
    // COLOR is tried first. The standard lets it hold a colour name, which parseHexColour refuses,
    // and then the Apple property with its hex value gets its turn.
    if (icalproperty* colour = icalcomponent_get_first_property(calendar, ICAL_COLOR_PROPERTY))
        parseHexColour(text(icalproperty_get_color(colour)), info);
    if (!info.red)
        if (std::optional<std::string> apple = xProperty(calendar, "X-APPLE-CALENDAR-COLOR"))
            parseHexColour(*apple, info);
    info.immutable = access(file.c_str(), W_OK) != 0;
    return info;
}

// Months count from 1 here and from 0 in std::tm, years from 1900. The -1 leaves it to mktime to
// find out whether daylight saving time applies on that date.
std::time_t localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// The order matters: a pure date has no time or zone to convert and means local midnight, then
// come UTC, a known zone, and last a time without a zone. A null or invalid time gives nothing,
// and callers choose their own default.
std::optional<std::time_t> timeOf(icaltimetype t) {
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t)) return std::nullopt;
    if (t.is_date) return localTime(t.year, t.month, t.day);
    if (icaltime_is_utc(t)) return icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone());
    if (t.zone) return icaltime_as_timet_with_zone(t, t.zone);
    return localTime(t.year, t.month, t.day, t.hour, t.minute, t.second); // floating: local time
}

// The reverse of timeOf for local times. No zone is set, so a timed value is written as a floating
// time, which timeOf reads back as local time.
icaltimetype icalTimeOf(std::time_t when, bool dateOnly) {
    std::tm parts{};
    localtime_r(&when, &parts);
    icaltimetype t = icaltime_null_time();
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    if (dateOnly) {
        t.is_date = 1;
    } else {
        t.hour = parts.tm_hour;
        t.minute = parts.tm_min;
        t.second = parts.tm_sec;
    }
    return t;
}

// Turns a VEVENT into plain data that no longer depends on the parsed tree, which is freed when
// the query ends. A start that is missing or invalid becomes 0.
CalendarEventData eventOf(icalcomponent* event, const std::string& calendar) {
    CalendarEventData data;
    data.uid = text(icalcomponent_get_uid(event));
    data.calendar = calendar;
    data.title = text(icalcomponent_get_summary(event));
    data.location = text(icalcomponent_get_location(event));
    data.notes = text(icalcomponent_get_description(event));
    if (icalproperty* url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY))
        data.url = text(icalproperty_get_url(url));
    const icaltimetype start = icalcomponent_get_dtstart(event);
    data.allDay = start.is_date != 0;
    data.start = timeOf(start).value_or(0);
    // libical works the end out from DURATION when there is no DTEND, so events written either way
    // get an end here.
    data.end = timeOf(icalcomponent_get_dtend(event));
    // An all-day event ends on its last day (the file holds the day after).
    if (data.allDay) data.end = data.end ? addToDate(*data.end, CalendarUnit::day, -1) : data.start;
    return data;
}

ReminderData reminderOf(icalcomponent* todo, const std::string& list) {
    ReminderData data;
    data.uid = text(icalcomponent_get_uid(todo));
    data.list = list;
    data.title = text(icalcomponent_get_summary(todo));
    data.notes = text(icalcomponent_get_description(todo));
    icalproperty* completed = icalcomponent_get_first_property(todo, ICAL_COMPLETED_PROPERTY);
    // Programs mark completion in different ways, so either the status or a COMPLETED property is
    // enough. A reminder can therefore be completed and have no completion date.
    data.completed = icalcomponent_get_status(todo) == ICAL_STATUS_COMPLETED || completed;
    if (completed) data.completionDate = timeOf(icalproperty_get_completed(completed));
    if (icalproperty* priority = icalcomponent_get_first_property(todo, ICAL_PRIORITY_PROPERTY))
        data.priority = icalproperty_get_priority(priority);
    if (icalproperty* due = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY)) {
        icaltimetype t = icalproperty_get_due(due);
        if (!icaltime_is_null_time(t) && icaltime_is_valid_time(t)) {
            // A due time shows as its local day.
            if (!t.is_date) {
                // A due time of 23:30 UTC is already the next day in a zone east of Greenwich, so
                // the time is converted first and the day taken from the result.
                if (const std::optional<std::time_t> when = timeOf(t)) t = icalTimeOf(*when, true);
            }
            data.due = DueDate{t.year, t.month, t.day};
        }
    }
    return data;
}

// Replaces the property of this kind (removing it when `value` is empty).
void setText(icalcomponent* item, icalproperty_kind kind, const std::string& value,
             icalproperty* (*make)(const char*)) {
    // Asks for the first one again after each removal, so repeated properties of the kind go too.
    // Removing only detaches the property, so it has to be freed as well.
    while (icalproperty* old = icalcomponent_get_first_property(item, kind)) {
        icalcomponent_remove_property(item, old);
        icalproperty_free(old);
    }
    if (!value.empty()) icalcomponent_add_property(item, make(value.c_str()));
}

void removeAll(icalcomponent* item, icalproperty_kind kind) {
    while (icalproperty* old = icalcomponent_get_first_property(item, kind)) {
        icalcomponent_remove_property(item, old);
        icalproperty_free(old);
    }
}

// DTSTAMP says when the item was last written and must be in UTC by the standard. Both writers
// call this last, so each save renews it.
void stamp(icalcomponent* item) {
    removeAll(item, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(
        item, icalproperty_new_dtstamp(icaltime_current_time_with_zone(icaltimezone_get_utc_timezone())));
}

// Replaces only the properties the event data carries. saveItem passes in the item as it was
// parsed, so alarms, attendees or repeat rules already in it are written out again.
void writeEvent(icalcomponent* item, const CalendarEventData& e) {
    setText(item, ICAL_SUMMARY_PROPERTY, e.title, icalproperty_new_summary);
    setText(item, ICAL_LOCATION_PROPERTY, e.location, icalproperty_new_location);
    setText(item, ICAL_DESCRIPTION_PROPERTY, e.notes, icalproperty_new_description);
    setText(item, ICAL_URL_PROPERTY, e.url, icalproperty_new_url);
    removeAll(item, ICAL_DTSTART_PROPERTY);
    removeAll(item, ICAL_DTEND_PROPERTY);
    // An event may have DTEND or DURATION but not both, so an old DURATION goes before the end is
    // written.
    removeAll(item, ICAL_DURATION_PROPERTY);
    if (e.allDay) {
        icalcomponent_add_property(item, icalproperty_new_dtstart(icalTimeOf(e.start, true)));
        // An end before the start is raised to the start, so an all-day event covers at least one
        // day: start and end on 5 May are written as DTSTART 5 May and DTEND 6 May.
        const std::time_t last = std::max(e.start, e.end.value_or(e.start));
        icalcomponent_add_property(
            item, icalproperty_new_dtend(icalTimeOf(addToDate(last, CalendarUnit::day, 1), true)));
    } else {
        icalcomponent_add_property(item, icalproperty_new_dtstart(icalTimeOf(e.start, false)));
        if (e.end) icalcomponent_add_property(item, icalproperty_new_dtend(icalTimeOf(*e.end, false)));
    }
    stamp(item);
}

void writeReminder(icalcomponent* item, const ReminderData& r) {
    setText(item, ICAL_SUMMARY_PROPERTY, r.title, icalproperty_new_summary);
    setText(item, ICAL_DESCRIPTION_PROPERTY, r.notes, icalproperty_new_description);
    removeAll(item, ICAL_PRIORITY_PROPERTY);
    // Zero means "no priority" in iCalendar, so the property is left out. Other values are limited
    // to the range of int before the cast, since the script's number has 64 bits.
    if (r.priority != 0)
        icalcomponent_add_property(
            item, icalproperty_new_priority(int(std::clamp<std::int64_t>(r.priority, INT32_MIN, INT32_MAX))));
    removeAll(item, ICAL_DUE_PROPERTY);
    if (r.due) {
        icaltimetype due = icaltime_null_time();
        due.year = r.due->year;
        due.month = r.due->month;
        due.day = r.due->day;
        due.is_date = 1;
        icalcomponent_add_property(item, icalproperty_new_due(due));
    }
    removeAll(item, ICAL_STATUS_PROPERTY);
    removeAll(item, ICAL_COMPLETED_PROPERTY);
    if (r.completed) {
        icalcomponent_add_property(item, icalproperty_new_status(ICAL_STATUS_COMPLETED));
        // The time of writing stands in when the reminder is completed but its date is unknown.
        // COMPLETED has to be in UTC.
        const std::time_t when = r.completionDate.value_or(std::time(nullptr));
        icalcomponent_add_property(item, icalproperty_new_completed(icaltime_from_timet_with_zone(
                                             when, 0, icaltimezone_get_utc_timezone())));
    } else {
        icalcomponent_add_property(item, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    }
    stamp(item);
}

// Makes a title usable as a single file name: "Work/Home" becomes "Work_Home". An empty title and
// the two directory names get "Calendar" instead. The true title is kept in the file's name
// property.
std::string fileSafe(const std::string& title) {
    std::string name;
    for (char c : title)
        name += (c == '/' || c == '\0') ? '_' : c;
    if (name.empty() || name == "." || name == "..") name = "Calendar";
    return name;
}

struct LoadedCalendar {
    CalendarInfo info;
    Component root;
};

// Loads the folder's .ics files, leaving out those that cannot be read or parsed. `error` can be
// set although calendars are returned, so callers pass on both.
std::vector<LoadedCalendar> loadAll(const std::filesystem::path& folder, std::string& error) {
    std::vector<std::filesystem::path> files;
    std::error_code problem;
    for (const auto& entry : std::filesystem::directory_iterator(folder, problem))
        if (entry.path().extension() == ".ics") files.push_back(entry.path());
    if (problem) error = problem.message();
    // A directory lists its files in no fixed order. Sorting makes the results repeatable, and
    // with them which calendar counts as the first in defaultCalendar and fileOf.
    std::sort(files.begin(), files.end());
    std::vector<LoadedCalendar> loaded;
    for (const std::filesystem::path& file : files) {
        std::optional<std::string> content = readStoreFile(file);
        if (!content) continue;
        const CalendarText scanned = scanCalendar(std::move(*content));
        if (scanned.tooDeep) {
            // Keeps the first reason only, while the loop goes on with the remaining files.
            if (error.empty()) error = tooDeepError(file);
            continue;
        }
        Component root = parseCalendar(scanned.text);
        if (!root) continue;
        CalendarInfo info = describe(root.get(), file);
        loaded.push_back({std::move(info), std::move(root)});
    }
    return loaded;
}

// Reads the calendar's file as text (or starts one), lets `change` edit it and writes it back, all under
// the folder's writer lock. `change` answers an error text, or "" to write.
template <class Change>
std::string rewrite(const std::filesystem::path& folder, const std::filesystem::path& file,
                    const std::string& title, bool reminderList, bool mustExist, Change change) {
    std::error_code problem;
    std::filesystem::create_directories(folder, problem);
    // The folder is created first because the lock is taken on it. The lock is held until the
    // function returns, so no other holder can write between the reading below and the write at
    // the end.
    StoreWriterLock lock(folder);
    CalendarText calendar;
    if (std::filesystem::exists(file, problem)) {
        std::string error;
        std::optional<CalendarText> content = readCalendarText(file, error);
        if (!content) return error;
        // Parsed only as a check that libical accepts the file; the result is dropped and the edit
        // is made on the text.
        Component parsed = parseCalendar(content->text);
        if (!parsed) return "The calendar file is not an iCalendar file.";
        calendar = std::move(*content);
    } else {
        if (mustExist) return "The calendar does not exist.";
        Component fresh = newCalendar(title, reminderList);
        // A new file takes the same road as an old one: its text is scanned too, so that `change`
        // finds a valid `insertAt`.
        calendar = scanCalendar(componentText(fresh.get(), false));
    }
    // A failed change leaves before the write, so the file on disk stays as it was.
    if (std::string failed = change(calendar); !failed.empty()) return failed;
    return writeStoreFile(file, calendar.text);
}

// The item of this kind and UID in the calendar text, parsed; nothing when there is none.
struct FoundItem {
    // Index into CalendarText::items, which gives the lines to replace or erase.
    std::size_t index;
    Component component;
};

// Parses each span on its own, so the component found corresponds exactly to the lines that will
// be replaced. The first item matching in both kind and UID wins; an event and a reminder with the
// same UID are told apart by kind.
std::optional<FoundItem> findItem(const CalendarText& calendar, icalcomponent_kind kind, const std::string& uid) {
    for (std::size_t i = 0; i < calendar.items.size(); ++i) {
        const auto& span = calendar.items[i];
        Component item(icalparser_parse_string(calendar.text.substr(span.begin, span.end - span.begin).c_str()));
        if (item && icalcomponent_isa(item.get()) == kind && text(icalcomponent_get_uid(item.get())) == uid)
            return FoundItem{i, std::move(item)};
    }
    return std::nullopt;
}

} // namespace

std::vector<CalendarInfo> CalendarStore::calendars(std::string& error) const {
    std::vector<CalendarInfo> all;
    for (LoadedCalendar& calendar : loadAll(folder, error))
        all.push_back(std::move(calendar.info));
    return all;
}

std::vector<CalendarEventData> CalendarStore::events(std::time_t from, std::time_t to,
                                                     std::string& error) const {
    std::vector<CalendarEventData> found;
    for (LoadedCalendar& calendar : loadAll(folder, error)) {
        // Reminder lists are passed over as whole files, so an event inside one is not reported.
        if (calendar.info.reminderList) continue;
        for (icalcomponent* event =
                 icalcomponent_get_first_component(calendar.root.get(), ICAL_VEVENT_COMPONENT);
             event; event = icalcomponent_get_next_component(calendar.root.get(), ICAL_VEVENT_COMPONENT)) {
            CalendarEventData data = eventOf(event, calendar.info.title);
            // All-day events run to the end of their last day.
            const std::time_t end =
                data.allDay ? addToDate(startOfDay(data.end.value_or(data.start)), CalendarUnit::day, 1)
                            : std::max(data.start, data.end.value_or(data.start));
            // An event with a length counts if it overlaps the window: 09:00 to 10:00 is outside a
            // window starting at 10:00. One without a length has nothing to overlap with, so its
            // start must lie in the window, the first moment included.
            const bool inside =
                end > data.start ? (data.start < to && end > from) : (data.start >= from && data.start < to);
            if (inside) found.push_back(std::move(data));
        }
    }
    // Sorted by start because nextEvent takes the first event that fits. Events with the same
    // start keep the order of their files.
    std::stable_sort(found.begin(), found.end(), [](const CalendarEventData& a, const CalendarEventData& b) {
        return a.start < b.start;
    });
    return found;
}

// Looks through event calendars too, as a file may hold to-dos without being marked as a reminder
// list. The order is that of the files and of the items in them.
std::vector<ReminderData> CalendarStore::reminders(bool openOnly, std::string& error) const {
    std::vector<ReminderData> found;
    for (LoadedCalendar& calendar : loadAll(folder, error))
        for (icalcomponent* todo =
                 icalcomponent_get_first_component(calendar.root.get(), ICAL_VTODO_COMPONENT);
             todo; todo = icalcomponent_get_next_component(calendar.root.get(), ICAL_VTODO_COMPONENT)) {
            ReminderData data = reminderOf(todo, calendar.info.title);
            if (!openOnly || !data.completed) found.push_back(std::move(data));
        }
    return found;
}

// A calendar with the preferred title wins, else the first of the right kind in file order, else
// the preferred title itself, though no such calendar exists yet; saving then creates it. A read
// error is dropped here, as a name is always returned.
std::string CalendarStore::defaultCalendar(bool reminderList) const {
    const std::string preferred = reminderList ? "Reminders" : "Calendar";
    std::string error;
    std::optional<std::string> first;
    for (const CalendarInfo& calendar : calendars(error)) {
        if (calendar.reminderList != reminderList) continue;
        if (calendar.title == preferred) return preferred;
        if (!first) first = calendar.title;
    }
    return first.value_or(preferred);
}

// Looks for title and kind first, then for the title alone, so a to-do from a file not marked as a
// reminder list is still saved back to that file. When neither matches, the answer is the path of
// a file yet to be created.
std::filesystem::path CalendarStore::fileOf(const std::string& calendar, bool reminderList) const {
    std::string error;
    for (const CalendarInfo& info : calendars(error))
        if (info.title == calendar && info.reminderList == reminderList) return info.file;
    for (const CalendarInfo& info : calendars(error))
        if (info.title == calendar) return info.file;
    return folder / (fileSafe(calendar) + ".ics");
}

namespace {

// The item of this UID in the calendar (added when missing), written by `write`; only its own lines of
// the file change.
template <class Write>
std::string saveItem(const std::filesystem::path& folder, const std::filesystem::path& file,
                     const std::string& title, bool reminderList, const std::string& uid, Write write) {
    // The same kind must be used for finding and for creating, or the next save would not find the
    // item again.
    const icalcomponent_kind kind = reminderList ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT;
    return rewrite(folder, file, title, reminderList, false, [&](CalendarText& calendar) {
        std::optional<FoundItem> found = findItem(calendar, kind, uid);
        Component item;
        if (found) {
            item = std::move(found->component);
        } else {
            item.reset(icalcomponent_new(kind));
            // The UID is set on a new item only; one that was found has it already, and the
            // writers do not touch it.
            icalcomponent_set_uid(item.get(), uid.c_str());
        }
        write(item.get());
        // The whole item is written out again by libical, so inside it the order or folding of
        // lines may change, but bytes outside its span do not.
        const std::string written = componentText(item.get(), usesBareNewlines(calendar.text));
        if (written.empty()) return std::string("The calendar could not be written.");
        if (found) {
            const auto& span = calendar.items[found->index];
            // Replaces the span in place, so the item keeps its position among the others.
            calendar.text.replace(span.begin, span.end - span.begin, written);
        } else {
            std::size_t at = calendar.insertAt;
            // A file whose last line has no line end gets one before the new item.
            if (at == calendar.text.size() && !calendar.text.empty() && calendar.text.back() != '\n') {
                calendar.text += usesBareNewlines(calendar.text) ? "\n" : "\r\n";
                at = calendar.text.size();
            }
            calendar.text.insert(at, written);
        }
        // A std::string and not a literal, because the returns of this lambda must agree in type.
        // Empty tells rewrite to write the file.
        return std::string();
    });
}

} // namespace

std::string CalendarStore::save(const CalendarEventData& event) const {
    // Data without a calendar name goes to the default one. The title also serves as the name
    // property if the file has to be created.
    const std::string title = event.calendar.empty() ? defaultCalendar(false) : event.calendar;
    return saveItem(folder, fileOf(title, false), title, false, event.uid,
                    [&](icalcomponent* item) { writeEvent(item, event); });
}

std::string CalendarStore::save(const ReminderData& reminder) const {
    const std::string title = reminder.list.empty() ? defaultCalendar(true) : reminder.list;
    return saveItem(folder, fileOf(title, true), title, true, reminder.uid,
                    [&](icalcomponent* item) { writeReminder(item, reminder); });
}

// Serves both public removals. The file is looked up the same way as for saving, so an item is
// removed from the file it would be saved to.
std::string CalendarStore::remove(const std::string& calendar, const std::string& uid, bool reminder) const {
    const std::string missing =
        reminder ? "The reminder is not in the store." : "The event is not in the store.";
    const std::filesystem::path file = fileOf(calendar, reminder);
    std::error_code problem;
    // Checked before rewrite so that removing from a calendar that is not there creates no folder
    // and takes no lock. As the file may vanish before the lock is held, rewrite is also told that
    // it must exist.
    if (calendar.empty() || !std::filesystem::exists(file, problem)) return missing;
    return rewrite(folder, file, calendar, reminder, true, [&](CalendarText& text) {
        const std::optional<FoundItem> found =
            findItem(text, reminder ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT, uid);
        if (!found) return missing;
        const auto& span = text.items[found->index];
        // The span covers whole lines with their line end, so nothing of the item remains and the
        // lines around it join cleanly.
        text.text.erase(span.begin, span.end - span.begin);
        return std::string();
    });
}

std::string CalendarStore::removeEvent(const CalendarEventData& event) const {
    return remove(event.calendar, event.uid, false);
}

std::string CalendarStore::removeReminder(const ReminderData& reminder) const {
    return remove(reminder.list, reminder.uid, true);
}

// ---- Dates ------------------------------------------------------------------------------------------

std::string calendarColorText(double red, double green, double blue) {
    // Limits each part to 0 to 1 and cuts off the fraction: 0.5 becomes 127.5, then 127, shown as
    // 7F. The result is "#" and six digits, which with the closing zero fills the eight bytes.
    auto component = [](double v) { return int(std::clamp(v, 0.0, 1.0) * 255.0); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", component(red), component(green), component(blue));
    return text;
}

namespace {

// Digits of a fixed width at `at`; nothing when any is missing.
std::optional<int> digits(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The table allows 29 days in February, and the last line takes the 29th away outside leap years:
// 2024 and 2000 have it, 1900 does not, being divisible by 100 but not by 400.
bool validDay(int year, int month, int day) {
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    return !(month == 2 && day == 29 && (year % 4 != 0 || (year % 100 == 0 && year % 400 != 0)));
}

} // namespace

// The length and both hyphens are checked first, so the fixed positions below exist. "2024-3-5" is
// refused for its length, "2024-02-30" by validDay.
std::optional<DueDate> parseDateOnly(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    if (!year || !month || !day || !validDay(*year, *month, *day)) return std::nullopt;
    return DueDate{*year, *month, *day};
}

std::optional<std::time_t> parseCalendarDate(const std::string& text) {
    // The form with a time has exactly 16 characters. Once a text has this shape, a bad part such
    // as hour 24 refuses it, with no second try as a date alone.
    if (text.size() == 16 && text[10] == ' ' && text[13] == ':') {
        const std::optional<DueDate> day = parseDateOnly(text.substr(0, 10));
        const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2);
        if (day && hour && minute && *hour < 24 && *minute < 60)
            return localTime(day->year, day->month, day->day, *hour, *minute);
        return std::nullopt;
    }
    // A date alone means local midnight at its start.
    if (const std::optional<DueDate> day = parseDateOnly(text))
        return localTime(day->year, day->month, day->day);
    return std::nullopt;
}

// Seconds are dropped, so times in the same minute give the same text. The layout is the one
// parseCalendarDate reads.
std::string formatDateTime(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

std::string formatDateOnly(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// Minutes and hours are added as elapsed time, days and months by the calendar, so one day later
// shows the same clock time even when the clocks change in between.
std::time_t addToDate(std::time_t when, CalendarUnit unit, int count) {
    std::tm parts{};
    localtime_r(&when, &parts);
    switch (unit) {
    case CalendarUnit::minute:
        return when + std::time_t(count) * 60;
    case CalendarUnit::hour:
        return when + std::time_t(count) * 3600;
    case CalendarUnit::day:
        parts.tm_mday += count;
        break;
    case CalendarUnit::month:
        // mktime carries a day that does not exist into the next month: 31 January 2023 plus one
        // month becomes 31 February and so 3 March.
        parts.tm_mon += count;
        break;
    }
    // The flag still describes the old date. Without the reset, a step across a clock change could
    // come out an hour off.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

// Takes the local day of `when` and builds its midnight anew, as cutting off multiples of 86400
// seconds would give midnight in UTC.
std::time_t startOfDay(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    return localTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

} // namespace tolvarine
