// Projects: the project file format, opening and saving a project, its files and folders.

#include "StateTestSupport.h"
#include "ide/state/DocumentManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace tolvarine::testing {
namespace {

using nlohmann::json;

// Checks how a project is read, opened, changed and written back, partly on ProjectConfig alone
// and partly through a Window with a real folder on disk. The format tests go from text through
// fromJson to toJson. The others build a folder with makeProject, open it through the window's
// state, and compare the files, the console text and the recorded prompts. Because opening a
// project can itself write files, many checks read the disk again after openProject, and the
// console is cleared where only later messages should count.
json parse(const QString& text) {
    return json::parse(text.toStdString());
}

TEST(ProjectFile, ReadingIsTolerantKeyByKey) {
    // Pairs an input text with the checks for it, so a failure is traced to its document.
    struct Case {
        const char* document;
        std::function<void(const ProjectConfig&)> check;
    };
    const Case cases[] = {
        {"{}",
         [](const ProjectConfig& c) {
             EXPECT_EQ(c.tolvarine.formatVersion, 1);
             EXPECT_EQ(c.tolvarine.exportSettings.version, "1.0");
             EXPECT_EQ(c.settings.smtpPort, 587);
         }},
        {R"({"tolvarine": 5, "settings": "x"})",
         [](const ProjectConfig& c) { EXPECT_EQ(c.settings.imapPort, 993); }},
        {R"({"tolvarine": {"formatVersion": "2", "projectId": "P"},
             "settings": {"smtpPort": 25.5, "mailRefreshInterval": null, "imapPort": 143, "logLevel": "debug"}})",
         [](const ProjectConfig& c) {
             // The version is the text "2", not a number, so the default 1 stands, while projectId
             // beside it is still taken.
             EXPECT_EQ(c.tolvarine.formatVersion, 1);
             EXPECT_EQ(c.tolvarine.projectId, "P");
             // 25.5 is not a whole number and null is no number, so the port and the interval fall
             // back to 587 and 0; 143 is valid and is kept.
             EXPECT_EQ(c.settings.smtpPort, 587);
             EXPECT_EQ(c.settings.mailRefreshInterval, 0);
             EXPECT_EQ(c.settings.imapPort, 143);
             // Level names are matched by exact case, so "debug" is unknown and the default
             // applies.
             EXPECT_EQ(c.settings.logLevel, LogLevel::error);
         }},
        {R"({"settings": {"logLevel": "Info", "enableClaudeLog": true},
             "tolvarine": {"state": {"openTabs": ["A.code", 3], "activeTab": "A.code"}}})",
         [](const ProjectConfig& c) {
             EXPECT_EQ(c.settings.logLevel, LogLevel::info);
             EXPECT_TRUE(c.settings.enableClaudeLog);
             // One entry that is not text, here the 3, discards the whole list rather than just
             // that entry.
             EXPECT_TRUE(c.tolvarine.state.openTabs.empty());
             EXPECT_EQ(c.tolvarine.state.activeTab, "A.code");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        auto config = ProjectConfig::fromJson(QByteArray(c.document));
        ASSERT_TRUE(config);
        c.check(*config);
    }
    // The first is valid JSON but not an object; the tolerance for single keys does not extend to
    // the document itself.
    for (const char* bad : {"[1, 2]", "not json", ""})
        EXPECT_FALSE(ProjectConfig::fromJson(QByteArray(bad))) << bad;
}

TEST(ProjectFile, WritingHasEveryKeySortedAndKeepsUnknownKeys) {
    auto config =
        ProjectConfig::fromJson(QByteArray(R"({"future": {"x": 1}, "tolvarine": {"newKey": true}})"));
    ASSERT_TRUE(config);
    const QString text = QString::fromUtf8(config->toJson());
    const json written = parse(text);
    EXPECT_EQ(written["future"]["x"], 1);
    EXPECT_EQ(written["tolvarine"]["newKey"], true);
    // The input had no settings at all, so all of these keys come from the defaults.
    EXPECT_EQ(written["settings"].size(), 15u);
    EXPECT_EQ(written["tolvarine"]["state"]["openTabs"], json::array());
    EXPECT_EQ(written["tolvarine"]["exportSettings"]["version"], "1.0");
    // The order is checked in the raw text, because a parsed nlohmann::json object sorts its keys
    // itself and would hide a wrong order.
    EXPECT_LT(text.indexOf(QStringLiteral("\"settings\"")), text.indexOf(QStringLiteral("\"tolvarine\"")));
    EXPECT_LT(text.indexOf(QStringLiteral("\"enableClaudeLog\"")),
              text.indexOf(QStringLiteral("\"imapHost\"")));
    EXPECT_EQ(written["settings"]["logLevel"], "Error");
}

TEST(ProjectFile, DeepDocumentsAreRefusedAndUnknownValuesWrittenAsTheyWereRead) {
    // Wraps a 1 in the given number of arrays: nested(2) is [[1]].
    const auto nested = [](int depth) {
        return std::string(std::size_t(depth), '[') + "1" + std::string(std::size_t(depth), ']');
    };
    // Refused whole, before anything copies or prints the nesting.
    for (int depth : {257, 10000, 200000}) {
        const std::string document = "{\"future\": " + nested(depth) + "}";
        QString error;
        EXPECT_FALSE(ProjectConfig::fromJson(QByteArray::fromStdString(document), &error)) << depth;
        EXPECT_EQ(error, QStringLiteral("The project file is nested too deeply.")) << depth;
    }
    // Brackets inside texts are not nesting.
    EXPECT_TRUE(ProjectConfig::fromJson(QByteArray::fromStdString("{\"x\": \"" + nested(300) + "\"}")));

    // Unknown values come back as the exact text read, however deep or oddly laid out: no re-indenting.
    const std::string deep = nested(200);
    // Has its keys out of order, uneven spaces, a line break and an escaped letter. Parsing and
    // printing it again would change it, for instance by putting "a" before "b", so the searches
    // below succeed only if the text itself was kept.
    const std::string odd = "{\"b\":1,   \"a\" : [ 1,2 ],\n\"c\":\"\\u00e9\"}";
    // Puts unknown values at the top level, inside settings and inside state, so keeping them is
    // checked at each of these levels.
    const std::string document = "{\"zz\": " + deep + ", \"future\": " + odd +
                                 ", \"settings\": {\"later\": " + odd + "}, \"tolvarine\": {\"state\": "
                                 "{\"extra\": true, \"openTabs\": [\"A.code\"]}}}";
    auto config = ProjectConfig::fromJson(QByteArray::fromStdString(document));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->tolvarine.state.openTabs, (std::vector<std::string>{"A.code"}));
    const std::string written = config->toJson().toStdString();
    EXPECT_NE(written.find("\"zz\": " + deep), std::string::npos);
    EXPECT_NE(written.find("\"future\": " + odd), std::string::npos);
    EXPECT_NE(written.find("\"later\": " + odd), std::string::npos);
    // The allowance leaves room for the default keys but not for re-indenting. Even one space per
    // level would add 1 + 2 + ... + 199 = 19900 characters before the opening brackets of the deep
    // value.
    EXPECT_LT(written.size(), document.size() + 2000);
    const json parsed = json::parse(written);
    EXPECT_EQ(parsed["tolvarine"]["state"]["extra"], true);
    // Known keys absent from the input are still added with their defaults next to the unknown
    // ones.
    EXPECT_EQ(parsed["settings"]["smtpPort"], 587);
    // Written twice, the same text.
    EXPECT_EQ(ProjectConfig::fromJson(config->toJson())->toJson(), config->toJson());
}

TEST(OpenProject, AValueOfTheWrongTypeStaysOnDiskUntilItsFieldChanges) {
    Window window;
    // Five known keys with unusable values: text for a port, numbers for the key and the id, a
    // level name that does not exist, and a text in place of a list.
    const QString original = QStringLiteral(
        R"({"settings": {"smtpPort": "2525", "apiKey": 12345, "logLevel": "Loud"},)"
        R"( "tolvarine": {"projectId": 42, "state": {"openTabs": "Main.code"}}})");
    const QString project = window.makeProject(
        QStringLiteral("Typed"), {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                  {QStringLiteral("Tolvarine.project"), original}});
    ASSERT_TRUE(window.state->openProject(project));
    const QString console = window.state->program().consoleOutput();
    // Each key is named with its full path and must be reported exactly once, so that the user can
    // find it in the file.
    for (const char* key : {"settings.apiKey", "settings.logLevel", "settings.smtpPort", "tolvarine.projectId",
                            "tolvarine.state.openTabs"}) {
        EXPECT_EQ(console.count(QStringLiteral("[WARN] The value of \"%1\" in Tolvarine.project has the wrong "
                                               "type").arg(QLatin1String(key))),
                  1)
            << key << "\n"
            << console.toStdString();
    }
    // The IDE works with the defaults (a fresh id for this session) but writes the values back as read.
    EXPECT_EQ(window.state->project().projectConfig().settings.smtpPort, 587);
    // A UUID written as text has 36 characters: 32 hex digits and four hyphens.
    EXPECT_EQ(window.state->project().projectConfig().tolvarine.projectId.size(), 36u);
    // Reads the file anew on each call, so the state before and after saving can be compared.
    const auto onDisk = [&] { return parse(readText(project + QStringLiteral("/Tolvarine.project"))); };
    json file = onDisk();
    EXPECT_EQ(file["settings"]["smtpPort"], "2525");
    EXPECT_EQ(file["settings"]["apiKey"], 12345);
    EXPECT_EQ(file["settings"]["logLevel"], "Loud");
    EXPECT_EQ(file["tolvarine"]["projectId"], 42);

    // Saving other fields keeps them; changing one writes that one.
    ProjectConfig config = window.state->project().projectConfig();
    // The config is a copy; nothing changes in the project until setProjectConfig hands it back,
    // and saveProjectConfig then writes it.
    config.settings.enableClaudeLog = true;
    // 2526 differs from the 587 in use, so the field counts as changed and replaces the "2525"
    // kept on disk.
    config.settings.smtpPort = 2526;
    window.state->project().setProjectConfig(config);
    window.state->saveProjectConfig();
    file = onDisk();
    EXPECT_EQ(file["settings"]["smtpPort"], 2526);
    EXPECT_EQ(file["settings"]["enableClaudeLog"], true);
    EXPECT_EQ(file["settings"]["apiKey"], 12345);
    EXPECT_EQ(file["tolvarine"]["projectId"], 42);
    // The tabs the IDE saves are its own field: written over the odd value.
    EXPECT_EQ(file["tolvarine"]["state"]["openTabs"], (json{"Main.code"}));
}

TEST(OpenProject, AFifoOrFolderUnderAProjectFileNameNeverBlocksAndIsLeftAlone) {
    Window window;
    const QString project = window.makeProject(QStringLiteral("Odd"), {{QStringLiteral("Other.code"), QStringLiteral("x")}});
    // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain read of one of these names would hang the test.
    for (const char* name : {"Tolvarine.project", "Main.code", "Styles.style"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(project + QLatin1Char('/') + QLatin1String(name)).constData(), 0600), 0)
            << name;
    ASSERT_TRUE(window.state->openProject(project)); // returns: no read waits for a writer
    EXPECT_TRUE(window.state->program().consoleOutput().startsWith(
        QStringLiteral("[ERROR] Could not read project file Tolvarine.project: It is not a regular file.")))
        << window.state->program().consoleOutput().toStdString();
    // A project file that could not be read makes the config read-only, which is what keeps the
    // save and the closing below from replacing it.
    EXPECT_TRUE(window.state->project().projectConfigReadOnly());
    window.state->saveProjectConfig();
    EXPECT_TRUE(window.state->prepareToClose());
    for (const char* name : {"Tolvarine.project", "Main.code", "Styles.style"})
        EXPECT_TRUE(QFileInfo(project + QLatin1Char('/') + QLatin1String(name)).isFile() == false) << name;
    // The check above would also hold for a missing file, so stat confirms that the FIFO is still
    // there.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(project + QStringLiteral("/Tolvarine.project")).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(OpenProject, AFolderWithOnlyMainCodeBecomesAProject) {
    Window window;
    const QString project = window.makeProject(QStringLiteral("Demo"),
                                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}});
    ASSERT_TRUE(window.state->openProject(project));
    // With no project file to read, the name comes from the folder, and it is also stored as
    // programName.
    EXPECT_EQ(window.state->project().projectName(), QStringLiteral("Demo"));
    const json file = parse(readText(project + QStringLiteral("/Tolvarine.project")));
    EXPECT_EQ(file["settings"]["programName"], "Demo");
    EXPECT_EQ(file["tolvarine"]["interpreterVersion"], 1);
    const std::string id = file["tolvarine"]["projectId"];
    EXPECT_EQ(id.size(), 36u);
    // Comparing the id with its own upper-case form shows that it has no lower-case letters.
    EXPECT_EQ(QString::fromStdString(id), QString::fromStdString(id).toUpper());
    EXPECT_FALSE(file["tolvarine"]["lastModifiedAt"].get<std::string>().empty());
    // Opening also creates a style file with no styles in it. Braces around key and value pairs
    // build a JSON object.
    EXPECT_EQ(parse(readText(project + QStringLiteral("/Styles.style"))),
              (json{{"styles", json::object()}, {"version", 1}}));
    EXPECT_EQ(window.state->editor().currentFileName(), QStringLiteral("Main.code"));
    EXPECT_EQ(window.state->openTabs().size(), 1u);
}

TEST(OpenProject, SavedTabsAreRestoredAndSavedAgain) {
    Window window;
    // The saved order differs from the alphabetical one, and Gone.code does not exist, so both the
    // order and the handling of missing files are tested.
    const QString project = window.makeProject(
        QStringLiteral("Tabs"),
        {{QStringLiteral("A.code"), QStringLiteral("a")},
         {QStringLiteral("B.code"), QStringLiteral("b")},
         {QStringLiteral("Main.code"), QStringLiteral("m")},
         {QStringLiteral("Tolvarine.project"),
          QStringLiteral(R"({"tolvarine": {"state": {"openTabs": ["B.code", "A.code", "Gone.code"],
                                                    "activeTab": "B.code"}}})")}});
    ASSERT_TRUE(window.state->openProject(project));
    // Three tabs were saved; Gone.code is dropped without stopping the others from opening.
    ASSERT_EQ(window.state->openTabs().size(), 2u);
    EXPECT_EQ(window.state->openTabs()[0].fileName, QStringLiteral("B.code"));
    EXPECT_EQ(window.state->editor().currentFileName(), QStringLiteral("B.code"));
    // The restored tab is also selected in the project, so editor and file list agree.
    ASSERT_TRUE(window.state->project().selectedFile());
    EXPECT_EQ(window.state->project().selectedFile()->name, QStringLiteral("B.code"));

    // The folder was given no style file; the item can be found because opening the project
    // created it.
    window.state->openProjectItem(*DocumentManager::findFileItem(QStringLiteral("Styles.style"),
                                                                 window.state->project().projectFiles()));
    EXPECT_EQ(window.state->editor().editorMode(), EditorMode::styleEditor);
    window.state->saveProjectConfig();
    const json state = parse(readText(project + QStringLiteral("/Tolvarine.project")))["tolvarine"]["state"];
    // The style file is opened in its own editor and does not join the code tabs, yet it is saved
    // as the active tab. So activeTab may name a file that openTabs lacks. Braces around plain
    // texts build a JSON array.
    EXPECT_EQ(state["openTabs"], (json{"B.code", "A.code"}));
    EXPECT_EQ(state["activeTab"], "Styles.style");
}

TEST(OpenProject, AnUnreadableProjectFileIsNeverReplaced) {
    Window window;
    const QString garbage = QStringLiteral("{ this is not json");
    const QString project =
        window.makeProject(QStringLiteral("Broken"), {{QStringLiteral("Tolvarine.project"), garbage}});
    // Opening still succeeds, so the user can work with the other files of the project.
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_TRUE(window.state->project().projectConfigReadOnly());
    EXPECT_TRUE(window.state->program().consoleOutput().startsWith(
        QStringLiteral("[ERROR] Could not read project file Tolvarine.project: ")));
    // Saving and closing are both tried, since either one could write the config; the broken text
    // must outlast both.
    window.state->saveProjectConfig();
    EXPECT_TRUE(window.state->prepareToClose());
    EXPECT_EQ(readText(project + QStringLiteral("/Tolvarine.project")), garbage);
}

TEST(OpenProject, ANewerProjectAsksAndCancelWritesNothing) {
    Window window;
    // One above the interpreter version the IDE supports, which is enough to raise the question.
    const QString original = QStringLiteral(R"({"tolvarine": {"interpreterVersion": 2}})");
    const QString project =
        window.makeProject(QStringLiteral("Newer"), {{QStringLiteral("Tolvarine.project"), original},
                                                     {QStringLiteral("Main.code"), QStringLiteral("")}});
    window.prompts.openNewer = false;
    // Cancelling shows in the return value.
    EXPECT_FALSE(window.state->openProject(project));
    ASSERT_EQ(window.prompts.asked.size(), 1);
    EXPECT_EQ(
        window.prompts.asked[0].toStdString(),
        "Newer Project Version|This project was created with a newer version of Tolvarine (interpreter "
        "version 2). "
        "Your IDE supports interpreter version 1.\n\nSome language features may not work correctly. Please "
        "update the Tolvarine IDE.");
    // The name is already set when the question is asked, so after a cancel the project is named
    // but has no open tabs.
    EXPECT_EQ(window.state->project().projectName(), QStringLiteral("Newer"));
    EXPECT_TRUE(window.state->openTabs().empty());
    // An explicit save after the cancel must not write either; the newer version number would
    // otherwise be lost.
    window.state->saveProjectConfig();
    EXPECT_EQ(readText(project + QStringLiteral("/Tolvarine.project")), original);
    // The style file that opening creates is not written before the user has agreed.
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/Styles.style")));

    // A new window whose prompt keeps its default answer, which lets the project open.
    Window again;
    EXPECT_TRUE(again.state->openProject(project)); // "Open Anyway"
    // Once opened, the project is saved with the IDE's own version, so the 2 on disk becomes 1.
    EXPECT_EQ(
        parse(readText(project + QStringLiteral("/Tolvarine.project")))["tolvarine"]["interpreterVersion"],
        1);
}

TEST(OpenProject, AccountsAreCopiedOnlyWhenTheUserAgreesOncePerProject) {
    Window window;
    const QString project = window.makeProject(
        QStringLiteral("Mail"),
        {{QStringLiteral("Tolvarine.project"), QStringLiteral(R"({"tolvarine": {"projectId": "ID-1"},
                             "settings": {"smtpHost": "smtp.example.org", "smtpUser": "u", "smtpPassword": "ENC:00"}})")}});
    // Declining the copy does not stop the project from opening; only the accounts stay out of the
    // settings.
    window.prompts.importAccounts = false;
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_TRUE(window.settings->smtpHost().isEmpty());
    ASSERT_EQ(window.prompts.asked.size(), 1);
    EXPECT_TRUE(window.prompts.asked[0].contains(QStringLiteral("smtp.example.org")));
    // The prompt would now agree, but the first answer is remembered for this project, so the
    // second opening neither asks nor copies.
    window.prompts.importAccounts = true;
    ASSERT_TRUE(window.state->openProject(project));
    EXPECT_EQ(window.prompts.asked.size(), 1); // asked once
    EXPECT_TRUE(window.settings->smtpHost().isEmpty());

    Window other; // another user folder: asked again, and this time copied
    ASSERT_TRUE(other.state->openProject(project));
    EXPECT_EQ(other.settings->smtpHost(), QStringLiteral("smtp.example.org"));
    // The password is copied as the exact text found in the project file.
    EXPECT_EQ(other.settings->smtpPassword(), QStringLiteral("ENC:00"));
    EXPECT_TRUE(QFileInfo::exists(other.settings->settingsFile()));
}

TEST(OpenProject, AnUnreadableSettingsFileIsReplacedOnlyOnceTheUserIsToldWhereItsCopyIs) {
    // The mail host makes opening the project offer to copy the accounts, and accepting that saves
    // the settings. This is how both halves below reach the moment when the unreadable file would
    // be replaced.
    const QString projectText = QStringLiteral(R"({"tolvarine": {"projectId": "ID-2"},
                             "settings": {"smtpHost": "smtp.example.org"}})");
    {
        // Cut off: kept as a copy, named in the question and, once replaced, in the console.
        Window window;
        // Ends in the middle of a text, so it is not valid JSON, although the first key is
        // complete.
        const QByteArray truncated = R"({"apiKey": "ENC:abc", "smtpHost": "mail.exam)";
        QDir().mkpath(window.settings->folder());
        ASSERT_TRUE(writeText(window.settings->settingsFile(), QString::fromLatin1(truncated)));
        // Loading has to follow the writing of the broken file; this is the step that notices it
        // and makes the copy.
        window.settings->load();
        const QString copy = window.settings->settingsFile() + QStringLiteral(".bak");
        // The optional tells three cases apart: no value when there is no unreadable file to deal
        // with, a path when a copy exists, and an empty path when no copy could be made.
        ASSERT_EQ(window.settings->unreadableFileCopy(), std::optional<QString>(copy));
        const QString project = window.makeProject(
            QStringLiteral("Cut"), {{QStringLiteral("Tolvarine.project"), projectText}});
        ASSERT_TRUE(window.state->openProject(project));
        // The warning about the settings file is part of the question about the accounts, so the
        // user answers once.
        ASSERT_EQ(window.prompts.asked.size(), 1);
        EXPECT_TRUE(window.prompts.asked[0].contains(QStringLiteral("could not be read: it is replaced, and what it "
                                                                    "held stays in ") + copy))
            << window.prompts.asked[0].toStdString();
        // The copy holds the cut-off text unchanged, including what could not be parsed.
        EXPECT_EQ(readText(copy), QString::fromLatin1(truncated));
        EXPECT_TRUE(window.state->program().consoleOutput().contains(
            QStringLiteral(
                "[WARN] The settings file %1, which could not be read, was replaced; what it held is "
                "kept in %2.\n")
                .arg(window.settings->settingsFile(), copy)))
            << window.state->program().consoleOutput().toStdString();
        // After the replacement there is nothing left to warn about, so a later save does not
        // mention the copy again.
        EXPECT_FALSE(window.settings->unreadableFileCopy());
        // A separate settings object reads the folder, which proves the new file is complete and
        // not just held in memory.
        AppSettings again(window.settings->folder());
        again.load();
        EXPECT_EQ(again.smtpHost(), QStringLiteral("smtp.example.org"));
    }
    {
        // No copy can be made of a FIFO: it is never written over, and the user is told so.
        Window window;
        QDir().mkpath(window.settings->folder());
        const QByteArray path = QFile::encodeName(window.settings->settingsFile());
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        window.settings->load();
        // A value that is present but empty: the file is unreadable and has no copy.
        ASSERT_EQ(window.settings->unreadableFileCopy(), std::optional<QString>(QString()));
        const QString project = window.makeProject(
            QStringLiteral("Fifo"), {{QStringLiteral("Tolvarine.project"), projectText}});
        ASSERT_TRUE(window.state->openProject(project));
        // The user agrees to the copy of the accounts, then the save is refused, which brings the
        // alert as a second prompt.
        ASSERT_EQ(window.prompts.asked.size(), 2) << window.prompts.asked.join('\n').toStdString();
        EXPECT_TRUE(window.prompts.asked[0].contains(QStringLiteral("no copy of it can be kept")));
        EXPECT_EQ(window.prompts.asked[1], QStringLiteral("alert Could not save the settings"));
        EXPECT_TRUE(
            window.state->program().consoleOutput().contains(QStringLiteral("so it is not written over.")));
        struct stat info {};
        // lstat looks at the entry itself rather than following a link, so this shows that the
        // FIFO still stands at the settings path.
        ASSERT_EQ(::lstat(path.constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_FALSE(QFileInfo::exists(window.settings->settingsFile() + QStringLiteral(".bak")));
    }
}

TEST(ProjectFiles, CreateRefusesExistingAndUnsafeNamesAndDeleteAsks) {
    Window window;
    AppState& s = *window.state;
    // Without an open project there is no folder to create in, so the call only reports that.
    s.createFileInProject(QStringLiteral("Tools"));
    EXPECT_EQ(s.program().consoleOutput(),
              QStringLiteral("[ERROR] No project open. Please create or open a project first.\n"));
    // Cleared so that later checks see only the messages of the calls they follow.
    s.program().setConsoleOutput(QString());

    const QString project =
        window.makeProject(QStringLiteral("Files"), {{QStringLiteral("Main.code"), QStringLiteral("keep")}});
    ASSERT_TRUE(s.openProject(project));
    s.createFileInProject(QStringLiteral("Tools"));
    // createFileInProject takes the name as given, while createFile below adds .code: "util"
    // becomes util.code. In both cases the first line of the new file names it.
    EXPECT_EQ(readText(project + QStringLiteral("/Tools")), QStringLiteral("// Tools\n\n"));
    s.createFolderInProject(QStringLiteral("lib"));
    // A copy of the item, not a reference into the file list, so it can still be used after the
    // folder has been deleted.
    const ProjectFileItem lib =
        *DocumentManager::findFileItem(QStringLiteral("lib"), s.project().projectFiles());
    s.createFile(QStringLiteral("util"), lib);
    EXPECT_EQ(readText(project + QStringLiteral("/lib/util.code")), QStringLiteral("// util.code\n\n"));
    // The search goes down into folders: util.code lies in lib but is found by its name alone.
    EXPECT_TRUE(DocumentManager::findFileItem(QStringLiteral("util.code"), s.project().projectFiles()));

    s.program().setConsoleOutput(QString());
    // Four calls that must each be refused with one line: an existing file, an existing folder, a
    // name with a slash, and a name leading out of its folder.
    s.createFileInProject(QStringLiteral("Main.code"));
    s.createFolderInProject(QStringLiteral("lib"));
    s.createFileInProject(QStringLiteral("a/b.code"));
    s.createFile(QStringLiteral("../escape"), lib);
    EXPECT_EQ(readText(project + QStringLiteral("/Main.code")), QStringLiteral("keep"));
    // From lib, "../escape" would have ended up directly in the project folder.
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/escape.code")));
    const QStringList lines = s.program().consoleOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << s.program().consoleOutput().toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral(
                  "[ERROR] Could not create file Main.code: a file or folder of that name already exists."));
    // The third line belongs to the third call, since the messages keep the order of the calls.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("[ERROR] Could not create file a/b.code: names may not")));

    // A default item carries no path, so there is nowhere to create the folder, and this is
    // reported instead of falling back to the project folder.
    ProjectFileItem noPath;
    s.createFolder(QStringLiteral("x"), noPath);
    EXPECT_TRUE(
        s.program().consoleOutput().endsWith(QStringLiteral("[ERROR] Folder has no path on disk.\n")));

    window.prompts.confirmDeletes = false;
    // The user declines, so both the folder and its content must stay.
    s.deleteProjectItem(lib);
    EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral("/lib/util.code")));
    window.prompts.confirmDeletes = true;
    s.deleteProjectItem(lib);
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/lib")));
    // The item must also leave the project's file list, not just the disk.
    EXPECT_FALSE(DocumentManager::findFileItem(QStringLiteral("lib"), s.project().projectFiles()));
    // Deleted entries go to the desktop's trash, where they can be taken back.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files");
    // The wildcard also accepts a changed name, in case the trash already holds another lib.
    EXPECT_FALSE(QDir(trash).entryList({QStringLiteral("lib*")}, QDir::Dirs).isEmpty());
    s.program().setConsoleOutput(QString());
    s.deleteProjectItem(lib); // already gone: reported
    EXPECT_TRUE(s.program().consoleOutput().startsWith(QStringLiteral("[ERROR] Could not delete lib: ")));
}

TEST(OpenProject, AProjectFileThatCannotBeSavedIsReported) {
    Window window;
    AppState& s = *window.state;
    const QString project = window.makeProject(QStringLiteral("Locked"),
                                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}});
    // The first opening writes the project file, which the next steps take away.
    ASSERT_TRUE(s.openProject(project));
    // A folder now stands where the project file was: the write cannot take its place.
    const QString file = project + QStringLiteral("/Tolvarine.project");
    ASSERT_TRUE(QFile::remove(file));
    // The subfolder keeps the new folder from being empty, so it cannot simply be removed to make
    // room, and a file cannot be renamed over a folder.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
    s.program().setConsoleOutput(QString());
    s.saveProjectConfig();
    const QStringList lines = s.program().consoleOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One failed save gives exactly one message.
    ASSERT_EQ(lines.size(), 1) << s.program().consoleOutput().toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("[ERROR] Could not save project file Tolvarine.project: ")))
        << lines[0].toStdString();
    // The line must be longer than its fixed beginning, so a reason follows the colon. Its wording
    // is left open.
    EXPECT_GT(lines[0].size(),
              QStringLiteral("[ERROR] Could not save project file Tolvarine.project: ").size());
}

} // namespace
} // namespace tolvarine::testing
