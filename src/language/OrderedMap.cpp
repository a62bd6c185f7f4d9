#include "language/OrderedMap.h"

#include "platform/HugePages.h"

#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVARINE_MAP_BLOCKS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVARINE_MAP_BLOCKS_ON_HEAP 1
#endif
#endif

namespace tolvarine::detail {

// Under the address sanitizer every block is a heap block of exactly its size, so that a read past a
// map's storage is caught, which a mapping's spare room would hide.
void* allocateMapBlock(std::size_t bytes) {
#ifdef TOLVARINE_MAP_BLOCKS_ON_HEAP
    return ::operator new(bytes);
#else
    return mapHuge(roundUpToHugePages(bytes));
#endif
}

void releaseMapBlock(void* block, std::size_t bytes) noexcept {
#ifdef TOLVARINE_MAP_BLOCKS_ON_HEAP
    (void)bytes;
    ::operator delete(block);
#else
    ::munmap(block, roundUpToHugePages(bytes));
#endif
}

} // namespace tolvarine::detail
