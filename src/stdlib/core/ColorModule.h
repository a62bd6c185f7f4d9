#pragma once
// Color: colour objects (Red, Green, Blue, Alpha, Hex, ToString) made from components, hexadecimal
// texts or hue, saturation and lightness, blended and shaded, and twenty named colours.

#include "language/values/Value.h"

#include <cstdint>

namespace tolvarine {

class Interpreter;

void registerColorModule(Interpreter& interpreter);

// A new "Color" object; components are clamped to 0 through 255, alpha to 0.0 through 1.0 (NaN: 1.0).
InstanceRef makeColorObject(std::int64_t red, std::int64_t green, std::int64_t blue, double alpha);

} // namespace tolvarine
