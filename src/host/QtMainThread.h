#pragma once
// The main-thread dispatcher of Qt hosts (the IDE, the runtime window, the test host): blocks go to the
// thread of the application object through its event loop.

#include "language/values/MainThread.h"

namespace tolvarine {

// A host hands it to its runs (RunHost::mainThread) once the QCoreApplication exists. Blocks must not throw:
// they run inside Qt's event loop. Without an application object every block runs directly on the calling
// thread.
class QtMainThreadDispatcher final : public MainThreadDispatcher {
public:
    bool isMainThread() const override;
    void post(std::function<void()> block) override;
    void postAfter(int milliseconds, std::function<void()> block) override;
    // Waits until the main thread has run the block; the main thread's event loop must be running.
    void runAndWait(std::function<void()> block) override;
};

} // namespace tolvarine
