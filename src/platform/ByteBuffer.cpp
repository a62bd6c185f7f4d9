#include "platform/ByteBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVARINE_BYTE_BUFFER_EXACT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVARINE_BYTE_BUFFER_EXACT 1
#endif
#endif

namespace tolvarine {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

#ifdef TOLVARINE_BYTE_BUFFER_EXACT
// Under the address sanitizer every buffer is a heap block of exactly its size, so that a decoder that
// writes one byte too far is caught, which a mapping's spare room would hide.
constexpr std::size_t kMapFrom = SIZE_MAX;
#else
// Smaller buffers come from malloc, which hands out recycled memory faster than a mapping.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;
#endif

std::size_t roundUp(std::size_t size) {
    return (size + kHugePage - 1) & ~(kHugePage - 1);
}

// A private mapping of `size` bytes (a multiple of kHugePage) that starts on a huge page boundary, and
// asks for huge pages in it.
std::uint8_t* mapHuge(std::size_t size) {
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::uint8_t*>(raw);
    auto* aligned = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1});
    if (aligned > start) ::munmap(start, std::size_t(aligned - start));
    const std::size_t tail = std::size_t(start + size + kHugePage - (aligned + size));
    if (tail > 0) ::munmap(aligned + size, tail);
    // Only advice: without huge pages the buffer works as well, only slower to fill.
    ::madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

} // namespace

ByteBuffer::ByteBuffer(std::size_t size) {
    resize(size);
}

ByteBuffer::~ByteBuffer() {
    release();
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)),
      reserved(std::exchange(other.reserved, 0)), mapped(std::exchange(other.mapped, false)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        release();
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
        reserved = std::exchange(other.reserved, 0);
        mapped = std::exchange(other.mapped, false);
    }
    return *this;
}

void ByteBuffer::release() {
    if (mapped)
        ::munmap(bytes, reserved);
    else
        std::free(bytes);
    bytes = nullptr;
    length = reserved = 0;
    mapped = false;
}

void ByteBuffer::resize(std::size_t size) {
    if (size <= reserved) {
        length = size;
        return;
    }
    if (size < kMapFrom) {
        void* grown = std::realloc(bytes, size);
        if (!grown) throw std::bad_alloc();
        bytes = static_cast<std::uint8_t*>(grown);
        length = reserved = size;
        return;
    }
    const std::size_t want = roundUp(size);
    if (mapped) {
        // The kernel moves the pages, not their bytes.
        void* grown = ::mremap(bytes, reserved, want, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED) throw std::bad_alloc();
        bytes = static_cast<std::uint8_t*>(grown);
        ::madvise(bytes, want, MADV_HUGEPAGE);
    } else {
        std::uint8_t* fresh = mapHuge(want);
        if (length > 0) std::memcpy(fresh, bytes, length);
        std::free(bytes);
        bytes = fresh;
        mapped = true;
    }
    length = size;
    reserved = want;
}

} // namespace tolvarine
