#include "platform/WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

std::optional<std::string> readWholeFile(const std::filesystem::path& path, int* error) {
    const auto failed = [error](int reason) -> std::optional<std::string> {
        if (error) *error = reason;
        return std::nullopt;
    };
    int descriptor;
    do
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return failed(errno);
    std::string content;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        content.resize(std::size_t(status.st_size));
    std::size_t filled = 0;
    const auto readInto = [descriptor](char* at, std::size_t size) {
        ssize_t n;
        do
            n = ::read(descriptor, at, size);
        while (n < 0 && errno == EINTR);
        return n;
    };
    while (filled < content.size()) {
        const ssize_t n = readInto(content.data() + filled, content.size() - filled);
        if (n <= 0) {
            if (n == 0) break; // the file shrank
            const int reason = errno;
            ::close(descriptor);
            return failed(reason);
        }
        filled += std::size_t(n);
    }
    content.resize(filled);
    // Whatever lies past the size (a file without one, a file that grew): read on to the end in pieces.
    char piece[65536];
    for (;;) {
        const ssize_t n = readInto(piece, sizeof piece);
        if (n == 0) break;
        if (n < 0) {
            const int reason = errno; // a folder opens but does not read
            ::close(descriptor);
            return failed(reason);
        }
        content.append(piece, std::size_t(n));
    }
    ::close(descriptor);
    return content;
}

} // namespace tolvarine
