#pragma once
// Encoding: Base64, hexadecimal, URL percent-encoding, HTML entities, byte arrays in named character
// encodings, integers in bases 2 to 36, and characters and their code points.

#include "language/Interpreter.h"
#include "platform/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

void registerEncodingModule(Interpreter& interpreter);

// Standard Base64 ("+", "/", "=" padding, no line breaks).
std::string base64Encode(std::string_view bytes);
// Strict: groups of four characters of the standard alphabet, "=" padding only at the very end, no white
// space anywhere.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace tolvarine
