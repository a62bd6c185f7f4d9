#pragma once
// The one test of UTF-8 that the language core and the mail decoding share, the one place where a cut is
// moved back so that it splits no code point, and the small helpers every reader of escapes uses: a
// hexadecimal digit's value and a code point appended as UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <unicode/utf8.h>

namespace tolvarine {

// The value of a hexadecimal digit (either case), or -1 for any other character.
constexpr int hexDigitValue(char32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a') + 10;
    if (c >= 'A' && c <= 'F') return int(c - 'A') + 10;
    return -1;
}
// `c` (at most U+10FFFF; a surrogate is written as its three bytes) appended as UTF-8.
inline void appendUtf8(std::string& out, char32_t c) {
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    out.append(bytes, std::size_t(length));
}

// The first byte at or after `from` that is not ASCII, or the text's size: mostly ASCII texts are passed
// eight bytes at a step.
std::size_t firstHighByte(std::string_view text, std::size_t from);

// Whether a byte sequence is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The last place at or before `at` where `text` may be cut without splitting a code point: `at` itself,
// or the lead byte of the sequence that the bytes before `at` leave unfinished. Only the bytes before
// `at` are read, so `at` may be the end of a text that was itself cut short (`text.size()`: the length
// without an unfinished sequence at the end). Bytes that can never become well-formed UTF-8 are a code
// point each: a cut beside them stays where it is, however many of them stand before it.
std::size_t codePointStartAtOrBefore(std::string_view text, std::size_t at);

} // namespace tolvarine
