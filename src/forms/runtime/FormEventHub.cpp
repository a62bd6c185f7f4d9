/*
 * Queues window events in arrival order under one lock and releases the semaphore after each
 * append, so that a waiting consumer wakes.
 */
#include "forms/runtime/FormEventHub.h"

namespace tolvarine {

void FormEventHub::post(FormWindowId windowId, FormEvent event) {
    {
        std::lock_guard guard(lock);
        queue.push_back(HubEvent{windowId, std::move(event)});
    }
    signal.release();
}

void FormEventHub::repost(HubEvent event) {
    {
        std::lock_guard guard(lock);
        queue.push_back(std::move(event));
    }
    signal.release();
}

// Leaves the semaphore alone, so signals and queued events can differ in number and an empty
// result after a wake is normal.
std::optional<HubEvent> FormEventHub::take() {
    std::lock_guard guard(lock);
    if (queue.empty()) return std::nullopt;
    HubEvent event = std::move(queue.front());
    queue.pop_front();
    return event;
}

std::size_t FormEventHub::pending() const {
    std::lock_guard guard(lock);
    return queue.size();
}

} // namespace tolvarine
