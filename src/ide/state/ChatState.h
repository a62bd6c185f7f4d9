#pragma once
// The assistant's chat of one main IDE window: the conversation, the answer under way and its progress.
// The chat panel and the conversation take this and nothing else of the window; the window (AppState) owns
// it, and it reaches back to the window only through ChatWindow. GUI thread, like the window.

#include "ide/state/AppSettings.h"
#include "ide/state/AppStateRecords.h"
#include "ide/state/StateFields.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvarine {

struct ProjectSettings;

// Lists of messages have no equality: every assignment of them announces.
inline bool fieldEquals(const std::vector<ChatMessage>&, const std::vector<ChatMessage>&) {
    return false;
}

// X(type, field, setter, default)
#define TOLVARINE_CHAT_FIELDS(X)                                                                             \
    X(std::vector<ChatMessage>, chatMessages, setChatMessages, {})                                           \
    X(bool, isChatLoading, setIsChatLoading, false)                                                          \
    X(QString, chatStreamBuffer, setChatStreamBuffer, QString())                                             \
    X(std::int64_t, chatRetryCount, setChatRetryCount, 0)                                                    \
    X(std::int64_t, chatStreamProgress, setChatStreamProgress, 0)

// The assistant's request under way, kept by the chat so that it can be stopped.
class ChatTask {
public:
    virtual ~ChatTask() = default;
    // Ends the request at once: what was received stays with its message; nothing is handed on.
    virtual void cancel() = 0;
    // The message that receives the answer, and the text received so far.
    virtual QUuid answerId() const = 0;
    virtual const QString& receivedText() const = 0;
};

// What a question sends along of the window: the file in the editor and the console text.
struct ChatContext {
    QString fileText;
    QString fileName;
    QString console;
};

// What the chat needs of its window, handed over when the window makes it: the project the assistant
// logs to, what a question sends along, and the editor that an answer's code goes into.
struct ChatWindow {
    // The open project's folder; none without a project.
    std::function<std::optional<QString>()> projectFolder;
    // The project's settings (the assistant's log follows them).
    std::function<const ProjectSettings&()> projectSettings;
    std::function<ChatContext()> context;
    // The tab on show; none while no tab is open.
    std::function<std::optional<QUuid>()> activeTabId;
    // Puts `code` in place of the whole text of the tab `tabId` (none: the editor's text): on show as one
    // edit the user can undo (one step per `exchange`), in the background as the tab's text. A tab without
    // edits of the user's is written through to its file when `writeThrough`. False when the tab is no
    // longer open.
    std::function<bool(const QString& code, const std::optional<QUuid>& tabId, bool writeThrough,
                       const QUuid& exchange)>
        replaceTabText;
    // The error markers of the file on show go (its text was replaced); with a line, the error is marked
    // there and scrolled to.
    std::function<void()> dropFileErrors;
    std::function<void(const QString& description, std::int64_t line)> markFileError;
};

class ChatState : public QObject {
    Q_OBJECT
public:
    ChatState(ChatWindow window, AppSettings& settings);

#define TOLVARINE_CHAT_ACCESSORS(type, name, setter, fallback)                                               \
    TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, chatChanged)
    TOLVARINE_CHAT_FIELDS(TOLVARINE_CHAT_ACCESSORS)
#undef TOLVARINE_CHAT_ACCESSORS

    AppSettings& settings() const {
        return settings_;
    }
    const ChatWindow& window() const {
        return window_;
    }

    const std::shared_ptr<ChatTask>& chatTask() const {
        return chatTask_;
    }
    void setChatTask(std::shared_ptr<ChatTask> task) {
        chatTask_ = std::move(task);
    }
    // Stops the answer under way and keeps the conversation.
    void stopChat();
    // Stops the answer under way and empties the conversation.
    void clearChat();

Q_SIGNALS:
    void chatChanged();
    // Text of the answer under way, as it arrives (the views append it; the message holds it at the end).
    void chatTextReceived(const QUuid& messageId, QStringView text);
    // The window's editor text or console changed: what a question would send along (the window emits it).
    void contextChanged();

private:
    struct Fields {
#define TOLVARINE_CHAT_MEMBER(type, name, setter, fallback) type name = fallback;
        TOLVARINE_CHAT_FIELDS(TOLVARINE_CHAT_MEMBER)
#undef TOLVARINE_CHAT_MEMBER
    };

    ChatWindow window_;
    AppSettings& settings_;
    Fields fields;
    std::shared_ptr<ChatTask> chatTask_;
};

} // namespace tolvarine
