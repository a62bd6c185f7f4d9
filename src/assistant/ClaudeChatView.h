#pragma once
// The assistant's chat panel, shown by the bottom panel's chat tab: the conversation of the window's
// ChatState as message bubbles (or an introduction while it is empty), the input line whose send button
// becomes a stop button while an answer arrives, and an estimate of what the next request would cost.
// The panel keeps nothing of the conversation; sending, streaming and inserting belong to the state.

#include "assistant/SystemPrompt.h"

#include <QHash>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tolvarine {

class ChatState;
class AppSettings;
class MessageBubble;

class ClaudeChatView : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeChatView(ChatState& state, QWidget* parent = nullptr);

    QLineEdit& inputField() const { return *input; }
    QToolButton& sendButton() const { return *send; }
    QToolButton& stopButton() const { return *stop; }
    QLabel& costLabel() const { return *cost; }
    QWidget& introduction() const { return *intro; }
    QScrollArea& messageList() const { return *scroll; }
    std::vector<MessageBubble*> bubbles() const { return shown; }

    // Send and Stop, as the buttons and Return run them.
    void sendMessage();
    void stopStreaming();

    // The input without the whitespace at its ends (spaces and tabs; line breaks stay).
    static QString trimmedInput(const QString& text);
    // The rate in dollars per million tokens for a model name.
    static double rate(const QString& model);
    // "$0.0004" or "$0.030": n characters at a quarter token each; empty for an empty model name.
    static QString costText(std::int64_t characters, const QString& model);
    // What the next request would cost, as the cost line shows it.
    QString costEstimate();
    // The characters it counts: the system text without the other files, the messages and the input.
    std::int64_t estimatedCharacters();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshMessages();
    void refreshLoading();
    void refreshSendButton();
    void refreshCost();
    void scheduleCost();
    void scrollToNewest();
    std::int64_t messageCharacters();

    ChatState& state;
    AppSettings& settings;
    QStackedWidget* area;
    QWidget* intro;
    QScrollArea* scroll;
    QWidget* list;
    QVBoxLayout* listLayout;
    QLineEdit* input;
    QToolButton* send;
    QToolButton* stop;
    QLabel* cost;
    QLabel* notice;
    std::vector<MessageBubble*> shown;
    QString watchedLast; // the last message's text when the list last changed
    bool costPending = false;
    bool followRange = false;
    bool followStream = false;
    ClaudeService::PromptSizer sizer;
    struct CountedMessage {
        QString content;
        std::int64_t characters = 0;
    };
    QHash<QUuid, CountedMessage> counted;
};

} // namespace tolvarine
