// The project log: level filter, rotation at its limit, and links that are never written through.

#include "StateTestSupport.h"
#include "ide/state/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvarine::testing {
namespace {

// Calls writeAppLog with a message level, a threshold and a temporary project folder, then judges
// the result by what is on disk. The order of calls matters in the rotation test, where each write
// acts on the file size the previous one left. The last test places symbolic links where the log,
// its folder or a stored file would go, and checks that the file or folder behind each link stays
// as it was.
TEST(ProjectLog, LevelsPassTheirThresholdInListOrder) {
    QTemporaryDir project;
    const QString log = project.filePath(QStringLiteral("Project-Logs/app.log"));
    writeAppLog(QStringLiteral("no project"), LogLevel::error, LogLevel::debug, std::nullopt);
    writeAppLog(QStringLiteral("info under warning"), LogLevel::info, LogLevel::warning, project.path());
    // Neither call above may even create the folder: the first has no project to write in, the
    // second is an info message under a warning threshold.
    EXPECT_FALSE(QFileInfo::exists(project.filePath(QStringLiteral("Project-Logs"))));
    writeAppLog(QStringLiteral("warning over info"), LogLevel::warning, LogLevel::info, project.path());
    // A level equal to the threshold still passes.
    writeAppLog(QStringLiteral("error"), LogLevel::error, LogLevel::error, project.path());
    const QStringList lines = readText(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] [WARNING] warning over info")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("] [ERROR] error")));
    // The names are matched by exact case, and differ from the upper-case form written in the log
    // lines.
    EXPECT_EQ(logLevelFromText("Warning"), LogLevel::warning);
    EXPECT_FALSE(logLevelFromText("warning"));
}

TEST(ProjectLog, RotatesOnlyAboveTheLimit) {
    QTemporaryDir project;
    const QString log = project.filePath(QStringLiteral("Project-Logs/app.log"));
    EXPECT_TRUE(writeText(project.filePath(QStringLiteral("Project-Logs/app.log.old")), QStringLiteral("older")));
    // One byte per character, so the file holds exactly kAppLogLimit bytes.
    EXPECT_TRUE(writeText(log, QString(kAppLogLimit, QLatin1Char('x'))));
    writeAppLog(QStringLiteral("at the limit"), LogLevel::error, LogLevel::error, project.path());
    EXPECT_GT(QFileInfo(log).size(), kAppLogLimit);
    EXPECT_EQ(readText(log + QStringLiteral(".old")), QStringLiteral("older"));
    // The size is judged before writing. The previous entry was added to a file at the limit and
    // took it above, so this call moves that file over the "older" one and starts a new log with a
    // single line.
    writeAppLog(QStringLiteral("over it"), LogLevel::error, LogLevel::error, project.path());
    EXPECT_TRUE(readText(log).endsWith(QStringLiteral("] [ERROR] over it\n")));
    EXPECT_EQ(readText(log).count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(readText(log + QStringLiteral(".old")).endsWith(QStringLiteral("at the limit\n")));
}

TEST(ProjectLog, LinksAreNeverWrittenThrough) {
    QTemporaryDir project, outside;
    const QString target = outside.filePath(QStringLiteral("victim"));
    EXPECT_TRUE(writeText(target, QStringLiteral("keep")));
    QDir().mkpath(project.filePath(QStringLiteral("Project-Logs")));
    ASSERT_TRUE(QFile::link(target, project.filePath(QStringLiteral("Project-Logs/app.log"))));
    writeAppLog(QStringLiteral("entry"), LogLevel::error, LogLevel::error, project.path());
    EXPECT_EQ(readText(target), QStringLiteral("keep"));

    // A log folder that is a link to somewhere else is not used either.
    QTemporaryDir second;
    ASSERT_TRUE(QFile::link(outside.path(), second.filePath(QStringLiteral("Project-Logs"))));
    writeAppLog(QStringLiteral("entry"), LogLevel::error, LogLevel::error, second.path());
    EXPECT_FALSE(QFileInfo::exists(outside.filePath(QStringLiteral("app.log"))));

    // A stored file replaces a link at its place instead of writing through it.
    const QString stored = project.filePath(QStringLiteral("Main.code"));
    ASSERT_TRUE(QFile::link(target, stored));
    // The link itself is replaced by a regular file, which is why the target keeps its text.
    EXPECT_TRUE(writeFileAtomically(stored, "new text").ok());
    EXPECT_EQ(readText(target), QStringLiteral("keep"));
    EXPECT_FALSE(QFileInfo(stored).isSymLink());
    EXPECT_EQ(readText(stored), QStringLiteral("new text"));
}

} // namespace
} // namespace tolvarine::testing
