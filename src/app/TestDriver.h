#pragma once
// A script that drives the running IDE the way a person would, for the end-to-end tests: the environment
// variable TOLVARINE_TEST_SCRIPT names the script file; without it nothing happens.

namespace tolvarine {

class WindowRouter;

void startTestDriverFromEnvironment(WindowRouter& router);

} // namespace tolvarine
