#pragma once
// Hexadecimal texts of byte buffers: the lower-case form every digest, key and sealed box is shown in,
// and the readers of keys, sealed texts, secret values and package salts.

#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvarine {

// Two lower-case digits per byte ("%02x"), in order, no separator; no bytes give "".
std::string hexString(std::span<const std::uint8_t> bytes);

// One chunk of text read as an unsigned 8-bit number in the given radix (2 to 36): an optional "+" or
// "-", then digits 0-9, a-z, A-Z; the value must stay within 0 to 255 at every step, so "-0" is the
// only negative text that reads. Nothing for an empty chunk, a lone sign or a digit outside the radix.
std::optional<std::uint8_t> parseUInt8Radix(std::string_view chunk, int radix);

// Strict reader: an even number of hexadecimal digits (either case), nothing else. Empty text gives
// zero bytes.
std::optional<Bytes> hexBytes(std::string_view text);

// Forgiving reader used for stored values: the UTF-8 text is cut into chunks of two characters from
// the start (the last chunk is one character when the count is odd), each chunk is read with
// parseUInt8Radix(chunk, 16), and a chunk that does not read is skipped.
Bytes hexChunkBytes(std::string_view text);

} // namespace tolvarine
