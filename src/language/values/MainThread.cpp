/*
 * Chooses where a block runs by the dispatcher given. With none, the block runs on the calling
 * thread before the call returns, even one meant for later; otherwise the dispatcher queues it or
 * waits for it.
 */
#include "language/values/MainThread.h"

namespace tolvarine {

bool isMainThread(MainThreadDispatcher* mainThread) {
    return !mainThread || mainThread->isMainThread();
}

void postToMain(MainThreadDispatcher* mainThread, std::function<void()> block) {
    if (!mainThread) {
        block();
        return;
    }
    mainThread->post(std::move(block));
}

void postToMainAfter(MainThreadDispatcher* mainThread, int milliseconds, std::function<void()> block) {
    if (!mainThread) {
        block();
        return;
    }
    // A delay of zero or less needs no timer and is queued like any other block.
    if (milliseconds <= 0) mainThread->post(std::move(block));
    else mainThread->postAfter(milliseconds, std::move(block));
}

void runOnMainAndWait(MainThreadDispatcher* mainThread, const std::function<void()>& block) {
    if (!mainThread || mainThread->isMainThread()) {
        block();
        return;
    }
    mainThread->runAndWait(block);
}

} // namespace tolvarine
