#include "platform/Fse.h"

#include <algorithm>
#include <bit>

namespace tolvarine::lzfse {

namespace {

// A symbol of frequency f reads k or k - 1 bits per state, where states <= f << k < 2 * states.
int shiftFor(int frequency, int states) {
    return std::countl_zero(static_cast<std::uint32_t>(frequency)) -
           std::countl_zero(static_cast<std::uint32_t>(states));
}

// Calls entry(symbol, bits, delta) for every state in order. The j-th state of a symbol of frequency f
// leads to the states ((f + j) << bits) - states + (bits read), which together cover all states once.
template <typename Entry> void forEachState(std::span<const std::uint16_t> freq, int states, Entry&& entry) {
    for (std::size_t symbol = 0; symbol < freq.size(); ++symbol) {
        int f = freq[symbol];
        if (f == 0) continue;
        int k = shiftFor(f, states);
        int fewerFrom = ((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j) {
            if (j < fewerFrom)
                entry(symbol, k, ((f + j) << k) - states);
            else
                entry(symbol, k - 1, (j - fewerFrom) << (k - 1));
        }
    }
}

} // namespace

int frequencySum(std::span<const std::uint16_t> freq) {
    int sum = 0;
    for (std::uint16_t f : freq)
        sum += f;
    return sum;
}

void buildSymbolDecodeTable(std::span<const std::uint16_t> freq, int states, FseSymbolEntry* table) {
    forEachState(freq, states, [&](std::size_t symbol, int bits, int delta) {
        *table++ = FseSymbolEntry{static_cast<std::int8_t>(bits), static_cast<std::uint8_t>(symbol),
                                  static_cast<std::uint16_t>(delta)};
    });
}

void buildValueDecodeTable(std::span<const std::uint16_t> freq, int states, const std::uint8_t* extraBits,
                           const std::int32_t* baseValue, FseValueEntry* table) {
    forEachState(freq, states, [&](std::size_t symbol, int bits, int delta) {
        *table++ = FseValueEntry{static_cast<std::uint8_t>(bits + extraBits[symbol]), extraBits[symbol],
                                 static_cast<std::uint16_t>(delta), baseValue[symbol]};
    });
}

void buildEncodeTable(std::span<const std::uint16_t> freq, int states, FseEncodeEntry* table) {
    // The inverse of the decoder's step: from the state x the decoder will be in next, the encoder
    // writes the low bits of x + states and moves to the state of this symbol that leads there.
    int offset = 0;
    for (std::size_t symbol = 0; symbol < freq.size(); ++symbol) {
        int f = freq[symbol];
        if (f == 0) {
            table[symbol] = FseEncodeEntry{0, 0, 0, 0};
            continue;
        }
        int k = shiftFor(f, states);
        table[symbol] = FseEncodeEntry{(f << k) - states, k, offset - f + (states >> k),
                                       k > 0 ? offset - f + (states >> (k - 1)) : 0};
        offset += f;
    }
}

void normalizeFrequencies(std::span<const std::uint32_t> counts, int states, std::span<std::uint16_t> freq) {
    std::uint64_t total = 0;
    for (std::uint32_t c : counts)
        total += c;
    std::fill(freq.begin(), freq.end(), 0);
    if (total == 0) return;
    int sum = 0;
    std::size_t largest = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] == 0) continue;
        std::uint64_t scaled = (static_cast<std::uint64_t>(counts[s]) * states + total / 2) / total;
        freq[s] = static_cast<std::uint16_t>(std::max<std::uint64_t>(scaled, 1));
        sum += freq[s];
        if (counts[s] > counts[largest]) largest = s;
    }
    // Rounding leaves a small excess or shortfall; the most frequent symbol absorbs it where it can, since
    // a change there costs the least per occurrence.
    int excess = sum - states;
    if (excess < 0 || freq[largest] > excess * 2) {
        freq[largest] = static_cast<std::uint16_t>(freq[largest] - excess);
        return;
    }
    while (excess > 0) {
        std::size_t biggest = 0;
        for (std::size_t s = 1; s < freq.size(); ++s)
            if (freq[s] > freq[biggest]) biggest = s;
        int take = std::min(excess, std::max(1, freq[biggest] / 4));
        freq[biggest] = static_cast<std::uint16_t>(freq[biggest] - take);
        excess -= take;
    }
}

} // namespace tolvarine::lzfse
