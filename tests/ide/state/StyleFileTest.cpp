// The window's sheet of named text styles and the project's "Styles.style": read when a project opens,
// replaced as a whole, written after every change, and never lost to a file that does not read.

#include "StateTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

int errorLines(const QString& console) {
    // Counts the tag wherever it occurs, so tests can check that a failure was reported once and
    // not repeated by a later step.
    return int(console.count(QStringLiteral("[ERROR] ")));
}

TEST(StyleFile, OpeningAProjectReplacesTheSheetWithTheFilesStyles) {
    Window window;
    // Opening a project puts a new sheet object in place, so a pointer or reference taken before
    // openProject must be fetched again afterwards.
    FormStyleSheet* before = &window.state->styleSheet();
    QSignalSpy changed(window.state.get(), &AppState::styleSheetChanged);
    const QString project = window.makeProject(
        QStringLiteral("Styled"),
        {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
         {QStringLiteral("Styles.style"),
          QStringLiteral(R"({"version": 3, "styles": {"Big": {"fontSize": 40, "fontItalic": null}}})")}});
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_NE(&window.state->styleSheet(), before);
    // One signal stands for the whole replacement, however many styles the file holds.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(window.state->styleSheet().userStyles().size(), 1u);
    EXPECT_EQ(window.state->styleSheet().resolve("Big").fontSize, 40);
    // A null in the file means the same as a missing key: the property is unset, not false.
    EXPECT_FALSE(window.state->styleSheet().userStyles().at("Big").fontItalic);
    EXPECT_EQ(errorLines(window.state->program().consoleOutput()), 0);

    // A later program's file: a change in place announces too, but the save writes nothing over it.
    EXPECT_EQ(window.state->laterStyleFileVersion(), std::optional<std::uint64_t>(3));
    // Made after the project is open, so it counts only what the refused save causes.
    QSignalSpy fileState(window.state.get(), &AppState::styleFileStateChanged);
    FormStyleDefinition small;
    small.fontSize = 9;
    // False is a value of its own here, unlike unset: it appears in the file written below, while
    // properties left unset do not.
    small.fontUnderline = false;
    window.state->styleSheet().setUserStyle("Small", small);
    // The spy has been counting since before the project was opened: one signal for the new sheet
    // and one for this style.
    EXPECT_EQ(changed.count(), 2);
    window.state->saveStyleSheet();
    // Flushing finishes the pending save, so the file can be checked straight away. Without it, an
    // unchanged file might just mean that the write had not happened yet.
    window.state->flushStyleSheet();
    EXPECT_TRUE(window.state->styleChangesUnsaved());
    EXPECT_EQ(fileState.count(), 1);
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style")),
              QStringLiteral(R"({"version": 3, "styles": {"Big": {"fontSize": 40, "fontItalic": null}}})"));

    // Agreed: the file is kept as it was, and the save writes version 1 with sorted keys, unset keys absent.
    EXPECT_TRUE(window.state->rewriteLaterStyleFile());
    window.state->flushStyleSheet();
    EXPECT_FALSE(window.state->laterStyleFileVersion());
    EXPECT_FALSE(window.state->styleChangesUnsaved());
    // The copy has the old file's exact text, including the null that the rewritten file drops.
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style.bak")),
              QStringLiteral(R"({"version": 3, "styles": {"Big": {"fontSize": 40, "fontItalic": null}}})"));
    // Sizes are written as floating-point numbers, so the 40 that was read comes back as 40.0.
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style")),
              QStringLiteral("{\n  \"styles\": {\n    \"Big\": {\n      \"fontSize\": 40.0\n    },\n"
                             "    \"Small\": {\n      \"fontSize\": 9.0,\n      \"fontUnderline\": false\n"
                             "    }\n  },\n  \"version\": 1\n}"));
    EXPECT_EQ(errorLines(window.state->program().consoleOutput()), 0);
}

// Another program or IDE saved the styles or the project file after this window read them: the window's
// next save asks as the editor's does. Cancel writes nothing, Keep Mine writes the window's, Reload takes
// the file's. Each text has a length of its own, so a write within one tick of the clock still shows.
TEST(StyleFile, AndTheProjectFileAreNeverWrittenOverAnotherSaveUnasked) {
    Window window;
    const QString project = window.makeProject(
        QStringLiteral("Shared"), {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                   {QStringLiteral("Styles.style"),
                                    QStringLiteral(R"({"version": 1, "styles": {"A": {"fontSize": 9}}})")}});
    ASSERT_TRUE(window.state->openProject(project));
    const QString styles = project + QStringLiteral("/Styles.style");
    const QString theirs = QStringLiteral(R"({"version": 1, "styles": {"Theirs": {"fontSize": 12}}})");
    ASSERT_TRUE(writeText(styles, theirs));
    // Each call adds a style first, so there is a real change to save. The different names show
    // later which of the window's states reached the file.
    const auto save = [&](const char* name) {
        window.state->styleSheet().setUserStyle(name, {});
        window.state->saveStyleSheet();
        window.state->flushStyleSheet();
    };
    const auto asked = [&](const QString& question) { return window.prompts.asked.count(question); };
    const QString stylesQuestion = QStringLiteral("changed? Styles.style");
    // No choice is scripted, so the prompt answers cancel and the other program's text stays on
    // disk.
    save("Mine");
    // The question comes through the event loop and not from within the save, so the test has to
    // wait for it.
    ASSERT_TRUE(waitUntil([&] { return asked(stylesQuestion) == 1; }));
    EXPECT_EQ(readText(styles), theirs);
    EXPECT_TRUE(window.state->program().consoleOutput().contains(QStringLiteral("The file changed on disk")));

    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::keepMine};
    save("Mine too");
    ASSERT_TRUE(waitUntil([&] { return asked(stylesQuestion) == 2; }));
    // The write follows the answer, so it needs a flush of its own; the one inside `save` ran
    // before the question was answered.
    window.state->flushStyleSheet();
    EXPECT_TRUE(readText(styles).contains(QStringLiteral("Mine too")));

    // The added line break makes this text one character longer than the first one written from
    // outside.
    ASSERT_TRUE(writeText(styles, theirs + QStringLiteral("\n")));
    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::reload};
    save("Lost");
    ASSERT_TRUE(waitUntil([&] { return asked(stylesQuestion) == 3; }));
    // Reload replaces the window's sheet with the file's styles. The style that was waiting to be
    // saved is given up and not merged in.
    EXPECT_EQ(window.state->styleSheet().userStyles().count("Theirs"), 1u);
    EXPECT_EQ(window.state->styleSheet().userStyles().count("Lost"), 0u);
    save("After");
    // After the reload the window knows the file as it is on disk, so this save has nothing to ask
    // and the count stays at 3.
    EXPECT_EQ(asked(stylesQuestion), 3);
    EXPECT_TRUE(readText(styles).contains(QStringLiteral("Theirs")));

    const QString config = project + QStringLiteral("/Tolvarine.project");
    const QString theirConfig = QStringLiteral(R"({"tolvarine": {"projectId": "THEIRS"}, "settings": {}})");
    ASSERT_TRUE(writeText(config, theirConfig));
    const QString configQuestion = QStringLiteral("changed? Tolvarine.project");
    window.state->saveProjectConfig();
    // Unlike the styles, the project file is checked within the call itself, so the question is
    // already recorded without waiting.
    EXPECT_EQ(asked(configQuestion), 1);
    EXPECT_EQ(readText(config), theirConfig);
    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::reload};
    window.state->saveProjectConfig();
    // Reload takes the project file's values into memory and so drops the window's own; the
    // identifier now is the one written from outside.
    EXPECT_EQ(window.state->project().projectConfig().tolvarine.projectId, "THEIRS");
    window.state->saveProjectConfig();
    // The second question was the one answered with reload. This third save finds the file it
    // knows and writes without asking.
    EXPECT_EQ(asked(configQuestion), 2);
    // The text differs because the window writes the file in its own form, while the identifier
    // taken over by the reload is kept.
    EXPECT_NE(readText(config), theirConfig);
    EXPECT_TRUE(readText(config).contains(QStringLiteral("THEIRS")));
}

// Unknown keys survive at both levels, "author" beside the styles and "shadow" inside one. Nothing
// is lost by writing the file, so no copy is made.
TEST(StyleFile, KeysItDoesNotKnowAreWrittenBackWithoutABackup) {
    Window window;
    const QString project = window.makeProject(
        QStringLiteral("Known"),
        {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
         {QStringLiteral("Styles.style"),
          QStringLiteral(R"({"version": 1, "author": "Ann", "styles": {"A": {"fontSize": 9, "shadow": [1, 2]}}})")}});
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_FALSE(window.state->laterStyleFileVersion());
    window.state->styleSheet().setUserStyle("B", {});
    window.state->saveStyleSheet();
    window.state->flushStyleSheet();
    // The unknown keys are sorted in among the known ones, and a style with nothing set is written
    // as an empty object instead of being left out.
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style")),
              QStringLiteral("{\n  \"author\": \"Ann\",\n  \"styles\": {\n    \"A\": {\n      \"fontSize\": 9.0,\n"
                             "      \"shadow\": [\n        1,\n        2\n      ]\n    },\n    \"B\": {}\n  },\n"
                             "  \"version\": 1\n}"));
    // The next run takes the same text.
    EXPECT_EQ(window.state->styleFileText(), readText(project + QStringLiteral("/Styles.style")).toStdString());
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/Styles.style.bak")));
    // Another project's keys are its own.
    const QString other = window.makeProject(QStringLiteral("Plain"),
                                             {{QStringLiteral("Main.code"), QStringLiteral("Print 2\n")}});
    ASSERT_TRUE(window.state->openProject(other));
    // "author" came from the first project's file. It must not be carried into a project that has
    // no style file.
    EXPECT_EQ(window.state->styleFileText(), "{\n  \"styles\": {},\n  \"version\": 1\n}");
}

TEST(StyleFile, AFileThatDoesNotReadIsKeptBeforeTheFirstSave) {
    // This is valid JSON with a wrong type in one property. That is enough to refuse the whole
    // file, so no style of it is taken.
    const QString bad = QStringLiteral(R"({"version": 1, "styles": {"Big": {"fontSize": "large"}}})");
    Window window;
    const QString project = window.makeProject(
        QStringLiteral("Broken"),
        {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}, {QStringLiteral("Styles.style"), bad}});
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_TRUE(window.state->styleSheet().userStyles().empty());
    const QString console = window.state->program().consoleOutput();
    // The console line names the file, the copy and the property at fault, so the user can mend it
    // by hand.
    EXPECT_EQ(errorLines(console), 1) << console.toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("Styles.style")) &&
                console.contains(QStringLiteral("Styles.style.bak")) &&
                console.contains(QStringLiteral("fontSize")))
        << console.toStdString();
    // The copy already exists after opening, before anything was changed or saved. A crash before
    // the first save would lose nothing.
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style.bak")), bad);

    window.state->styleSheet().setUserStyle("New", {});
    window.state->saveStyleSheet();
    window.state->flushStyleSheet();
    // The save must not copy the file again: the copy still has the text that could not be read,
    // and the console still has its single line.
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style.bak")), bad);
    EXPECT_TRUE(readText(project + QStringLiteral("/Styles.style")).contains(QStringLiteral("\"New\": {}")));
    EXPECT_EQ(errorLines(window.state->program().consoleOutput()), 1);
}

TEST(StyleFile, AHugeVersionIsLaterAndOneOutOfRangeMakesTheFileUnreadable) {
    // The first two values are 2^63 and 2^64 - 1. They fit an unsigned 64-bit number but not a
    // signed one, so a signed read would go wrong. 2^64 is one too many, and a negative or
    // fractional version is no version at all.
    const struct {
        const char* version;
        std::optional<std::uint64_t> later; // nothing: the file does not read
    } cases[] = {
        {"9223372036854775808", 9223372036854775808u},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},
        {"-1", std::nullopt},
        {"2.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // Each version gets a window and a folder of its own, so copies and console lines of one
        // case cannot count for the next.
        Window window;
        const QString text =
            QStringLiteral(R"({"version": %1, "styles": {"Big": {"fontSize": 40}}})").arg(QLatin1String(c.version));
        const QString project = window.makeProject(
            QStringLiteral("Huge"),
            {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}, {QStringLiteral("Styles.style"), text}});
        ASSERT_TRUE(window.state->openProject(project));
        EXPECT_EQ(window.state->laterStyleFileVersion(), c.later);
        // Add Style: nothing is written over a later file, and an unreadable one is kept before it is.
        window.state->styleSheet().setUserStyle("New", {});
        window.state->saveStyleSheet();
        window.state->flushStyleSheet();
        // A later file is readable, so it stays in place and the change waits unsaved. An
        // unreadable one was copied when the project opened, and the save may then replace it.
        if (c.later) {
            EXPECT_EQ(readText(project + QStringLiteral("/Styles.style")), text);
            EXPECT_TRUE(window.state->styleChangesUnsaved());
            EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/Styles.style.bak")));
        } else {
            EXPECT_EQ(readText(project + QStringLiteral("/Styles.style.bak")), text);
            EXPECT_TRUE(readText(project + QStringLiteral("/Styles.style")).contains(QStringLiteral("\"New\"")));
            EXPECT_EQ(errorLines(window.state->program().consoleOutput()), 1)
                << window.state->program().consoleOutput().toStdString();
        }
    }
}

TEST(StyleFile, ASecondUnreadableFileIsKeptBesideTheFirstCopy) {
    // The two texts fail in different ways: the first is JSON with a wrong type, the second breaks
    // off in the middle of a key.
    const QString first = QStringLiteral(R"({"version": 1, "styles": {"A": {"fontSize": "large"}}})");
    const QString second = QStringLiteral("{\"version\": 1, \"styl");
    Window window;
    const QString project = window.makeProject(
        QStringLiteral("Twice"),
        {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}, {QStringLiteral("Styles.style"), first}});
    ASSERT_TRUE(window.state->openProject(project));
    ASSERT_TRUE(writeText(project + QStringLiteral("/Styles.style"), second));
    // Opening the same project again reads the file afresh. The name .bak is taken by different
    // bytes, so the next free one, .bak.1, is used.
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style.bak")), first);
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style.bak.1")), second);
    // The line has to give the name really used, or the user would look for the second file in the
    // first copy.
    EXPECT_TRUE(window.state->program().consoleOutput().contains(
        QStringLiteral("It was kept as Styles.style.bak.1;")))
        << window.state->program().consoleOutput().toStdString();
    // The same bytes again are kept already: no third copy.
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/Styles.style.bak.2")));
    // Saving Anyway over a later file keeps that one beside both.
    const QString later = QStringLiteral(R"({"version": 2, "styles": {}})");
    ASSERT_TRUE(writeText(project + QStringLiteral("/Styles.style"), later));
    ASSERT_TRUE(window.state->openProject(project));
    // The later file is copied under the same numbering before it is replaced. With .bak and
    // .bak.1 taken it becomes .bak.2, and the older copies keep their text.
    EXPECT_TRUE(window.state->rewriteLaterStyleFile());
    window.state->flushStyleSheet();
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style.bak.2")), later);
    EXPECT_EQ(readText(project + QStringLiteral("/Styles.style.bak")), first);
}

TEST(StyleFile, AFileThatCannotBeReadIsLeftAlone) {
    Window window;
    // The file path makes Styles.style a folder, so there is something by that name that cannot be
    // read as a file. No copy can be made of it, unlike text that fails to parse.
    const QString project = window.makeProject(
        QStringLiteral("Odd"), {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                {QStringLiteral("Styles.style/inside.txt"), QStringLiteral("x")}});
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_TRUE(window.state->styleSheet().userStyles().empty());
    EXPECT_EQ(errorLines(window.state->program().consoleOutput()), 1);
    window.state->styleSheet().setUserStyle("New", {});
    // No flush is needed here: the refusal is reported by the call itself.
    window.state->saveStyleSheet();
    // The save is refused and named in one more line; the folder in the file's place is untouched.
    EXPECT_EQ(errorLines(window.state->program().consoleOutput()), 2)
        << window.state->program().consoleOutput().toStdString();
    EXPECT_TRUE(QFileInfo(project + QStringLiteral("/Styles.style/inside.txt")).isFile());
}

TEST(StyleFile, AFailedSaveIsNamedInOneLine) {
    Window window;
    const QString project = window.makeProject(QStringLiteral("Gone"),
                                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}});
    ASSERT_TRUE(window.state->openProject(project));
    // The folder goes away under the open project: the write cannot make its temporary file.
    ASSERT_TRUE(QDir(project).removeRecursively());
    window.state->styleSheet().setUserStyle("Lost", {});
    window.state->saveStyleSheet();
    window.state->flushStyleSheet();
    // The failure may be reported only once the event loop runs, so the test waits for the line.
    // Exactly one is expected, although both the save and the flush were called.
    EXPECT_TRUE(waitUntil([&] { return errorLines(window.state->program().consoleOutput()) == 1; }))
        << window.state->program().consoleOutput().toStdString();
    EXPECT_TRUE(
        window.state->program().consoleOutput().contains(QStringLiteral("Could not save Styles.style")));
    // The change stays in the window after the failed write, so it can still be saved later.
    EXPECT_EQ(window.state->styleSheet().userStyles().count("Lost"), 1u);
}

// Styles can be changed with no project open. They live in the window's sheet, and saving is then
// a silent step that gives no error and makes no file.
TEST(StyleFile, WithoutAProjectNothingIsWritten) {
    Window window;
    window.state->styleSheet().setUserStyle("Loose", {});
    window.state->saveStyleSheet();
    EXPECT_EQ(window.state->styleSheet().userStyles().size(), 1u);
    EXPECT_EQ(errorLines(window.state->program().consoleOutput()), 0);
    EXPECT_TRUE(QDir(window.dir.path()).entryList({QStringLiteral("*.style")}).isEmpty());
}

} // namespace
