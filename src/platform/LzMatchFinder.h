#pragma once
// Greedy LZ77 parsing with a one-step lazy check, shared by the LZVN and LZFSE encoders: the input
// becomes a series of literal runs, each followed by a match into the bytes before it.

#include <cstdint>
#include <functional>
#include <span>

namespace tolvarine::lzfse {

struct LzSequence {
    std::uint32_t literals; // bytes copied as they are, starting where the previous match ended
    std::uint32_t match;    // then this many bytes from `distance` back; 0 only in the last sequence
    std::uint32_t distance;
};

struct LzMatchFinderOptions {
    std::uint32_t minMatch = 4; // 3 or 4
    std::uint32_t maxDistance = 65535;
    std::uint32_t goodMatch = 64; // a match this long is taken without looking one byte further
    int hashBits = 14;
};

// The input must be shorter than 2^31 bytes. Matches are as long as the data allows; the caller splits
// them to fit its format.
void findMatches(std::span<const std::uint8_t> input, const LzMatchFinderOptions& options,
                 const std::function<void(const LzSequence&)>& sink);

} // namespace tolvarine::lzfse
