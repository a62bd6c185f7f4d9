#pragma once
// One message of the chat panel: who wrote it, then its text split at code fences into text parts and
// code blocks (each with its language, line count, copy and "Insert"), or, for an answer still arriving,
// the progress line. The bubble keeps no state beyond what it was made with.

#include "ide/state/AppStateRecords.h"

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;
class QTextEdit;

namespace tolvarine {

// Lines of a code block shown before the "... N more lines" note.
inline constexpr int kShownCodeLines = 15;

class MessageBubble : public QFrame {
    Q_OBJECT
public:
    MessageBubble(const ChatMessage& message, std::int64_t streamProgress,
                  std::function<void(const QString&)> onInsert, QWidget* parent = nullptr);

    const ChatMessage& message() const { return message_; }
    // Changes the progress line of an answer still arriving; nothing else is redrawn.
    void setStreamProgress(std::int64_t progress);
    // The progress line's label while one is shown; null otherwise.
    QLabel* progressLabel() const { return progress; }

    // "Connecting...", "Receiving... 512 B" or "Receiving... 1.5 KB".
    static QString progressText(std::int64_t bytes);
    // "Code" for no language, else the language with every word capitalised ("plain-text" -> "Plain-Text").
    static QString languageTitle(const QString& language);
    // Replaces the clipboard's whole content with the code as plain text.
    static void copyToPasteboard(const QString& code);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* codeBlock(const QString& language, const QString& code);

    ChatMessage message_;
    std::function<void(const QString&)> onInsert;
    QLabel* progress = nullptr;
};

} // namespace tolvarine
