#pragma once
// The local calendar store: one iCalendar file per calendar (events and to-dos) in a folder of the user's.
// A calendar's title is its X-WR-CALNAME (else the file's name), its colour its COLOR; a file marked
// "X-TOLVARINE-KIND:reminders" is a reminder list, every other one an event calendar. Files are read
// whole and written whole under the folder's writer lock; everything in them that the program does not
// change (other properties, alarms, time zones, other items) is written back as it was.
//
// Times are seconds since the epoch; dates without a time are local midnight. Times written by us are
// floating local times, the way a desktop calendar of this user reads them.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

struct CalendarInfo {
    std::string title;
    std::filesystem::path file;
    bool reminderList = false;
    bool immutable = false;
    // Red, green and blue, each 0 … 1, when the calendar has a colour.
    std::optional<double> red, green, blue;
};

struct CalendarEventData {
    std::string uid;
    std::string calendar; // title of its calendar; "" when it has none
    std::string title, location, notes, url;
    std::time_t start = 0;
    std::optional<std::time_t> end;
    bool allDay = false;
};

struct DueDate {
    int year, month, day;
};

struct ReminderData {
    std::string uid;
    std::string list;
    std::string title, notes;
    bool completed = false;
    std::int64_t priority = 0;
    std::optional<DueDate> due;
    std::optional<std::time_t> completionDate;
};

class CalendarStore {
public:
    explicit CalendarStore(std::filesystem::path folder) : folder(std::move(folder)) {}

    // Every calendar file of the folder, by file name. `error` says why when the folder cannot be read.
    std::vector<CalendarInfo> calendars(std::string& error) const;
    // Events of every event calendar overlapping [from, to): starting before `to` and ending after `from`
    // (an event without length counts when it starts inside), by start time.
    std::vector<CalendarEventData> events(std::time_t from, std::time_t to, std::string& error) const;
    // To-dos of every file, optionally only those not completed, by list and file order.
    std::vector<ReminderData> reminders(bool openOnly, std::string& error) const;

    // The calendar new events go to and the list new reminders go to: the one of that name ("Calendar",
    // "Reminders"), else the first of its kind, else that name (its file is made at the first save).
    std::string defaultCalendar(bool reminderList) const;

    // Writes the item into its calendar's file, replacing the item of the same UID or adding it. Empty
    // text on success, else why not.
    std::string save(const CalendarEventData& event) const;
    std::string save(const ReminderData& reminder) const;
    // Removes the item of this UID from its calendar's file; an error when it is not there.
    std::string removeEvent(const CalendarEventData& event) const;
    std::string removeReminder(const ReminderData& reminder) const;

private:
    std::filesystem::path fileOf(const std::string& calendar, bool reminderList) const;
    std::string remove(const std::string& calendar, const std::string& uid, bool reminder) const;

    std::filesystem::path folder;
};

// "#RRGGBB" of colour components 0 … 1, each multiplied by 255 and truncated: 1.0, 0.5, 0.0 → "#FF7F00".
std::string calendarColorText(double red, double green, double blue);

// "yyyy-MM-dd HH:mm" then "yyyy-MM-dd" (local midnight) in local time; nothing when neither fits.
std::optional<std::time_t> parseCalendarDate(const std::string& text);
// "yyyy-MM-dd" alone.
std::optional<DueDate> parseDateOnly(const std::string& text);
std::string formatDateTime(std::time_t when);
std::string formatDateOnly(std::time_t when);
// Calendar arithmetic in local time: `count` days, hours, minutes or months added.
enum class CalendarUnit { minute, hour, day, month };
std::time_t addToDate(std::time_t when, CalendarUnit unit, int count);
std::time_t startOfDay(std::time_t when);

} // namespace tolvarine
