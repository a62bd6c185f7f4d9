#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding): the one codec the Encoding and Compression modules,
// the mail decoder and the outgoing mail builder share.

#include "platform/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

// Standard Base64 ("+", "/", "=" padding, no line breaks).
std::string base64Encode(std::string_view bytes);
// Strict: groups of four characters of the standard alphabet, "=" padding only at the very end, no white
// space anywhere.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace tolvarine
