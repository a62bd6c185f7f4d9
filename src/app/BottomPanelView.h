#pragma once
// The panel below a main window's editor: a header with the Console, Debugger, AI Chat and Search tabs,
// the run indicator, the error badge and the buttons of the tab on show, above the panel of the selected
// tab. It takes the window's subjects it shows, not the whole window: the runs and their console, the
// chat, the layout (the selected tab is its `bottomPanel`), the document on show (the debugger's file) and
// the project search. The panel of a tab is made anew each time the tab is chosen.

#include "ide/state/AppStateRecords.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tolvarine {

class Capsule;
class ChatState;
class ConsoleRows;
class ConsoleView;
class DebuggerView;
class EditorState;
class ProgramRunState;
class SearchState;
class Spinner;
class WindowLayout;

class BottomPanelView : public QWidget {
    Q_OBJECT
public:
    BottomPanelView(ProgramRunState& run, ChatState& chat, WindowLayout& layout, EditorState& editor,
                    SearchState& search, QWidget* parent = nullptr);
    ~BottomPanelView() override;

    Capsule& tabButton(BottomPanel panel) const;
    QWidget* shownPanel() const { return panel; }
    // The panels, while their tab is selected; null otherwise.
    ConsoleView* consoleView() const;
    DebuggerView* debuggerView() const;
    ConsoleRows& consoleRows() const { return *rows; }
    QToolButton& copyButton() const { return *copy; }
    QToolButton& clearButton() const { return *clear; }
    QToolButton& clearChatButton() const { return *clearChat; }
    QWidget& errorBadge() const;
    QLabel& runningLabel() const { return *running; }

private:
    void showSelected();
    void refreshHeader();
    void feedConsole();

    ProgramRunState& run;
    ChatState& chat;
    WindowLayout& windowLayout;
    EditorState& editor;
    SearchState& search;
    std::unique_ptr<ConsoleRows> rows;
    std::optional<quint64> fedResets; // the console text the rows were last made from
    std::vector<std::pair<BottomPanel, Capsule*>> tabs; // in the header's order
    Spinner* spinner;
    QLabel* running;
    Capsule* badge;
    QToolButton* copy;
    QToolButton* clear;
    QToolButton* clearChat;
    QVBoxLayout* body;
    QWidget* panel = nullptr;
    std::optional<BottomPanel> shownTab;
};

} // namespace tolvarine
