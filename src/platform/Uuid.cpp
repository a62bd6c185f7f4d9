#include "platform/Uuid.h"

#include <cstdio>
#include <random>

namespace tolvarine {

Uuid Uuid::make() {
    thread_local std::mt19937_64 generator{(std::uint64_t(std::random_device{}()) << 32) ^
                                           std::random_device{}()};
    Uuid id{generator(), generator()};
    id.high = (id.high & ~0xF000ull) | 0x4000ull;           // version 4
    id.low = (id.low & ~(0xC0ull << 56)) | (0x80ull << 56); // RFC 4122 variant
    return id;
}

std::string Uuid::text() const {
    char buffer[37];
    std::snprintf(buffer, sizeof buffer, "%08X-%04X-%04X-%04X-%012llX", unsigned(high >> 32),
                  unsigned((high >> 16) & 0xFFFF), unsigned(high & 0xFFFF), unsigned(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return std::string(buffer, 36);
}

} // namespace tolvarine
