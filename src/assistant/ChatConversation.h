#pragma once
// The conversation of one window with the assistant, run on the window's ChatState: every question (typed,
// from a magic-code mail, or a correction) goes through sendChatMessage; the answer streams in, replaces
// its placeholder when complete and, when it holds code, goes through the checks into the editor
// (validateAndInsertCode), or back to the model as a correction request. GUI thread only.

#include "assistant/ClaudeService.h"
#include "ide/state/ChatState.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace tolvarine {

// Where the code of an answer goes: the tab current when the question was asked (a correction keeps its
// question's target). A file a magic-code mail created is written through while its tab has no edits.
struct ChatTarget {
    std::optional<QUuid> tabId;
    bool createdByMail = false;
    // The exchange (a question or an Insert, then the corrections that follow) whose code is one undo step
    // in the editor: one Undo brings back the text from before it.
    QUuid exchange = QUuid::createUuid();
};

// The automatic requests (corrections of common mistakes and of syntax errors alike) that may follow one
// question before the assistant stops asking; `chatRetryCount` counts them.
inline constexpr int kMaxCorrections = 5;

// The tab on show as target.
ChatTarget currentChatTarget(const ChatState& state);

// Sends a question; false (and a notice in the conversation) when no usable API key is set. A request
// still under way is stopped first.
bool sendChatMessage(ChatState& state, const QString& question, bool isRetry);
bool sendChatMessage(ChatState& state, const QString& question, bool isRetry, const ChatTarget& target);

// A magic-code mail's question (AppStateOptions::mailQuestion): the answer's code goes to the tab of the
// file made for the mail, written through while that tab has no edits of the user's.
void sendMailQuestion(ChatState& state, const QString& question, const std::optional<QUuid>& tabId);

// Checks code and writes it into the target's tab, or asks the model to correct it.
void validateAndInsertCode(ChatState& state, const QString& code);
void validateAndInsertCode(ChatState& state, const QString& code, const ChatTarget& target);

// Puts the code in place of the target tab's whole text as one undoable edit; false when the target
// tab is no longer open.
bool replaceCurrentFileContent(ChatState& state, const QString& code, const ChatTarget& target);

// "The code has a syntax error:\n" + description + the lines around the error + the closing request.
QString syntaxCorrectionRequest(const QString& code, const QString& description,
                                std::optional<std::int64_t>* line = nullptr);
QString issueCorrectionRequest(const QStringList& issues);

// What the model wrote of a message: an unfinished answer without the text of its failure.
QString modelText(const ChatMessage& message);
// The turns sent to the provider: the questions and the model's own answers, alternating and starting
// with a question; notices and failure texts stay in the window.
std::vector<ChatEntry> providerTurns(const std::vector<ChatMessage>& messages);

// The texts the conversation shows.
inline constexpr const char* kNoApiKeyNotice =
    "No API key configured. Open Settings (Ctrl+,) to add your Anthropic API key.";
inline constexpr const char* kCorrectionsStoppedNotice =
    "Corrections stopped: the code still has a syntax error after five corrections. It is in the "
    "editor as received; fix it there or ask again.";

} // namespace tolvarine
