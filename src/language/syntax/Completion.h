#pragma once

#include <cstdint>

namespace tolvarine {

// How a statement ended. Return, Break and Continue travel outward as completions; only when one must
// leave a call (a Break inside a Sub called from a loop) is it thrown as a TolvarineError signal.
enum class Completion : std::uint8_t { normal, breakLoop, continueLoop, returnValue };

} // namespace tolvarine
