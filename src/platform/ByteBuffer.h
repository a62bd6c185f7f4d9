#pragma once
// Bytes for large outputs that are written once, whole: a decoded archive, a decrypted box. Unlike a
// `Bytes` vector its bytes are not cleared when it is made or grown, and a large one sits on transparent
// huge pages: touching 50 MB for the first time then takes a few dozen page faults instead of twelve
// thousand, which on a virtual machine is most of the time a package takes to open.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvarine {

class ByteBuffer {
public:
    ByteBuffer() = default;
    // `size` bytes whose values are unspecified until written.
    explicit ByteBuffer(std::size_t size);
    ~ByteBuffer();
    // Moving keeps the bytes where they are, so spans into them stay valid.
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    std::uint8_t* data() { return bytes; }
    const std::uint8_t* data() const { return bytes; }
    std::size_t size() const { return length; }
    bool empty() const { return length == 0; }
    std::span<std::uint8_t> span() { return {bytes, length}; }
    std::span<const std::uint8_t> span() const { return {bytes, length}; }
    operator std::span<const std::uint8_t>() const { return span(); }

    // Keeps the first min(size(), size) bytes; bytes added are unspecified. Growing may move the bytes;
    // shrinking never does. Throws std::bad_alloc when the memory cannot be had.
    void resize(std::size_t size);

private:
    void release();

    std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    // What is allocated: at least `length`.
    std::size_t reserved = 0;
    // Whether `bytes` is a mapping of its own (large buffers) rather than from malloc.
    bool mapped = false;
};

} // namespace tolvarine
