#include "platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

namespace {

// How long one wait for a FIFO or a device lasts before the stop is looked at again.
constexpr int kWaitStepMilliseconds = 50;
// A regular file is read in pieces of this size, the stop looked at between them.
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

} // namespace tolvarine
