#pragma once
// How a run talks to its console: the host hands these to the run pipeline, which gives them to the
// interpreter.

#include <functional>
#include <string>

namespace tolvarine {

// Receives every text the program prints (one call per message, without a line end).
using OutputFunction = std::function<void(const std::string& text)>;
// Supplies one line of input for a prompt.
using InputHandler = std::function<std::string(const std::string& prompt)>;

} // namespace tolvarine
