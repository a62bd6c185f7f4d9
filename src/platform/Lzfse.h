#pragma once
// Our LZFSE codec. It reads every standard LZFSE stream (uncompressed, LZVN and both versions of
// compressed LZFSE blocks, in any sequence, closed by the end-of-stream marker) and writes standard
// streams that any LZFSE decoder reads.

#include "platform/ByteBuffer.h"
#include "platform/DecodeLimit.h"
#include "platform/Result.h"

#include <cstdint>
#include <span>

namespace tolvarine {

// One whole stream: an uncompressed or LZVN block for small inputs, compressed LZFSE blocks (falling
// back to uncompressed ones where those are smaller) for larger ones.
Bytes lzfseEncode(std::span<const std::uint8_t> input);

// Decodes one whole stream. Truncated, corrupt or over-limit input gives an error naming the fault and
// the offset of the block where it was found.
Result<Bytes> lzfseDecode(std::span<const std::uint8_t> input, DecodeLimit limit = {});
// The same into memory that is not cleared first (large outputs: see ByteBuffer).
Result<ByteBuffer> lzfseDecodeToBuffer(std::span<const std::uint8_t> input, DecodeLimit limit = {});

} // namespace tolvarine
