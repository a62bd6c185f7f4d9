#pragma once
// The IDE's commands and the one process-wide bus that carries them from the menus and the toolbar to
// the main windows. A command posted from a window's own menu bar or toolbar names that window and only
// it answers; a command posted without a window reaches every open main window.

#include <QObject>
#include <QString>
#include <span>

namespace tolvarine {

// X(command, notification name, menu, title, shortcut, divider before the item)
#define TOLVARINE_COMMANDS(X)                                                                                \
    X(newFile, "tolvarineNewFile", file, "New File", "Ctrl+N", true)                                         \
    X(openFile, "tolvarineOpenFile", file, "Open File...", "Ctrl+O", false)                                  \
    X(saveFile, "tolvarineSaveFile", file, "Save", "Ctrl+S", true)                                           \
    X(saveFileAs, "tolvarineSaveFileAs", file, "Save As...", "Ctrl+Shift+S", false)                          \
    X(projectSettings, "tolvarineProjectSettings", file, "Project Settings...", "Ctrl+Shift+,", true)        \
    X(find, "tolvarineFind", edit, "Find & Replace", "Ctrl+F", true)                                         \
    X(run, "tolvarineRun", run, "Run Code", "Ctrl+R", false)                                                 \
    X(runDebug, "tolvarineRunDebug", run, "Run & Debug", "Ctrl+Shift+R", false)                              \
    X(stop, "tolvarineStop", run, "Stop", "Ctrl+.", false)                                                   \
    X(clearConsole, "tolvarineClearConsole", run, "Clear Console", "Ctrl+K", true)                           \
    X(exportApp, "tolvarineExportApp", run, "Export App...", "Ctrl+Shift+E", true)                           \
    X(toggleNavigator, "tolvarineToggleNavigator", view, "Toggle Navigator", "Ctrl+1", true)                 \
    X(toggleConsole, "tolvarineToggleConsole", view, "Show Console", "Ctrl+Shift+C", false)                  \
    X(toggleDebugger, "tolvarineToggleDebugger", view, "Show Debugger", "Ctrl+Shift+D", false)               \
    X(toggleInspector, "tolvarineToggleInspector", view, "Toggle Inspector", "Ctrl+Shift+I", false)          \
    X(toggleClaudeChat, "tolvarineToggleClaudeChat", view, "Show AI Chat", "Ctrl+L", true)

enum class Command {
#define TOLVARINE_COMMAND_ENUM(name, notification, menu, title, shortcut, divider) name,
    TOLVARINE_COMMANDS(TOLVARINE_COMMAND_ENUM)
#undef TOLVARINE_COMMAND_ENUM
};

enum class CommandMenu { file, edit, run, view };

struct CommandInfo {
    Command command;
    const char* notification;
    CommandMenu menu;
    const char* title;
    const char* shortcut;
    bool dividerBefore;
};

// Every command in menu order.
std::span<const CommandInfo> allCommands();
const CommandInfo& commandInfo(Command command);

class CommandBus : public QObject {
    Q_OBJECT
public:
    static CommandBus& shared();

    // `window` null: every main window answers.
    void post(Command command, QObject* window = nullptr);

Q_SIGNALS:
    void posted(tolvarine::Command command, QObject* window);
};

} // namespace tolvarine
