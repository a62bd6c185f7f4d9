/*
 * Holds the command table, expanded once from the command list, and the single bus whose signal
 * hands a posted command to its listeners.
 */
#include "app/CommandBus.h"

namespace tolvarine {

std::span<const CommandInfo> allCommands() {
    static const CommandInfo table[] = {
#define TOLVARINE_COMMAND_ROW(name, notification, menu, title, shortcut, divider)                            \
    {Command::name, notification, CommandMenu::menu, title, shortcut, divider},
        TOLVARINE_COMMANDS(TOLVARINE_COMMAND_ROW)
#undef TOLVARINE_COMMAND_ROW
    };
    return table;
}

const CommandInfo& commandInfo(Command command) {
    // Enum and table expand from the same list, so a command's value is its row: newFile is 0,
    // openFile 1.
    return allCommands()[static_cast<std::size_t>(command)];
}

CommandBus& CommandBus::shared() {
    static CommandBus* bus = new CommandBus(); // lives to the end of the process
    return *bus;
}

void CommandBus::post(Command command, QObject* window) {
    Q_EMIT posted(command, window);
}

} // namespace tolvarine
