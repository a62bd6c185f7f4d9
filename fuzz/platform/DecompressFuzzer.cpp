// The zlib, LZ4 and xz decoders behind one interface: any bytes give an error or output within the
// limit, and any bytes round-trip through their encoders. The first byte picks the algorithm.

#include "platform/Compression.h"

#include <cstdint>
#include <cstdlib>
#include <span>

using tolvarine::Bytes;
using tolvarine::CompressionAlgorithm;
using tolvarine::DecodeLimit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr CompressionAlgorithm kAlgorithms[] = {
        CompressionAlgorithm::Zlib, CompressionAlgorithm::Lz4, CompressionAlgorithm::Lzma};
    CompressionAlgorithm algorithm = kAlgorithms[data[0] % 3];
    bool truncate = data[0] & 0x80;
    std::span<const std::uint8_t> input(data + 1, size - 1);
    constexpr std::size_t kLimit = 1 << 20;

    auto decoded = tolvarine::decompressBuffer(algorithm, input, DecodeLimit{kLimit, truncate});
    if (decoded && decoded.value().size() > kLimit) std::abort();

    auto compressed = tolvarine::compressBuffer(algorithm, input);
    if (!compressed) std::abort();
    auto back = tolvarine::decompressBuffer(algorithm, compressed.value(), DecodeLimit{input.size()});
    if (!back || back.value() != Bytes(input.begin(), input.end())) std::abort();
    return 0;
}
