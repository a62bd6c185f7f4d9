// The calendar store in a temporary folder: events and reminders made, found, changed and removed by
// programs; files written by other programs read and kept whole; the lines written without consent.
#include "NetRun.h"
#include "stdlib/net/CalendarStore.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace tolvarine {
namespace {

using namespace testing;

// Gives each test an empty store in its own folder with both consents granted. Tests about missing
// consent take them away again.
class CalendarTest : public ::testing::Test {
protected:
    CalendarTest() {
        host.settings[RunSetting::calendarFolder] = folder.folder().string();
        host.granted.insert(PersonalData::calendar);
        host.granted.insert(PersonalData::reminders);
    }
    std::string run(const std::string& program) { return runProgramWith(program, host).output; }
    // Reads the file as it stands on disk, line ends included. A file that is not there gives an
    // empty string, so a search in it fails and prints nothing.
    std::string fileText(const std::string& name) const {
        std::ifstream in(folder.folder() / name);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& name, const std::string& content) const {
        // The stream is a temporary that closes at the end of the statement, so the whole content
        // is on disk before a program runs. An existing file is replaced.
        std::ofstream(folder.folder() / name) << content;
    }
    // A floating local time as iCalendar writes it.
    static std::string icalTime(std::time_t when) {
        // There is no "Z" at the end, so the store has to read the time as local, which is why
        // localtime_r and not gmtime_r is used.
        std::tm parts{};
        localtime_r(&when, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &parts);
        return text;
    }

    TestCertificate folder; // a temporary folder
    SettingsHost host;
};

TEST_F(CalendarTest, EventsAreMadeFoundChangedAndRemoved) {
    // The end of a range reaches a day further and is itself left out. From 2025-03-01 to the same
    // date stops at midnight, before Holiday, and counts 1; with 10:00 as end it runs to 10:00 on
    // the 2nd and counts 2. Busy leaves out the end too: 10:29 is busy, 10:30 is not. Of the later
    // changes, the unreadable start, the empty URL and the number for IsAllDay leave the old
    // values, while the empty location clears the field. Save() answers True all the same.
    EXPECT_EQ(run(R"(
Var e As Object = Calendar.CreateEvent("Dentist")
Print e.CalendarName + " " + e.IsAllDay + " " + e.Start.Length
Print e.Delete()
e.Start = "2025-03-01 09:00"
e.End = "2025-03-01 10:30"
e.Location = "Main St 1"
e.Notes = 42
e.URL = "https://dentist.example/"
Print e.Save()
Var d As Object = Calendar.CreateEvent("Holiday")
d.Start = "2025-03-02"
d.End = "2025-03-03"
d.IsAllDay = True
Print d.Save()
Print Calendar.Events("2025-03-01", "2025-03-01").Count
Var found As Object = Calendar.Events("2025-03-01 09:00", "2025-03-01 10:00")
Print found.Count
Var f As Object = found[0]
Print f.Title + "|" + f.Start + "|" + f.End + "|" + f.Location + "|" + f.Notes + "|" + f.URL + "|" + f.CalendarName
Var h As Object = found[1]
Print h.Title + "|" + h.Start + "|" + h.End + "|" + h.IsAllDay
Print Calendar.Busy("2025-03-01 10:29") + " " + Calendar.Busy("2025-03-01 10:30") + " " + Calendar.Busy("2025-03-02")
f.Start = "not a date"
f.Location = ""
f.URL = ""
f.IsAllDay = 1
Print f.Save()
Var g As Object = Calendar.Events("2025-03-01", "2025-03-01")[0]
Print g.Start + "|" + g.Location + "|" + g.URL + "|" + g.IsAllDay
Print Calendar.DeleteEvent(g)
Print Calendar.DeleteEvent(5)
Print Calendar.DeleteEvent(Calendar)
Print Calendar.Events("2025-03-01", "2025-03-01").Count
Print IsNil(Calendar.Events("03/01/2025", "2025-03-01"))
Print IsNil(Calendar.Busy("2025-02-30"))
)"),
              "Calendar False 16\n"
              "[ERROR] Failed to delete event: The event is not in the store.\nFalse\n"
              "True\nTrue\n1\n2\n"
              "Dentist|2025-03-01 09:00|2025-03-01 10:30|Main St 1|42|https://dentist.example/|Calendar\n"
              "Holiday|2025-03-02|2025-03-03|True\n"
              "True False True\n"
              "True\n"
              "2025-03-01 09:00||https://dentist.example/|False\n"
              "True\n"
              "[ERROR] DeleteEvent requires a CalendarEvent object\nFalse\n"
              "False\n"
              "0\n"
              "[ERROR] Invalid date format. Use YYYY-MM-DD or YYYY-MM-DD HH:mm\nTrue\n"
              "[ERROR] Invalid date format. Use YYYY-MM-DD or YYYY-MM-DD HH:mm\nTrue\n");
    // The word `struct` is needed because a function of the same name hides the type.
    struct stat info {};
    ASSERT_EQ(stat((folder.folder() / "Calendar.ics").c_str(), &info), 0);
    // A calendar is personal, so the store must create its file readable and writable for the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CalendarTest, FilesOfOtherProgramsAreReadAndKeptWhole) {
    // NextEvent() goes by the clock, so the events are placed around the present. Standup began
    // five minutes ago and is passed over; Review, two hours ahead, is next.
    const std::time_t now = std::time(nullptr);
    // X-CUSTOM, the alarm and the PRODID line are nothing a program can see or set through an
    // event. They are here to show that saving another field does not drop them.
    write("Work.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nX-WR-CALNAME:Work\r\n"
          "COLOR:#FF7F00\r\n"
          "BEGIN:VEVENT\r\nUID:under-way\r\nSUMMARY:Standup\r\nDTSTART:" +
              icalTime(now - 300) + "\r\nDTEND:" + icalTime(now + 600) +
              "\r\nEND:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:later\r\nSUMMARY:Review\r\nDTSTART:" +
              icalTime(now + 7200) + "\r\nDTEND:" + icalTime(now + 9000) +
              "\r\nX-CUSTOM:kept\r\n"
              "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Soon\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n"
              "END:VEVENT\r\n"
              "BEGIN:VEVENT\r\nUID:utc\r\nSUMMARY:Call\r\nDTSTART:20250301T120000Z\r\nDTEND:"
              "20250301T130000Z\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n");
    // The X-TOLVARINE-KIND line marks this file as a list of reminders, so Calendar.List() must
    // not name it. The due time of 18:00 is not shown: a reminder's DueDate is a date alone.
    write("Chores.ics",
          "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-TOLVARINE-KIND:reminders\r\nX-WR-CALNAME:Chores\r\n"
          "BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Bins\r\nDUE:20250304T180000\r\nPRIORITY:5\r\nEND:VTODO\r\n"
          "END:VCALENDAR\r\n");
    // Today() is checked with >= 1 because the count depends on the hour: Standup is under way and
    // so belongs to today, but Review falls on tomorrow when the test runs after ten in the
    // evening.
    EXPECT_EQ(run(R"(
Var n As Object = Calendar.NextEvent()
Print n.Title + " " + n.CalendarName
n.Title = "Code review"
Print n.Save()
For Each c In Calendar.List()
  Print c.Title + " " + c.Type + " " + c.Color + " " + c.IsImmutable
Next
Print Calendar.Today().Count >= 1
Print Calendar.Reminders()[0].DueDate + " " + Calendar.Reminders()[0].Priority
)"),
              "Review Work\nTrue\nWork Local #FF7F00 False\nTrue\n2025-03-04 5\n");
    // The file is read after the title was changed through the program, so these checks concern
    // the rewritten file and not the one written above.
    const std::string saved = fileText("Work.ics");
    EXPECT_NE(saved.find("SUMMARY:Code review"), std::string::npos) << saved;
    EXPECT_NE(saved.find("X-CUSTOM:kept"), std::string::npos) << saved;
    EXPECT_NE(saved.find("BEGIN:VALARM"), std::string::npos) << saved;
    EXPECT_NE(saved.find("UID:utc"), std::string::npos) << saved;
    EXPECT_NE(saved.find("PRODID:-//Other//EN"), std::string::npos) << saved;
    // The UTC event shows in local time.
    std::tm noon{};
    // tm counts years from 1900 and months from 0, so 125 and 2 mean March 2025. timegm takes the
    // fields as UTC, and the expected text therefore fits whatever time zone the test runs in.
    noon.tm_year = 125, noon.tm_mon = 2, noon.tm_mday = 1, noon.tm_hour = 12;
    const std::string local = formatDateTime(timegm(&noon));
    EXPECT_EQ(run("Print Calendar.Events(\"2025-02-28\", \"2025-03-01\")[0].Start"), local + "\n");
}

TEST_F(CalendarTest, ConcatenatedCalendarsAreReadWholeAndOnlyTheSavedItemChanges) {
    // An event whose start cannot be read. It never shows up in the results, yet it has to stay in
    // the file byte for byte, including the property with a parameter.
    const std::string untouched = "BEGIN:VEVENT\r\nUID:odd\r\nSUMMARY:Odd start\r\nDTSTART:not-a-time\r\n"
                                  "X-OTHER;P=1:as written\r\nEND:VEVENT\r\n";
    // This calendar has no name of its own. Its event is still reported under "Both", the name
    // given by the first calendar in the same file.
    const std::string second = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Two//EN\r\n"
                               "BEGIN:VEVENT\r\nUID:b\r\nSUMMARY:Second\r\nDTSTART:20250301T140000\r\n"
                               "DTEND:20250301T150000\r\nEND:VEVENT\r\n" +
                               untouched + "END:VCALENDAR\r\n";
    const std::string first = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//One//EN\r\nX-WR-CALNAME:Both\r\n"
                              "BEGIN:VEVENT\r\nUID:a\r\nSUMMARY:First\r\nDTSTART:20250301T090000\r\n"
                              "DTEND:20250301T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    write("Both.ics", first + second);
    // One change, one new event and one removal hit the same file in turn, so each save has to
    // build on what the last one left. The final count of 2 is the moved event and the new one on
    // the 2nd; the event with the odd start is not counted.
    EXPECT_EQ(run(R"(
For Each e In Calendar.Events("2025-03-01", "2025-03-01")
  Print e.Title + " " + e.CalendarName
Next
Var s As Object = Calendar.Events("2025-03-01 14:00", "2025-03-01 14:30")[0]
s.Title = "Second, moved"
Print s.Save()
Var n As Object = Calendar.CreateEvent("New")
n.Start = "2025-03-02 08:00"
Print n.Save()
Print Calendar.DeleteEvent(Calendar.Events("2025-03-01 09:00", "2025-03-01 09:30")[0])
Print Calendar.Events("2025-03-01", "2025-03-02").Count
)"),
              "First Both\nSecond Both\nTrue\nTrue\nTrue\n2\n");
    const std::string saved = fileText("Both.ics");
    // XROOT and X-LIC-ERROR are names libical uses for a wrapper around several calendars and for
    // notes on lines it could not parse. Neither belongs in the user's file.
    EXPECT_EQ(saved.find("XROOT"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("X-LIC-ERROR"), std::string::npos) << saved;
    EXPECT_NE(saved.find(untouched), std::string::npos) << saved;
    // iCalendar escapes a comma inside a text value with a backslash.
    EXPECT_NE(saved.find("SUMMARY:Second\\, moved"), std::string::npos) << saved;
    // The line end is part of the search so that a longer UID beginning with "a" would not match.
    EXPECT_EQ(saved.find("UID:a\r\n"), std::string::npos) << saved;
    // Both calendars keep their frames and properties; the new event went into the first.
    EXPECT_TRUE(saved.starts_with("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//One//EN\r\nX-WR-CALNAME:Both\r\n"))
        << saved;
    // A missing "New" fails here too, since find() then gives npos, the largest value there is.
    EXPECT_LT(saved.find("SUMMARY:New"), saved.find("PRODID:-//Two//EN")) << saved;
    // The unreadable event is still the last one in the second calendar, so neither its place nor
    // the closing frame has moved.
    EXPECT_TRUE(saved.ends_with(untouched + "END:VCALENDAR\r\n")) << saved;
}

TEST_F(CalendarTest, AFileNestedTooDeeplyIsRefusedAndLeftUntouched) {
    // Builds 70000 components inside one another, far past the limit of 32 named in the message.
    // Each one is closed again, so depth is the sole reason to refuse the file.
    std::string deep = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; i < 70000; ++i)
        deep += "BEGIN:X-BOX\r\n";
    for (int i = 0; i < 70000; ++i)
        deep += "END:X-BOX\r\n";
    deep += "END:VCALENDAR\r\n";
    write("Calendar.ics", deep);
    write("Fine.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:f\r\nSUMMARY:Fine\r\n"
                      "DTSTART:20250301T090000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    const std::string refused = "The calendar file Calendar.ics nests its components more than 32 deep.\n";
    // One refused file costs an error line but not the rest of the store: the event from Fine.ics
    // is still counted.
    EXPECT_EQ(run("Print Calendar.Events(\"2025-03-01\", \"2025-03-01\").Count\n"), "[ERROR] " + refused + "1\n");
    // New events go to "Calendar", the refused file: the save fails and leaves it as it was.
    std::filesystem::remove(folder.folder() / "Fine.ics");
    EXPECT_EQ(run("Var e As Object = Calendar.CreateEvent(\"Into the deep\")\ne.Start = \"2025-03-01 10:00\"\n"
                  "Print e.Save()\n"),
              "[ERROR] Failed to save event: " + refused + "False\n");
    // Compares the whole text, so a partial or reformatted write by the failed save would be
    // noticed.
    EXPECT_EQ(fileText("Calendar.ics"), deep);
}

TEST_F(CalendarTest, RemindersAreSavedCompletedAndRemoved) {
    // The text "3" is taken as a priority, "high" is not, and 2.7 is cut to 2. A due date with a
    // time is refused as well. Refused values leave the old ones, so the list read back shows
    // 2025-03-01 and 3 although the second Save() answers True. Reminders() includes completed
    // ones and OpenReminders() does not. The second Delete() writes its error before "True False"
    // because both calls are made before Print writes. Complete() stores a reminder that was never
    // saved, hence the final 0 and 2.
    EXPECT_EQ(run(R"(
Var r As Object = Calendar.CreateReminder("Call mum")
Print r.List + "|" + r.DueDate + "|" + r.CompletionDate + "|" + r.IsCompleted + "|" + r.Priority
r.Priority = "3"
r.DueDate = "2025-03-01"
r.Notes = "evening"
Print r.Save()
r.DueDate = "2025-03-05 09:00"
r.Priority = "high"
Print r.Save()
Var s As Object = Calendar.CreateReminder("Pay rent")
s.Priority = 2.7
s.Save()
Var back As Object = Calendar.Reminders()
Print back.Count + " " + back[0].Title + " " + back[0].DueDate + " " + back[0].Priority + " " + back[0].Notes
Print back[1].Priority
Print back[1].Complete() + " " + back[1].IsCompleted + " " + (back[1].CompletionDate <> "")
Print Calendar.Reminders().Count + " " + Calendar.OpenReminders().Count
Print back[0].Delete() + " " + back[0].Delete()
Print Calendar.Reminders().Count
Var fresh As Object = Calendar.CreateReminder("Done at once")
Print fresh.Complete()
Print Calendar.OpenReminders().Count + " " + Calendar.Reminders().Count
)"),
              "Reminders|||False|0\n"
              "True\nTrue\n"
              "2 Call mum 2025-03-01 3 evening\n"
              "2\n"
              "True True True\n"
              "2 1\n"
              "[ERROR] Failed to delete reminder: The reminder is not in the store.\nTrue False\n"
              "1\n"
              "True\n"
              "0 2\n");
}

TEST_F(CalendarTest, AFailedCompleteLeavesTheReminderAsItWas) {
    EXPECT_EQ(run("Var r As Object = Calendar.CreateReminder(\"x\")\nPrint r.Save()\n"), "True\n");
    // The list's file cannot be read any more: the store refuses the change.
    std::filesystem::remove(folder.folder() / "Reminders.ics");
    // A folder under the file's name makes reading fail for every user. Taking away permissions
    // would not stop a test that runs as root.
    std::filesystem::create_directory(folder.folder() / "Reminders.ics");
    // The order matters: the reminder may be marked complete only if the store took the change, so
    // after the failure IsCompleted is still False and the date empty.
    EXPECT_EQ(run("Var r As Object = Calendar.CreateReminder(\"y\")\n"
                  "Print r.Complete()\nPrint r.IsCompleted + \"|\" + r.CompletionDate + \"|\"\n"),
              "[ERROR] Failed to complete reminder: The calendar file cannot be read.\nFalse\nFalse||\n");
}

TEST_F(CalendarTest, WithoutConsentEveryFunctionWritesItsLine) {
    // Consent is checked before the arguments: Events() gets "x" as a date here and still reports
    // the denied access, not the date format. Each call writes its line and gives Nil, so the
    // program goes on to the next one.
    host.granted.clear();
    EXPECT_EQ(run("Print IsNil(Calendar.Today())\nPrint IsNil(Calendar.Events(\"2025-03-01\", \"x\"))\n"
                  "Print IsNil(Calendar.NextEvent())\nPrint IsNil(Calendar.Busy(\"2025-03-01\"))\n"
                  "Print IsNil(Calendar.CreateEvent(\"a\"))\nPrint IsNil(Calendar.List())\n"
                  "Print IsNil(Calendar.Reminders())\nPrint IsNil(Calendar.OpenReminders())\n"
                  "Print IsNil(Calendar.CreateReminder(\"a\"))\n"),
              "[ERROR] Calendar access denied\nTrue\n[ERROR] Calendar access denied\nTrue\n"
              "[ERROR] Calendar access denied\nTrue\n[ERROR] Calendar access denied\nTrue\n"
              "[ERROR] Calendar access denied\nTrue\n[ERROR] Calendar access denied\nTrue\n"
              "[ERROR] Reminders access denied\nTrue\n[ERROR] Reminders access denied\nTrue\n"
              "[ERROR] Reminders access denied\nTrue\n");
    // Events alone granted: reminders are still refused.
    host.granted.insert(PersonalData::calendar);
    // The count is 0 and not Nil: with consent, a folder without files is an empty list.
    EXPECT_EQ(run("Print Calendar.List().Count\nPrint IsNil(Calendar.Reminders())\n"),
              "0\n[ERROR] Reminders access denied\nTrue\n");
}

TEST(CalendarDates, ColoursDatesAndWindows) {
    struct Colour {
        double r, g, b;
        const char* text;
    };
    // Each part is multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 7F, 0.1 gives
    // 25.5 and so 19, 0.3 gives 76.5 and so 4C.
    for (const Colour& c : {Colour{1.0, 0.5, 0.0, "#FF7F00"}, Colour{0, 0, 0, "#000000"},
                            Colour{1, 1, 1, "#FFFFFF"}, Colour{0.1, 0.2, 0.3, "#19334C"}})
        EXPECT_EQ(calendarColorText(c.r, c.g, c.b), c.text);
    // In turn: another order, missing zeros, a 29 February outside a leap year, hour 24, a "T" in
    // place of the space, and nothing at all.
    for (const char* bad :
         {"03/01/2025", "2025-3-1", "2025-02-29", "2025-03-01 24:00", "2025-03-01T09:00", ""})
        EXPECT_FALSE(parseCalendarDate(bad)) << bad;
    // A date without a time means midnight in local time.
    const std::time_t midnight = *parseCalendarDate("2025-03-01");
    EXPECT_EQ(formatDateTime(midnight), "2025-03-01 00:00");
    EXPECT_EQ(formatDateTime(*parseCalendarDate("2024-02-29 23:59")), "2024-02-29 23:59");
    EXPECT_EQ(formatDateOnly(addToDate(midnight, CalendarUnit::day, 1)), "2025-03-02");
    // A month later would be 31 February. The days past the end run on into March: 31 - 28 = 3.
    EXPECT_EQ(formatDateOnly(addToDate(*parseCalendarDate("2025-01-31"), CalendarUnit::month, 1)),
              "2025-03-03");
    // A date with a time is refused outright and not shortened to its date.
    EXPECT_FALSE(parseDateOnly("2025-03-01 09:00"));
}

} // namespace
} // namespace tolvarine
