/*
 * Turns a log message into a line appended to a file in the project's log folder, and converts
 * levels to and from text. The app-log path filters by level and formats the line; the claude-log
 * path passes its text on unchanged. Both resolve the folder first, then rotate and append under
 * one lock. Failures along the way are not reported: the entry is simply dropped, so logging
 * cannot stop its caller.
 */
#include "ide/state/LogWriter.h"

#include "ide/state/FileStore.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

namespace {

struct LevelNames {
    const char* raw;
    const char* shown;
};

// Built from the same macro list as the enum, so a level's value is its index here: warning is 2
// and finds "Warning" and "WARNING".
constexpr LevelNames kLevelNames[] = {
#define TOLVARINE_LOG_LEVEL_NAMES(name, raw, shown) {raw, shown},
    TOLVARINE_LOG_LEVELS(TOLVARINE_LOG_LEVEL_NAMES)
#undef TOLVARINE_LOG_LEVEL_NAMES
};

const char* logLevelShown(LogLevel level) {
    return kLevelNames[static_cast<int>(level)].shown;
}

} // namespace

std::optional<LogLevel> logLevelFromText(const std::string& text) {
    for (int i = 0; i < static_cast<int>(std::size(kLevelNames)); ++i)
        if (text == kLevelNames[i].raw) return static_cast<LogLevel>(i);
    return std::nullopt;
}

const char* logLevelText(LogLevel level) {
    return kLevelNames[static_cast<int>(level)].raw;
}

namespace {

// Callers hold the file writers' lock.
void rotateLocked(const QString& file, std::int64_t limit) {
    struct stat info {};
    const QByteArray path = QFile::encodeName(file);
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // Measured before the new entry is added, so the file may end up past the limit by that entry:
    // with a limit of 500000, a file of exactly 500000 bytes still grows and one of 500001 is
    // moved.
    if (static_cast<std::int64_t>(info.st_size) <= limit) return;
    const QByteArray old = path + ".old";
    ::unlink(old.constData());
    ::rename(path.constData(), old.constData());
}

void appendLocked(const QByteArray& bytes, const QString& file) {
    const QByteArray path = QFile::encodeName(file);
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return; // a link or something unwritable: the entry is lost
        // Reached when no file exists yet or rotation has just moved it away; O_EXCL makes this
        // fail if something else took the name since the first open.
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        // A write may take only part of the bytes, so the loop goes on from where it stopped; an
        // interrupted call is repeated, and any other failure drops the rest.
        while (left > 0) {
            ssize_t written = ::write(fd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            data += written;
            left -= written;
        }
    }
    ::close(fd);
}

// The log folder of a project, when it is a real folder (never a link that leads elsewhere).
std::optional<QString> logFolder(const QString& projectFolder) {
    const QString folder = projectFolder + QStringLiteral("/Project-Logs");
    LogWriter::ensureLogDirectory(folder);
    // Creating the folder reports no result, so this check also catches a failed creation.
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return folder;
}

void writeLogLine(const QString& line, const QString& file, std::int64_t limit) {
    // Held across both steps, so no other holder of this lock can append between the size check
    // and the move.
    std::lock_guard lock(fileWriterLock());
    rotateLocked(file, limit);
    appendLocked(line.toUtf8(), file);
}

} // namespace

namespace LogWriter {

void ensureLogDirectory(const QString& folder) {
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) == 0) return;
    QDir().mkpath(folder);
}

QString timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    // Numbers only, so the desktop's locale cannot change the stamp.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return QString::fromLatin1(text);
}

} // namespace LogWriter

void writeAppLog(const QString& message, LogLevel level, LogLevel threshold,
                 const std::optional<QString>& projectFolder) {
    // Compares positions in the enum: with a warning threshold (2), info (1) is dropped and error
    // (3) is written.
    if (static_cast<int>(level) < static_cast<int>(threshold)) return;
    if (!projectFolder || projectFolder->isEmpty()) return;
    auto folder = logFolder(*projectFolder);
    if (!folder) return;
    const QString line = QLatin1Char('[') + LogWriter::timestamp() + QStringLiteral("] [") +
                         QLatin1String(logLevelShown(level)) + QStringLiteral("] ") + message +
                         QLatin1Char('\n');
    writeLogLine(line, *folder + QStringLiteral("/app.log"), kAppLogLimit);
}

void writeClaudeLog(const QString& line, const std::optional<QString>& projectFolder) {
    if (!projectFolder || projectFolder->isEmpty()) return;
    auto folder = logFolder(*projectFolder);
    if (!folder) return;
    // No timestamp, level or newline is added to the text here.
    writeLogLine(line, *folder + QStringLiteral("/claude.log"), kClaudeLogLimit);
}

} // namespace tolvarine
