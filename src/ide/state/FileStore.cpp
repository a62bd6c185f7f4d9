#include "ide/state/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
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

// The process's file creation mask. Read from the kernel's status of the process, since setting the mask
// to read it back would for a moment give files made on other threads (the background writers') the
// wrong mode.
mode_t processUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return mode_t(mask & 0777);
            }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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

FileResult writeNow(const QString& path, const QByteArray& bytes, mode_t mode) {
    std::lock_guard lock(fileWriterLock());
    const QByteArray target = QFile::encodeName(path);
    const QFileInfo info(path);
    QByteArray pattern =
        QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + ".tmp-XXXXXX";
    std::string templ(pattern.constData(), static_cast<size_t>(pattern.size()));
    int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return {systemErrorText(errno)};

    // A file that is replaced keeps its mode; a link at the target is not followed for it.
    struct stat existing {};
    mode_t newMode = mode;
    if (::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        newMode = existing.st_mode & 07777;
    } else if ((mode & 0077) != 0) {
        newMode = mode & ~processUmask();
    }
    bool ok = ::fchmod(fd, newMode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(templ.c_str(), target.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(templ.c_str());
        return {systemErrorText(error)};
    }
    return {};
}

} // namespace

FileResult writeFileAtomically(const QString& path, const QByteArray& bytes, mode_t mode) {
    awaitQueuedWrites(path);
    return writeNow(path, bytes, mode);
}

KeptCopy keepCopyBeside(const QString& path, const QByteArray& bytes, mode_t mode) {
    constexpr int kNumberedCopies = 9;
    for (int number = 0; number <= kNumberedCopies; ++number) {
        const QString copy = path + QStringLiteral(".bak") + (number ? QStringLiteral(".%1").arg(number) : QString());
        struct stat info {};
        if (::lstat(QFile::encodeName(copy).constData(), &info) != 0) {
            if (errno != ENOENT) return {copy, systemErrorText(errno)};
            return {copy, writeFileAtomically(copy, bytes, mode).error};
        }
        if (S_ISREG(info.st_mode) && info.st_size == bytes.size() && readRegularFile(copy) == bytes) return {copy, {}};
    }
    return {path + QStringLiteral(".bak"),
            QStringLiteral("every name for a copy beside it is taken (.bak to .bak.%1)")
                .arg(kNumberedCopies)};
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

BackgroundFileWriter::BackgroundFileWriter(Failure onFailure, Starting onStarting)
    : failed(std::move(onFailure)), starting(std::move(onStarting)) {}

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
        const FileResult result = writeNow(next.key(), next.mapped(), 0666);
        if (!result.ok() && failed) failed(next.key(), result.error);
        releasePath(pathKey(next.key()));
        guard.lock();
        writing = false;
        changed.notify_all();
    }
}

std::optional<QByteArray> readRegularFile(const QString& path, QString* error) {
    awaitQueuedWrites(path);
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

std::optional<QString> readTextFile(const QString& path, QString* error) {
    const std::optional<QByteArray> bytes = readRegularFile(path, error);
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
    if (file.open(QIODevice::ReadOnly) && file.read(3) == mark && !bytes.startsWith(mark)) bytes.prepend(mark);
    return bytes;
}

} // namespace tolvarine
