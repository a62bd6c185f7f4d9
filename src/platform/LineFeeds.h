#pragma once
// Line feeds in UTF-16 text, eight units at a step: the console counts and cuts a program's output by its
// lines, a hundred thousand of them a second under a flood, and a search call per line cost more than
// the lines themselves.

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvarine {

namespace lineFeedsDetail {

#if defined(__SSE2__)
// Bit 2i set where unit i of the eight at `at` is a line feed.
inline std::uint32_t lineFeedMask(const char16_t* at) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_set1_epi16(0x0A)))) & 0x5555u;
}
// The bits set in such a mask, without the library call std::popcount makes on a plain x86-64 build.
inline std::uint32_t maskCount(std::uint32_t mask) {
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask & 0x0F0Fu) + ((mask >> 4) & 0x0F0Fu);
    return (mask & 0xFFu) + (mask >> 8);
}
#endif

} // namespace lineFeedsDetail

inline std::size_t countLineFeeds(const char16_t* text, std::size_t size) {
    std::size_t count = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 8 <= size; at += 8)
        count += lineFeedsDetail::maskCount(lineFeedsDetail::lineFeedMask(text + at));
#endif
    for (; at < size; ++at)
        count += text[at] == u'\n';
    return count;
}

// The index just after the `count`-th line feed (from 1), or `size` when the text holds fewer.
inline std::size_t afterLineFeeds(const char16_t* text, std::size_t size, std::size_t count) {
    if (count == 0) return 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + 8 <= size; at += 8) {
        std::uint32_t mask = lineFeedsDetail::lineFeedMask(text + at);
        const std::size_t here = lineFeedsDetail::maskCount(mask);
        if (here < count) {
            count -= here;
            continue;
        }
        while (--count > 0)
            mask &= mask - 1;
        return at + std::size_t(std::countr_zero(mask)) / 2 + 1;
    }
#endif
    for (; at < size; ++at)
        if (text[at] == u'\n' && --count == 0) return at + 1;
    return size;
}

} // namespace tolvarine
