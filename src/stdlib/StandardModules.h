#pragma once
// The one table that knows every standard-library module.

namespace tolvarine {

class Interpreter;

// Calls each module's registration function once, in the fixed order (Core first, Markdown last).
void registerStandardModules(Interpreter& interpreter);

} // namespace tolvarine
