#include "platform/LockedTemporary.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

namespace {

// A mark of our own: a user's ".notes.tmp-backup" or another program's temporary never carries it.
constexpr std::string_view kMark = ".tolvarine-tmp-";
constexpr std::size_t kRandom = 6;

// The start of every temporary of the file `file`: ".<name>" and the mark. A name holds at most 255 bytes,
// so from a file name of 233 bytes on the name in it is shortened (at a character's start) to leave room
// for the mark and the six letters.
std::string temporaryPrefix(const std::string& file) {
    constexpr std::size_t kNameLimit = 255;
    const std::size_t keep = codePointStartAtOrBefore(file, kNameLimit - 1 - kMark.size() - kRandom);
    return "." + file.substr(0, keep) + std::string(kMark);
}

// The folder and the file name of `path` ("." for a bare name).
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

} // namespace

int makeLockedTemporary(const std::string& destination, std::string& name) {
    const auto [folder, file] = splitPath(destination);
    const std::string pattern = folder + "/" + temporaryPrefix(file) + std::string(kRandom, 'X');
    for (;;) {
        name = pattern;
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Removed as stale between its making and the lock: another name.
        struct stat own {};
        if (::fstat(fd, &own) != 0 || own.st_nlink > 0) return fd;
        ::close(fd);
    }
}

bool isLockedTemporaryName(std::string_view name) {
    if (name.size() < 2 + kMark.size() + kRandom || name.front() != '.') return false;
    const std::size_t mark = name.size() - kRandom - kMark.size();
    if (name.substr(mark, kMark.size()) != kMark) return false;
    for (std::size_t i = name.size() - kRandom; i < name.size(); ++i)
        if (static_cast<unsigned char>(name[i]) > 0x7F || !std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

bool removeUnheldTemporary(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    // A writer holds its temporary locked until it is renamed into place or removed; the name must still
    // be the file that was found free.
    struct stat opened {
    }, named{};
    const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
                         ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

int removeUnheldTemporariesOf(const std::string& destination) {
    const auto [folder, file] = splitPath(destination);
    const std::string prefix = temporaryPrefix(file);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + kRandom && name.substr(0, prefix.size()) == prefix &&
            isLockedTemporaryName(name) && removeUnheldTemporary(folder + "/" + std::string(name)))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace tolvarine
