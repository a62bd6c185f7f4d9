#pragma once
// The timers of a run's form windows: one thread that sleeps until the earliest deadline of a heap and
// then calls that timer's tick. A tick only posts to the event hub; it never waits for anyone. Deadlines
// follow the schedule (start + n × interval), so ticks do not drift when a tick runs late.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tolvarine {

class FormTimerService {
public:
    using Clock = std::chrono::steady_clock;
    FormTimerService() = default;
    ~FormTimerService();
    FormTimerService(const FormTimerService&) = delete;
    FormTimerService& operator=(const FormTimerService&) = delete;

    // Any thread: starts a repeating timer; `tick` runs on the timer thread. Returns its id (never 0).
    std::uint64_t start(std::chrono::milliseconds interval, std::function<void()> tick);
    // Any thread: stops the timer; when this returns, its tick is not running and will not run again.
    void cancel(std::uint64_t id);
    // Stops every timer and the thread.
    void shutdown();

private:
    struct Entry {
        Clock::time_point deadline;
        std::uint64_t id;
        bool operator>(const Entry& other) const { return deadline > other.deadline; }
    };
    struct Timer {
        std::chrono::milliseconds interval;
        std::function<void()> tick;
        Clock::time_point next;
    };
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::condition_variable tickDone;
    std::vector<Entry> heap; // min-heap on deadline
    std::unordered_map<std::uint64_t, Timer> timers;
    std::uint64_t nextId = 1;
    std::uint64_t ticking = 0; // the id whose tick runs now, 0 when none
    bool stopping = false;
    std::thread thread;
};

} // namespace tolvarine
