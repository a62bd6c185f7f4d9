#pragma once
// Standard modules bound when a program first looks up one of their names instead of when its run
// starts: a run pays only for the modules it uses. A module bound late is the module bound at start: the
// same object, the same names marked as the standard library's (hidden from the variable views even
// before the module is bound), and a name the program bound first keeps the program's value.

#include <cstddef>
#include <span>
#include <string_view>

namespace tolvarine {

class Interpreter;

// Binds one module's names in the interpreter's global scope (a register function, or a stand-in).
using ModuleRegistrar = void (*)(Interpreter& interpreter);

// Every standard module in the list's order (StandardModuleList.h), with the module list's count.
std::size_t standardModuleCount();
// The global names the module at `position` binds: its own name, and for Core the functions it adds.
std::span<const std::string_view> standardModuleNames(std::size_t position);

// Hands the interpreter's global scope the registrars, one per module in the list's order (nullptr for a
// module bound some other way); each runs, once, on the first look-up of one of its module's names
// that finds nothing bound.
void bindModulesOnFirstUse(Interpreter& interpreter, std::span<const ModuleRegistrar> registrars);

} // namespace tolvarine
