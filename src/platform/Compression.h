#pragma once
// One-shot compression of byte buffers with the four algorithms programs and packages use: zlib (a raw
// DEFLATE stream, no header or checksum), LZ4 (one raw LZ4 block), LZMA (an xz stream) and LZFSE.

#include "platform/DecodeLimit.h"
#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace tolvarine {

enum class CompressionAlgorithm { Zlib, Lz4, Lzma, Lzfse };

// Fails when the algorithm cannot take the input or its output would exceed maxOutputSize.
Result<Bytes> compressBuffer(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                             std::size_t maxOutputSize = std::numeric_limits<std::size_t>::max());

// Decodes one whole stream. Truncated or corrupt input, bytes after the end of the stream, and output
// beyond the limit (unless the limit truncates) give an error naming the algorithm and the fault.
Result<Bytes> decompressBuffer(CompressionAlgorithm algorithm, std::span<const std::uint8_t> input,
                               DecodeLimit limit = {});

} // namespace tolvarine
