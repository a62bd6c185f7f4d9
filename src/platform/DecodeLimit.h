#pragma once
// How much output a decoder may produce. Compressed data can claim any size; nothing is allocated or
// written beyond this limit.

#include <cstddef>

namespace tolvarine {

// The largest archive a package may hold; no caller accepts more decoded bytes than this.
inline constexpr std::size_t kDefaultMaxDecodedSize = 499'999'999;

struct DecodeLimit {
    std::size_t maxSize = kDefaultMaxDecodedSize;
    // A stream that decodes to more than maxSize bytes is refused, unless this is set: then the first
    // maxSize bytes are returned and the rest of the stream is not read. Callers that stored the
    // original length beside the stream read their data back this way, as the system decoders do.
    bool truncate = false;
};

} // namespace tolvarine
