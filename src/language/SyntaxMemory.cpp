/*
 * Hands out syntax node memory by bumping an offset through blocks that are freed whole. Each
 * thread fills its own open block, while a node may be released from another thread, since the
 * count in the block's header is atomic. The block goes when its last node is released and no
 * thread has it open.
 */
#include "language/SyntaxMemory.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tolvarine::syntaxMemory {

namespace {

constexpr std::size_t kBlockSize = 256 * 1024; // blocks are aligned to their size: a node finds its block
constexpr std::size_t kAlignment = syntaxMemory::kNodeAlignment;

struct BlockHeader {
    // Nodes alive in the block, plus one while it is some thread's open block.
    std::atomic<std::uint32_t> live{1};
};
constexpr std::size_t kHeaderSize = (sizeof(BlockHeader) + kAlignment - 1) / kAlignment * kAlignment;

void drop(BlockHeader* block) noexcept {
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~BlockHeader();
        std::free(block);
    }
}

struct OpenBlock {
    BlockHeader* block = nullptr;
    std::size_t used = 0;
    ~OpenBlock() { close(); }
    void close() noexcept {
        if (block) drop(block);
        block = nullptr;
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
    if (!open.block || open.used + size > kBlockSize) {
        // The new block is obtained before the old one is closed, so a failed allocation leaves
        // the open block usable.
        void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
        if (!memory) throw std::bad_alloc();
        open.close();
        open.block = new (memory) BlockHeader;
        open.used = kHeaderSize;
    }
    void* node = reinterpret_cast<char*>(open.block) + open.used;
    open.used += size;
    open.block->live.fetch_add(1, std::memory_order_relaxed);
    return node;
}

void release(void* memory) noexcept {
    auto address = reinterpret_cast<std::uintptr_t>(memory);
    // Clearing the low 18 bits gives the block's start: offset 0x45678 becomes 0x40000.
    drop(reinterpret_cast<BlockHeader*>(address & ~std::uintptr_t(kBlockSize - 1)));
}

void closeBlock() noexcept {
    openBlock().close();
}

} // namespace tolvarine::syntaxMemory
