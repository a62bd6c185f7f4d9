#pragma once
// System: sleeping, ending the program, environment variables, the clock, and three values that describe
// the machine.

namespace tolvarine {

class Interpreter;

// System.Exit records its status in the run's state (RunOutcome::exitStatus reports it) and hands it to
// the host's programExit; the run then ends as stopped.
void registerSystemModule(Interpreter& interpreter);

} // namespace tolvarine
