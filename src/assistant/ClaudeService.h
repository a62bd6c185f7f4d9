#pragma once
// The assistant's only network client: one streaming request to the provider's Messages endpoint per
// chat turn, its answer handed back piece by piece in the order the provider sends them. The request runs
// on a worker thread of its own; the pieces reach the GUI thread through a queue that drops nothing.

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tolvarine {

// One entry of the history sent along: "user" or "assistant", and the text.
struct ChatEntry {
    std::string role;
    std::string content;
};

struct ClaudeRequest {
    std::string apiKey;
    std::string model;
    std::string systemPrompt;
    std::vector<ChatEntry> messages;
    // The provider's base address ("https://host[:port]"); plain HTTP is allowed to this machine only.
    std::string endpoint;
    // An extra trusted-certificate file; empty: the system's certificates only.
    std::string trustedCertificates;
    // The request's time-out: for connecting, for a silence in the answer, and for a failed response's
    // whole body.
    int timeoutSeconds = 60;
};

// How a stream ended: normally (complete, "[DONE]" or cancelled) or with the description shown.
struct StreamEnd {
    bool failed = false;
    std::string description;
};

namespace ClaudeService {

inline constexpr const char* kMessagesPath = "/v1/messages";
inline constexpr int kMaxTokens = 16384;
// The most one answer may bring: the model's own maximum is a few hundred KB, so more is a stream gone
// wrong, and it is ended before it fills the memory. One line of the stream is bounded too, with room
// for a piece near the answer's bound written with JSON escapes.
inline constexpr std::size_t kLargestAnswer = std::size_t(4) << 20;
inline constexpr std::size_t kLargestLine = std::size_t(8) << 20;

// The descriptions of the answers that end the request as failed.
inline constexpr const char* kCutOffDescription =
    "The answer was cut off: the connection ended before the answer was complete.";
inline constexpr const char* kTooLongDescription = "The answer was stopped because it grew larger than 4 MB.";
inline constexpr const char* kLineTooLongDescription =
    "The answer was stopped because the provider sent a line larger than 8 MB.";

// The request's JSON body: model, max_tokens, stream, system and messages, compact.
std::string requestBody(const ClaudeRequest& request);

// "API error " + status + ": " + message.
std::string httpErrorDescription(long status, const std::string& message);
// The message of a failed response: the body's "error"."message" when it is a text, else the body's lines
// joined, else "Unknown error".
std::string errorMessage(std::string_view body);

// One line of a successful response's body (line end removed): a text piece, the end ("[DONE]" or the
// event "message_stop"), or nothing.
enum class EventLine { skipped, piece, done };
EventLine readEventLine(std::string_view line, std::string& piece);

// Splits bytes into lines at LF, a CR before it removed; the last line may come without a line end.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t largestLine = std::string::npos) : largest(largestLine) {}
    // Calls `line` for every complete line; stops and returns false as soon as `line` does, or when a line
    // grows past the largest (then `overflowed`).
    bool feed(std::string_view bytes, const std::function<bool(std::string_view)>& line);
    bool finish(const std::function<bool(std::string_view)>& line);
    bool overflowed() const { return overflow; }

private:
    std::string pending;
    std::size_t largest;
    bool overflow = false;
};

// Sends the request and reads its answer on the calling thread: each piece goes to `piece` in order.
// Returns when the answer is complete, failed, or `cancel` was set (within 50 ms; a normal end then). An
// answer whose stream ends without its end event was cut off and fails, as does one past the bounds.
StreamEnd sendRequest(const ClaudeRequest& request, const std::function<void(std::string)>& piece,
                      const std::atomic<bool>& cancel);

} // namespace ClaudeService

// One streamed answer: `prepare` (run first on the worker thread, so that slow gathering never blocks the
// GUI) completes the request, then the request is sent. Pieces and the end arrive on the thread of this
// object, in order, through `pieces` and `ended`; nothing arrives after `cancel`.
class ChatStream : public QObject {
    Q_OBJECT
public:
    using Prepare = std::function<void(ClaudeRequest&, const std::atomic<bool>& cancel)>;
    ChatStream(ClaudeRequest request, Prepare prepare, QObject* parent = nullptr);
    // Stops the request and waits for its thread.
    ~ChatStream() override;

    // Ends the request: the worker stops within 50 ms. The pieces already received stay readable through
    // `takePieces`.
    void cancel();
    // Lets the object delete itself once its worker has stopped, with no owner waiting for it.
    void abandon();
    // The pieces received and not yet delivered.
    std::vector<QString> takePieces();

Q_SIGNALS:
    void pieces(const std::vector<QString>& texts);
    void ended(const tolvarine::StreamEnd& end);

private:
    void deliver();

    struct Queue {
        std::mutex mutex;
        std::deque<std::string> pieces;
        std::optional<StreamEnd> end;
        bool notified = false;
    };
    std::shared_ptr<Queue> queue = std::make_shared<Queue>();
    std::atomic<bool> cancelled{false};
    bool abandoned = false;
    bool finished = false;
    std::thread worker;
};

} // namespace tolvarine
