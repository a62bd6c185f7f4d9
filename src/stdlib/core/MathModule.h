#pragma once
// Math: the usual functions, rounding, minimum and maximum, secure random numbers and four constants;
// also the one defined conversion of a computed double to an integer that modules share.

#include <cstdint>

namespace tolvarine {

class Interpreter;

void registerMathModule(Interpreter& interpreter);

// A double turned into an integer without undefined behaviour: the fraction is cut off toward zero,
// values beyond the 64-bit range give the nearest end of it, and NaN gives 0.
std::int64_t integerFromDouble(double value);

} // namespace tolvarine
