#pragma once
// Console: lines, partial lines, level-marked lines and tables written through the interpreter's output
// with the console's line markers, and a line of input.

#include "language/Interpreter.h"

#include <functional>
#include <string>

namespace tolvarine {

void registerConsoleModule(Interpreter& interpreter);

// Console.WriteLine, whose body the global Print shares.
TolvarineValue consoleWriteLine(Arguments args, Interpreter& interpreter);

// The input dialog that ReadLine falls back on when the host gave the interpreter no input handler. A GUI
// host installs one (it is called on the run thread and must reach the main thread itself); without one,
// ReadLine answers the empty text, as a cancelled dialog does.
using ConsoleInputDialog = std::function<std::string(const std::string& prompt)>;
void setConsoleInputDialog(ConsoleInputDialog dialog);

} // namespace tolvarine
