#pragma once
// The debugger panel of a window: step controls and the paused line over three pages (variables,
// breakpoints, call stack) and a state badge. It keeps no debugger state: it shows the window's engine
// and calls its operations. Its own state is the page shown, the line field and the chosen variable.

#include "language/debugger/DebugEngine.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QFrame;
class QStackedWidget;
class QToolButton;

namespace tolvarine {

class BreakpointsPage;
class CallStackPage;
class Capsule;
class DebugEngineObserver;
class VariablesPage;

// command, symbol, tooltip, key (the main window's shortcut while a run is paused; empty: none)
#define TOLVARINE_DEBUGGER_COMMANDS(X)                                                                       \
    X(continueRun, "play.fill", "Continue (F5)", "F5")                                                       \
    X(stepOver, "arrow.turn.down.right", "Step Over (F6)", "F6")                                             \
    X(stepInto, "arrow.down.to.line", "Step Into (F7)", "F7")                                                \
    X(stepOut, "arrow.up.to.line", "Step Out (F8)", "F8")                                                    \
    X(stop, "stop.fill", "Stop Debugger", "")

enum class DebuggerCommand {
#define TOLVARINE_DEBUGGER_COMMAND_ENUM(name, symbol, tip, key) name,
    TOLVARINE_DEBUGGER_COMMANDS(TOLVARINE_DEBUGGER_COMMAND_ENUM)
#undef TOLVARINE_DEBUGGER_COMMAND_ENUM
};

// What a debugger button does to the engine; the stepping commands act only while the run is paused.
void runDebuggerCommand(DebugEngine& engine, DebuggerCommand command);

// Actions for the debugger commands that have a key, made for `window` (shortcuts that work wherever the
// focus is in it) and enabled while the observed engine is paused. The window owns them; the observer
// must outlive them.
std::vector<QAction*> addDebuggerShortcuts(DebugEngineObserver& observer, QWidget& window);

class DebuggerView : public QWidget {
    Q_OBJECT
public:
    enum Tab { variablesTab = 0, breakpointsTab = 1, callStackTab = 2 };

    DebuggerView(DebugEngine& engine, const QString& currentFileName, QWidget* parent = nullptr);
    ~DebuggerView() override;

    void setCurrentFileName(const QString& name);
    // Where a line of the run (of the named file) stands in the text now: the badge and the call stack
    // name the lines the editor shows, after the edits made while the run is paused. Call
    // `showMovedLines` when an edit moved lines; without a mapping the run's own lines show.
    using LineMapping = std::function<std::int64_t(const std::string& fileName, std::int64_t line)>;
    void setLineMapping(LineMapping mapping);
    void showMovedLines();
    int selectedTab() const { return selectedTab_; }
    void selectTab(int index);

    QToolButton& commandButton(DebuggerCommand command) const;
    Capsule& stateBadge() const { return *stateBadge_; }
    Capsule& pausedBadge() const { return *pausedBadge_; }
    Capsule& tabButton(int index) const { return *tabs[std::size_t(index)]; }
    VariablesPage& variablesPage() const { return *variables; }
    BreakpointsPage& breakpointsPage() const { return *breakpoints; }
    CallStackPage& callStackPage() const { return *callStack; }

    // The variable last chosen and whether its detail is open.
    const std::optional<InspectedVariable>& selectedVariable() const { return chosen; }
    bool isDetailShown() const;
    QFrame* detailPopup() const { return popup.get(); }
    void openVariableDetail(const InspectedVariable& variable);

private:
    void updateControls();
    void showCallStack();
    std::int64_t shownLine(const std::string& fileName, std::int64_t line) const;

    DebugEngine& engine;
    std::unique_ptr<DebugEngineObserver> observer;
    LineMapping lineMapping;
    int selectedTab_ = variablesTab;
    std::vector<QToolButton*> buttons;
    std::vector<Capsule*> tabs;
    Capsule* pausedBadge_;
    Capsule* stateBadge_;
    QStackedWidget* pages;
    VariablesPage* variables;
    BreakpointsPage* breakpoints;
    CallStackPage* callStack;
    std::optional<InspectedVariable> chosen;
    std::unique_ptr<QFrame> popup;
};

} // namespace tolvarine
