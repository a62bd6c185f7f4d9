// Calendar: the user's events and reminders and the list of calendars, kept here as iCalendar files in a
// folder of the user's (the host's calendarFolder setting, else "Calendars" in the user's data folder).
// Access needs the user's consent through the host, asked at every call of a module function. Dates are
// local-time texts "yyyy-MM-dd HH:mm" or "yyyy-MM-dd". Failures write one "[ERROR] " line and give a
// neutral value; nothing throws.
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/net/CalendarStore.h"
#include "stdlib/net/PersonalStoreFolder.h"

#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <memory>

namespace tolvarine {

namespace {

const std::string kInvalidDate = "Invalid date format. Use YYYY-MM-DD or YYYY-MM-DD HH:mm";

enum class Entity { events, reminders };

// Asks the host anew on each call and keeps no answer, so consent withdrawn between two calls
// takes effect at the second. Events and reminders are separate consents, and a refusal writes its
// own line; callers then return an empty value without touching the store.
bool accessGranted(Interpreter& interpreter, Entity entity) {
    const bool events = entity == Entity::events;
    if (interpreter.host().personalDataAccess(events ? PersonalData::calendar : PersonalData::reminders))
        return true;
    writeModuleError(interpreter, events ? "Calendar access denied" : "Reminders access denied");
    return false;
}

// Writes no error line itself: the reason goes back in `error`, so that storeOrError and
// storeChange can each put their own words in front of it.
std::optional<CalendarStore> storeOf(Interpreter& interpreter, std::string& error) {
    std::optional<std::filesystem::path> folder =
        personalStoreFolder(interpreter, RunSetting::calendarFolder, "Calendars", error);
    if (!folder) return std::nullopt;
    return CalendarStore(*folder);
}

// The store for a module function; writes the line and gives nothing when the folder cannot be had.
std::optional<CalendarStore> storeOrError(Interpreter& interpreter) {
    // Used by the functions that read or create. The methods that change the store go through
    // storeChange instead, whose line names the failed action.
    std::string error;
    std::optional<CalendarStore> store = storeOf(interpreter, error);
    if (!store) writeModuleError(interpreter, "Calendar store unavailable: " + error);
    return store;
}

// The UID is the key by which a later save or delete finds the item in its file, so a new event or
// reminder gets one before its object is made. Saving the same object twice then rewrites one item
// instead of adding a second.
std::string newUid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

const TolvarineValue* property(const TolvarineInstance& object, std::string_view name) {
    return object.properties.find(name);
}

// What a bound method knows of its object; nothing once the object has ended.
struct ObjectLink {
    // The methods hold this link and not the object, since a script may keep a method longer than
    // the object it came from. They must test the pointer before each use.
    TolvarineInstance* object = nullptr;
};

// The methods and the end callback share one link. When the object ends the callback clears the
// pointer, and a method called afterwards sees null, skips the object's properties and works with
// the data it captured.
std::shared_ptr<ObjectLink> linkTo(TolvarineInstance& object) {
    auto link = std::make_shared<ObjectLink>(ObjectLink{&object});
    whenInstanceEnds(object, [link] { link->object = nullptr; });
    return link;
}

// Runs one change of the store; on failure writes the line `failure` + why, and answers False.
template <class Change> bool storeChange(Interpreter& interpreter, const char* failure, Change change) {
    // Success is judged by an empty `error` alone. storeOf must therefore give a reason whenever
    // it gives no store, and `change` must answer "" only when the store was really changed.
    std::string error;
    std::optional<CalendarStore> store = storeOf(interpreter, error);
    if (store) error = change(*store);
    if (error.empty()) return true;
    writeModuleError(interpreter, failure + error);
    return false;
}

// ---- Events -----------------------------------------------------------------------------------------

std::string eventDateText(std::time_t when, bool allDay) {
    return allDay ? formatDateOnly(when) : formatDateTime(when);
}

// Copies the script's edits from the object into the event data just before a save. A property
// that is absent, a date text that does not parse or an IsAllDay that is not a boolean leaves the
// earlier value. CalendarName is not read back, so setting it does not move the event to another
// calendar.
void applyEventProperties(const TolvarineInstance& object, CalendarEventData& event) {
    if (const TolvarineValue* v = property(object, "Title")) event.title = v->description();
    if (const TolvarineValue* v = property(object, "Start"))
        if (const auto when = parseCalendarDate(v->description())) event.start = *when;
    if (const TolvarineValue* v = property(object, "End"))
        if (const auto when = parseCalendarDate(v->description())) event.end = *when;
    if (const TolvarineValue* v = property(object, "Location")) event.location = v->description();
    if (const TolvarineValue* v = property(object, "Notes")) event.notes = v->description();
    if (const TolvarineValue* v = property(object, "IsAllDay"); v && v->isBoolean())
        event.allDay = v->booleanValue();
    if (const TolvarineValue* v = property(object, "URL")) {
        const std::string text = v->description();
        if (!text.empty()) {
            // The text is kept as typed when QUrl's strict parser accepts it. A text it refuses is
            // stored as an empty URL, and setText then leaves the property out of the file.
            const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
            event.url = url.isValid() ? text : std::string();
        }
    }
}

// Builds the script's view of an event: properties hold text copies, while the data itself lives
// in a shared block captured by Save and Delete. Edits of the properties reach that block only
// when Save runs, so Delete works from the UID and calendar the event was made with.
TolvarineValue makeEventObject(CalendarEventData data) {
    auto event = std::make_shared<CalendarEventData>(std::move(data));
    InstanceRef object = TolvarineInstance::make("CalendarEvent");
    object->properties.set("Title", TolvarineValue::makeText(event->title));
    // The form follows IsAllDay: an all-day event shows "2024-05-01", a timed one "2024-05-01
    // 09:30". parseCalendarDate reads both forms, so an untouched property can be read back at the
    // next save.
    object->properties.set("Start", TolvarineValue::makeText(eventDateText(event->start, event->allDay)));
    object->properties.set(
        "End", TolvarineValue::makeText(event->end ? eventDateText(*event->end, event->allDay) : ""));
    object->properties.set("Location", TolvarineValue::makeText(event->location));
    object->properties.set("Notes", TolvarineValue::makeText(event->notes));
    object->properties.set("IsAllDay", TolvarineValue::makeBoolean(event->allDay));
    object->properties.set("CalendarName", TolvarineValue::makeText(event->calendar));
    object->properties.set("URL", TolvarineValue::makeText(event->url));
    object->properties.set("_wrapper",
                           TolvarineValue::makeObject(TolvarineInstance::make("_EKEventWrapper")));
    auto link = linkTo(*object);
    object->addMethod("Save", "CalendarEvent.Save", 0, [event, link](Arguments, Interpreter& interpreter) {
        // The edits go into the shared data before the store is asked. If the write fails they
        // stay there, and a second Save tries again with them.
        if (link->object) applyEventProperties(*link->object, *event);
        return TolvarineValue::makeBoolean(
            storeChange(interpreter, "Failed to save event: ", [&](const CalendarStore& store) {
                return store.save(*event);
            }));
    });
    object->addMethod("Delete", "CalendarEvent.Delete", 0, [event](Arguments, Interpreter& interpreter) {
        return TolvarineValue::makeBoolean(
            storeChange(interpreter, "Failed to delete event: ", [&](const CalendarStore& store) {
                return store.removeEvent(*event);
            }));
    });
    return TolvarineValue::makeObject(std::move(object));
}

TolvarineValue eventArray(std::vector<CalendarEventData> found) {
    std::vector<TolvarineValue> items;
    items.reserve(found.size());
    for (CalendarEventData& event : found)
        items.push_back(makeEventObject(std::move(event)));
    return TolvarineValue::makeArray(std::move(items));
}

// The window runs from `from` up to but not including `to`. An error while reading writes a line
// but does not drop the events that were found, so a script can get both a line and a partial
// array. Nothing is returned only when the store itself is missing.
std::optional<std::vector<CalendarEventData>> eventsIn(Interpreter& interpreter, std::time_t from,
                                                       std::time_t to) {
    std::optional<CalendarStore> store = storeOrError(interpreter);
    if (!store) return std::nullopt;
    std::string error;
    std::vector<CalendarEventData> found = store->events(from, to, error);
    if (!error.empty()) writeModuleError(interpreter, error);
    return found;
}

TolvarineValue today(Arguments, Interpreter& interpreter) {
    if (!accessGranted(interpreter, Entity::events)) return {};
    const std::time_t start = startOfDay(std::time(nullptr));
    // The end is the next local midnight by the calendar, not 24 hours later, so the window also
    // fits a day of 23 or 25 hours when the clocks change.
    auto found = eventsIn(interpreter, start, addToDate(start, CalendarUnit::day, 1));
    return found ? eventArray(std::move(*found)) : TolvarineValue();
}

TolvarineValue events(Arguments args, Interpreter& interpreter) {
    if (!accessGranted(interpreter, Entity::events)) return {};
    const std::optional<std::time_t> start = parseCalendarDate(args[0].description());
    std::optional<std::time_t> end;
    // The second argument is parsed only when the first one is good, and either failure ends in
    // the same single line.
    if (start) end = parseCalendarDate(args[1].description());
    if (!start || !end) {
        writeModuleError(interpreter, kInvalidDate);
        return {};
    }
    // The last day counts in full: Events("2024-05-01", "2024-05-03") searches up to 2024-05-04
    // 00:00. An end with a time also moves by one day, so "2024-05-03 12:00" searches up to noon
    // on the 4th.
    auto found = eventsIn(interpreter, *start, addToDate(*end, CalendarUnit::day, 1));
    return found ? eventArray(std::move(*found)) : TolvarineValue();
}

TolvarineValue nextEvent(Arguments, Interpreter& interpreter) {
    if (!accessGranted(interpreter, Entity::events)) return {};
    const std::time_t now = std::time(nullptr);
    // The store also returns events that began before `now` and still run, because it tests for
    // overlap. The loop below therefore has to compare the start itself.
    auto found = eventsIn(interpreter, now, addToDate(now, CalendarUnit::month, 1));
    if (!found) return {};
    // Events under way are not next; the store gives them by start already.
    for (CalendarEventData& event : *found)
        if (event.start >= now) return makeEventObject(std::move(event));
    return {};
}

TolvarineValue busy(Arguments args, Interpreter& interpreter) {
    if (!accessGranted(interpreter, Entity::events)) return {};
    const std::optional<std::time_t> at = parseCalendarDate(args[0].description());
    if (!at) {
        writeModuleError(interpreter, kInvalidDate);
        return {};
    }
    // A window of one minute, closed at its start and open at its end. For 10:00 an event from
    // 09:00 to 10:00 does not count, one from 10:00 to 11:00 does.
    auto found = eventsIn(interpreter, *at, addToDate(*at, CalendarUnit::minute, 1));
    return found ? TolvarineValue::makeBoolean(!found->empty()) : TolvarineValue();
}

// Makes the event in memory only; the store is needed here just to choose the calendar's name.
// Nothing reaches a file until the script calls Save on the object.
TolvarineValue createEvent(Arguments args, Interpreter& interpreter) {
    if (!accessGranted(interpreter, Entity::events)) return {};
    std::optional<CalendarStore> store = storeOrError(interpreter);
    if (!store) return {};
    CalendarEventData event;
    event.uid = newUid();
    event.title = args[0].description();
    // The current minute, as the object shows it.
    const std::time_t now = std::time(nullptr);
    // The properties show no seconds, so a start at 09:41:37 becomes 09:41:00 and the end
    // 10:41:00. Otherwise the first Save would read back a slightly different time than the one
    // held.
    event.start = now - now % 60;
    event.end = addToDate(event.start, CalendarUnit::hour, 1);
    event.calendar = store->defaultCalendar(false);
    return makeEventObject(std::move(event));
}

// Works through the object's own Delete member, which makeEventObject binds to the event's data. A
// value that is no object writes a line; an object without a callable Delete just answers False.
TolvarineValue deleteEvent(Arguments args, Interpreter& interpreter) {
    if (!args[0].isObject()) {
        writeModuleError(interpreter, "DeleteEvent requires a CalendarEvent object");
        return TolvarineValue::makeBoolean(false);
    }
    const std::optional<TolvarineValue> method = args[0].instance().member("Delete");
    if (!method || !method->isCallable()) return TolvarineValue::makeBoolean(false);
    return interpreter.call(*method, {});
}

// ---- Calendars --------------------------------------------------------------------------------------

TolvarineValue list(Arguments, Interpreter& interpreter) {
    if (!accessGranted(interpreter, Entity::events)) return {};
    std::optional<CalendarStore> store = storeOrError(interpreter);
    if (!store) return {};
    // The store fills `error` and still returns the calendars it could load, so the line is
    // written after the loop and the array is returned in any case.
    std::string error;
    std::vector<TolvarineValue> items;
    for (const CalendarInfo& calendar : store->calendars(error)) {
        if (calendar.reminderList) continue;
        InstanceRef info = TolvarineInstance::make("CalendarInfo");
        info->properties.set("Title", TolvarineValue::makeText(calendar.title));
        info->properties.set("Type", TolvarineValue::makeText("Local"));
        // Testing red is enough: parseHexColour sets the three parts together or not at all. A
        // calendar without a colour gives an empty text.
        info->properties.set(
            "Color", TolvarineValue::makeText(
                         calendar.red ? calendarColorText(*calendar.red, *calendar.green, *calendar.blue)
                                      : std::string()));
        info->properties.set("IsImmutable", TolvarineValue::makeBoolean(calendar.immutable));
        items.push_back(TolvarineValue::makeObject(std::move(info)));
    }
    if (!error.empty()) writeModuleError(interpreter, error);
    return TolvarineValue::makeArray(std::move(items));
}

// ---- Reminders --------------------------------------------------------------------------------------

std::string dueText(const std::optional<DueDate>& due) {
    if (!due) return {};
    // "%04d-%02d-%02d" gives ten characters for a four-digit year, such as "2024-05-01", and the
    // buffer leaves room for the closing zero.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", due->year, due->month, due->day);
    return text;
}

// The reminder's counterpart of applyEventProperties: absent or unreadable values keep what was
// there. List and CompletionDate are not read back; the completion time follows from IsCompleted
// alone.
void applyReminderProperties(const TolvarineInstance& object, ReminderData& reminder) {
    if (const TolvarineValue* v = property(object, "Title")) reminder.title = v->description();
    if (const TolvarineValue* v = property(object, "Notes")) reminder.notes = v->description();
    if (const TolvarineValue* v = property(object, "IsCompleted"); v && v->isBoolean()) {
        // This must run before `completed` is overwritten, as it looks for the step from open to
        // completed. A reminder that was already completed keeps its first completion time when it
        // is saved again, and one set back to open loses it.
        if (v->booleanValue() && !reminder.completed) reminder.completionDate = std::time(nullptr);
        if (!v->booleanValue()) reminder.completionDate.reset();
        reminder.completed = v->booleanValue();
    }
    if (const TolvarineValue* v = property(object, "Priority"))
        if (const auto priority = v->asInteger()) reminder.priority = *priority;
    if (const TolvarineValue* v = property(object, "DueDate"))
        if (const auto due = parseDateOnly(v->description())) reminder.due = due;
}

// Follows makeEventObject: the properties are copies and the shared data is what the methods
// store. Complete is the one method here that also writes back to the object's properties.
TolvarineValue makeReminderObject(ReminderData data) {
    auto reminder = std::make_shared<ReminderData>(std::move(data));
    InstanceRef object = TolvarineInstance::make("CalendarReminder");
    object->properties.set("Title", TolvarineValue::makeText(reminder->title));
    object->properties.set("Notes", TolvarineValue::makeText(reminder->notes));
    object->properties.set("IsCompleted", TolvarineValue::makeBoolean(reminder->completed));
    object->properties.set("Priority", TolvarineValue::makeInteger(reminder->priority));
    object->properties.set("List", TolvarineValue::makeText(reminder->list));
    object->properties.set("DueDate", TolvarineValue::makeText(dueText(reminder->due)));
    object->properties.set(
        "CompletionDate",
        TolvarineValue::makeText(reminder->completionDate ? formatDateOnly(*reminder->completionDate) : ""));
    auto link = linkTo(*object);
    // Shared by Save and Complete, which differ only in the data they pass and the words of the
    // failure line. It captures nothing, so the methods can copy it freely.
    auto saveAs = [](Interpreter& interpreter, const ReminderData& data, const char* failure) {
        return storeChange(interpreter, failure,
                           [&](const CalendarStore& store) { return store.save(data); });
    };
    object->addMethod(
        "Save", "CalendarReminder.Save", 0, [reminder, link, saveAs](Arguments, Interpreter& interpreter) {
            if (link->object) applyReminderProperties(*link->object, *reminder);
            return TolvarineValue::makeBoolean(saveAs(interpreter, *reminder, "Failed to save reminder: "));
        });
    // The object and the reminder change only once the store has the completed reminder.
    object->addMethod("Complete", "CalendarReminder.Complete", 0,
                      [reminder, link, saveAs](Arguments, Interpreter& interpreter) {
                          // The copy starts from the data held, not from the object's properties,
                          // so edits made since the last Save are not stored by Complete; they
                          // stay on the object for a later Save.
                          ReminderData completed = *reminder;
                          completed.completed = true;
                          completed.completionDate = std::time(nullptr);
                          if (!saveAs(interpreter, completed, "Failed to complete reminder: "))
                              return TolvarineValue::makeBoolean(false);
                          *reminder = completed;
                          if (link->object) {
                              link->object->properties.set("IsCompleted", TolvarineValue::makeBoolean(true));
                              link->object->properties.set(
                                  "CompletionDate",
                                  TolvarineValue::makeText(formatDateOnly(*completed.completionDate)));
                          }
                          return TolvarineValue::makeBoolean(true);
                      });
    object->addMethod(
        "Delete", "CalendarReminder.Delete", 0, [reminder](Arguments, Interpreter& interpreter) {
            return TolvarineValue::makeBoolean(
                storeChange(interpreter, "Failed to delete reminder: ", [&](const CalendarStore& store) {
                    return store.removeReminder(*reminder);
                }));
        });
    return TolvarineValue::makeObject(std::move(object));
}

// Serves both reminder functions; only `openOnly` differs. As with events, a reading error writes
// a line and the reminders that could be read are still returned.
TolvarineValue fetchReminders(Interpreter& interpreter, bool openOnly) {
    if (!accessGranted(interpreter, Entity::reminders)) return {};
    std::optional<CalendarStore> store = storeOrError(interpreter);
    if (!store) return {};
    std::string error;
    std::vector<TolvarineValue> items;
    for (ReminderData& reminder : store->reminders(openOnly, error))
        items.push_back(makeReminderObject(std::move(reminder)));
    if (!error.empty()) writeModuleError(interpreter, error);
    return TolvarineValue::makeArray(std::move(items));
}

TolvarineValue reminders(Arguments, Interpreter& interpreter) {
    return fetchReminders(interpreter, false);
}

TolvarineValue openReminders(Arguments, Interpreter& interpreter) {
    return fetchReminders(interpreter, true);
}

TolvarineValue createReminder(Arguments args, Interpreter& interpreter) {
    if (!accessGranted(interpreter, Entity::reminders)) return {};
    std::optional<CalendarStore> store = storeOrError(interpreter);
    if (!store) return {};
    ReminderData reminder;
    reminder.uid = newUid();
    reminder.title = args[0].description();
    // Takes a reminder list, not an event calendar. If the folder has none yet, this is the name
    // under which the first Save creates one.
    reminder.list = store->defaultCalendar(true);
    return makeReminderObject(std::move(reminder));
}

// The number is how many arguments a function takes. The functions index `args` without checking
// its size, so it must cover the highest index each one reads: `events` reads args[0] and args[1]
// and needs 2.
const ModuleFunction kCalendarFunctions[] = {
    {"Today", 0, today},                 // Calendar.Today(): the events of the current day
    {"Events", 2, events},               // Calendar.Events(start, end): events from start to end's next day
    {"NextEvent", 0, nextEvent},         // Calendar.NextEvent(): the next event within a month, or Nil
    {"Busy", 1, busy},                   // Calendar.Busy(date): an event in that minute
    {"CreateEvent", 1, createEvent},     // Calendar.CreateEvent(title): a new event, saved by its Save
    {"DeleteEvent", 1, deleteEvent},     // Calendar.DeleteEvent(event)
    {"List", 0, list},                   // Calendar.List(): CalendarInfo objects of the event calendars
    {"Reminders", 0, reminders},         // Calendar.Reminders(): every reminder
    {"OpenReminders", 0, openReminders}, // Calendar.OpenReminders(): reminders not completed
    {"CreateReminder", 1,
     createReminder}, // Calendar.CreateReminder(title): a new reminder, saved by its Save
};

} // namespace

void registerCalendarModule(Interpreter& interpreter) {
    bindModule(interpreter, "Calendar", makeModuleObject("Calendar", kCalendarFunctions));
}

} // namespace tolvarine
