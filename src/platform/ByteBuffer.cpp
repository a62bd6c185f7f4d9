#include "platform/ByteBuffer.h"

#include "platform/HugePages.h"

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

#ifdef TOLVARINE_BYTE_BUFFER_EXACT
// Under the address sanitizer every buffer is a heap block of exactly its size, so that a decoder that
// writes one byte too far is caught, which a mapping's spare room would hide.
constexpr std::size_t kMapFrom = SIZE_MAX;
#else
// Smaller buffers come from malloc, which hands out recycled memory faster than a mapping.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;
#endif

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
