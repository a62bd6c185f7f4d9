#pragma once
// Mappings on huge pages, for memory written once and at length (large byte buffers, the storage of large
// maps): touching it then costs a page fault per 2 MB instead of one per 4 KB.

#include <cstddef>
#include <cstdint>

namespace tolvarine {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Under the address sanitizer, memory that would be mapped is a heap block of exactly its size instead,
// so that a read or write one byte too far is caught, which a mapping's spare room would hide.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kHeapInsteadOfMappings = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kHeapInsteadOfMappings = true;
#else
inline constexpr bool kHeapInsteadOfMappings = false;
#endif
#else
inline constexpr bool kHeapInsteadOfMappings = false;
#endif

inline std::size_t roundUpToHugePages(std::size_t size) {
    return (size + kHugePage - 1) & ~(kHugePage - 1);
}

// A private mapping of `size` bytes (a multiple of kHugePage) that starts on a huge page boundary, and
// asks for huge pages in it. Throws std::bad_alloc when the system has no room.
std::uint8_t* mapHuge(std::size_t size);

// Gives back `size` bytes at `start` of a mapping from mapHuge (or grown from one).
void unmapHuge(void* start, std::size_t size) noexcept;

} // namespace tolvarine
