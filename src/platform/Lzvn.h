#pragma once
// LZVN, the byte-oriented LZ77 coding inside "bvxn" blocks of an LZFSE stream.

#include "platform/LzOutput.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvarine::lzfse {

// Decodes one block's payload into `out` up to `out.stop`. Returns "" on success (out.pos == out.stop)
// or says what is wrong. `previousDistance` is the distance a repeat-match opcode reuses.
std::string lzvnDecodeBlock(std::span<const std::uint8_t> payload, LzOutput& out,
                            std::uint32_t& previousDistance);

// Appends the LZVN payload for `input`, closed by the end-of-stream opcode. Matches reach back at most
// 65535 bytes.
void lzvnEncode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

} // namespace tolvarine::lzfse
