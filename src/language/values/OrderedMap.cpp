#include "language/values/OrderedMap.h"

#include "platform/HugePages.h"

#include <new>

namespace tolvarine::detail {

// Under the address sanitizer every block is a heap block of exactly its size, so that a read past a
// map's storage is caught.
void* allocateMapBlock(std::size_t bytes) {
    if constexpr (kHeapInsteadOfMappings) return ::operator new(bytes);
    return mapHuge(roundUpToHugePages(bytes));
}

void releaseMapBlock(void* block, std::size_t bytes) noexcept {
    if constexpr (kHeapInsteadOfMappings)
        ::operator delete(block);
    else
        unmapHuge(block, roundUpToHugePages(bytes));
}

} // namespace tolvarine::detail
