#pragma once
// The one table that knows every standard-library module.

namespace tolvarine {

class Interpreter;

// Binds every module in the interpreter's global scope: those linked into every host (BOUND) on a
// program's first look-up of one of their names, the others at once, in the fixed order.
void registerStandardModules(Interpreter& interpreter);

} // namespace tolvarine
