#pragma once
// The language core's only view of a GUI thread. Each run's host offers its own dispatcher
// (RunHost::mainThread); without one (headless runs, tests) every block runs directly on the calling thread.

#include <functional>

namespace tolvarine {

class Interpreter;

class MainThreadDispatcher {
public:
    virtual ~MainThreadDispatcher() = default;
    virtual bool isMainThread() const = 0;
    // Queues a block on the main thread and returns at once.
    virtual void post(std::function<void()> block) = 0;
    // Runs a block on the main thread and waits for it; never called on the main thread itself.
    virtual void runAndWait(std::function<void()> block) = 0;
    // Queues a block to run on the main thread once the given time has passed. A dispatcher without
    // timers runs it as soon as it can.
    virtual void postAfter(int milliseconds, std::function<void()> block) {
        (void)milliseconds;
        post(std::move(block));
    }
};

// The helpers below take the dispatcher to use; nullptr means "no GUI thread": the caller counts as the
// main thread and every block runs at once.
bool isMainThread(MainThreadDispatcher* mainThread);
void postToMain(MainThreadDispatcher* mainThread, std::function<void()> block);
void postToMainAfter(MainThreadDispatcher* mainThread, int milliseconds, std::function<void()> block);
// Runs the block on the main thread and waits; runs it directly when already there (or with no
// dispatcher), so nothing waits on itself.
void runOnMainAndWait(MainThreadDispatcher* mainThread, const std::function<void()>& block);

// The same on the main thread of the host that runs the interpreter's program (defined with the
// interpreter, Interpreter.cpp).
bool isMainThread(const Interpreter& interpreter);
void postToMain(const Interpreter& interpreter, std::function<void()> block);
void runOnMainAndWait(const Interpreter& interpreter, const std::function<void()>& block);

} // namespace tolvarine
