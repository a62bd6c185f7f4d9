#pragma once
// Shared by the assistant's tests: the provider's event stream as a loopback HTTPS server replays it, and
// a window's state whose settings point the assistant at that server.

#include "Loopback.h"
#include "ide/state/AppState.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace tolvarine::testing {

// The event that ends a complete answer.
inline constexpr const char* kMessageStop = "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
// "data: " lines of text deltas, then (when `done`) the end event.
std::string eventStream(const std::vector<std::string>& pieces, bool done = true);
// A 200 reply carrying `body` as an event stream.
HttpReply streamReply(std::string body);
// A 200 reply whose body arrives piece by piece, `gapMs` apart.
HttpReply slowStream(const std::vector<std::string>& pieces, int gapMs);

// A window's state with its own settings (key, model, endpoint at `server`, its certificate), prompts
// that answer nothing, and a project folder with "Main.code" open in a tab.
struct AssistantWindow {
    explicit AssistantWindow(const HttpServer& server, const TestCertificate& certificate);
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppState> state;
    QString project;
    QString mainFile;

    // Opens `name` in the project (written with `text` first) as the active tab.
    void openFile(const QString& name, const QString& text);
    // The last message's text once no request is under way (empty when it never ends).
    bool waitUntilIdle(int milliseconds = 10000);
    QString lastMessage() const;
};

} // namespace tolvarine::testing
