#include "language/MainThread.h"

#include <atomic>

namespace tolvarine {

namespace {
std::atomic<MainThreadDispatcher*> installed{nullptr};
}

void installMainThreadDispatcher(MainThreadDispatcher* dispatcher) {
    installed.store(dispatcher);
}

bool isMainThread() {
    MainThreadDispatcher* d = installed.load();
    return !d || d->isMainThread();
}

void postToMain(std::function<void()> block) {
    MainThreadDispatcher* d = installed.load();
    if (!d) {
        block();
        return;
    }
    d->post(std::move(block));
}

void runOnMainAndWait(const std::function<void()>& block) {
    MainThreadDispatcher* d = installed.load();
    if (!d || d->isMainThread()) {
        block();
        return;
    }
    d->runAndWait(block);
}

} // namespace tolvarine
