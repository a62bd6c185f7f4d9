#pragma once
// Encoding: Base64, hexadecimal, URL percent-encoding, HTML entities, byte arrays in named character
// encodings, integers in bases 2 to 36, and characters and their code points.

namespace tolvarine {

class Interpreter;

void registerEncodingModule(Interpreter& interpreter);

} // namespace tolvarine
