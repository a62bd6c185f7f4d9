/*
 * Hands blocks to the main thread through a given dispatcher or the one an interpreter's host
 * supplies, the interpreter overloads just looking up that pointer and forwarding.
 */
#include "language/MainThread.h"

#include "language/Interpreter.h"

namespace tolvarine {

bool isMainThread(MainThreadDispatcher* mainThread) {
    return !mainThread || mainThread->isMainThread();
}

// With a dispatcher the block can outlive this call, so it must not capture the caller's locals by
// reference.
void postToMain(MainThreadDispatcher* mainThread, std::function<void()> block) {
    if (!mainThread) {
        block();
        return;
    }
    mainThread->post(std::move(block));
}

void postToMainAfter(MainThreadDispatcher* mainThread, int milliseconds, std::function<void()> block) {
    // The delay is dropped here: a block due in 500 ms runs before this returns.
    if (!mainThread) {
        block();
        return;
    }
    // Zero or a negative delay still queues, even from the main thread.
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

bool isMainThread(const Interpreter& interpreter) {
    return isMainThread(interpreter.host().mainThread());
}

void postToMain(const Interpreter& interpreter, std::function<void()> block) {
    postToMain(interpreter.host().mainThread(), std::move(block));
}

void runOnMainAndWait(const Interpreter& interpreter, const std::function<void()>& block) {
    runOnMainAndWait(interpreter.host().mainThread(), block);
}

} // namespace tolvarine
