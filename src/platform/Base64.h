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
// Lenient, as mail programs read an attachment: characters outside the alphabet are passed over (RFC
// 2045), and an "=" ends one run of groups, so pieces encoded one after the other ("QUI=Qw==") decode one
// after the other; a last group of one character gives nothing. Never fails.
std::string base64DecodeLenient(std::string_view text);

} // namespace tolvarine
