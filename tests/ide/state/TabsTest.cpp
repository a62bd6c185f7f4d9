// Editor files and tabs: no edit is ever lost to a reload, a failed save or a closed tab.

#include "StateTestSupport.h"
#include "ide/state/FileStore.h"
#include "ide/state/LineEnds.h"
#include "language/debugger/DebugEngine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine::testing {
namespace {

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns once the clock has ticked past the file's change time, so that the next change of the file
// moves that time.
void afterTheNextTick(const QByteArray& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_TRUE(waitUntil([&] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > info.st_ctim.tv_sec ||
               (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec);
    }));
}

struct TwoTabs : ::testing::Test {
    Window window;
    AppState& s = *window.state;
    QString a = window.path(QStringLiteral("A.code"));
    QString b = window.path(QStringLiteral("B.code"));
    void SetUp() override {
        EXPECT_TRUE(writeText(a, QStringLiteral("a on disk")));
        EXPECT_TRUE(writeText(b, QStringLiteral("b on disk")));
        s.openFileAt(a);
        s.openFileAt(b);
        s.switchToTab(s.openTabs()[0]);
    }
};

// The Form button follows the text: typing a window statement counts it once typing pauses, without a
// switch of files; a second window makes two.
TEST_F(TwoTabs, TheWindowsOfTheTextAreCountedOnceTypingPauses) {
    EXPECT_EQ(s.editor().detectedFormCount(), 0);
    s.editText(QStringLiteral("Var f As Object = Form.Window(\"Main\", 400, 300)\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.editor().detectedFormCount() == 1; }, 60000));
    s.editText(QStringLiteral("Var f As Object = Form.Window(\"Main\", 400, 300)\n"
                              "Var g As Object = Form.Window(\"Two\", 200, 100)\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.editor().detectedFormCount() == 2; }, 60000));
    s.editText(QStringLiteral("Print 1\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.editor().detectedFormCount() == 0; }, 60000));
}

TEST_F(TwoTabs, SwitchingWritesTheEditedTabAndRereadsAnUnchangedOne) {
    s.editText(QStringLiteral("a edited"));
    EXPECT_TRUE(writeText(b, QStringLiteral("b changed outside")));
    s.switchToTab(s.openTabs()[1]);
    EXPECT_EQ(readText(a), QStringLiteral("a edited"));
    EXPECT_FALSE(s.openTabs()[0].isModified);
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("b changed outside"));
    EXPECT_EQ(s.editor().currentFileName(), QStringLiteral("B.code"));

    // A tab without edits is not written when it is left, so a change made outside meanwhile stays.
    EXPECT_TRUE(writeText(b, QStringLiteral("b changed again")));
    s.switchToTab(s.openTabs()[0]);
    EXPECT_EQ(readText(b), QStringLiteral("b changed again"));
}

// A visit to an unedited tab whose file did not change reads nothing (the text held is the one shown
// before, not a copy read again); switching to it, a click on its file and Open all alike.
TEST_F(TwoTabs, AnUnchangedFileIsNotReadAgainOnAVisit) {
    const QString held = s.openTabs()[1].content;
    const auto visits = std::vector<std::pair<const char*, std::function<void()>>>{
        {"switch", [&] { s.switchToTab(s.openTabs()[1]); }},
        {"open", [&] { s.openFileAt(b); }},
        {"navigator", [&] { s.openFileNamed(QStringLiteral("B.code")); }},
    };
    for (const auto& [how, visit] : visits) {
        s.switchToTab(s.openTabs()[0]);
        visit();
        EXPECT_EQ(s.editor().currentFileName(), QStringLiteral("B.code")) << how;
        EXPECT_EQ(s.editor().currentFileContent().constData(), held.constData()) << how;
    }
    // A change on disk is still taken.
    s.switchToTab(s.openTabs()[0]);
    EXPECT_TRUE(writeText(b, QStringLiteral("b changed outside")));
    s.switchToTab(s.openTabs()[1]);
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("b changed outside"));
}

// A file of megabytes is read off the window's thread: its tab opens once it is read, and a change on
// disk, found when the window comes back, comes in once read; never over an edit made meanwhile, which
// stays, and whose save then asks about the file.
TEST(BigFiles, AreReadOffTheWindowsThreadAndTakenOnlyIntoUneditedTabs) {
    Window window;
    AppState& s = *window.state;
    const QString path = window.path(QStringLiteral("Big.code"));
    const auto big = [](char letter) {
        return QStringLiteral("Var s = \"") + QString(1 << 20, QLatin1Char(letter)) + QStringLiteral("\"\n");
    };
    const auto read = [&] { return QTest::qWaitFor([&] { return !s.readingFiles(); }, 60000); };
    ASSERT_TRUE(writeText(path, big('x')));
    s.openFileAt(path);
    EXPECT_TRUE(s.readingFiles());
    EXPECT_TRUE(s.openTabs().empty());
    ASSERT_TRUE(read());
    ASSERT_EQ(s.openTabs().size(), std::size_t(1));
    EXPECT_EQ(s.editor().currentFileContent(), big('x'));

    ASSERT_TRUE(writeText(path, big('y')));
    EXPECT_TRUE(s.takeChangesOnDisk(false));
    EXPECT_EQ(s.editor().currentFileContent(), big('x'));
    ASSERT_TRUE(read());
    EXPECT_EQ(s.editor().currentFileContent(), big('y'));
    EXPECT_FALSE(s.editor().isModified());
    EXPECT_TRUE(s.program().consoleOutput().contains(QStringLiteral("\"Big.code\" was changed on disk")));

    ASSERT_TRUE(writeText(path, big('z')));
    EXPECT_TRUE(s.takeChangesOnDisk(false));
    s.editText(QStringLiteral("mine"));
    ASSERT_TRUE(read());
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("mine"));
    EXPECT_TRUE(s.editor().isModified());
    EXPECT_FALSE(s.saveFile());
    EXPECT_EQ(window.prompts.asked, QStringList{QStringLiteral("changed? Big.code")});
    EXPECT_EQ(readText(path), big('z'));

    // A tab gone to while a file is read stays in front; the file's tab opens behind it.
    const QString other = window.path(QStringLiteral("Other.code"));
    const QString small = window.path(QStringLiteral("Small.code"));
    ASSERT_TRUE(writeText(other, big('o')));
    ASSERT_TRUE(writeText(small, QStringLiteral("Print 1\n")));
    s.openFileAt(other);
    s.openFileAt(small);
    ASSERT_TRUE(read());
    EXPECT_EQ(s.editor().currentFileName(), QStringLiteral("Small.code"));
    ASSERT_EQ(s.openTabs().size(), std::size_t(3));
    EXPECT_EQ(s.openTabs()[2].content, big('o'));
}

// A big file reloaded while it shows comes with the text the designer's writers read made off the window's
// thread: they read the new text (lines ended by CR alone seen as LF), its windows, and what they write
// keeps the file's line ends.
TEST(BigFiles, AReloadHandsTheDesignerTheNewText) {
    Window window;
    AppState& s = *window.state;
    const QString path = window.path(QStringLiteral("Big.code"));
    const auto big = [](const QString& title) {
        return QStringLiteral("// ") + QString(1 << 20, QLatin1Char('x')) +
               QStringLiteral("\rVar win As Object = Form.Window(\"%1\", 400, 300)\rwin.Show()\r").arg(title);
    };
    const auto read = [&] { return QTest::qWaitFor([&] { return !s.readingFiles(); }, 60000); };
    ASSERT_TRUE(writeText(path, big(QStringLiteral("One"))));
    s.openFileAt(path);
    ASSERT_TRUE(read());
    EXPECT_EQ(s.formDesignState().currentFileContent(),
              QString(big(QStringLiteral("One"))).replace('\r', '\n').toStdString());
    ASSERT_TRUE(writeText(path, big(QStringLiteral("Two"))));
    EXPECT_TRUE(s.takeChangesOnDisk(false));
    ASSERT_TRUE(read());
    ASSERT_EQ(s.editor().currentFileContent(), big(QStringLiteral("Two")));
    EXPECT_EQ(s.formDesignState().currentFileContent(),
              QString(big(QStringLiteral("Two"))).replace('\r', '\n').toStdString());
    ASSERT_EQ(s.parsedForms().size(), std::size_t(1));
    EXPECT_EQ(s.parsedForms()[0]->title, "Two");
    s.formDesignState().setCurrentFileContent(
        QString(big(QStringLiteral("Three"))).replace('\r', '\n').toStdString());
    EXPECT_EQ(s.editor().currentFileContent(), big(QStringLiteral("Three")));
}

TEST_F(TwoTabs, ATabWithUnsavedEditsIsNeverReloaded) {
    s.editText(QStringLiteral("a edited"));
    EXPECT_TRUE(writeText(a, QStringLiteral("a changed outside")));
    s.openFileAt(a); // a click on its file in the navigator
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("a edited"));
    EXPECT_TRUE(s.editor().isModified());
    s.openFileAt(b);
    s.openFileAt(a);
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("a edited"));
    EXPECT_TRUE(s.openTabs()[0].isModified);
}

// A change of mode, owner or links leaves the bytes as they were: no reload, no question, and a save
// writes without asking. Each comes after the clock's next tick, so that it moves the file's change time.
TEST_F(TwoTabs, AChangeOfModeOwnerOrLinksIsNoChangeOnDisk) {
    const QByteArray path = QFile::encodeName(a);
    const QString link = window.path(QStringLiteral("A-link.code"));
    const std::vector<std::pair<const char*, std::function<int()>>> changes = {
        {"chmod", [&] { return ::chmod(path.constData(), 0600); }},
        {"chown", [&] { return ::chown(path.constData(), ::getuid(), ::getgid()); }},
        {"link", [&] { return ::link(path.constData(), QFile::encodeName(link).constData()); }},
    };
    for (const bool edited : {false, true}) {
        for (const auto& [what, change] : changes) {
            QFile::remove(link);
            if (edited) s.editText(QStringLiteral("a edited ") + QLatin1String(what));
            afterTheNextTick(path);
            ASSERT_EQ(change(), 0) << what;
            EXPECT_TRUE(s.takeChangesOnDisk(false)) << what;
            EXPECT_TRUE(s.takeChangesOnDisk(true)) << what;
            EXPECT_TRUE(window.prompts.asked.isEmpty())
                << what << ": " << window.prompts.asked.join(' ').toStdString();
            EXPECT_FALSE(s.program().consoleOutput().contains(QStringLiteral("changed on disk"))) << what;
            EXPECT_EQ(s.editor().isModified(), edited) << what;
            if (!edited) continue;
            afterTheNextTick(path);
            ASSERT_EQ(::chmod(path.constData(), 0644), 0);
            EXPECT_TRUE(s.saveFile()) << what;
            EXPECT_EQ(readText(a), QStringLiteral("a edited ") + QLatin1String(what));
            EXPECT_TRUE(window.prompts.asked.isEmpty()) << what;
        }
    }
}

// Another program writes the file in place, keeping its size, and puts its modification time back
// (`cp -p A.code ref; printf ... > A.code; touch -r ref A.code`): its bytes differ, so it is a change on
// disk. A tab without edits takes the new text; an edited one asks before its save would write over it.
TEST_F(TwoTabs, AWriteInPlaceWhoseTimeIsSetBackIsAChangeOnDisk) {
    const QByteArray path = QFile::encodeName(a);
    const auto writeInPlace = [&](const QString& text) {
        ASSERT_EQ(text.size(), QStringLiteral("a on disk").size());
        struct stat before {};
        ASSERT_EQ(::stat(path.constData(), &before), 0);
        afterTheNextTick(path);
        QProcess shell;
        shell.setWorkingDirectory(window.dir.path());
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("cp -p A.code ref && printf '%s' \"$1\" > A.code && touch -r ref A.code"),
                     QStringLiteral("sh"), text});
        ASSERT_TRUE(shell.waitForFinished(60000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        struct stat after {};
        ASSERT_EQ(::stat(path.constData(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        ASSERT_EQ(readText(a), text);
    };
    writeInPlace(QStringLiteral("a by them"));
    EXPECT_TRUE(s.takeChangesOnDisk(false));
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("a by them"));
    EXPECT_FALSE(s.editor().isModified());
    EXPECT_TRUE(window.prompts.asked.isEmpty());

    s.editText(QStringLiteral("a mine"));
    writeInPlace(QStringLiteral("a by you!"));
    EXPECT_FALSE(s.saveFile());
    EXPECT_EQ(readText(a), QStringLiteral("a by you!"));
    EXPECT_EQ(window.prompts.asked, QStringList{QStringLiteral("changed? A.code")});
    EXPECT_TRUE(s.editor().isModified());
}

// Another IDE (or program) saved the file after this window read it: a save asks, and Cancel, Keep Mine and
// Reload each keep what the user chose. Each text has a length of its own, so an in-place write within
// one tick of the clock still shows.
TEST_F(TwoTabs, ASaveAsksBeforeWritingOverAFileThatChangedOnDiskSinceItWasRead) {
    s.editText(QStringLiteral("a edited"));
    ASSERT_TRUE(writeFileAtomically(a, QByteArray("a by the other IDE")).ok());
    EXPECT_FALSE(s.saveFile());
    EXPECT_EQ(readText(a), QStringLiteral("a by the other IDE"));
    EXPECT_TRUE(s.editor().isModified());
    EXPECT_EQ(window.prompts.asked, QStringList{QStringLiteral("changed? A.code")});
    EXPECT_TRUE(
        s.program().consoleOutput().startsWith(QStringLiteral("[ERROR] Could not save file: A.code: The file "
                                                              "changed on disk")))
        << s.program().consoleOutput().toStdString();
    // Leaving the tab tries its save again and asks again: the edits stay in it.
    s.switchToTab(s.openTabs()[1]);
    EXPECT_EQ(window.prompts.asked.count(QStringLiteral("changed? A.code")), 2);
    EXPECT_TRUE(s.openTabs()[0].isModified);
    s.switchToTab(s.openTabs()[0]);

    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::keepMine};
    EXPECT_TRUE(s.saveFile());
    EXPECT_EQ(readText(a), QStringLiteral("a edited"));
    EXPECT_FALSE(s.editor().isModified());
    // Its own save is no change: the next one asks nothing.
    s.editText(QStringLiteral("a edited twice"));
    EXPECT_TRUE(s.saveFile());
    EXPECT_EQ(window.prompts.asked.count(QStringLiteral("changed? A.code")), 3);

    s.editText(QStringLiteral("a mine"));
    ASSERT_TRUE(writeText(a, QStringLiteral("a theirs, in place")));
    window.prompts.changedFileChoices = {StatePrompts::ChangedFileChoice::reload};
    EXPECT_TRUE(s.saveFile());
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("a theirs, in place"));
    EXPECT_EQ(s.openTabs()[0].content, QStringLiteral("a theirs, in place"));
    EXPECT_FALSE(s.editor().isModified());
    EXPECT_EQ(readText(a), QStringLiteral("a theirs, in place"));
}

TEST_F(TwoTabs, AFailedSaveIsReportedAndKeepsTheEdits) {
    s.editText(QStringLiteral("a edited"));
    QFile::remove(a);
    ASSERT_TRUE(QDir(window.dir.path()).mkdir(QStringLiteral("A.code"))); // a folder where the file was
    EXPECT_FALSE(s.saveFile());
    EXPECT_TRUE(
        s.program().consoleOutput().startsWith(QStringLiteral("[ERROR] Could not save file: A.code: ")))
        << s.program().consoleOutput().toStdString();
    EXPECT_EQ(s.program().consoleOutput().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(window.prompts.asked.contains(QStringLiteral("alert Could not save A.code")));
    EXPECT_TRUE(s.editor().isModified());
    // Leaving the tab tries again, reports again, and the edits stay in the tab.
    s.switchToTab(s.openTabs()[1]);
    EXPECT_TRUE(s.openTabs()[0].isModified);
    EXPECT_EQ(s.openTabs()[0].content, QStringLiteral("a edited"));
}

TEST_F(TwoTabs, ClosingAModifiedTabAsksFirst) {
    s.editText(QStringLiteral("a edited"));
    const QUuid first = s.openTabs()[0].id;
    window.prompts.saveChoices = {StatePrompts::SaveChoice::cancel};
    EXPECT_FALSE(s.closeTab(first));
    EXPECT_EQ(s.openTabs().size(), 2u);

    window.prompts.saveChoices = {StatePrompts::SaveChoice::save};
    EXPECT_TRUE(s.closeTab(first));
    EXPECT_EQ(readText(a), QStringLiteral("a edited"));
    EXPECT_EQ(s.editor().currentFileName(), QStringLiteral("B.code"));

    s.editText(QStringLiteral("b edited"));
    window.prompts.saveChoices = {StatePrompts::SaveChoice::dontSave};
    EXPECT_TRUE(s.closeTab(s.openTabs()[0].id));
    EXPECT_EQ(readText(b), QStringLiteral("b on disk"));
    EXPECT_TRUE(s.openTabs().empty());
    EXPECT_TRUE(s.editor().currentFileName().isEmpty() && s.editor().currentFileContent().isEmpty() &&
                !s.activeTabId());
    EXPECT_EQ(window.prompts.asked.count(QStringLiteral("save? A.code")), 2);
}

TEST_F(TwoTabs, ClosingTheWindowAsksForEveryModifiedTab) {
    s.editText(QStringLiteral("a edited"));
    window.prompts.saveChoices = {StatePrompts::SaveChoice::cancel};
    EXPECT_FALSE(s.prepareToClose());
    window.prompts.saveChoices = {StatePrompts::SaveChoice::save};
    EXPECT_TRUE(s.prepareToClose());
    EXPECT_EQ(readText(a), QStringLiteral("a edited"));
}

TEST(Tabs, ClosingTheActiveMiddleTabMakesTheFirstCurrentWithoutSaving) {
    Window window;
    AppState& s = *window.state;
    for (const char* name : {"A.code", "B.code", "C.code"}) {
        EXPECT_TRUE(writeText(window.path(QString::fromLatin1(name)), QString::fromLatin1(name)));
        s.openFileAt(window.path(QString::fromLatin1(name)));
    }
    s.switchToTab(s.openTabs()[1]);
    const QUuid middle = s.openTabs()[1].id;
    s.closeTab(s.openTabs()[2].id); // not active: nothing else changes
    EXPECT_EQ(s.activeTabId(), middle);
    EXPECT_TRUE(s.closeTab(middle));
    EXPECT_EQ(s.editor().currentFileName(), QStringLiteral("A.code"));
    EXPECT_EQ(s.openTabs().size(), 1u);
}

TEST(Tabs, NewFilesAndTheFormCount) {
    Window window;
    AppState& s = *window.state;
    const QString forms = window.path(QStringLiteral("Forms.code"));
    EXPECT_TRUE(
        writeText(forms, QStringLiteral("Form.Window(1)\nform.window(2) FORM.WINDOW(3)\nForm.Window (4)\n")));
    s.openFileAt(forms);
    EXPECT_EQ(s.editor().detectedFormCount(), 3);
    s.newFile();
    s.editText(QStringLiteral("edited untitled"));
    s.newFile();
    ASSERT_EQ(s.openTabs().size(), 3u);
    EXPECT_EQ(s.openTabs()[1].fileName, QStringLiteral("Untitled.code"));
    EXPECT_EQ(s.openTabs()[1].content, QStringLiteral("edited untitled"));
    EXPECT_NE(s.openTabs()[1].id, s.openTabs()[2].id);
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("// New File\n\n"));
    EXPECT_EQ(s.editor().detectedFormCount(), 3); // New File keeps the count

    // Save on an untitled file goes through the save panel; cancelling it changes nothing.
    EXPECT_FALSE(s.saveFile());
    EXPECT_TRUE(window.prompts.asked.contains(QStringLiteral("save panel Untitled.code")));
    window.prompts.saveLocation = window.path(QStringLiteral("Named.code"));
    EXPECT_TRUE(s.saveFile());
    EXPECT_EQ(s.openTabs()[2].fileName, QStringLiteral("Named.code"));
    EXPECT_EQ(readText(window.path(QStringLiteral("Named.code"))), QStringLiteral("// New File\n\n"));
}

TEST(Tabs, AFileThatIsNotUtf8IsReportedAndNotOpened) {
    Window window;
    const QString bad = window.path(QStringLiteral("Bad.code"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xfe\x00x", 4);
    file.close();
    window.state->openFileAt(bad);
    EXPECT_TRUE(window.state->openTabs().empty());
    EXPECT_TRUE(window.state->program().consoleOutput().startsWith(
        QStringLiteral("[ERROR] Could not open file: Bad.code: ")));
}

TEST(Tabs, SavingBeforeARunWritesOnlyEditedTabs) {
    Window window;
    AppState& s = *window.state;
    const QString a = window.path(QStringLiteral("A.code")), b = window.path(QStringLiteral("B.code"));
    EXPECT_TRUE(writeText(a, QStringLiteral("a")));
    EXPECT_TRUE(writeText(b, QStringLiteral("b")));
    s.openFileAt(a);
    s.editText(QStringLiteral("a edited"));
    s.openFileAt(b);
    EXPECT_TRUE(writeText(b, QStringLiteral("b changed outside")));
    EXPECT_TRUE(s.saveAllTabs());
    EXPECT_EQ(readText(a), QStringLiteral("a edited"));
    EXPECT_EQ(readText(b), QStringLiteral("b changed outside"));
    EXPECT_FALSE(s.editor().isModified());
}

// The editor's document holds no carriage returns; what it reports takes the line ends of the text it was
// edited from, so only the lines the edit touched change.
TEST(LineEnds, AnEditedDocumentTextTakesTheLineEndsOfItsText) {
    struct Case {
        const char* original;
        const char* edited;
        const char* expected;
    };
    const Case cases[] = {
        {"a\r\nb\r\nc\r\n", "a\nB\nc\n", "a\r\nB\r\nc\r\n"},
        {"a\r\nb\r\n", "a\nb\nnew\n", "a\r\nb\r\nnew\r\n"}, // a typed line
        {"a\rb\r", "a\nb\nc\n", "a\rb\rc\r"},               // a CR-only file
        {"a\nb\r\nc\n", "a\nb\nC\n", "a\nb\r\nC\n"},        // mixed: untouched lines keep their own
        {"a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n"},             // unchanged
        {"a\r\nb\r\n", "", ""},                             // all deleted
        {"one\r\n", "one\ntwo\nthree", "one\r\ntwo\r\nthree"},
        {"a\nb\n", "a\nb\nc\n", "a\nb\nc\n"}, // no carriage returns: as it is
        {"x\ry\nz", "x\n\nz", "x\r\rz"},      // a lone CR would meet a LF: the first kind throughout
        {"a\r\n", "a\r\nb", "a\r\nb"},        // a text with carriage returns is no document's
    };
    for (const Case& c : cases)
        EXPECT_EQ(withLineEndsOf(QString::fromUtf8(c.original), QString::fromUtf8(c.edited)),
                  QString::fromUtf8(c.expected))
            << c.original;
}

TEST(Tabs, TypingKeepsTheFilesLineEndsAndByteOrderMarkThroughASave) {
    Window window;
    AppState& s = *window.state;
    const QString path = window.path(QStringLiteral("Ends.code"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFPrint 1\r\nPrint 2\r\n");
    file.close();
    s.openFileAt(path);
    // As the editor reports a typed line.
    s.editText(QStringLiteral("Print 1\nPrint 2\nPrint 3\n"));
    EXPECT_EQ(s.editor().currentFileContent(), QStringLiteral("Print 1\r\nPrint 2\r\nPrint 3\r\n"));
    ASSERT_TRUE(s.saveFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBFPrint 1\r\nPrint 2\r\nPrint 3\r\n"));
    file.close();

    // Save As copies the file as it is, mark and line ends, and the copy keeps them through its saves.
    const QString copy = window.path(QStringLiteral("Copy.code"));
    window.prompts.saveLocation = copy;
    ASSERT_TRUE(s.saveFileAs());
    s.editText(QStringLiteral("Print 1\nPrint 2\n"));
    EXPECT_EQ(readBytes(copy), QByteArray("\xEF\xBB\xBFPrint 1\r\nPrint 2\r\nPrint 3\r\n"));
    ASSERT_TRUE(s.saveFile());
    EXPECT_EQ(readBytes(copy), QByteArray("\xEF\xBB\xBFPrint 1\r\nPrint 2\r\n"));
    // A file without a mark saved over one with it gives a copy without.
    const QString plain = window.path(QStringLiteral("Plain.code"));
    ASSERT_TRUE(writeText(plain, QStringLiteral("Print 9\n")));
    s.openFileAt(plain);
    window.prompts.saveLocation = copy;
    ASSERT_TRUE(s.saveFileAs());
    EXPECT_EQ(readBytes(copy), QByteArray("Print 9\n"));
}

// Lines where an edit leaves them: below it they move with the lines that came or went, inside it they
// stay, held within what replaced them.
TEST(LineEnds, ALineFollowsTheLinesThatComeAndGoAboveIt) {
    struct Case {
        const char* before;
        const char* after;
        std::int64_t line, expected;
    };
    const Case cases[] = {
        {"a\nb\nc\n", "x\na\nb\nc\n", 2, 3},  // a line typed above
        {"a\nb\nc\n", "a\nb\nx\nc\n", 2, 2},  // below: stays
        {"a\nb\nc\n", "b\nc\n", 3, 2},        // a line deleted above
        {"a\nbc\nd\n", "a\nb\nc\nd\n", 2, 2}, // its own line broken in two
        {"a\nb\nc\nd\n", "a\nd\n", 3, 2},     // its line deleted: the line that follows
        {"a\nb\n", "a\nB\n", 2, 2},           // its line edited in place
        {"a\nb\n", "", 2, 1},                 // everything deleted
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            lineAfterChange(c.line, changedLines(QString::fromUtf8(c.before), QString::fromUtf8(c.after))),
            c.expected)
            << c.before << " -> " << c.after << " line " << c.line;
}

// A breakpoint keeps its statement through an edit of its file, and only of its file; two that meet on a
// line are one.
TEST(Tabs, BreakpointsFollowTheirLinesThroughEdits) {
    Window window;
    AppState& s = *window.state;
    const QString path = window.path(QStringLiteral("Marks.code"));
    ASSERT_TRUE(writeText(path, QStringLiteral("Print 1\r\nPrint 2\r\nPrint 3\r\n")));
    s.openFileAt(path);
    DebugEngine& engine = s.program().debugEngine();
    engine.addBreakpoint("Marks.code", 2);
    engine.addBreakpoint("Marks.code", 3);
    engine.addBreakpoint("Other.code", 2);
    const auto lines = [&] {
        std::vector<std::int64_t> at;
        for (const Breakpoint& b : engine.breakpoints())
            at.push_back(b.line);
        return at;
    };
    s.editText(QStringLiteral("// note\nPrint 1\nPrint 2\nPrint 3\n"));
    EXPECT_EQ(lines(), (std::vector<std::int64_t>{3, 4, 2}));
    s.editText(QStringLiteral("// note\nPrint 1\nPrint 3\n"));
    EXPECT_EQ(lines(), (std::vector<std::int64_t>{3, 2}));
}

// A replacement of the whole text (the assistant's answer) keeps each breakpoint on its statement, also
// when lines changed both above and below it; a statement that is gone takes its breakpoint with it.
TEST(Tabs, BreakpointsFollowTheirStatementsThroughAWholeReplacement) {
    Window window;
    AppState& s = *window.state;
    const QString path = window.path(QStringLiteral("Guess.code"));
    ASSERT_TRUE(writeText(path, QStringLiteral("Var tries = 0\nWhile tries < 3\n  tries = tries + 1\n"
                                               "  Print tries\nWend\nPrint \"done\"\n")));
    s.openFileAt(path);
    DebugEngine& engine = s.program().debugEngine();
    engine.addBreakpoint("Guess.code", 4); // Print tries
    engine.addBreakpoint("Guess.code", 3); // its text is gone below
    engine.addBreakpoint("Guess.code", 6); // Print "done"
    s.replaceTextAsEdit(QStringLiteral("Var tries = 0\nVar reset = False\nWhile tries < 3\n  tries += 1\n"
                                       "  Print tries\nWend\nPrint \"done\"\nPrint reset\n"));
    std::vector<std::int64_t> at;
    for (const Breakpoint& b : engine.breakpoints())
        at.push_back(b.line);
    EXPECT_EQ(at, (std::vector<std::int64_t>{5, 7}));
}

TEST(LineEnds, AWholeReplacementMatchesLinesByText) {
    const std::vector<std::int64_t> map = matchedLines(u"a\nb\nc\nb\nd", u"x\na\nb\nB\nb\nd\ny");
    EXPECT_EQ(map, (std::vector<std::int64_t>{0, 2, 3, 0, 5, 6}));
    EXPECT_EQ(matchedLines(u"a\nb", u"a\nb"), (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(matchedLines(u"a\nb", u""), (std::vector<std::int64_t>{0, 0, 0}));
}

} // namespace
} // namespace tolvarine::testing
