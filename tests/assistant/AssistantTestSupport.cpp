/*
 * Turns lists of text pieces into server-sent event bodies for the loopback server, and builds the
 * window state that requests them. A body goes out whole, or split into timed pieces so a test can
 * look at the panel while an answer is still arriving. The window fills its settings with a key, a
 * model, the server's address and its certificate, then builds the state on them and opens a
 * project with one file.
 */
#include "AssistantTestSupport.h"

#include "TestSupport.h"

#include <QDir>
#include <nlohmann/json.hpp>

namespace tolvarine::testing {

std::string eventStream(const std::vector<std::string>& pieces, bool done) {
    std::string body = "event: message_start\ndata: {\"type\":\"message_start\"}\n\n";
    for (const std::string& piece : pieces) {
        const nlohmann::json event = {{"type", "content_block_delta"},
                                      {"index", 0},
                                      {"delta", {{"type", "text_delta"}, {"text", piece}}}};
        // dump() escapes line breaks and quotes, so a piece of several lines still fits on one
        // data line; the blank line ends the event. By default it throws on invalid UTF-8, so
        // don't cut a piece inside a multi-byte character.
        body += "event: content_block_delta\ndata: " + event.dump() + "\n\n";
    }
    if (done) body += kMessageStop;
    return body;
}

HttpReply streamReply(std::string body) {
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    reply.body = std::move(body);
    return reply;
}

HttpReply slowStream(const std::vector<std::string>& pieces, int gapMs) {
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    // Two pieces become three sends: each piece has its own start event, and the stop event
    // follows alone.
    for (const std::string& piece : pieces)
        reply.pieces.push_back(eventStream({piece}, false));
    reply.pieces.push_back(kMessageStop);
    reply.gapMs = gapMs;
    return reply;
}

AssistantWindow::AssistantWindow(const HttpServer& server, const TestCertificate& certificate) {
    settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("settings")));
    settings->setApiKey(QStringLiteral("sk-test-key"));
    settings->setApiModel(QStringLiteral("claude-test-model"));
    settings->setApiEndpoint(QString::fromStdString(server.base()));
    settings->setApiCertificates(QString::fromStdString(certificate.certificateFile().string()));
    AppStateOptions options;
    // The state gets a bare pointer. The settings member is declared before the state, so it is
    // destroyed after it.
    options.settings = settings.get();
    state = std::make_unique<AppState>(options);
    project = dir.filePath(QStringLiteral("Demo.tolvarine"));
    QDir().mkpath(project);
    mainFile = project + QStringLiteral("/Main.code");
    writeText(mainFile, QStringLiteral("Print \"old\""));
    state->openProject(project);
    openFile(QStringLiteral("Main.code"), QStringLiteral("Print \"old\""));
}

void AssistantWindow::openFile(const QString& name, const QString& text) {
    const QString path = project + QLatin1Char('/') + name;
    writeText(path, text);
    state->openFileAt(path);
}

bool AssistantWindow::waitUntilIdle(int milliseconds) {
    return waitUntil([this] { return !state->chat().isChatLoading() && !state->chat().chatTask(); },
                     milliseconds);
}

QString AssistantWindow::lastMessage() const {
    return state->chat().chatMessages().empty() ? QString() : state->chat().chatMessages().back().content;
}

} // namespace tolvarine::testing
