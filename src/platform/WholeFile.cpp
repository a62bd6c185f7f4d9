#include "platform/WholeFile.h"

#include "platform/QuietPipe.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolvarine {

namespace {

// How long one wait for a FIFO or a device lasts before the stop is looked at again.
constexpr int kWaitStepMilliseconds = 50;
// A regular file is read and written in pieces of this size, the stop looked at between them.
constexpr std::size_t kSizedPiece = std::size_t(8) << 20;

struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); }
};

ssize_t readSome(int fd, char* at, std::size_t size) {
    ssize_t n;
    do
        n = ::read(fd, at, size);
    while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& path, int* error,
                                         const std::function<bool()>& stopRequested) {
    const auto failed = [error](int reason) -> std::optional<std::string> {
        if (error) *error = reason;
        return std::nullopt;
    };
    const auto stopped = [&stopRequested] { return stopRequested && stopRequested(); };
    // Without waiting: a FIFO opened for reading waits for a writer, which may never come.
    int fd;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(errno);
    const Descriptor descriptor{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) return failed(errno);
    std::string content;
    std::size_t filled = 0;
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        content.resize(std::size_t(status.st_size));
        while (filled < content.size()) {
            if (stopped()) return failed(ECANCELED);
            const std::size_t piece = std::min(kSizedPiece, content.size() - filled);
            const ssize_t n = readSome(fd, content.data() + filled, piece);
            if (n < 0) return failed(errno);
            if (n == 0) break; // the file shrank
            filled += std::size_t(n);
        }
        content.resize(filled);
    }
    // Whatever has no size (a pipe, a device, a file under /proc) or lies past it (a file that grew):
    // read on to its end in pieces, up to the bound. Only a FIFO or a device can keep a read waiting;
    // poll answers at once for anything else.
    const std::size_t bound = filled + kLargestUnsizedRead;
    char piece[65536];
    for (;;) {
        if (stopped()) return failed(ECANCELED);
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kWaitStepMilliseconds);
        if (polled < 0 && errno != EINTR) return failed(errno);
        if (polled <= 0) continue;
        const ssize_t n = readSome(fd, piece, sizeof piece);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EAGAIN) continue; // woken, but another reader took the bytes
            return failed(errno);          // a folder opens but does not read
        }
        if (content.size() + std::size_t(n) > bound) return failed(EFBIG);
        content.append(piece, std::size_t(n));
    }
    return content;
}

bool writeSomeQuietly(int fd, std::string_view& pending) {
    ssize_t written = 0;
    int error = 0;
    {
        const QuietPipe quiet;
        written = ::write(fd, pending.data(), pending.size());
        error = errno;
    }
    if (written > 0) pending.remove_prefix(std::size_t(written));
    errno = error;
    return written >= 0 || error == EAGAIN || error == EINTR;
}

namespace {

// Opens for writing without waiting; a FIFO without a reader (ENXIO) is tried again each wait step while
// `waitForReader`, until the stop.
int openForWriting(const char* path, int flags, bool waitForReader, const std::function<bool()>& stopped) {
    for (;;) {
        const int fd = ::open(path, flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        if (errno != ENXIO || !waitForReader) return -1;
        if (stopped()) {
            errno = ECANCELED;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMilliseconds));
    }
}

// All of `content`, in pieces, the stop looked at between them and in every wait for room; false with
// errno set.
bool writeAllOf(int fd, std::string_view content, const std::function<bool()>& stopped) {
    while (!content.empty()) {
        if (stopped()) {
            errno = ECANCELED;
            return false;
        }
        std::string_view piece = content.substr(0, kSizedPiece);
        const std::size_t before = piece.size();
        if (!writeSomeQuietly(fd, piece)) return false;
        const std::size_t written = before - piece.size();
        content.remove_prefix(written);
        if (written > 0) continue;
        // A pipe or device that takes nothing for now: wait for room.
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, kWaitStepMilliseconds) < 0 && errno != EINTR) return false;
    }
    return true;
}

} // namespace

bool writeWholeFile(const std::filesystem::path& path, std::string_view content, bool throughTemporaryFile,
                    int* error, const std::function<bool()>& stopRequested) {
    const auto failed = [error](int reason) {
        if (error) *error = reason;
        return false;
    };
    const std::function<bool()> stopped = [&stopRequested] { return stopRequested && stopRequested(); };
    // A FIFO or a device under the name is written to, not replaced by a file.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!throughTemporaryFile || (exists && !S_ISREG(existing.st_mode))) {
        const bool fifo = exists && S_ISFIFO(existing.st_mode);
        const int fd = openForWriting(path.c_str(), O_CREAT | O_TRUNC, fifo && stopRequested, stopped);
        if (fd < 0) return failed(errno);
        const bool written = writeAllOf(fd, content, stopped);
        const int reason = errno;
        if (::close(fd) != 0 && written) return failed(errno);
        return written || failed(reason);
    }
    // A new name beside the file, opened exclusively with the usual permissions (the umask applies); a
    // file it replaces keeps its own.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = openForWriting(temporary.c_str(), O_CREAT | O_EXCL, false, stopped);
        if (fd < 0 && errno != EEXIST) return failed(errno);
    }
    if (fd < 0) return failed(EEXIST);
    if (exists) ::fchmod(fd, existing.st_mode & 07777);
    // Every step is checked: a full disk or a quota shows at a write (the file system sets the blocks
    // aside as it takes the bytes) or, on a network file system, at the close. The file is not synced
    // before the rename: a reader, and a write that fails or is stopped, see the old file or the whole
    // new one either way, as the rename of a closed file is atomic; and ext4 (auto_da_alloc) and btrfs
    // write a file's data out before they commit a rename that replaces another, so that after a power
    // cut the name holds the old or the new content. What a sync would add, the new content kept by a
    // power cut straight after the call, no plain write promises either, and it doubled a small write's
    // cost (the journal committed at every call).
    bool ok = writeAllOf(fd, content, stopped);
    int reason = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (ok) reason = errno;
    ::unlink(temporary.c_str());
    return failed(reason);
}

bool appendToFile(const std::filesystem::path& path, std::string_view content, int* error,
                  const std::function<bool()>& stopRequested, bool* opened) {
    const std::function<bool()> stopped = [&stopRequested] { return stopRequested && stopRequested(); };
    struct stat existing {};
    const bool fifo = ::stat(path.c_str(), &existing) == 0 && S_ISFIFO(existing.st_mode);
    const int fd = openForWriting(path.c_str(), O_APPEND, fifo && stopRequested, stopped);
    if (opened) *opened = fd >= 0;
    int reason = errno;
    bool ok = fd >= 0 && writeAllOf(fd, content, stopped);
    if (fd >= 0) {
        reason = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            reason = errno;
        }
    }
    if (!ok && error) *error = reason;
    return ok;
}

} // namespace tolvarine
