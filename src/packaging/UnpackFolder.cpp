/*
 * Makes private folders in the temporary directory and sees that they are removed, even after a
 * process that died. A folder made here is entered in a registry with a descriptor holding its
 * file lock; the system frees that lock when the process ends, which tells a later sweep that the
 * folder is abandoned. A termination signal travels through a pipe to the GUI thread, which
 * empties the registry and quits. The registry and the count of background sweeps have a mutex
 * each.
 */
#include "packaging/UnpackFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QUuid>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolvarine::unpack_folder {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "TApp-";

// The folders of this process, each with the descriptor that holds its lock.
struct Registry {
    std::mutex mutex;
    std::map<fs::path, int> folders;
};

Registry& registry() {
    static Registry* instance = new Registry; // lives to the end: a signal may come at any time
    return *instance;
}

// Both ends stay -1 until the pipe is made, and the read end then also marks the signal handling
// as set up.
int selfPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int signo) {
    // Only what is safe in a handler: one byte, the signal's number, to the GUI thread.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t ignored = ::write(selfPipe[1], &byte, 1);
    // The interrupted code may be about to read errno, which write can change.
    errno = saved;
}

std::mutex hookMutex;
std::function<void()> staleRemovalStarting;
// Background removals under way, guarded by hookMutex.
int staleRemovals = 0;
std::condition_variable staleRemovalsEnded;

} // namespace

void removeAll() {
    std::lock_guard lock(registry().mutex);
    // The folder goes before its lock: closing first would let another process's sweep take it for
    // abandoned while it is being deleted.
    for (auto& [folder, fd] : registry().folders) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        if (fd >= 0) ::close(fd);
    }
    registry().folders.clear();
}

std::pair<fs::path, std::string> make() {
    const std::string name =
        kPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    const fs::path folder = fs::path(QDir::tempPath().toStdString()) / name;
    // mkdir fails on a name that exists, so a folder already there is never taken over; the mode
    // keeps other users out.
    if (::mkdir(folder.c_str(), 0700) != 0)
        return {{}, "Could not create the folder \"" + name + "\": " + std::strerror(errno)};
    // Held until the folder is removed or the process ends, whichever comes first.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    std::lock_guard lock(registry().mutex);
    // Registered even when the descriptor is -1, so the folder is still removed later.
    registry().folders[folder] = fd;
    return {folder, {}};
}

// Deletes the path whether or not it is registered; the registry decides only if there is a lock
// to release.
void remove(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::lock_guard lock(registry().mutex);
    auto found = registry().folders.find(folder);
    if (found == registry().folders.end()) return;
    if (found->second >= 0) ::close(found->second);
    registry().folders.erase(found);
}

int removeStale(int graceSeconds) {
    const fs::path temporary = QDir::tempPath().toStdString();
    DIR* dir = ::opendir(temporary.c_str());
    if (!dir) return 0;
    int removed = 0;
    const std::time_t now = std::time(nullptr);
    while (const dirent* item = ::readdir(dir)) {
        if (std::strncmp(item->d_name, kPrefix, std::strlen(kPrefix)) != 0) continue;
        const fs::path folder = temporary / item->d_name;
        struct stat info {};
        // Only real folders of this user, never through a link, and none that is being made right now.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
            now - info.st_mtime < graceSeconds)
            continue;
        {
            std::lock_guard lock(registry().mutex);
            // Skipping by name also covers a folder of this process whose lock could not be
            // opened.
            if (registry().folders.count(folder)) continue;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A free lock: the process that made the folder is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            // On failure remove_all returns the largest number, not 0, so the error has to be
            // checked as well.
            if (fs::remove_all(folder, ignored) > 0 && !ignored) ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

void setStaleRemovalStarting(std::function<void()> hook) {
    std::lock_guard lock(hookMutex);
    staleRemovalStarting = std::move(hook);
}

void removeStaleInBackground() {
    std::function<void()> starting;
    {
        std::lock_guard lock(hookMutex);
        starting = staleRemovalStarting;
        // Counted before the thread starts, so a wait begun right after this call already includes
        // it.
        ++staleRemovals;
    }
    std::thread([starting = std::move(starting)] {
        if (starting) starting();
        removeStale();
        std::lock_guard lock(hookMutex);
        if (--staleRemovals == 0) staleRemovalsEnded.notify_all();
    }).detach();
}

void waitForStaleRemovals() {
    std::unique_lock lock(hookMutex);
    staleRemovalsEnded.wait(lock, [] { return staleRemovals == 0; });
}

void removeOnTerminationSignals() {
    // A repeated call does nothing, and without an application object there is no event loop to
    // receive the signal.
    if (selfPipe[0] >= 0 || !QCoreApplication::instance()) return;
    if (::pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(selfPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        unsigned char signo = 0;
        if (::read(selfPipe[0], &signo, 1) != 1) return;
        removeAll();
        // The shell's convention for death by signal: SIGTERM, 15, gives 143.
        QCoreApplication::exit(128 + signo);
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR while
    // the GUI thread is still on its way to quitting.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

} // namespace tolvarine::unpack_folder
