#pragma once
// Memory for syntax nodes. A parse makes nodes by the hundred thousand and a run releases them all at
// once, so they are carved from large blocks in the order they are made: making one costs a pointer
// bump, releasing one a count, and a block goes back to the system when its last node is gone (never
// while a node in it lives, whichever thread releases it). The allocator is stateless, so a node's
// shared_ptr control block is as small as make_shared's. A block none of whose nodes lives any more is
// carved again from its start.

#include <cstddef>

namespace tolvarine {

namespace syntaxMemory {
inline constexpr std::size_t kLargestNode = 1024;
// Nodes hold pointers, integers and doubles: aligned to 8 bytes, none of them needs more.
inline constexpr std::size_t kNodeAlignment = 8;
// `size` bytes (at most kLargestNode) aligned to kNodeAlignment, from this thread's open block.
void* allocate(std::size_t size);
void release(void* memory) noexcept;
// Closes this thread's open block: its memory goes once the nodes in it are gone. A parser calls it when
// it is done, so that a tree released later takes its blocks with it.
void closeBlock() noexcept;
} // namespace syntaxMemory

template <class T> struct SyntaxAllocator {
    using value_type = T;
    SyntaxAllocator() = default;
    template <class U> SyntaxAllocator(const SyntaxAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        static_assert(sizeof(T) <= syntaxMemory::kLargestNode, "a syntax node larger than a block allows");
        static_assert(alignof(T) <= syntaxMemory::kNodeAlignment, "a syntax node needs more alignment");
        return static_cast<T*>(syntaxMemory::allocate(n * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t) noexcept { syntaxMemory::release(memory); }
    template <class U> bool operator==(const SyntaxAllocator<U>&) const noexcept { return true; }
};

} // namespace tolvarine
