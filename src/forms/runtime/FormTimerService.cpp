#include "forms/runtime/FormTimerService.h"

#include <algorithm>

namespace tolvarine {

FormTimerService::~FormTimerService() {
    shutdown();
}

std::uint64_t FormTimerService::start(std::chrono::milliseconds interval, std::function<void()> tick) {
    std::lock_guard guard(lock);
    std::uint64_t id = nextId++;
    Clock::time_point first = Clock::now() + interval;
    timers.emplace(id, Timer{interval, std::move(tick), first});
    heap.push_back(Entry{first, id});
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
    if (!thread.joinable() && !stopping) thread = std::thread([this] { run(); });
    changed.notify_one();
    return id;
}

void FormTimerService::cancel(std::uint64_t id) {
    std::unique_lock guard(lock);
    timers.erase(id);
    // The timer thread calls ticks without the lock; a cancel from another thread waits for a running
    // tick to end, so that nothing the tick uses is let go under it.
    if (std::this_thread::get_id() != thread.get_id()) tickDone.wait(guard, [&] { return ticking != id; });
}

void FormTimerService::shutdown() {
    {
        std::lock_guard guard(lock);
        stopping = true;
        timers.clear();
        heap.clear();
    }
    changed.notify_all();
    if (thread.joinable() && std::this_thread::get_id() != thread.get_id()) thread.join();
}

void FormTimerService::run() {
    std::unique_lock guard(lock);
    while (!stopping) {
        if (heap.empty()) {
            changed.wait(guard);
            continue;
        }
        Entry earliest = heap.front();
        auto found = timers.find(earliest.id);
        if (found == timers.end() || found->second.next != earliest.deadline) {
            // A cancelled timer, or one whose entry was superseded.
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            heap.pop_back();
            continue;
        }
        if (Clock::now() < earliest.deadline) {
            changed.wait_until(guard, earliest.deadline);
            continue;
        }
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        heap.pop_back();
        Timer& timer = found->second;
        // The next deadline keeps to the schedule; when the thread fell behind by whole intervals, those
        // ticks are skipped rather than fired in a burst.
        Clock::time_point next = timer.next + timer.interval;
        Clock::time_point now = Clock::now();
        if (next <= now) next = now + timer.interval;
        timer.next = next;
        heap.push_back(Entry{next, earliest.id});
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
        std::function<void()> tick = timer.tick;
        ticking = earliest.id;
        guard.unlock();
        tick();
        guard.lock();
        ticking = 0;
        tickDone.notify_all();
    }
}

} // namespace tolvarine
