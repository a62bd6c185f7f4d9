/*
 * Turns error lines and the paused line into the code editor's messages. Both setters store their
 * value and rebuild the whole list from both fields, so changing one keeps the other's messages;
 * an unchanged value stops early and spares the rebuild.
 */
#include "ide/editor/TolvarineEditorView.h"

namespace tolvarine {

TolvarineEditorView::TolvarineEditorView(QWidget* parent) : CodeEditor(makeLanguageConfiguration(), parent) {}

void TolvarineEditorView::setErrorLines(const QList<qint64>& lines) {
    if (lines == errorLines_) return;
    errorLines_ = lines;
    updateMessages();
}

void TolvarineEditorView::setDebugPausedLine(std::optional<qint64> line) {
    if (line == pausedLine) return;
    pausedLine = line;
    updateMessages();
}

void TolvarineEditorView::setDarkTheme(bool dark) {
    if (dark != theme().isDark) setTheme(dark ? makeDarkTheme() : makeLightTheme());
}

void TolvarineEditorView::handleScrollRequest(std::optional<qint64> line) {
    // Without a request no signal goes out; otherwise it follows the scrolling.
    if (!line) return;
    showLine(*line);
    emit scrollRequestHandled();
}

void TolvarineEditorView::updateMessages() {
    std::vector<EditorMessage> messages;
    auto zeroBased = [](qint64 n) { return int(std::clamp<qint64>(n - 1, 0, INT_MAX)); };
    for (qint64 n : errorLines_)
        messages.push_back({EditorMessage::Kind::error, zeroBased(n), 0, 1, tr("Error in line %1").arg(n)});
    if (pausedLine)
        messages.push_back({EditorMessage::Kind::live, zeroBased(*pausedLine), 0, 1,
                            tr("▶ Paused at line %1").arg(*pausedLine)});
    setMessages(std::move(messages));
}

} // namespace tolvarine
