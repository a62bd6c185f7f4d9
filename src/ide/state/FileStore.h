#pragma once
// How the IDE state reads and writes the files that hold user work: whole UTF-8 texts read with a
// reason when they cannot be, and writes that go to a temporary file in the same folder and are renamed
// into place, so that a crash or a full disk never leaves half a file, and a link at the target is
// replaced rather than written through. All writers of the IDE state share one lock.

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>

namespace tolvarine {

// The reason of the last failure; empty after a success.
struct FileResult {
    QString error;
    // Nothing was written: the file is no longer the version the window last read or wrote.
    bool changedOnDisk = false;
    bool ok() const { return error.isEmpty(); }
};

// The reason a save gives when the file changed on disk since the window read or wrote it.
inline constexpr char kChangedOnDiskText[] = "The file changed on disk since it was opened or saved here.";

// One version of a file's bytes on disk: a save by any program (a new file renamed into place, or a write
// in place) gives another. A change of mode, owner or links (chmod, chown, a new hard link) leaves the
// bytes as they were, so it is none. Those move the inode's change time as a write in place does, and a
// write in place may keep the size and put the modification time back (`touch -r`): where only the change
// time moved, the bytes tell, by the digest of the bytes read or written with the stamp.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    time_t changedSeconds = 0;
    long changedNanoseconds = 0;
    // Of the bytes of this version (`bytesDigest`), when they were read or written with it.
    std::optional<std::size_t> digest;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The version of the file at `path` (a link followed), without its digest; nothing when there is none.
std::optional<FileStamp> fileStamp(const QString& path);
// What a stamp keeps of the bytes: equal bytes give an equal digest, and other bytes almost never do.
std::size_t bytesDigest(const QByteArray& bytes);

// The versions of files that one window last read or wrote, so that its saves (the editor's and the
// designer's on the writer's thread) never write over a file another program or IDE changed since. A file
// the window never read is written as it stands.
class DiskVersions {
public:
    // After a read (the stamp of what was read) or when the user chose to write over the file anyway;
    // nothing forgets the file.
    void remember(const QString& path, std::optional<FileStamp> stamp);
    // The file on disk is another than the version remembered (changed or replaced); a file that is gone
    // or is no regular file any more is no change of this kind. Reads the file only when nothing but its
    // change time moved.
    bool changedOnDisk(const QString& path) const;
    // Whether a version of `path` is remembered.
    bool remembers(const QString& path) const;

private:
    mutable std::mutex lock;
    // A look that found the bytes unchanged under a moved change time keeps that time (no read next time).
    mutable std::map<QString, FileStamp> stamps;
};

// The one lock of the IDE state's file writers (stored files and logs), so that a run thread's log line
// and the main thread's save never interleave.
std::mutex& fileWriterLock();

// Writes `bytes` to a temporary file beside `path` (".<name>.tolvarine-tmp-XXXXXX", locked while it is
// written), then renames it over `path`. A new file gets `mode` (less the umask unless it is private); an
// existing regular file keeps its own mode. With `versions`, a file that changed on disk since is not written
// over
// (`changedOnDisk`), and the version written is remembered.
FileResult writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode = 0666,
                               DiskVersions* versions = nullptr);

// Told on the writing thread, with the file writers' lock held, after a temporary is filled and synced and
// before it is renamed over `path` (tests change the file there); an empty one clears it.
void setBeforeRenameForTesting(std::function<void(const QString& path)> hook);

// Removes the temporaries of `writeFileAtomically` and of package exports below `folder` (links and hidden
// folders not entered) that no process holds any longer: those of a write that a crash, a kill or a power
// cut ended. A temporary that another running IDE is writing stays, and so does a file that only looks
// alike (the temporaries carry a mark of their own). The number removed.
int removeStaleTemporaries(const QString& folder);

// Where `keepCopyBeside` kept the bytes, or why it could not.
struct KeptCopy {
    QString path;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Keeps `bytes` (a file that could not be read, or one about to be written over) beside `path` as
// "<path>.bak", or as "<path>.bak.1" to "<path>.bak.9" when the names before are taken by other bytes: a
// copy the user may not have seen yet is never written over. A name that holds these bytes already is
// where they are kept. A new copy gets `mode` as `writeFileAtomically` gives it.
KeptCopy keepCopyBeside(const QString& path, const QByteArray& bytes, mode_t mode = 0666);

// The whole file's bytes; nothing (and the reason in `error`) for a missing or unreadable file or one
// that is not a regular file (a folder, a FIFO, a device). Never waits for a writer. With `version`, the
// version of the file read, taken as it was opened, with the digest of the bytes read.
std::optional<QByteArray> readRegularFile(const QString& path, QString* error = nullptr,
                                          std::optional<FileStamp>* version = nullptr);

// The whole file as UTF-8 text; nothing (and the reason in `error`) for a missing or unreadable file, a
// folder or other file that is not a regular file, or bytes that are not UTF-8. `version` as for
// readRegularFile.
std::optional<QString> readTextFile(const QString& path, QString* error = nullptr,
                                    std::optional<FileStamp>* version = nullptr);
// The bytes of `text` to write over the file at `path`: UTF-8, after a byte-order mark when the file
// there begins with one, so that a save keeps the mark the editor never shows.
QByteArray fileBytes(const QString& path, const QString& text);

// Writes files atomically on a thread of its own, so that a file saved on every keystroke or every drag
// never makes the GUI wait for the disk. Writes of one path reach the disk in the order they were queued;
// of the texts queued for one path while an earlier write runs only the latest is written, so a crash
// loses at most the writes not yet begun and the one under way. While a write of a path is queued or
// under way, every other write or read of that path in the process (`writeFileAtomically`,
// `readRegularFile`, `readTextFile`) waits for it, so nothing reads a file older than its queued text or
// writes under it. `failed` hears of a failure on the writer's thread.
class BackgroundFileWriter {
public:
    using Failure = std::function<void(const QString& path, const FileResult& result)>;
    // Told on the writer's thread before each write begins (tests hold a write under way with it).
    using Starting = std::function<void(const QString& path, const QByteArray& bytes)>;
    // With `versions`, a file that changed on disk since is not written over: that write fails with
    // `changedOnDisk`.
    explicit BackgroundFileWriter(Failure failed, Starting starting = {}, DiskVersions* versions = nullptr);
    // Writes what is queued, the write under way included, then stops.
    ~BackgroundFileWriter();
    void write(const QString& path, QByteArray bytes);
    // Returns once everything queued so far is written.
    void flush();

private:
    void run();

    Failure failed;
    Starting starting;
    DiskVersions* versions;
    std::mutex lock;
    std::condition_variable changed;
    std::map<QString, QByteArray> queued;
    bool writing = false;
    bool stopping = false;
    std::thread thread;
};

// Returns once no background writer has a write queued or under way of the file at `path` or, for a
// folder, of a file inside it (before a folder is moved to the trash, say).
void awaitQueuedWrites(const QString& path);

// The system's text for an errno value.
QString systemErrorText(int error);

} // namespace tolvarine
