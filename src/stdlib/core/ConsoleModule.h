#pragma once
// Console: lines, partial lines, level-marked lines and tables written through the interpreter's output
// with the console's line markers, and a line of input.

#include "language/values/Value.h"

namespace tolvarine {

class Interpreter;

void registerConsoleModule(Interpreter& interpreter);

// Console.WriteLine, whose body the global Print shares.
TolvarineValue consoleWriteLine(Arguments args, Interpreter& interpreter);

} // namespace tolvarine
