#pragma once
// The one test of UTF-8 that the language core and the mail decoding share.

#include <string_view>

namespace tolvarine {

// Whether a byte sequence is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

} // namespace tolvarine
