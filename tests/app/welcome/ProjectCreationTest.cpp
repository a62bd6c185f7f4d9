// Project creation on disk: the three files, the project file's values, and what happens in a folder that
// already holds a project or cannot be made.

#include "app/welcome/ProjectCreation.h"

#include "app/welcome/ExampleCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {
namespace {

using nlohmann::json;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

json readJson(const QString& path) {
    return json::parse(readAll(path).toStdString());
}

TEST(ProjectCreation, NewProjectHoldsTheThreeFiles) {
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("MyProject.tolvarine"));
    const ProjectCreationResult result = createProjectFolder(folder, QString());
    EXPECT_TRUE(result.ok()) << result.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.folderExists);
    EXPECT_TRUE(result.keptFiles.isEmpty());

    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(files, (QStringList{"Main.code", "Styles.style", "Tolvarine.project"}));
    EXPECT_EQ(readAll(folder + "/Main.code"), QByteArray());
    EXPECT_EQ(readJson(folder + "/Styles.style"), json({{"styles", json::object()}, {"version", 1}}));
    EXPECT_EQ(readAll(folder + "/Styles.style"), QByteArray("{\n  \"styles\": {},\n  \"version\": 1\n}"));

    const json project = readJson(folder + "/Tolvarine.project");
    const json& internal = project["tolvarine"];
    EXPECT_EQ(internal["formatVersion"], 1);
    EXPECT_EQ(internal["interpreterVersion"], 1);
    EXPECT_EQ(internal["programName"], "");
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(QString::fromStdString(internal["projectId"].get<std::string>()))
            .hasMatch());
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(stamp.match(QString::fromStdString(internal["createdAt"].get<std::string>())).hasMatch());
    EXPECT_TRUE(
        stamp.match(QString::fromStdString(internal["lastModifiedAt"].get<std::string>())).hasMatch());
    EXPECT_EQ(internal["createdWith"], internal["lastOpenedWith"]);
    EXPECT_FALSE(internal["lastModifiedByUser"].get<std::string>().empty());
    EXPECT_FALSE(internal["lastModifiedByComputer"].get<std::string>().empty());
    EXPECT_EQ(internal["state"], json({{"activeTab", ""}, {"openTabs", json::array()}}));
    EXPECT_EQ(internal["exportSettings"], json({{"appName", ""}, {"author", ""}, {"version", "1.0"}}));

    const json& settings = project["settings"];
    const json expected = {{"apiKey", ""},
                           {"apiModel", "claude-sonnet-4-5-20250929"},
                           {"programName", "MyProject"},
                           {"logLevel", "Error"},
                           {"enableClaudeLog", false},
                           {"smtpHost", ""},
                           {"smtpPort", 587},
                           {"smtpUser", ""},
                           {"smtpPassword", ""},
                           {"emailFrom", ""},
                           {"imapHost", ""},
                           {"imapPort", 993},
                           {"imapUser", ""},
                           {"imapPassword", ""},
                           {"mailRefreshInterval", 0}};
    EXPECT_EQ(settings, expected);
}

TEST(ProjectCreation, ProgramNameLosesOnlyTheLastExtension) {
    const struct {
        const char* folder;
        const char* programName;
    } cases[] = {{"MyProject.tolvarine", "MyProject"},
                 {"Plain", "Plain"},
                 {"my.demo.tolvarine", "my.demo"},
                 {"Hello World.tolvarine", "Hello World"},
                 {"trailing/", "trailing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(
            initialProjectConfig(QStringLiteral("/tmp/x/") + QLatin1String(c.folder)).settings.programName,
            c.programName);
    }
}

TEST(ProjectCreation, ExampleProjectHoldsTheExactTextAndIdsDiffer) {
    QTemporaryDir temp;
    const QString first = temp.filePath(QStringLiteral("Hello World.tolvarine"));
    const QString second = temp.filePath(QStringLiteral("Again.tolvarine"));
    ASSERT_TRUE(createProjectFolder(first, exampleCode(QStringLiteral("kidshello"))).ok());
    ASSERT_TRUE(createProjectFolder(second, exampleCode(QStringLiteral("kidshello"))).ok());
    const QByteArray text = readAll(first + "/Main.code");
    EXPECT_EQ(text, exampleCode(QStringLiteral("kidshello")).toUtf8());
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_NE(readJson(first + "/Tolvarine.project")["tolvarine"]["projectId"],
              readJson(second + "/Tolvarine.project")["tolvarine"]["projectId"]);
}

TEST(ProjectCreation, AnExistingProjectIsNeverOverwritten) {
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("Old.tolvarine"));
    QDir().mkpath(folder);
    const auto put = [&](const char* name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("Main.code", "Print \"mine\"\n");
    put("Tolvarine.project", "{\"tolvarine\": {\"projectId\": \"KEEP\"}}");
    put("Styles.style", "{\"version\": 1, \"styles\": {\"Mine\": {}}}");
    put("Other.code", "x");

    const ProjectCreationResult result =
        createProjectFolder(folder, exampleCode(QStringLiteral("fibonacci")));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.keptFiles, (QStringList{"Main.code", "Tolvarine.project", "Styles.style"}));
    EXPECT_EQ(readAll(folder + "/Main.code"), QByteArray("Print \"mine\"\n"));
    EXPECT_EQ(readAll(folder + "/Tolvarine.project"),
              QByteArray("{\"tolvarine\": {\"projectId\": \"KEEP\"}}"));
    EXPECT_EQ(readAll(folder + "/Styles.style"), QByteArray("{\"version\": 1, \"styles\": {\"Mine\": {}}}"));
    EXPECT_EQ(readAll(folder + "/Other.code"), QByteArray("x"));
}

TEST(ProjectCreation, AFolderWithoutMainCodeGetsTheMissingFiles) {
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("Half"));
    QDir().mkpath(folder);
    QFile style(folder + "/Styles.style");
    ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    style.write("{}");
    style.close();
    const ProjectCreationResult result = createProjectFolder(folder, QStringLiteral("Print 1"));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.keptFiles, QStringList{"Styles.style"});
    EXPECT_EQ(readAll(folder + "/Main.code"), QByteArray("Print 1"));
    EXPECT_EQ(readAll(folder + "/Styles.style"), QByteArray("{}"));
    EXPECT_TRUE(QFile::exists(folder + "/Tolvarine.project"));
}

TEST(ProjectCreation, EveryFailureIsReported) {
    QTemporaryDir temp;
    // A folder that cannot be made: its parent is a file.
    QFile blocker(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ProjectCreationResult missing =
        createProjectFolder(temp.filePath(QStringLiteral("file/Inside")), {});
    EXPECT_FALSE(missing.folderExists);
    ASSERT_EQ(missing.problems.size(), 1);
    EXPECT_TRUE(missing.problems.first().startsWith(QStringLiteral("Could not create the folder")));

    // A folder that exists but takes no files: all three writes fail, each named. Permissions do not
    // bind the superuser, who gets a folder of the process file system instead.
    const bool superuser = geteuid() == 0;
    const QString locked = superuser ? QStringLiteral("/proc/self") : temp.filePath(QStringLiteral("Locked"));
    if (!superuser) {
        QDir().mkpath(locked);
        chmod(QFile::encodeName(locked).constData(), 0500);
    }
    const ProjectCreationResult result = createProjectFolder(locked, QStringLiteral("Print 1"));
    if (!superuser) chmod(QFile::encodeName(locked).constData(), 0700);
    EXPECT_TRUE(result.folderExists);
    ASSERT_EQ(result.problems.size(), 3) << result.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result.problems[0].contains(QStringLiteral("\"Main.code\"")));
    EXPECT_TRUE(result.problems[1].contains(QStringLiteral("\"Tolvarine.project\"")));
    EXPECT_TRUE(result.problems[2].contains(QStringLiteral("\"Styles.style\"")));
}

} // namespace
} // namespace tolvarine

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
