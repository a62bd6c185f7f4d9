#pragma once
// A full disk for the tests that need one, on any machine and without privileges: while a ceiling lives,
// no file of the process may grow past its size (RLIMIT_FSIZE), so every write past it fails with EFBIG
// the way a write to a full file system fails with ENOSPC. The signal the kernel sends with it is ignored
// for that time.

#include <csignal>
#include <sys/resource.h>

namespace tolvarine::testing {

class FileSizeCeiling {
public:
    explicit FileSizeCeiling(rlim_t bytes) {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit lower = previous;
        lower.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeCeiling() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeCeiling(const FileSizeCeiling&) = delete;
    FileSizeCeiling& operator=(const FileSizeCeiling&) = delete;
    bool isActive() const { return active; }

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
    bool active = false;
};

} // namespace tolvarine::testing
