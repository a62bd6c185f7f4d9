#pragma once
// Whether two byte ranges of one length are the same, for the short keys and needles the language
// compares most (map keys, the texts a search looks for): up to 16 bytes in two loads from each end that
// may overlap, more by memcmp.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolvarine {

inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    const auto load = [](const char* p, auto word) {
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    if (n >= 8) {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        return load(a, std::uint64_t()) == load(b, std::uint64_t()) &&
               load(a + n - 8, std::uint64_t()) == load(b + n - 8, std::uint64_t());
    }
    if (n >= 4)
        return load(a, std::uint32_t()) == load(b, std::uint32_t()) &&
               load(a + n - 4, std::uint32_t()) == load(b + n - 4, std::uint32_t());
    if (n >= 2)
        return load(a, std::uint16_t()) == load(b, std::uint16_t()) &&
               load(a + n - 2, std::uint16_t()) == load(b + n - 2, std::uint16_t());
    return n == 0 || *a == *b;
}

} // namespace tolvarine
