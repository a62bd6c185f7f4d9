/*
 * Makes random identifiers and writes them as text, treating the two 64-bit halves as one run of
 * 32 hex digits.
 */
#include "platform/Uuid.h"

#include <random>

namespace tolvarine {

Uuid Uuid::make() {
    // One generator per thread needs no lock; two 32-bit draws fill the 64-bit seed.
    thread_local std::mt19937_64 generator{(std::uint64_t(std::random_device{}()) << 32) ^
                                           std::random_device{}()};
    Uuid id{generator(), generator()};
    id.high = (id.high & ~0xF000ull) | 0x4000ull;           // version 4
    id.low = (id.low & ~(0xC0ull << 56)) | (0x80ull << 56); // RFC 4122 variant
    return id;
}

std::string Uuid::text() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Prefilled with dashes, so put only steps over them.
    std::string out(36, '-');
    std::size_t at = 0;
    auto put = [&](std::uint64_t bits, int count) {
        for (int shift = count * 4 - 4; shift >= 0; shift -= 4)
            out[at++] = kDigits[(bits >> shift) & 0xF];
        ++at; // the dash
    };
    put(high >> 32, 8);
    put((high >> 16) & 0xFFFF, 4);
    put(high & 0xFFFF, 4);
    put(low >> 48, 4);
    put(low & 0xFFFFFFFFFFFFull, 12);
    return out;
}

} // namespace tolvarine
