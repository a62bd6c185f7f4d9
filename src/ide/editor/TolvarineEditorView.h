#pragma once
// The editor of the open source file: the code editor set up for Tolvarine (its colouring, the dark
// and light themes, minimap and wrapping), showing error lines and the paused line as messages,
// reporting the caret and scrolling to requested lines. It works on the values it is given; the
// window's binding feeds it from the window state.

#include "ide/editor/CodeEditor.h"

#include <QList>
#include <optional>

namespace tolvarine {

class TolvarineEditorView : public CodeEditor {
    Q_OBJECT
public:
    explicit TolvarineEditorView(QWidget* parent = nullptr);

    // One-based lines to mark as errors; a repeated line gives a message of its own.
    void setErrorLines(const QList<qint64>& lines);
    const QList<qint64>& errorLines() const { return errorLines_; }
    void setDebugPausedLine(std::optional<qint64> line);
    std::optional<qint64> debugPausedLine() const { return pausedLine; }
    void setDarkTheme(bool dark);
    bool isDarkTheme() const { return theme().isDark; }
    // Acts on a pending request to bring a one-based line into view: none does nothing; a line outside
    // the text is clamped to it. Then `scrollRequestHandled` tells the requester to clear its request.
    void handleScrollRequest(std::optional<qint64> line);

signals:
    void scrollRequestHandled();

private:
    void updateMessages();

    QList<qint64> errorLines_;
    std::optional<qint64> pausedLine;
};

} // namespace tolvarine
