#pragma once
// The language core's only view of the GUI thread. A GUI host installs a dispatcher; without one
// (headless runs, tests) every block runs directly on the calling thread.

#include <functional>

namespace tolvarine {

class MainThreadDispatcher {
public:
    virtual ~MainThreadDispatcher() = default;
    virtual bool isMainThread() const = 0;
    // Queues a block on the main thread and returns at once.
    virtual void post(std::function<void()> block) = 0;
    // Runs a block on the main thread and waits for it; never called on the main thread itself.
    virtual void runAndWait(std::function<void()> block) = 0;
};

// Installs the process-wide dispatcher (nullptr removes it). The dispatcher must outlive its use.
void installMainThreadDispatcher(MainThreadDispatcher* dispatcher);

bool isMainThread();
void postToMain(std::function<void()> block);
// Runs the block on the main thread and waits; runs it directly when already there (or with no
// dispatcher), so nothing waits on itself.
void runOnMainAndWait(const std::function<void()>& block);

} // namespace tolvarine
