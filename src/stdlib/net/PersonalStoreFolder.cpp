/*
 * Finds or creates the folder of a local data store, guards it with a lock file, and reads and
 * writes the files in it. The functions share no state and meet only through paths the caller
 * passes on. writeStoreFile and readStoreFile take no lock themselves, so a caller that must be
 * the sole writer holds a StoreWriterLock across its whole read, change and write sequence.
 */
#include "stdlib/net/PersonalStoreFolder.h"

#include "language/tree/Interpreter.h"
#include "platform/WholeFile.h"

#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

std::optional<std::filesystem::path> personalStoreFolder(const Interpreter& interpreter, RunSetting setting,
                                                         std::string_view defaultName, std::string& error) {
    std::filesystem::path folder;
    // An empty setting counts as no setting, so the default folder is used.
    if (std::optional<std::string> named = interpreter.host().setting(setting); named && !named->empty()) {
        folder = *named;
    } else {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty()) {
            error = "No folder for personal data";
            return std::nullopt;
        }
        folder = std::filesystem::path(data.toStdString()) / "Tolvarine IDE" / std::string(defaultName);
    }
    std::error_code problem;
    // The code left in problem by a missing folder does not matter: create_directories sets it
    // anew, and only that result is tested.
    if (!std::filesystem::is_directory(folder, problem)) {
        std::filesystem::create_directories(folder, problem);
        if (problem) {
            error = problem.message();
            return std::nullopt;
        }
        // create_directories takes its mode from the umask, so access is narrowed afterwards. A
        // folder that already existed keeps its mode.
        chmod(folder.c_str(), 0700);
    }
    return folder;
}

StoreWriterLock::StoreWriterLock(const std::filesystem::path& folder) {
    // O_CLOEXEC keeps the descriptor out of programs started later, which could otherwise hold the
    // lock after this object is gone.
    descriptor = open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        // Blocks until another holder lets go; a signal that interrupts the wait just starts it
        // again.
        while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

StoreWriterLock::~StoreWriterLock() {
    if (descriptor >= 0) close(descriptor); // closing lets go of the lock
}

std::string writeStoreFile(const std::filesystem::path& path, std::string_view content) {
    // The temporary sits in the target's own folder because rename replaces a file atomically only
    // within one file system. mkstemp overwrites the X's in this string, which then holds the real
    // name for unlink and rename.
    std::string temporary = path.string() + ".tmp-XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return std::strerror(errno);
    fchmod(descriptor, 0600);
    std::string_view left = content;
    while (!left.empty()) {
        // A write may take only part: if 4096 of 10000 bytes go out, the loop carries on with the
        // remaining 5904.
        const ssize_t n = write(descriptor, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The reason is copied first, since close and unlink may change errno.
            const std::string why = std::strerror(errno);
            close(descriptor);
            unlink(temporary.c_str());
            return why;
        }
        left.remove_prefix(std::size_t(n));
    }
    // The order matters: the data must reach the disk before the name points to it, or a crash
    // could leave the target with incomplete content.
    if (fsync(descriptor) != 0 || close(descriptor) != 0 ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        unlink(temporary.c_str());
        return why;
    }
    return {};
}

std::optional<std::string> readStoreFile(const std::filesystem::path& path) {
    std::error_code problem;
    // Missing paths and folders end here as nothing, without an error text.
    if (!std::filesystem::is_regular_file(path, problem)) return std::nullopt;
    return readWholeFile(path);
}

} // namespace tolvarine
