// The event hub and the timer service, the two places where form windows' threads meet. Built on their
// own so that scripts/test.sh can run them under ThreadSanitizer cheaply.
#include "forms/runtime/FormEventHub.h"
#include "forms/runtime/FormTimerService.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tolvarine;
using namespace std::chrono_literals;

namespace {

// Polls `done` until it holds or `ceiling` has passed; its last answer.
template <class Done> bool waitUntil(Done done, std::chrono::milliseconds ceiling) {
    const auto until = std::chrono::steady_clock::now() + ceiling;
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    return done();
}

FormEvent named(std::string name) {
    FormEvent event;
    event.controlName = std::move(name);
    return event;
}

} // namespace

TEST(FormThreads, EventsOfOneProducerArriveInOrderAndAllArrive) {
    FormEventHub hub;
    constexpr int kProducers = 4, kEach = 5000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&hub, p] {
            for (int i = 0; i < kEach; ++i)
                hub.post(FormWindowId(p), named(std::to_string(i)));
        });
    std::vector<int> next(kProducers, 0);
    int taken = 0;
    while (taken < kProducers * kEach) {
        ASSERT_TRUE(hub.wait(5s));
        while (std::optional<HubEvent> event = hub.take()) {
            int& expected = next[std::size_t(event->windowId)];
            ASSERT_EQ(event->event.controlName, std::to_string(expected));
            ++expected;
            ++taken;
        }
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_EQ(hub.pending(), 0u);
}

TEST(FormThreads, AWakeWithoutEventFindsTheQueueEmpty) {
    FormEventHub hub;
    EXPECT_FALSE(hub.wait(1ms));
    std::thread waker([&] { hub.wake(); });
    EXPECT_TRUE(hub.wait(5s));
    EXPECT_FALSE(hub.take());
    waker.join();
}

TEST(FormThreads, TimersTickOnScheduleAndStopWhenCancelled) {
    FormTimerService service;
    std::atomic<int> fast{0}, slow{0};
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t fastId = service.start(5ms, [&] { ++fast; });
    service.start(50ms, [&] { ++slow; });
    // Both tick, however busy the machine is (the ceiling only ends a broken timer's test).
    EXPECT_TRUE(waitUntil([&] { return fast >= 5 && slow >= 1; }, 30s));
    service.cancel(fastId);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    int atCancel = fast.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fast.load(), atCancel); // no tick after cancel returned
    // A late thread skips the ticks it missed instead of firing them in a burst: never more than the
    // schedule holds (the exact count is a benchmark's business, not a test's).
    EXPECT_LE(atCancel, elapsed / 5ms + 1);
    service.shutdown();
}

TEST(FormThreads, CancelFromManyThreadsWhileTicking) {
    FormTimerService service;
    std::atomic<int> ticks{0};
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 20; ++i)
        ids.push_back(service.start(1ms, [&] { ++ticks; }));
    EXPECT_TRUE(waitUntil([&] { return ticks > 20; }, 30s));
    std::vector<std::thread> cancellers;
    for (int i = 0; i < 4; ++i)
        cancellers.emplace_back([&, i] {
            for (std::size_t j = std::size_t(i); j < ids.size(); j += 4)
                service.cancel(ids[j]);
        });
    for (std::thread& t : cancellers)
        t.join();
    int after = ticks.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks.load(), after);
    EXPECT_GT(after, 0);
}
