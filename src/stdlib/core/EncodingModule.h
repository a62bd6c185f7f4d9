#pragma once
// Encoding: Base64, hexadecimal, URL percent-encoding, HTML entities, byte arrays in named character
// encodings, integers in bases 2 to 36, and characters and their code points.

#include "language/Interpreter.h"

namespace tolvarine {

void registerEncodingModule(Interpreter& interpreter);

} // namespace tolvarine
