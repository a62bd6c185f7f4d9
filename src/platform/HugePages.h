#pragma once
// Mappings on huge pages, for memory written once and at length (large byte buffers, the storage of large
// maps): touching it then costs a page fault per 2 MB instead of one per 4 KB.

#include <cstddef>
#include <cstdint>

namespace tolvarine {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

inline std::size_t roundUpToHugePages(std::size_t size) {
    return (size + kHugePage - 1) & ~(kHugePage - 1);
}

// A private mapping of `size` bytes (a multiple of kHugePage) that starts on a huge page boundary, and
// asks for huge pages in it. Throws std::bad_alloc when the system has no room.
std::uint8_t* mapHuge(std::size_t size);

} // namespace tolvarine
