#pragma once
// A script that drives the running IDE the way a person would, for the end-to-end tests: the environment
// variable TOLVARINE_TEST_SCRIPT names the script file; without it nothing happens.

namespace tolvarine {

class WindowRouter;

void startTestDriverFromEnvironment(WindowRouter& router);
// With TOLVARINE_STARTUP_REPORT set: when the first main window has painted, prints
// "first-paint-ms <wall clock in ms since the epoch>" and ends the program (the start-up benchmark).
void startStartupReportFromEnvironment(WindowRouter& router);

} // namespace tolvarine
