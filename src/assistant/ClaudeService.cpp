/*
 * Posts a chat request as JSON and turns the event lines of the streamed answer into text pieces.
 * sendRequest blocks its thread: response bytes pass through LineSplitter to readEventLine, while
 * local flags record why reading stopped, and the StreamEnd is chosen from them afterwards.
 * ChatStream runs prepare and then sendRequest on a worker thread, which fills a queue guarded by
 * a mutex. deliver empties that queue on the object's own thread and emits the signals. The atomic
 * cancelled flag tells the worker to stop; the destructor sets it and joins the thread.
 */
#include "assistant/ClaudeService.h"

#include "platform/HttpTransfer.h"

#include <QMetaObject>
#include <chrono>
#include <nlohmann/json.hpp>

namespace tolvarine {

namespace ClaudeService {

namespace {

constexpr const char* kAnthropicVersion = "2023-06-01";
// A failed response's body is read for its message only; more than this is not kept.
constexpr std::size_t kLargestErrorBody = std::size_t(1) << 20;

} // namespace

std::string requestBody(const ClaudeRequest& request) {
    nlohmann::json messages = nlohmann::json::array();
    for (const ChatEntry& entry : request.messages)
        messages.push_back({{"role", entry.role}, {"content", entry.content}});
    const nlohmann::json body = {{"model", request.model},
                                 {"max_tokens", kMaxTokens},
                                 {"stream", true},
                                 {"system", request.systemPrompt},
                                 {"messages", std::move(messages)}};
    // dump throws when a string is not valid UTF-8; sendRequest catches that and reports a failed
    // end before it connects.
    return body.dump();
}

std::string httpErrorDescription(long status, const std::string& message) {
    return "API error " + std::to_string(status) + ": " + message;
}

// The lines are joined without their breaks, which leaves valid JSON intact, since a JSON string
// cannot hold a raw line break. A body that does not parse, such as a proxy's HTML page, is
// returned as the joined text; an empty "message" becomes "Unknown error" too.
std::string errorMessage(std::string_view body) {
    std::string joined;
    LineSplitter lines;
    const auto append = [&joined](std::string_view line) {
        joined += line;
        return true;
    };
    lines.feed(body, append);
    lines.finish(append);
    const nlohmann::json parsed = nlohmann::json::parse(joined, nullptr, false);
    if (parsed.is_object()) {
        const auto error = parsed.find("error");
        if (error != parsed.end() && error->is_object()) {
            const auto message = error->find("message");
            if (message != error->end() && message->is_string()) joined = message->get<std::string>();
        }
    }
    return joined.empty() ? std::string("Unknown error") : joined;
}

// Sets piece only when it returns EventLine::piece. For example, data:
// {"type":"content_block_delta","delta":{"text":"Hi"}} yields "Hi", while an "event:" line is
// skipped because the type is read from the JSON. Malformed JSON is skipped without an exception.
EventLine readEventLine(std::string_view line, std::string& piece) {
    if (!line.starts_with("data: ")) return EventLine::skipped;
    const std::string_view payload = line.substr(6);
    if (payload == "[DONE]") return EventLine::done;
    const nlohmann::json event = nlohmann::json::parse(payload, nullptr, false);
    if (!event.is_object()) return EventLine::skipped;
    const auto type = event.find("type");
    if (type == event.end() || !type->is_string()) return EventLine::skipped;
    if (*type == "message_stop") return EventLine::done;
    if (*type != "content_block_delta") return EventLine::skipped;
    const auto delta = event.find("delta");
    if (delta == event.end() || !delta->is_object()) return EventLine::skipped;
    // A delta need not carry text; one without it is skipped and does not end the stream.
    const auto text = delta->find("text");
    if (text == delta->end() || !text->is_string()) return EventLine::skipped;
    piece = text->get<std::string>();
    return EventLine::piece;
}

// Chunks may break anywhere, so pending carries an unfinished line over to the next call. A line
// that lies whole within one chunk is passed as a view into bytes, so the callback must copy what
// it wants to keep.
bool LineSplitter::feed(std::string_view bytes, const std::function<bool(std::string_view)>& line) {
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
        std::string_view part = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        bool more;
        if (pending.empty()) {
            if (part.ends_with('\r')) part.remove_suffix(1);
            more = line(part);
        } else {
            if (pending.size() + part.size() > largest) {
                overflow = true;
                return false;
            }
            pending.append(part);
            // The CR is looked for after joining, because it may have ended the previous chunk:
            // "ab\r" followed by "\n" still gives "ab".
            if (pending.ends_with('\r')) pending.pop_back();
            more = line(pending);
            pending.clear();
        }
        if (!more) return false;
    }
    // What is left has no LF yet. Its size is checked before it is stored, so pending never grows
    // past largest.
    if (pending.size() + bytes.size() > largest) {
        overflow = true;
        return false;
    }
    pending.append(bytes);
    return true;
}

// Call once after the last feed. Input that ended in LF leaves nothing pending, so no extra empty
// line is reported.
bool LineSplitter::finish(const std::function<bool(std::string_view)>& line) {
    if (pending.empty()) return true;
    std::string last = std::move(pending);
    pending.clear();
    return line(last);
}

StreamEnd sendRequest(const ClaudeRequest& request, const std::function<void(std::string)>& piece,
                      const std::atomic<bool>& cancel) {
    // The key goes out as a header only; a key that cannot be one is refused before anything is sent,
    // and no text here ever quotes it.
    if (!isSendableHeader("x-api-key", request.apiKey))
        return {true, "The API key contains a line break or a NUL character. Correct it in the settings."};
    HttpRequest http;
    http.method = "POST";
    http.url = request.endpoint;
    while (http.url.ends_with('/'))
        http.url.pop_back();
    http.url += kMessagesPath;
    http.headers = {{"x-api-key", request.apiKey},
                    {"anthropic-version", kAnthropicVersion},
                    {"content-type", "application/json"}};
    try {
        http.body = requestBody(request);
    } catch (const std::exception& error) {
        return {true, error.what()};
    }
    http.plainHttp = PlainHttp::loopbackOnly;
    http.connectTimeoutSeconds = request.timeoutSeconds;
    http.idleTimeoutSeconds = request.timeoutSeconds;

    using Clock = std::chrono::steady_clock;
    // Written by the transfer's callbacks and read by its stop check, all on this thread.
    long status = 0;
    Clock::time_point statusTime;
    bool done = false;
    bool errorBodyEnded = false;
    std::size_t answerBytes = 0;
    bool tooLong = false;
    std::string failedBody;
    LineSplitter lines(kLargestLine);
    const std::function<bool(std::string_view)> onLine = [&](std::string_view line) {
        if (cancel.load(std::memory_order_relaxed)) return false;
        std::string text;
        switch (readEventLine(line, text)) {
        case EventLine::skipped:
            return true;
        case EventLine::piece:
            // The decoded text is counted, not the JSON around it. The piece that would cross the
            // bound is not handed on, but those before it already were.
            answerBytes += text.size();
            if (answerBytes > kLargestAnswer) {
                tooLong = true;
                return false;
            }
            piece(std::move(text));
            return true;
        case EventLine::done:
            // Returning false ends the reading here, so done, not the transfer's result, must
            // later tell that the answer was complete.
            done = true;
            return false;
        }
        return true;
    };
    http.statusSink = [&](long code) {
        status = code;
        statusTime = Clock::now();
    };
    http.bodySink = [&](std::string_view bytes) {
        // The body of any status but 200 is gathered as error text and never reaches the event
        // reader.
        if (status != 200) {
            // Enough of a failed body has come to read its message: the rest is not waited for.
            failedBody.append(bytes.substr(0, kLargestErrorBody - failedBody.size()));
            if (failedBody.size() < kLargestErrorBody) return true;
            errorBodyEnded = true;
            return false;
        }
        return lines.feed(bytes, onLine);
    };
    // A failed response's body that never ends is given the request's time-out as a whole.
    const auto stopRequested = [&] {
        if (cancel.load()) return true;
        // Zero means that no status has come yet, so statusTime is not set and must not be used. A
        // 200 answer has no limit on its total time, only the idle time-out set above.
        if (status == 0 || status == 200 || errorBodyEnded) return errorBodyEnded;
        if (Clock::now() - statusTime < std::chrono::seconds(request.timeoutSeconds)) return false;
        errorBodyEnded = true;
        return true;
    };
    const HttpResult result = performHttp(http, stopRequested, request.trustedCertificates);
    // The order matters: cancelling comes first and counts as a normal end, then the reasons
    // recorded by the callbacks. Stopping from a callback can leave the result incomplete, so
    // checking result earlier would hide the real reason.
    if (cancel.load()) return {};
    if (errorBodyEnded) return {true, httpErrorDescription(status, errorMessage(failedBody))};
    if (tooLong) return {true, kTooLongDescription};
    if (lines.overflowed()) return {true, kLineTooLongDescription};
    if (done) return {};
    if (result.stopped) return {};
    if (!result.complete) {
        if (result.notHttp) return {true, httpErrorDescription(0, "Invalid response")};
        return {true, result.error};
    }
    if (result.status != 200) return {true, httpErrorDescription(result.status, errorMessage(failedBody))};
    // The end event may be on a last line without LF, which is still pending. It must be read
    // before done is tested, or a complete answer would be reported as cut off.
    lines.finish(onLine);
    if (tooLong) return {true, kTooLongDescription};
    if (!done) return {true, kCutOffDescription};
    return {};
}

} // namespace ClaudeService

ChatStream::ChatStream(ClaudeRequest request, Prepare prepare, QObject* parent) : QObject(parent) {
    qRegisterMetaType<StreamEnd>("tolvarine::StreamEnd");
    // The worker's closure holds its own reference to the queue. It also uses this, which stays
    // valid because the destructor joins the thread.
    std::shared_ptr<Queue> shared = queue;
    // Only the first item of a batch posts a delivery, so a fast stream costs one event per batch.
    auto post = [this, shared](auto&& fill) {
        bool notify = false;
        {
            std::lock_guard lock(shared->mutex);
            fill(*shared);
            notify = !shared->notified;
            shared->notified = true;
        }
        // Posted after the lock is released; the queued call runs deliver on this object's thread,
        // which therefore needs a running event loop.
        if (notify) QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    };
    worker = std::thread([this, request = std::move(request), prepare = std::move(prepare), post]() mutable {
        if (prepare) prepare(request, cancelled);
        StreamEnd end;
        // Cancelling during prepare skips the request, but an end is still queued below, since
        // deliver needs it to set finished and to delete an abandoned object.
        if (!cancelled.load())
            end = ClaudeService::sendRequest(
                request, [&post](std::string text) { post([&](Queue& q) { q.pieces.push_back(std::move(text)); }); },
                cancelled);
        post([&](Queue& q) { q.end = std::move(end); });
    });
}

ChatStream::~ChatStream() {
    // Set before the join, or the destructor would wait for the whole answer.
    cancelled = true;
    if (worker.joinable()) worker.join();
}

void ChatStream::cancel() {
    cancelled = true;
}

// Call it on the object's thread, where deliver reads the same plain flags. Leaving the parent
// keeps the parent's destruction from deleting this object and blocking in the join. If the end
// was already delivered, no further deliver will come, so deletion is scheduled here.
void ChatStream::abandon() {
    cancelled = true;
    abandoned = true;
    setParent(nullptr);
    if (finished) deleteLater();
}

// After cancel, call this before returning to the event loop: the next deliver empties the queue
// and discards what it took.
std::vector<QString> ChatStream::takePieces() {
    std::deque<std::string> taken;
    {
        std::lock_guard lock(queue->mutex);
        taken.swap(queue->pieces);
    }
    std::vector<QString> texts;
    texts.reserve(taken.size());
    for (std::string& text : taken)
        texts.push_back(QString::fromStdString(text));
    return texts;
}

void ChatStream::deliver() {
    std::deque<std::string> taken;
    std::optional<StreamEnd> end;
    {
        std::lock_guard lock(queue->mutex);
        taken.swap(queue->pieces);
        end.swap(queue->end);
        // Reset under the same lock that takes the items, so an item added afterwards posts a new
        // delivery and cannot be left lying.
        queue->notified = false;
    }
    // Recorded before the early returns, so that abandon can tell later that the worker has
    // reported its end, even after a cancel.
    if (end) finished = true;
    if (abandoned) {
        if (finished) deleteLater();
        return;
    }
    if (cancelled.load()) return;
    if (!taken.empty()) {
        std::vector<QString> texts;
        texts.reserve(taken.size());
        for (std::string& text : taken)
            texts.push_back(QString::fromStdString(text));
        // Pieces go out before the end, since one batch may hold both: "Hel", "lo" and the end
        // give one pieces signal, then ended.
        Q_EMIT pieces(texts);
    }
    if (end) Q_EMIT ended(*end);
}

} // namespace tolvarine
