#pragma once
// For the benchmarks of the IDE's views: how long the GUI thread goes without turning its event loop, and
// the event loop turned until what a change posted is done.

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>

namespace tolvarine::bench {

using Clock = std::chrono::steady_clock;

// A few turns of the event loop: what a change posted (layouts, repaints) is done.
inline void settle(int turns = 5) {
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The longest of `step` itself and the turns of the event loop after it.
inline double worstStep(const std::function<void()>& step, int turns = 5) {
    auto started = Clock::now();
    step();
    double worst = msSince(started);
    for (int i = 0; i < turns; ++i) {
        started = Clock::now();
        QCoreApplication::processEvents();
        worst = std::max(worst, msSince(started));
    }
    return worst;
}

// Runs the event loop until `done`, and measures the longest stretch between two turns of it.
inline double runLoopUntil(const std::function<bool()>& done) {
    double longest = 0;
    auto last = Clock::now();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, msSince(last));
        last = Clock::now();
    });
    tick.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::max(longest, msSince(last));
}

} // namespace tolvarine::bench
