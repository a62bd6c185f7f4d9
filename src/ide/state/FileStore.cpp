#include "ide/state/FileStore.h"

#include "platform/LockedTemporary.h"
#include "platform/ProcessUmask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

std::mutex& fileWriterLock() {
    static std::mutex lock;
    return lock;
}

QString systemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// The paths background writers have queued or are writing, each with how many queued texts hold it.
struct QueuedPaths {
    std::mutex lock;
    std::condition_variable released;
    std::map<QString, int> held;
};

QueuedPaths& queuedPaths() {
    // Never destroyed: a writer's thread may still release a path while the program ends.
    static auto* paths = new QueuedPaths;
    return *paths;
}

// One spelling for every way of naming a file (relative, with "." or ".." or doubled slashes).
QString pathKey(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void holdPath(const QString& key) {
    QueuedPaths& paths = queuedPaths();
    std::lock_guard guard(paths.lock);
    ++paths.held[key];
}

void releasePath(const QString& key) {
    QueuedPaths& paths = queuedPaths();
    {
        std::lock_guard guard(paths.lock);
        const auto found = paths.held.find(key);
        if (found != paths.held.end() && --found->second == 0) paths.held.erase(found);
    }
    paths.released.notify_all();
}

FileStamp stampOf(const struct stat& info) {
    return {info.st_dev,          info.st_ino,          info.st_size, info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec, info.st_ctim.tv_sec,  info.st_ctim.tv_nsec, std::nullopt};
}

// The bytes of the regular file at `path` without waiting for queued writes (a writer's own look at its
// file comes here); `stamp` gets the version opened.
std::optional<QByteArray> readRegularNow(const QString& path, QString* error, FileStamp* stamp) {
    auto fail = [&](int code) -> std::optional<QByteArray> {
        if (error) *error = systemErrorText(code);
        return std::nullopt;
    };
    // Opened without blocking, so that a FIFO or a device under a file's name never waits for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (S_ISDIR(info.st_mode)) return fail(EISDIR);
        if (error) *error = QStringLiteral("It is not a regular file.");
        return std::nullopt;
    }
    if (stamp) *stamp = stampOf(info);
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    ::close(fd);
    return bytes;
}

std::function<void(const QString&)>& beforeRenameHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

FileResult writeNow(const QString& path, const QByteArray& bytes, mode_t mode, DiskVersions* versions) {
    std::lock_guard lock(fileWriterLock());
    if (versions && versions->changedOnDisk(path)) return {QString::fromLatin1(kChangedOnDiskText), true};
    const QByteArray target = QFile::encodeName(path);
    std::string templ;
    // Locked for as long as it is open: a later start removes only the temporaries no process holds.
    const int fd = makeLockedTemporary(target.toStdString(), templ);
    if (fd < 0) return {systemErrorText(errno)};
    // Holds the lock from the close to the rename, so the finished temporary is never taken for stale.
    const int held = ::dup(fd);

    // A file that is replaced keeps its mode; a link at the target is not followed for it.
    struct stat existing {};
    mode_t newMode = mode;
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        newMode = existing.st_mode & 07777;
    } else if ((mode & 0077) != 0) {
        newMode = mode & ~processUmask();
    }
    bool ok = held >= 0 && ::fchmod(fd, newMode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && beforeRenameHook()) beforeRenameHook()(path);
    // Filling and syncing a large file takes long: a save by another program meanwhile is found here, as
    // close to the rename as it can be.
    if (ok && versions && versions->changedOnDisk(path)) {
        ::unlink(templ.c_str());
        ::close(held);
        return {QString::fromLatin1(kChangedOnDiskText), true};
    }
    if (ok && ::rename(templ.c_str(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    // The version of the bytes as they landed.
    struct stat written {};
    if (ok && ::fstat(held, &written) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) ::unlink(templ.c_str());
    if (held >= 0) ::close(held);
    if (!ok) return {systemErrorText(error)};
    if (versions) {
        FileStamp stamp = stampOf(written);
        stamp.digest = bytesDigest(bytes);
        versions->remember(path, stamp);
    }
    return {};
}

} // namespace

FileResult writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode,
                               DiskVersions* versions) {
    awaitQueuedWrites(path);
    return writeNow(path, bytes, mode, versions);
}

std::size_t bytesDigest(const QByteArray& bytes) {
    return std::hash<std::string_view>{}(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

std::optional<FileStamp> fileStamp(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return stampOf(info);
}

void DiskVersions::remember(const QString& path, std::optional<FileStamp> stamp) {
    std::lock_guard guard(lock);
    if (stamp)
        stamps.insert_or_assign(pathKey(path), *stamp);
    else
        stamps.erase(pathKey(path));
}

bool DiskVersions::changedOnDisk(const QString& path) const {
    std::lock_guard guard(lock);
    const auto known = stamps.find(pathKey(path));
    if (known == stamps.end()) return false;
    // Gone, or something else than a file in its place: the write goes or fails as it would anyway.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const FileStamp now = stampOf(info);
    FileStamp& was = known->second;
    if (now.device != was.device || now.inode != was.inode || now.size != was.size ||
        now.modifiedSeconds != was.modifiedSeconds || now.modifiedNanoseconds != was.modifiedNanoseconds)
        return true;
    if ((now.changedSeconds == was.changedSeconds && now.changedNanoseconds == was.changedNanoseconds) ||
        !was.digest)
        return false;
    // Only the change time moved: a change of mode, owner or links, or a write in place with its size kept
    // and its time put back. A file that cannot be read now goes or fails as it would anyway.
    FileStamp read;
    const std::optional<QByteArray> bytes = readRegularNow(path, nullptr, &read);
    if (!bytes) return false;
    if (bytesDigest(*bytes) != *was.digest) return true;
    was.changedSeconds = read.changedSeconds;
    was.changedNanoseconds = read.changedNanoseconds;
    return false;
}

bool DiskVersions::remembers(const QString& path) const {
    std::lock_guard guard(lock);
    return stamps.contains(pathKey(path));
}

void setBeforeRenameForTesting(std::function<void(const QString& path)> hook) {
    std::lock_guard lock(fileWriterLock());
    beforeRenameHook() = std::move(hook);
}

int removeStaleTemporaries(const QString& folder) {
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (isLockedTemporaryName(QFile::encodeName(name).toStdString()) &&
            removeUnheldTemporary(QFile::encodeName(dir.filePath(name)).toStdString()))
            ++removed;
    }
    // The folders the project lists: hidden ones (".git" and such) hold no file the IDE writes.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        removed += removeStaleTemporaries(dir.filePath(name));
    return removed;
}

KeptCopy keepCopyBeside(const QString& path, const QByteArray& bytes, mode_t mode) {
    constexpr int kNumberedCopies = 9;
    for (int number = 0; number <= kNumberedCopies; ++number) {
        const QString copy =
            path + QStringLiteral(".bak") + (number ? QStringLiteral(".%1").arg(number) : QString());
        struct stat info {};
        if (::lstat(QFile::encodeName(copy).constData(), &info) != 0) {
            if (errno != ENOENT) return {copy, systemErrorText(errno)};
            return {copy, writeFileAtomically(copy, bytes, mode).error};
        }
        if (S_ISREG(info.st_mode) && info.st_size == bytes.size() && readRegularFile(copy) == bytes)
            return {copy, {}};
    }
    return {
        path + QStringLiteral(".bak"),
        QStringLiteral("every name for a copy beside it is taken (.bak to .bak.%1)").arg(kNumberedCopies)};
}

void awaitQueuedWrites(const QString& path) {
    const QString key = pathKey(path);
    const QString inside = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
    QueuedPaths& paths = queuedPaths();
    std::unique_lock guard(paths.lock);
    paths.released.wait(guard, [&] {
        if (paths.held.count(key)) return false;
        const auto next = paths.held.lower_bound(inside);
        return next == paths.held.end() || !next->first.startsWith(inside);
    });
}

BackgroundFileWriter::BackgroundFileWriter(Failure onFailure, Starting onStarting, DiskVersions* diskVersions)
    : failed(std::move(onFailure)), starting(std::move(onStarting)), versions(diskVersions) {}

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        std::lock_guard guard(lock);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

void BackgroundFileWriter::write(const QString& path, QByteArray bytes) {
    {
        std::lock_guard guard(lock);
        // A text that takes the place of one still queued is held by that one's hold.
        const auto [slot, added] = queued.try_emplace(path);
        if (added) holdPath(pathKey(path));
        slot->second = std::move(bytes);
        if (!thread.joinable()) thread = std::thread([this] { run(); });
    }
    changed.notify_all();
}

void BackgroundFileWriter::flush() {
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return queued.empty() && !writing; });
}

void BackgroundFileWriter::run() {
    std::unique_lock guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return stopping || !queued.empty(); });
        if (queued.empty()) return; // stopping with nothing left
        auto next = queued.extract(queued.begin());
        writing = true;
        guard.unlock();
        if (starting) starting(next.key(), next.mapped());
        const FileResult result = writeNow(next.key(), next.mapped(), 0666, versions);
        if (!result.ok() && failed) failed(next.key(), result);
        releasePath(pathKey(next.key()));
        guard.lock();
        writing = false;
        changed.notify_all();
    }
}

std::optional<QByteArray> readRegularFile(const QString& path, QString* error,
                                          std::optional<FileStamp>* version) {
    awaitQueuedWrites(path);
    FileStamp stamp;
    std::optional<QByteArray> bytes = readRegularNow(path, error, &stamp);
    if (version) {
        version->reset();
        if (bytes) {
            stamp.digest = bytesDigest(*bytes);
            *version = stamp;
        }
    }
    return bytes;
}

std::optional<QString> readTextFile(const QString& path, QString* error, std::optional<FileStamp>* version) {
    const std::optional<QByteArray> bytes = readRegularFile(path, error, version);
    if (!bytes) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError()) {
        if (error) *error = QStringLiteral("The file is not valid UTF-8 text.");
        return std::nullopt;
    }
    // The decoder keeps a leading byte-order mark; the editor never shows one.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

QByteArray fileBytes(const QString& path, const QString& text) {
    static const QByteArray mark("\xEF\xBB\xBF");
    QByteArray bytes = text.toUtf8();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return bytes; // never opens a FIFO or a device
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(3) == mark && !bytes.startsWith(mark))
        bytes.prepend(mark);
    return bytes;
}

} // namespace tolvarine
