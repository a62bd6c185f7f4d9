#include "assistant/ChatConversation.h"

#include "assistant/AssistantLog.h"
#include "assistant/ClaudeService.h"
#include "assistant/CodeChecks.h"
#include "assistant/SystemPrompt.h"
#include "assistant/TextCuts.h"
#include "ide/state/LogWriter.h"
#include "ide/state/ProjectConfig.h"

#include <QRegularExpression>

namespace tolvarine {

namespace {

const QString kFence = QStringLiteral("```");

std::int64_t utf8Length(const QString& text) {
    std::int64_t bytes = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isHighSurrogate(u) ? 4 : QChar::isLowSurrogate(u) ? 0 : 3;
    }
    return bytes;
}

void appendMessage(ChatState& state, ChatMessageRole role, const QString& content,
                   ChatMessageKind kind = ChatMessageKind::turn) {
    std::vector<ChatMessage> messages = state.chatMessages();
    messages.push_back(ChatMessage{QUuid::createUuid(), role, content, kind});
    state.setChatMessages(std::move(messages));
}

void appendNotice(ChatState& state, const char* text) {
    appendMessage(state, ChatMessageRole::assistant, QString::fromLatin1(text), ChatMessageKind::notice);
}

// One request of the conversation: its own buffer, its own answer message and its own target, so that a
// request that was stopped or replaced never touches what a newer one shows.
class ChatRequest : public QObject, public ChatTask {
public:
    ChatRequest(ChatState& state, QUuid messageId, ChatTarget target)
        : QObject(&state), state(state), messageId(messageId), target(std::move(target)) {}

    void start(ClaudeRequest request, ChatStream::Prepare prepare) {
        stream = new ChatStream(std::move(request), std::move(prepare), this);
        connect(stream, &ChatStream::pieces, this, [this](const std::vector<QString>& texts) { receive(texts); });
        connect(stream, &ChatStream::ended, this, [this](const StreamEnd& end) {
            if (finished) return;
            finished = true;
            complete(end.failed, QString::fromStdString(end.description), false);
        });
    }

    QUuid answerId() const override { return messageId; }
    const QString& receivedText() const override { return buffer; }

    void cancel() override {
        if (finished) return;
        finished = true;
        if (stream) {
            receive(stream->takePieces());
            stream->abandon();
            stream = nullptr;
        }
        // An answer cut short is kept as it came, but its code is not handed on by itself.
        complete(false, QString(), true);
    }

private:
    bool isCurrent() const {
        return state.chatTask().get() == this;
    }

    void receive(const std::vector<QString>& texts) {
        if (texts.empty()) return;
        const qsizetype before = buffer.size();
        for (const QString& text : texts) {
            buffer += text;
            bytes += utf8Length(text);
        }
        if (isCurrent()) {
            Q_EMIT state.chatTextReceived(messageId, QStringView(buffer).mid(before));
            state.setChatStreamProgress(bytes);
        }
    }

    void complete(bool failed, const QString& description, bool stopped) {
        std::vector<ChatMessage> messages = state.chatMessages();
        auto message = std::find_if(messages.begin(), messages.end(),
                                    [this](const ChatMessage& m) { return m.id == messageId; });
        const bool present = message != messages.end();
        if (present) {
            message->content = !failed             ? buffer
                               : buffer.isEmpty() ? QStringLiteral("[ERROR] ") + description
                                                  : buffer + QStringLiteral("\n\n[ERROR] ") + description;
            // An answer that did not come whole is never taken for code: what it holds may end anywhere.
            if (failed || stopped) message->kind = ChatMessageKind::unfinished;
            message->answerLength = buffer.size();
            state.setChatMessages(messages);
        }
        const std::optional<QString> folder = state.window().projectFolder();
        if (failed) {
            writeAppLog(QStringLiteral("Claude API error: ") + description, LogLevel::error,
                        state.window().projectSettings().logLevel, folder);
            ClaudeService::logError(description, folder, state.window().projectSettings());
        } else if (present) {
            ClaudeService::logAnswer(buffer, folder, state.window().projectSettings());
        }
        if (failed || stopped || !present) return endLoading();
        // The answer's bubble is made in this turn of the event loop; its code is found, checked and put
        // into the editor at the next, so that the window draws in between rather than holding for both
        // (an answer of megabytes). The request goes on loading until its code is in.
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::optional<QString> code = extractCodeBlock(buffer);
                endLoading();
                if (code) validateAndInsertCode(state, *code, target);
            },
            Qt::QueuedConnection);
    }

    void endLoading() {
        if (isCurrent() || !state.chatTask()) {
            state.setIsChatLoading(false);
            state.setChatStreamBuffer(QString());
            state.setChatStreamProgress(0);
        }
        if (isCurrent()) state.setChatTask(nullptr); // deleted later, after this call
    }

    ChatState& state;
    QUuid messageId;
    ChatTarget target;
    ChatStream* stream = nullptr;
    QString buffer;
    std::int64_t bytes = 0;
    bool finished = false;
};

bool onShow(const ChatState& state, const ChatTarget& target) {
    return !target.tabId || state.window().activeTabId() == target.tabId;
}

} // namespace

ChatTarget currentChatTarget(const ChatState& state) {
    return ChatTarget{state.window().activeTabId(), false};
}

bool sendChatMessage(ChatState& state, const QString& question, bool isRetry) {
    return sendChatMessage(state, question, isRetry, currentChatTarget(state));
}

void sendMailQuestion(ChatState& state, const QString& question, const std::optional<QUuid>& tabId) {
    sendChatMessage(state, question, false, ChatTarget{tabId, true});
}

bool sendChatMessage(ChatState& state, const QString& question, bool isRetry, const ChatTarget& target) {
    AppSettings& settings = state.settings();
    const std::string key = settings.secretCodec()->decryptValue(settings.apiKey().toStdString());
    if (key.empty()) {
        appendNotice(state, kNoApiKeyNotice);
        return false;
    }
    // One answer at a time: a request still under way ends here, keeping what it received.
    if (std::shared_ptr<ChatTask> running = state.chatTask()) running->cancel();
    state.setChatTask(nullptr);

    state.setChatRetryCount(isRetry ? state.chatRetryCount() + 1 : 0);
    appendMessage(state, ChatMessageRole::user, question, isRetry ? ChatMessageKind::correction : ChatMessageKind::turn);
    const QString model = settings.apiModel();
    ClaudeService::logQuestion(question, model, state.window().projectFolder(),
                               state.window().projectSettings());

    ClaudeRequest request;
    request.apiKey = key;
    request.model = model.toStdString();
    request.endpoint = settings.apiEndpoint().toStdString();
    request.trustedCertificates = settings.apiCertificates().toStdString();
    request.messages = providerTurns(state.chatMessages());

    const ChatMessage placeholder{QUuid::createUuid(), ChatMessageRole::assistant, QString()};
    std::vector<ChatMessage> messages = state.chatMessages();
    messages.push_back(placeholder);
    state.setChatMessages(std::move(messages));
    state.setIsChatLoading(true);
    state.setChatStreamBuffer(QString());
    state.setChatStreamProgress(0);

    // The project's files are gathered and the system text built on the request's own thread, so that a
    // large project never holds up the window.
    ChatStream::Prepare prepare = [folder = state.window().projectFolder().value_or(QString()),
                                   context = state.window().context()](ClaudeRequest& request,
                                                                       const std::atomic<bool>& cancel) {
        const std::vector<ProjectSource> others =
            ClaudeService::gatherOtherFiles(folder, context.fileName, &cancel);
        request.systemPrompt =
            ClaudeService::buildSystemPrompt(context.fileText, context.fileName, context.console, others)
                .toStdString();
    };
    auto* task = new ChatRequest(state, placeholder.id, target);
    state.setChatTask(std::shared_ptr<ChatTask>(task, [](ChatTask* t) { static_cast<ChatRequest*>(t)->deleteLater(); }));
    task->start(std::move(request), std::move(prepare));
    return true;
}

QString modelText(const ChatMessage& message) {
    return message.kind == ChatMessageKind::unfinished ? message.content.left(message.answerLength)
                                                        : message.content;
}

std::vector<ChatEntry> providerTurns(const std::vector<ChatMessage>& messages) {
    std::vector<ChatEntry> turns;
    for (const ChatMessage& message : messages) {
        if (message.kind == ChatMessageKind::notice) continue;
        const QString text = modelText(message);
        if (text.isEmpty()) continue; // a placeholder, or an answer that failed before its first word
        const std::string role = rawText(message.role).toStdString();
        // The provider wants the user first and the two sides taking turns: a question whose answer never
        // came goes along with the next one, and the rare two answers in a row are one.
        if (turns.empty() && message.role != ChatMessageRole::user) continue;
        if (!turns.empty() && turns.back().role == role) {
            turns.back().content += "\n\n" + text.toStdString();
            continue;
        }
        turns.push_back({role, text.toStdString()});
    }
    return turns;
}

QString issueCorrectionRequest(const QStringList& issues) {
    return QStringLiteral("The code has these issues:\n") + issues.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nPlease fix ALL issues and provide the COMPLETE corrected code.");
}

QString syntaxCorrectionRequest(const QString& code, const QString& description,
                                std::optional<std::int64_t>* lineOut) {
    static const QRegularExpression kLine(QStringLiteral("line (\\d+)"));
    std::optional<std::int64_t> line;
    if (const QRegularExpressionMatch match = kLine.match(description); match.hasMatch()) {
        bool ok = false;
        const qlonglong number = match.captured(1).toLongLong(&ok);
        if (ok) line = number;
    }
    if (lineOut) *lineOut = line;
    QString context;
    if (line) {
        const QStringList lines = code.split(QLatin1Char('\n'));
        const std::int64_t first = std::max<std::int64_t>(*line - 3, 0);
        const std::int64_t last = std::min<std::int64_t>(*line + 1, lines.size() - 1);
        if (last >= first) {
            context = QStringLiteral("\n\nThe error is around these lines:\n") + kFence + QLatin1Char('\n');
            for (std::int64_t i = first; i <= last; ++i)
                context += (i == *line - 1 ? QStringLiteral(" \u2192 ") : QStringLiteral("   ")) +
                           QString::number(i + 1) + QStringLiteral(": ") + lines[qsizetype(i)] + QLatin1Char('\n');
            context += kFence;
        }
    }
    return QStringLiteral("The code has a syntax error:\n") + description + context +
           QStringLiteral("\nPlease provide the COMPLETE corrected code.");
}

void validateAndInsertCode(ChatState& state, const QString& code) {
    validateAndInsertCode(state, code, currentChatTarget(state));
}

void validateAndInsertCode(ChatState& state, const QString& code, const ChatTarget& target) {
    // Every automatic request counts against one bound, so one question never costs more than that.
    const bool mayCorrect = state.chatRetryCount() < kMaxCorrections;
    const QStringList issues = checkCommonMistakes(code);
    if (!issues.isEmpty() && mayCorrect) {
        sendChatMessage(state, issueCorrectionRequest(issues), true, target);
        return;
    }
    const std::optional<QString> folder = state.window().projectFolder();
    const ProjectSettings& settings = state.window().projectSettings();
    const std::optional<QString> error = syntaxError(code);
    if (!error) {
        if (replaceCurrentFileContent(state, code, target)) {
            ClaudeService::logInsert(characterCount(code), folder, settings);
            // New code replaced the whole file on show: the markers of an earlier check (or run) of it go.
            if (onShow(state, target)) state.window().dropFileErrors();
        }
        return;
    }
    ClaudeService::logSyntaxError(code, *error, folder, settings);
    const bool inserted = replaceCurrentFileContent(state, code, target);
    std::optional<std::int64_t> line;
    const QString request = syntaxCorrectionRequest(code, *error, &line);
    // The markers belong to the file on show; code that went to a tab in the background gets none.
    const bool shown = inserted && onShow(state, target);
    if (shown) state.window().dropFileErrors();
    if (line && shown) state.window().markFileError(*error, *line);
    if (!mayCorrect) {
        appendNotice(state, kCorrectionsStoppedNotice);
        return;
    }
    sendChatMessage(state, request, true, target);
}

bool replaceCurrentFileContent(ChatState& state, const QString& code, const ChatTarget& target) {
    return state.window().replaceTabText(code, target.tabId, target.createdByMail, target.exchange);
}

} // namespace tolvarine
