// Deleting from the project: the desktop trash of the entry's volume or, when it has none, a permanent
// delete the user agrees to; nothing is ever written elsewhere, and the tabs of what went close. Also
// where the file panels start and the version a project file records.

#include "StateTestSupport.h"
#include "ide/state/DesktopTrash.h"
#include "ide/state/DocumentManager.h"
#include "platform/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvarine::testing {
namespace {

// Runs with XDG_DATA_HOME and the working folder set, and puts them back.
struct Surroundings {
    Surroundings(const QString& dataHome, const QString& workingFolder)
        : dataHome(qgetenv("XDG_DATA_HOME")), working(QDir::currentPath()) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        QDir::setCurrent(workingFolder);
    }
    ~Surroundings() {
        qputenv("XDG_DATA_HOME", dataHome);
        QDir::setCurrent(working);
    }
    QByteArray dataHome;
    QString working;
};

TEST(DesktopTrash, MovesIntoTheHomeTrashWithARecordToRestoreFrom) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(writeText(dir.filePath(QStringLiteral("a b.code")), QStringLiteral("one")));
    TrashOutcome first = moveToDesktopTrash(dir.filePath(QStringLiteral("a b.code")), data);
    ASSERT_EQ(first.kind, TrashOutcome::Kind::moved) << first.error.toStdString();
    EXPECT_EQ(readText(data + QStringLiteral("/Trash/files/a b.code")), QStringLiteral("one"));
    const QString record = readText(data + QStringLiteral("/Trash/info/a b.code.trashinfo"));
    EXPECT_TRUE(record.startsWith(QStringLiteral("[Trash Info]\nPath=") +
                                  QFileInfo(dir.path()).absoluteFilePath() + QStringLiteral("/a%20b.code\n")))
        << record.toStdString();
    EXPECT_TRUE(record.contains(QStringLiteral("\nDeletionDate=")));
    // A second entry of the same name keeps the first.
    ASSERT_TRUE(writeText(dir.filePath(QStringLiteral("a b.code")), QStringLiteral("two")));
    ASSERT_EQ(moveToDesktopTrash(dir.filePath(QStringLiteral("a b.code")), data).kind,
              TrashOutcome::Kind::moved);
    EXPECT_EQ(readText(data + QStringLiteral("/Trash/files/a b.code")), QStringLiteral("one"));
    EXPECT_EQ(readText(data + QStringLiteral("/Trash/files/a b.code.2")), QStringLiteral("two"));

    EXPECT_EQ(moveToDesktopTrash(dir.filePath(QStringLiteral("gone")), data).kind,
              TrashOutcome::Kind::failed);
    // A data folder that cannot be made (a file stands in its way): no trash, and nothing moved.
    ASSERT_TRUE(writeText(dir.filePath(QStringLiteral("blocked")), QStringLiteral("x")));
    ASSERT_TRUE(writeText(dir.filePath(QStringLiteral("keep.code")), QStringLiteral("k")));
    TrashOutcome none = moveToDesktopTrash(dir.filePath(QStringLiteral("keep.code")),
                                           dir.filePath(QStringLiteral("blocked/data")));
    EXPECT_EQ(none.kind, TrashOutcome::Kind::noTrash);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("keep.code"))));
}

TEST(Delete, WithoutATrashItAsksAndWritesNothingElsewhere) {
    Window window;
    AppState& s = *window.state;
    const QString project = window.makeProject(QStringLiteral("NoTrash"),
                                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                                {QStringLiteral("lib/A.code"), QStringLiteral("a")},
                                                {QStringLiteral("B.code"), QStringLiteral("b")}});
    ASSERT_TRUE(s.openProject(project));
    s.openFileAt(project + QStringLiteral("/lib/A.code"));
    s.openFileAt(project + QStringLiteral("/B.code"));
    const QString working = window.path(QStringLiteral("working"));
    ASSERT_TRUE(QDir().mkpath(working));
    ASSERT_TRUE(writeText(window.path(QStringLiteral("blocked")), QStringLiteral("x")));
    Surroundings surroundings(window.path(QStringLiteral("blocked/data")), working);
    const ProjectFileItem lib =
        *DocumentManager::findFileItem(QStringLiteral("lib"), s.project().projectFiles());
    const std::size_t tabs = s.openTabs().size();

    window.prompts.confirmPermanentDeletes = false; // Cancel, the default
    s.deleteProjectItem(lib);
    EXPECT_TRUE(window.prompts.asked.contains(QStringLiteral("delete permanently? lib")));
    EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral("/lib/A.code")));
    EXPECT_EQ(s.openTabs().size(), tabs);

    window.prompts.confirmPermanentDeletes = true;
    s.deleteProjectItem(lib);
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/lib")));
    // The working folder got nothing (no "files" or "info" of a makeshift trash).
    EXPECT_TRUE(QDir(working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // The tab of the file inside the folder closed; the others stay, the active one too.
    EXPECT_EQ(s.openTabs().size(), tabs - 1);
    for (const EditorTab& tab : s.openTabs())
        EXPECT_NE(tab.fileName, QStringLiteral("A.code"));
    EXPECT_EQ(s.editor().currentFileName(), QStringLiteral("B.code"));
}

TEST(Delete, TheActiveTabOfATrashedFileClosesAndAGoneFileIsNotSavedAgain) {
    Window window;
    AppState& s = *window.state;
    const QString project = window.makeProject(QStringLiteral("Trashed"),
                                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                                {QStringLiteral("B.code"), QStringLiteral("b")}});
    ASSERT_TRUE(s.openProject(project));
    s.openFileAt(project + QStringLiteral("/B.code"));
    ASSERT_EQ(s.editor().currentFileName(), QStringLiteral("B.code"));
    s.deleteProjectItem(*DocumentManager::findFileItem(QStringLiteral("B.code"), s.project().projectFiles()));
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/B.code")));
    EXPECT_TRUE(
        QFileInfo::exists(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/B.code")));
    EXPECT_EQ(s.editor().currentFileName(), QStringLiteral("Main.code"));
    for (const EditorTab& tab : s.openTabs())
        EXPECT_NE(tab.fileName, QStringLiteral("B.code"));

    // A file removed behind the IDE's back: Save says so instead of writing it anew.
    ASSERT_TRUE(QFile::remove(project + QStringLiteral("/Main.code")));
    s.editText(QStringLiteral("Print 2\n"));
    s.program().setConsoleOutput(QString());
    EXPECT_FALSE(s.saveFile());
    EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/Main.code")));
    EXPECT_TRUE(
        s.program().consoleOutput().startsWith(QStringLiteral("[ERROR] Could not save file: Main.code: ")))
        << s.program().consoleOutput().toStdString();
    EXPECT_TRUE(s.editor().isModified());
}

TEST(FilePanels, StartWhereTheUserWorks) {
    Window window;
    AppState& s = *window.state;
    s.openFile();
    EXPECT_TRUE(window.prompts.lastStartFolder.isEmpty()); // no project, no file: the panel's own choice
    const QString project = window.makeProject(QStringLiteral("Panels"),
                                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}});
    ASSERT_TRUE(s.openProject(project));
    s.openFile();
    EXPECT_EQ(window.prompts.lastStartFolder, project);
    s.newFile();
    s.saveFile(); // a new file asks where
    EXPECT_EQ(window.prompts.lastStartFolder, project);

    AppSettings& settings = *window.settings;
    EXPECT_EQ(settings.projectPanelFolder(), QDir::homePath());
    const QString parent = window.path(QStringLiteral("projects"));
    ASSERT_TRUE(QDir().mkpath(parent));
    settings.rememberProjectPanelChoice(parent + QStringLiteral("/New.tolvarine"));
    EXPECT_EQ(settings.projectPanelFolder(), parent);
    ASSERT_TRUE(QDir(parent).removeRecursively());
    EXPECT_EQ(settings.projectPanelFolder(), QDir::homePath()); // gone: home again
}

TEST(Version, AWrittenProjectFileRecordsTheBuildsVersion) {
    Window window;
    const QString project = window.makeProject(QStringLiteral("Versioned"),
                                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")}});
    ASSERT_TRUE(window.state->openProject(project));
    window.state->saveProjectConfig();
    const auto document =
        nlohmann::json::parse(readText(project + QStringLiteral("/Tolvarine.project")).toStdString());
    EXPECT_EQ(document["tolvarine"]["lastOpenedWith"], kVersion);
    EXPECT_NE(std::string(kVersion), "0.0.0");
}

} // namespace
} // namespace tolvarine::testing
