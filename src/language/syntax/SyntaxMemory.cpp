#include "language/syntax/SyntaxMemory.h"

#include "platform/HugePages.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tolvarine::syntaxMemory {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024; // blocks are aligned to their size: a node finds its block
constexpr std::size_t kAlignment = syntaxMemory::kNodeAlignment;
// A large parse takes its blocks from regions of one huge page each: the first write to a fresh node
// then costs a page fault per 2 MB instead of one per 4 KB, which was most of parsing a long program.
// The first blocks of each parse come from the heap, so a small program never touches a huge page.
constexpr std::size_t kRegionSize = kHugePage;
constexpr std::size_t kBlocksPerRegion = kRegionSize / kBlockSize;
constexpr std::size_t kHeapBlocksPerParse = 2;

// One huge page's blocks; it goes back to the system when the last of them is gone.
struct Region {
    void* base = nullptr;
    std::size_t carved = 0;
    // Blocks of the region alive, plus one while it is some thread's open region.
    std::atomic<std::uint32_t> live{1};
};

void drop(Region* region) noexcept {
    if (region->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        unmapHuge(region->base, kRegionSize);
        delete region;
    }
}

struct BlockHeader {
    // Nodes alive in the block, plus one while it is some thread's open block.
    std::atomic<std::uint32_t> live{1};
    Region* region = nullptr; // none: the block came from the heap
};
constexpr std::size_t kHeaderSize = (sizeof(BlockHeader) + kAlignment - 1) / kAlignment * kAlignment;

void drop(BlockHeader* block) noexcept {
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Region* region = block->region;
        block->~BlockHeader();
        if (region)
            drop(region);
        else
            std::free(block);
    }
}

// A region aligned to its size, marked for huge pages; nullptr when the system has no such memory.
Region* newRegion() {
    void* base;
    try {
        base = mapHuge(kRegionSize);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    Region* region = new (std::nothrow) Region;
    if (!region) {
        unmapHuge(base, kRegionSize);
        return nullptr;
    }
    region->base = base;
    return region;
}

struct OpenBlock {
    BlockHeader* block = nullptr;
    std::size_t used = 0;
    Region* region = nullptr;     // where the next blocks come from, once the parse is large
    std::size_t heapBlocks = 0;   // blocks this parse took from the heap
    ~OpenBlock() { close(); }
    void close() noexcept {
        if (block) drop(block);
        block = nullptr;
        if (region) drop(region);
        region = nullptr;
        heapBlocks = 0;
    }
    // A fresh block's memory, from the open region (a new one when it is used up) once the parse has
    // had its heap blocks.
    void* memoryForBlock(Region*& from) {
        from = nullptr;
        if (heapBlocks >= kHeapBlocksPerParse) {
            if (region && region->carved == kBlocksPerRegion) {
                drop(region);
                region = nullptr;
            }
            if (!region) region = newRegion();
            if (region) {
                from = region;
                region->live.fetch_add(1, std::memory_order_relaxed);
                return static_cast<char*>(region->base) + kBlockSize * region->carved++;
            }
        }
        ++heapBlocks;
        void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
        if (!memory) throw std::bad_alloc();
        return memory;
    }
};

OpenBlock& openBlock() {
    thread_local OpenBlock open;
    return open;
}

} // namespace

void* allocate(std::size_t size) {
    assert(size <= kLargestNode);
    size = (size + kAlignment - 1) / kAlignment * kAlignment;
    OpenBlock& open = openBlock();
    // Every node made in the open block is gone (a parse that checks statements and lets them go): its
    // memory is made again from the start, still warm in the cache, instead of fresh memory.
    if (open.block && open.block->live.load(std::memory_order_acquire) == 1) open.used = kHeaderSize;
    if (!open.block || open.used + size > kBlockSize) {
        Region* region = nullptr;
        void* memory = open.memoryForBlock(region);
        if (open.block) drop(open.block);
        open.block = new (memory) BlockHeader;
        open.block->region = region;
        open.used = kHeaderSize;
    }
    void* node = reinterpret_cast<char*>(open.block) + open.used;
    open.used += size;
    open.block->live.fetch_add(1, std::memory_order_relaxed);
    return node;
}

void release(void* memory) noexcept {
    auto address = reinterpret_cast<std::uintptr_t>(memory);
    drop(reinterpret_cast<BlockHeader*>(address & ~std::uintptr_t(kBlockSize - 1)));
}

void closeBlock() noexcept {
    openBlock().close();
}

} // namespace tolvarine::syntaxMemory
