#pragma once
// Form: real windows for programs. Form.Window describes a window, its Add methods its controls; Show
// builds it on the GUI thread and runs the program's handlers for its events on the run thread until the
// windows it serves are closed. Also timers, background tasks, live control objects and five dialogs.

#include "language/values/Value.h"

#include <string>

namespace tolvarine {

class Interpreter;

void registerFormModule(Interpreter& interpreter);

// The structural form of an error for the "[ERROR] Callback" line: the case name and its fields as they
// print, as runtimeError("boom", line: 4).
std::string structuralErrorText(const TolvarineError& error);

} // namespace tolvarine
