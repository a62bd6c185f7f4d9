#include "ide/state/ConsoleBridge.h"

#include <chrono>
#include <limits>
#include <string_view>
#include <utility>

namespace tolvarine {

ConsoleBridge::ConsoleBridge(std::function<void(std::function<void()>)> post, std::function<void()> flush,
                             std::function<void(const QString&)> prompt)
    : post(std::move(post)), flush(std::move(flush)), prompt(std::move(prompt)),
      guiThread(std::this_thread::get_id()) {
    // The two buffers take turns; grown bit by bit, each step would be new memory to fault in.
    pending.reserve(std::size_t(kPendingLimit + kBatchLimit));
    taken.reserve(std::size_t(kPendingLimit + kBatchLimit));
}

void ConsoleBridge::output(const std::string& text, const std::atomic<bool>* stopFlag) {
    bool queue = false;
    {
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() != guiThread) {
            auto stopped = [&] { return stopFlag && stopFlag->load(std::memory_order_relaxed); };
            // The stop flag has no way to wake us: it is looked at a few times a second as well.
            while (qsizetype(pending.size()) + held >= kPendingLimit && !released && !stopped())
                drained.wait_for(lock, std::chrono::milliseconds(100));
        }
        pending += text;
        pending += '\n';
        queue = !std::exchange(flushQueued, true);
    }
    if (queue) post(flush);
}

void ConsoleBridge::takeOutput(QString& text, qsizetype most) {
    if (takenStart == taken.size()) {
        taken.clear(); // keeps its room: swapped in as the program's next buffer
        takenStart = 0;
        std::lock_guard lock(mutex);
        std::swap(taken, pending);
        held = qsizetype(taken.size());
    } else if (qsizetype(taken.size() - takenStart) < most) {
        // Less than is asked for is left of the last take: what was written since follows it.
        taken.erase(0, takenStart);
        takenStart = 0;
        std::lock_guard lock(mutex);
        taken += pending;
        pending.clear();
        held = qsizetype(taken.size());
    }
    const std::string_view waiting = std::string_view(taken).substr(takenStart);
    std::string_view::size_type size = waiting.size();
    if (qsizetype(size) > most) {
        const std::string_view::size_type lineEnd = waiting.rfind('\n', std::size_t(most - 1));
        size = lineEnd == std::string_view::npos ? std::size_t(most) : lineEnd + 1;
    }
    takenStart += size;
    bool more = false;
    {
        std::lock_guard lock(mutex);
        held = qsizetype(taken.size() - takenStart);
        more = held > 0 || !pending.empty();
        // While more waits flushQueued stays set: the flush queued below takes it.
        if (!more) flushQueued = false;
    }
    drained.notify_all();
    if (more) post(flush);
    text.resize(decoder.requiredSpace(qsizetype(size)));
    QChar* end = decoder.appendToBuffer(text.data(), QByteArrayView(waiting.data(), qsizetype(size)));
    text.truncate(end - text.constData());
}

qsizetype ConsoleBridge::pendingSize() {
    std::lock_guard lock(mutex);
    return qsizetype(pending.size()) + held;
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
