#pragma once
// One message of the chat panel: who wrote it, then its text split at code fences into text parts and
// code blocks (each with its language, line count, copy and "Insert"), or, for an answer still arriving,
// the progress line. The bubble keeps no state beyond what it was made with.

#include "ide/state/AppStateRecords.h"
#include "platform/ConsoleBounds.h"

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;
class QTextEdit;

namespace tolvarine {

// Lines of a code block shown before the "... N more lines" note, and the characters of each one.
inline constexpr int kShownCodeLines = 15;
inline constexpr int kShownLineLength = 1000;
// Parts of a message shown one by one; the rest of a longer answer is one plain view of its text, so
// that what the bubble holds grows with the text, not with its number of blocks.
inline constexpr std::size_t kShownParts = 40;
// A text longer than this is shown in a scrolling view of its own, laid out as far as it is seen.
inline constexpr qsizetype kLongText = 20000;
// The characters of one line of text shown: a line is laid out whole however little of it is seen, so a
// longer one is shown cut, and the part's Copy takes its whole text.
inline constexpr qsizetype kShownTextLineLength = 10000;
// The most of an answer under way the bubble shows before its end.
inline constexpr qsizetype kShownStreamText = 256 * 1024;

class MessageBubble : public QFrame {
    Q_OBJECT
public:
    MessageBubble(const ChatMessage& message, std::int64_t streamProgress,
                  std::function<void(const QString&)> onInsert, QWidget* parent = nullptr);

    const ChatMessage& message() const { return message_; }
    // Changes the progress line of an answer still arriving; nothing else is redrawn.
    void setStreamProgress(std::int64_t progress);
    // Adds text of the answer still arriving at the end of what it shows (each piece costs its own
    // length, never the whole text's).
    void appendStreamText(QStringView text);
    // The progress line's label while one is shown; null otherwise.
    QLabel* progressLabel() const { return progress; }
    // The text shown of an answer still arriving.
    QString streamText() const;

    // "Connecting...", "Receiving... 512 B" or "Receiving... 1.5 KB".
    static QString progressText(std::int64_t bytes);
    // "Code" for no language, else the language with every word capitalised ("plain-text" -> "Plain-Text").
    static QString languageTitle(const QString& language);
    // Replaces the clipboard's whole content with the code as plain text.
    static void copyToPasteboard(const QString& code);
    // The text with every line longer than `length`, or with a cluster too long to lay out quickly, cut
    // there and ended with an ellipsis; the text itself when no line is cut.
    static QString cutLongLines(const QString& text, qsizetype length);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* codeBlock(const QString& language, const QString& code, bool insertable);
    // A stretch of text under the object name `name`: a label, or a scrolling view when long; lines too
    // long to lay out are shown cut, with a note and a Copy of the whole text.
    QWidget* textPart(const QString& text, bool scrolling, const QString& name);

    ChatMessage message_;
    std::function<void(const QString&)> onInsert;
    QLabel* progress = nullptr;
    QTextEdit* streamed = nullptr;
    qsizetype streamedLength = 0;
    ShownLineMeter streamedLine{std::size_t(kShownTextLineLength)}; // the last line shown
};

} // namespace tolvarine
