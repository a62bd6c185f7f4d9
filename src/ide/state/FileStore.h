#pragma once
// How the IDE state reads and writes the files that hold user work: whole UTF-8 texts read with a
// reason when they cannot be, and writes that go to a temporary file in the same folder and are renamed
// into place, so that a crash or a full disk never leaves half a file, and a link at the target is
// replaced rather than written through. All writers of the IDE state share one lock.

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace tolvarine {

// The reason of the last failure; empty after a success.
struct FileResult {
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The one lock of the IDE state's file writers (stored files and logs), so that a run thread's log line
// and the main thread's save never interleave.
std::mutex& fileWriterLock();

// Writes `bytes` to a temporary file beside `path`, then renames it over `path`. A new file gets `mode`
// (less the umask unless it is private); an existing regular file keeps its own mode.
FileResult writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode = 0666);

// The whole file's bytes; nothing (and the reason in `error`) for a missing or unreadable file or one
// that is not a regular file (a folder, a FIFO, a device). Never waits for a writer.
std::optional<QByteArray> readRegularFile(const QString& path, QString* error = nullptr);

// The whole file as UTF-8 text; nothing (and the reason in `error`) for a missing or unreadable file, a
// folder or other file that is not a regular file, or bytes that are not UTF-8.
std::optional<QString> readTextFile(const QString& path, QString* error = nullptr);

// The system's text for an errno value.
QString systemErrorText(int error);

} // namespace tolvarine
