#include "platform/ByteBuffer.h"

#include "platform/HugePages.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace tolvarine {

namespace {

// Smaller buffers come from malloc, which hands out recycled memory faster than a mapping. Under the
// address sanitizer every buffer is a heap block of exactly its size (a decoder's overrun is caught).
constexpr std::size_t kMapFrom = kHeapInsteadOfMappings ? SIZE_MAX : std::size_t{4} << 20;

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
        unmapHuge(bytes, reserved);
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
    const std::size_t want = roundUpToHugePages(size);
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
