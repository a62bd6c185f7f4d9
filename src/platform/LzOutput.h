#pragma once
// The output buffer as the LZFSE and LZVN block decoders see it, and the copies they make into it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvarine::lzfse {

// Bytes kept free after `stop` so that copies may move 16 bytes at a time.
inline constexpr std::size_t kOutputSlack = 32;

// Where a decoder writes: a `Bytes` vector, or a ByteBuffer that is not cleared before it is written.
class LzBuffer {
public:
    // Grows or shrinks to `size` bytes, keeping those written; gives the bytes, which may have moved.
    virtual std::uint8_t* resize(std::size_t size) = 0;

protected:
    ~LzBuffer() = default;
};

struct LzOutput {
    LzBuffer* buffer;
    std::uint8_t* data;   // buffer's bytes: the whole output so far, which matches may reach back into
    std::size_t size;     // how many bytes the buffer holds
    std::size_t pos;      // next byte to write
    std::size_t blockEnd; // where the block being decoded must end
    std::size_t stop;     // where decoding stops: blockEnd, or earlier when the caller's limit falls inside

    // Bytes the buffer holds; writes must end kOutputSlack before this.
    std::size_t capacity() const { return size; }

    // Grows the buffer as output is really produced, so a block that only claims a large size costs no
    // memory; may move `data`. `end` is at most stop.
    void makeRoom(std::size_t end) {
        if (end + kOutputSlack <= size) return;
        size = std::max(end + kOutputSlack, std::min(size * 2, stop + kOutputSlack));
        data = buffer->resize(size);
    }
};

// Copies `length` bytes from `distance` back, overlapping as LZ matches do. `room` is how many bytes
// may be written from dst on (the slack included).
inline void copyMatch(std::uint8_t* dst, std::size_t distance, std::size_t length, std::size_t room) {
    const std::uint8_t* src = dst - distance;
    if (distance >= 16 && length + 16 <= room) {
        for (std::size_t i = 0; i < length; i += 16)
            std::memcpy(dst + i, src + i, 16);
    } else if (distance >= 8 && length + 8 <= room) {
        for (std::size_t i = 0; i < length; i += 8)
            std::memcpy(dst + i, src + i, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        for (std::size_t i = 0; i < length; ++i)
            dst[i] = src[i];
    }
}

// Copies literals; `wild` when both sides have 16 bytes to spare past `length`.
inline void copyLiterals(std::uint8_t* dst, const std::uint8_t* src, std::size_t length, bool wild) {
    if (wild && length <= 16) {
        std::memcpy(dst, src, 16);
    } else {
        std::memcpy(dst, src, length);
    }
}

} // namespace tolvarine::lzfse
