#pragma once
// System: sleeping, ending the program, environment variables, the clock, and three values that describe
// the machine.

#include "language/Interpreter.h"

#include <functional>
#include <optional>

namespace tolvarine {

void registerSystemModule(Interpreter& interpreter);

// How System.Exit ends a program. Without a handler it ends the run only: the run stops as if the user had
// stopped it, and the status waits in `programExitStatus` for the host's report. That is what the IDE
// wants (an Exit must never close its unsaved editors). A runtime window and the test host install a
// handler that ends their process with the status; it is called on the run thread and need not return.
using ProgramExitHandler = std::function<void(int status)>;
void setProgramExitHandler(ProgramExitHandler handler);

// The status the program passed to System.Exit, when its run ended that way (read it before the
// interpreter goes, as in RunRequest::whenEnded).
std::optional<int> programExitStatus(const Interpreter& interpreter);

} // namespace tolvarine
