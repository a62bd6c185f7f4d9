#pragma once
// The one queue between a run's form windows and its run thread. The GUI thread, the timer thread and
// background tasks post events; the run thread takes them in order inside Show and runs the program's
// handlers. Events are plain data (FormValue), so posting never touches a script value.

#include "forms/runtime/FormValue.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>

namespace tolvarine {

// The identity of a "FormWindow" object (its address); the key of every table of the run's windows.
using FormWindowId = std::uintptr_t;

struct FormEvent {
    std::string controlName;
    std::string eventType;
    FormValue value;
    std::string controlType;
    std::optional<double> localX;
    std::optional<double> localY;
    std::optional<std::int64_t> tabIndex;
    std::optional<std::string> tabName;
};

struct HubEvent {
    FormWindowId windowId = 0;
    FormEvent event;
};

class FormEventHub {
public:
    // Any thread: appends the event and wakes the consumer once. Never blocks but for the lock.
    void post(FormWindowId windowId, FormEvent event);
    // Any thread: wakes the consumer without an event (a window left, a stop).
    void wake() { signal.release(); }
    // Run thread: waits until the hub was signalled or the time passed; true when signalled.
    bool wait(std::chrono::milliseconds timeout) { return signal.try_acquire_for(timeout); }
    // Run thread: the first event, if any.
    std::optional<HubEvent> take();
    // Appends at the end without reordering (events a modal loop set aside).
    void repost(HubEvent event);
    std::size_t pending() const;

private:
    mutable std::mutex lock;
    std::deque<HubEvent> queue;
    std::counting_semaphore<> signal{0};
};

} // namespace tolvarine
