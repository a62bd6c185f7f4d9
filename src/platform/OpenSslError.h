#pragma once
// The description OpenSSL gives for its most recent failure, for error messages.

#include <string>

namespace tolvarine {

// Takes and clears the thread's OpenSSL error queue; `fallback` when the queue is empty.
std::string takeOpenSslError(const char* fallback);

} // namespace tolvarine
