#pragma once
// Finite State Entropy coding as LZFSE blocks use it: tables built from normalised frequencies (each
// symbol owns a contiguous run of states), and the bit streams, which the encoder writes forwards and
// the decoder reads backwards from the end.

#include "platform/LzfseFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tolvarine::lzfse {

struct FseSymbolEntry {
    std::int8_t bits;
    std::uint8_t symbol;
    std::uint16_t delta;
};

// For L, M and D: the state bits and the value's extra bits are read as one number, state bits on top.
struct FseValueEntry {
    std::uint8_t totalBits;
    std::uint8_t valueBits;
    std::uint16_t delta;
    std::int32_t base;
};

struct FseEncodeEntry {
    std::int32_t threshold; // states below it emit one bit fewer
    std::int32_t bits;
    std::int32_t delta;      // next state = delta + (state >> bits)
    std::int32_t deltaFewer; // the same for one bit fewer
};

// Sum of the frequencies; a table is only usable when it equals the state count.
int frequencySum(std::span<const std::uint16_t> freq);

// Both need frequencies that sum to `states` exactly (a power of two); `table` holds `states` entries.
void buildSymbolDecodeTable(std::span<const std::uint16_t> freq, int states, FseSymbolEntry* table);
void buildValueDecodeTable(std::span<const std::uint16_t> freq, int states, const std::uint8_t* extraBits,
                           const std::int32_t* baseValue, FseValueEntry* table);
// One entry per symbol.
void buildEncodeTable(std::span<const std::uint16_t> freq, int states, FseEncodeEntry* table);

// Scales symbol counts to frequencies that sum to `states`, every symbol that occurs keeping at least 1.
// All zero when nothing occurs.
void normalizeFrequencies(std::span<const std::uint32_t> counts, int states, std::span<std::uint16_t> freq);

// Encodes one symbol: returns the bits to write (count in `bitCount`) and moves the state.
inline std::uint32_t fseEncode(std::uint32_t& state, const FseEncodeEntry& entry, int& bitCount) {
    bool fewer = static_cast<std::int32_t>(state) < entry.threshold;
    int bits = fewer ? entry.bits - 1 : entry.bits;
    std::uint32_t out = state & ((1u << bits) - 1);
    state = static_cast<std::uint32_t>((fewer ? entry.deltaFewer : entry.delta) +
                                       static_cast<std::int32_t>(state >> bits));
    bitCount = bits;
    return out;
}

// Writes bits from the low end of a little-endian stream, appended to `out`.
class FseBitWriter {
public:
    // `maxBytes` bounds what will be written; the room is claimed at once so flushes stay cheap.
    FseBitWriter(std::vector<std::uint8_t>& out, std::size_t maxBytes) : out(out) {
        std::size_t start = out.size();
        out.resize(start + maxBytes + 8);
        next = out.data() + start;
    }
    // At most 64 bits may be pending before a flush.
    void push(std::uint64_t value, int count) {
        accum |= value << pending;
        pending += count;
    }
    void flush() {
        store64(next, accum);
        int whole = pending & ~7;
        next += whole / 8;
        accum = whole == 64 ? 0 : accum >> whole;
        pending -= whole;
    }
    // Writes the last partial byte and trims `out`; returns the header's bit count for the stream (minus
    // the unused high bits of its last byte).
    int finish() {
        flush();
        int bits = 0;
        if (pending > 0) {
            *next++ = static_cast<std::uint8_t>(accum);
            bits = pending - 8;
        }
        out.resize(static_cast<std::size_t>(next - out.data()));
        return bits;
    }

private:
    std::vector<std::uint8_t>& out;
    std::uint8_t* next;
    std::uint64_t accum = 0;
    int pending = 0;
};

// Reads a stream backwards from its end. The stream is taken to be preceded by zero bytes, so refills
// never read outside it; overran() tells whether any of those made-up bits were consumed.
class FseBitReader {
public:
    // `bits` is the header's count for the stream: 0 when the last byte is full, else minus the number
    // of unused high bits. False when the count is out of range or the unused bits are not zero.
    bool init(const std::uint8_t* begin, std::size_t size, int bits) {
        if (bits < -8 || bits > 0) return false;
        start = begin;
        std::size_t window = bits == 0 ? 7 : 8;
        accum = 0;
        for (std::size_t i = 0; i < window && i < size; ++i)
            accum |= static_cast<std::uint64_t>(begin[size - 1 - i]) << (8 * (window - 1 - i));
        phantom = size < window ? static_cast<int>(8 * (window - size)) : 0;
        available = size < window ? 0 : size - window;
        count = static_cast<int>(8 * window) + bits;
        return (accum >> count) == 0;
    }
    // Tops the buffer up to at least 56 bits.
    void refill() {
        int bytes = (63 - count) >> 3;
        if (bytes == 0) return;
        int bitCount = bytes * 8;
        if (available >= static_cast<std::size_t>(bytes)) {
            available -= static_cast<std::size_t>(bytes);
            std::uint64_t incoming = load64(start + available);
            accum = (accum << bitCount) | (incoming & ((std::uint64_t{1} << bitCount) - 1));
        } else {
            std::uint64_t incoming = 0;
            std::size_t missing = static_cast<std::size_t>(bytes) - available;
            for (std::size_t i = 0; i < available; ++i)
                incoming |= static_cast<std::uint64_t>(start[i]) << (8 * (i + missing));
            available = 0;
            phantom += static_cast<int>(8 * missing);
            accum = (accum << bitCount) | incoming;
        }
        count += bitCount;
    }
    std::uint32_t pull(int n) {
        count -= n;
        return static_cast<std::uint32_t>((accum >> count) & ((std::uint64_t{1} << n) - 1));
    }
    bool overran() const { return count < phantom; }

    std::uint8_t decodeSymbol(std::uint32_t& state, const FseSymbolEntry* table) {
        const FseSymbolEntry& entry = table[state];
        state = entry.delta + pull(entry.bits);
        return entry.symbol;
    }
    std::int32_t decodeValue(std::uint32_t& state, const FseValueEntry* table) {
        const FseValueEntry& entry = table[state];
        std::uint32_t bits = pull(entry.totalBits);
        state = entry.delta + (bits >> entry.valueBits);
        return entry.base + static_cast<std::int32_t>(bits & ((1u << entry.valueBits) - 1));
    }

private:
    const std::uint8_t* start = nullptr;
    std::size_t available = 0; // unread bytes in front of the buffer
    std::uint64_t accum = 0;
    int count = 0;   // valid bits in accum, phantom ones included
    int phantom = 0; // made-up zero bits at the bottom of the stream
};

} // namespace tolvarine::lzfse
