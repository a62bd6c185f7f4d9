#pragma once
// SIGPIPE held back on this thread while a write runs, so that a reader or peer that went away gives the
// write an error (EPIPE), not the end of the process; a SIGPIPE the write raised is taken away, one that was
// pending before is left as it was.

#include <csignal>
#include <ctime>
#include <pthread.h>

namespace tolvarine {

class QuietPipe {
public:
    QuietPipe() {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&before);
        pthread_sigmask(SIG_BLOCK, &pipe, &old);
    }
    ~QuietPipe() {
        sigset_t now;
        sigpending(&now);
        if (sigismember(&now, SIGPIPE) && !sigismember(&before, SIGPIPE)) {
            const timespec none{0, 0};
            sigtimedwait(&pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t pipe, old, before;
};

} // namespace tolvarine
