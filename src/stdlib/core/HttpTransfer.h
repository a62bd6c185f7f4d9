#pragma once
// HTTP for the modules: the transfer of platform/HttpTransfer.h, stopped with the run and trusting the
// run host's extra certificate file.

#include "platform/HttpTransfer.h"

namespace tolvarine {

class Interpreter;

// Runs the transfer on the calling thread, looking at the run's stop flag between short waits.
HttpResult performHttp(const Interpreter& interpreter, const HttpRequest& request);

} // namespace tolvarine
