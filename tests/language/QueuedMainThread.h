#pragma once
// A main thread for headless tests and benchmarks: posted blocks wait in a queue until the thread that
// plays the main thread runs them (runUntil, drain), as blocks wait for the GUI thread's event loop.
// A run uses it when its host's mainThread() answers it (`host()`).

#include "TestRunHost.h"
#include "language/MainThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tolvarine {

class QueuedMainThread : public MainThreadDispatcher {
public:
    QueuedMainThread() : mainThread(std::this_thread::get_id()) { runHost.dispatcher = this; }
    QueuedMainThread(const QueuedMainThread&) = delete;
    QueuedMainThread& operator=(const QueuedMainThread&) = delete;

    bool isMainThread() const override { return std::this_thread::get_id() == mainThread.load(); }
    void post(std::function<void()> block) override {
        std::lock_guard held(mutex);
        ++posted;
        queue.push_back(std::move(block));
        wake.notify_all();
    }
    void runAndWait(std::function<void()> block) override {
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        bool done = false;
        {
            std::lock_guard held(mutex);
            queue.push_back([&] {
                block();
                std::lock_guard d(doneMutex);
                done = true;
                doneSignal.notify_all();
            });
            wake.notify_all();
        }
        std::unique_lock d(doneMutex);
        doneSignal.wait(d, [&] { return done; });
    }

    // The calling thread becomes the main thread and runs queued blocks until `finished` holds (false
    // when it still does not after `limit`); `busy` is spent after each block, as a GUI thread drawing.
    bool runUntil(const std::function<bool()>& finished,
                  std::chrono::milliseconds limit = std::chrono::seconds(10),
                  std::chrono::microseconds busy = {}) {
        mainThread = std::this_thread::get_id();
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!finished()) {
            std::function<void()> block;
            {
                std::unique_lock held(mutex);
                if (!wake.wait_until(held, deadline, [&] { return !queue.empty(); })) return finished();
                block = std::move(queue.front());
                queue.pop_front();
            }
            block();
            if (busy.count() > 0) std::this_thread::sleep_for(busy);
        }
        return true;
    }
    // Runs blocks until the queue is empty.
    void drain() {
        runUntil([&] {
            std::lock_guard held(mutex);
            return queue.empty();
        });
    }
    // A host whose GUI thread is this one, for RunRequest::host.
    RunHost* host() { return &runHost; }

    // Blocks posted so far (runAndWait not counted).
    std::size_t postedCount() {
        std::lock_guard held(mutex);
        return posted;
    }

private:
    TestRunHost runHost;
    std::atomic<std::thread::id> mainThread;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t posted = 0;
};

} // namespace tolvarine
