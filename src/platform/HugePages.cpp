/*
 * Maps anonymous memory aligned to kHugePage and asks the kernel to back it with huge pages; a
 * failed mapping throws std::bad_alloc.
 */
#include "platform/HugePages.h"

#include <new>
#include <sys/mman.h>

namespace tolvarine {

std::uint8_t* mapHuge(std::size_t size) {
    // Mapping kHugePage bytes extra leaves room for an aligned block wherever the mapping lands.
    // The surplus before and after it is unmapped, so unmapHuge needs only the same `size`.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(raw);
    auto* aligned = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1});
    if (aligned > start) ::munmap(start, std::size_t(aligned - start));
    const std::size_t tail = std::size_t(start + size + kHugePage - (aligned + size));
    if (tail > 0) ::munmap(aligned + size, tail);
    // Only advice: without huge pages the memory works as well, only slower to fill.
    ::madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

void unmapHuge(void* start, std::size_t size) noexcept {
    ::munmap(start, size);
}

} // namespace tolvarine
