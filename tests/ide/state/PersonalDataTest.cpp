// Personal data in a window's runs: the user is asked once per kind, in the window, and the answer is
// kept in the per-user settings; Stop during the question ends the run and stores nothing.

#include "StateTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tolvarine::testing {
namespace {

// Runs small programs that touch contacts or the calendar and follows the permission answer from
// the prompt to the console, the settings object and the settings file. The window's prompts hold
// the prepared answer and record every question in asked, so a test can both steer and count them.
// settingsText reads the raw file so that the stored form is checked apart from what AppSettings
// reports; a file that cannot be opened gives a marker text, which shows up in a failure message.
QString settingsText(const Window& window) {
    QFile file(window.settings->settingsFile());
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

TEST(PersonalData, TheUserIsAskedOnceAndTheAnswerIsKept) {
    struct Case {
        bool allow;
        const char* console;
        const char* stored;
    };
    // A denied call does not end the program. Count() logs the error and yields 0, Search() logs
    // it again and yields an empty list, so one question leads to two error lines.
    const Case cases[] = {
        {true, "0\n[]\n\n--- Program finished (T) ---", "\"contactsAccess\": \"allowed\""},
        {false,
         "[ERROR] Contacts access denied\n0\n[ERROR] Contacts access denied\n[]\n\n--- Program finished (T) "
         "---",
         "\"contactsAccess\": \"denied\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allow ? "allowed" : "denied");
        // A fresh window per case, so neither an earlier answer nor an earlier question carries
        // over.
        Window window;
        window.prompts.personalDataAnswer = c.allow;
        window.state->project().setProjectName(QStringLiteral("Class List"));
        window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
        window.state->editor().setCurrentFileContent(
            QStringLiteral("Print Contacts.Count()\nPrint Contacts.Search(\"Ann\")\n"));
        EXPECT_EQ(withoutElapsedTime(window.runToEnd()).toStdString(), c.console);
        EXPECT_EQ(window.prompts.asked,
                  QStringList{QStringLiteral("personal data contactsAccess of Class List")});
        EXPECT_TRUE(settingsText(window).contains(QLatin1String(c.stored)))
            << settingsText(window).toStdString();
        EXPECT_EQ(window.settings->personalDataAnswer(PersonalData::contacts), std::optional<bool>(c.allow));
        // The answer covers contacts only; the calendar still counts as not asked, which is
        // different from denied.
        EXPECT_EQ(window.settings->personalDataAnswer(PersonalData::calendar), std::nullopt);

        // A second run, and a new settings object reading the file, ask nothing more.
        window.runToEnd();
        // Two runs with two contact calls each make four uses, yet the list still holds the one
        // question.
        EXPECT_EQ(window.prompts.asked.size(), 1);
        AppSettings reread(window.settings->folder());
        reread.load();
        EXPECT_EQ(reread.personalDataAnswer(PersonalData::contacts), std::optional<bool>(c.allow));
    }
}

TEST(PersonalData, StopDuringTheQuestionEndsTheRunAndStoresNothing) {
    Window window;
    window.prompts.personalDataAnswer = std::nullopt; // the question stays open
    window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
    window.state->editor().setCurrentFileContent(
        QStringLiteral("Print \"before\"\nPrint Calendar.Today()\nPrint \"after\"\n"));
    window.state->program().run();
    // Stop must come while the question is open, so the test waits for the question first.
    ASSERT_TRUE(waitUntil([&] { return !window.prompts.asked.isEmpty(); }));
    window.state->program().stop();
    // The run must have ended and the open question must have been withdrawn; either alone is not
    // enough.
    ASSERT_TRUE(waitUntil(
        [&] { return !window.state->program().isRunning() && window.prompts.personalDataWithdrawn; }));
    const QString console = window.state->program().consoleOutput();
    EXPECT_TRUE(console.startsWith(QStringLiteral("before\n"))) << console.toStdString();
    EXPECT_FALSE(console.contains(QStringLiteral("after"))) << console.toStdString();
    // A withdrawn question leaves no answer at all, not a stored "denied".
    EXPECT_EQ(window.settings->personalDataAnswer(PersonalData::calendar), std::nullopt);
}

} // namespace
} // namespace tolvarine::testing
