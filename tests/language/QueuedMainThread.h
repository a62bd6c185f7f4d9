#pragma once
// A main thread for headless tests and benchmarks: posted blocks wait in a queue until the thread that
// plays the main thread runs them (runUntil, drain), as blocks wait for the GUI thread's event loop.
// A run uses it when its host's mainThread() answers it (`host()`).

#include "TestRunHost.h"
#include "language/values/MainThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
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
    // Without keepDelays a delayed block queues at once, as with a dispatcher without timers.
    void postAfter(int milliseconds, std::function<void()> block) override {
        if (!delaysKept) return post(std::move(block));
        std::lock_guard held(mutex);
        ++posted;
        delayed.emplace(Clock::now() + std::chrono::milliseconds(milliseconds), std::move(block));
        wake.notify_all();
    }
    // From now on delayed blocks wait their time, as on a GUI thread's event loop.
    void keepDelays() { delaysKept = true; }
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
        auto deadline = Clock::now() + limit;
        while (!finished()) {
            std::function<void()> block;
            {
                std::unique_lock held(mutex);
                for (;;) {
                    const auto now = Clock::now();
                    while (!delayed.empty() && delayed.begin()->first <= now) {
                        queue.push_back(std::move(delayed.begin()->second));
                        delayed.erase(delayed.begin());
                    }
                    if (!queue.empty() || now >= deadline) break;
                    wake.wait_until(held, delayed.empty() ? deadline : std::min(deadline, delayed.begin()->first));
                }
                if (!queue.empty()) {
                    block = std::move(queue.front());
                    queue.pop_front();
                }
            }
            if (!block) return finished();
            block();
            if (busy.count() > 0) std::this_thread::sleep_for(busy);
        }
        return true;
    }
    // Runs blocks until none waits to run now (delayed blocks whose time has not come stay queued).
    void drain() {
        runUntil([&] {
            std::lock_guard held(mutex);
            return queue.empty() && (delayed.empty() || delayed.begin()->first > Clock::now());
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
    using Clock = std::chrono::steady_clock;
    TestRunHost runHost;
    std::atomic<std::thread::id> mainThread;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::multimap<Clock::time_point, std::function<void()>> delayed; // with keepDelays
    bool delaysKept = false;
    std::size_t posted = 0;
};

} // namespace tolvarine
