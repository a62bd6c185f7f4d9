#include "ide/state/ChatState.h"

#include <utility>

namespace tolvarine {

ChatState::ChatState(ChatWindow window, AppSettings& settings)
    : window_(std::move(window)), settings_(settings) {}

void ChatState::stopChat() {
    if (std::shared_ptr<ChatTask> task = std::exchange(chatTask_, nullptr)) task->cancel();
    setIsChatLoading(false);
}

void ChatState::clearChat() {
    // The conversation goes first, so the stopped answer finds no message to write or log.
    std::shared_ptr<ChatTask> task = std::exchange(chatTask_, nullptr);
    setChatMessages({});
    if (task) task->cancel();
    setIsChatLoading(false);
}

} // namespace tolvarine
