#include "ide/state/ConsoleBridge.h"

#include <chrono>
#include <limits>
#include <string_view>
#include <utility>

namespace tolvarine {

ConsoleBridge::ConsoleBridge(std::function<void(std::function<void()>)> post, std::function<void()> flush,
                             std::function<void(const QString&)> prompt)
    : post(std::move(post)), flush(std::move(flush)), prompt(std::move(prompt)),
      guiThread(std::this_thread::get_id()) {}

void ConsoleBridge::output(const std::string& text, const std::atomic<bool>* stopFlag) {
    bool queue = false;
    {
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() != guiThread) {
            auto stopped = [&] { return stopFlag && stopFlag->load(std::memory_order_relaxed); };
            // The stop flag has no way to wake us: it is looked at a few times a second as well.
            while (qsizetype(pending.size() - pendingStart) >= kPendingLimit && !released && !stopped())
                drained.wait_for(lock, std::chrono::milliseconds(100));
        }
        pending += text;
        pending += '\n';
        queue = !std::exchange(flushQueued, true);
    }
    if (queue) post(flush);
}

QString ConsoleBridge::takeOutput(qsizetype most) {
    QString taken;
    bool more = false;
    {
        std::lock_guard lock(mutex);
        const std::string_view waiting = std::string_view(pending).substr(pendingStart);
        std::string_view::size_type size = waiting.size();
        if (qsizetype(size) > most) {
            const std::string_view::size_type lineEnd = waiting.rfind('\n', std::size_t(most - 1));
            size = lineEnd == std::string_view::npos ? std::size_t(most) : lineEnd + 1;
            more = true; // flushQueued stays set: the flush queued below takes the rest
        }
        taken = QString::fromUtf8(waiting.data(), qsizetype(size));
        pendingStart += size;
        if (pendingStart == pending.size()) {
            pending.clear(); // keeps its room for the next batch
            pendingStart = 0;
        } else if (pendingStart >= pending.size() / 2) {
            // Moves less than was taken since the last move, so what waits is moved about once.
            pending.erase(0, pendingStart);
            pendingStart = 0;
        }
        if (!more) flushQueued = false;
    }
    drained.notify_all();
    if (more) post(flush);
    return taken;
}

QString ConsoleBridge::takeAllOutput() {
    return takeOutput(std::numeric_limits<qsizetype>::max());
}

qsizetype ConsoleBridge::pendingSize() {
    std::lock_guard lock(mutex);
    return qsizetype(pending.size() - pendingStart);
}

std::string ConsoleBridge::requestInput(const std::string& promptText, const std::atomic<bool>* stopFlag) {
    {
        std::lock_guard lock(mutex);
        line.reset();
        waiting = true;
        woken = false;
    }
    // The prompt block is queued after every output block of the run, so it shows after the output.
    post([this, text = QString::fromStdString(promptText)] { prompt(text); });
    std::unique_lock lock(mutex);
    auto stopped = [&] { return stopFlag && stopFlag->load(std::memory_order_relaxed); };
    // The stop flag has no way to wake us, so it is looked at a few times a second as well.
    while (!line && !woken && !stopped())
        answered.wait_for(lock, std::chrono::milliseconds(100));
    waiting = false;
    std::string result = line ? line->toStdString() : std::string();
    line.reset();
    return result;
}

bool ConsoleBridge::answer(const QString& text) {
    {
        std::lock_guard lock(mutex);
        if (!waiting || line) return false;
        line = text;
    }
    answered.notify_all();
    return true;
}

void ConsoleBridge::wake() {
    {
        std::lock_guard lock(mutex);
        woken = true;
        released = true;
    }
    answered.notify_all();
    drained.notify_all();
}

} // namespace tolvarine
