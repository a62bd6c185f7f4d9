#pragma once
// Helpers shared by the platform tests: byte buffers from text and hex, and the test fixtures kept in
// tests/data.

#include "platform/Hex.h"
#include "platform/Result.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvarine::test {

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes fromHex(std::string_view hex) {
    return hexBytes(hex).value();
}

// The fixtures kept under tests/data of the source tree (CTest sets TOLVARINE_SOURCE_DIR).
inline std::filesystem::path testData(const std::string& folder) {
    const char* root = std::getenv("TOLVARINE_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / "tests" / "data" / folder;
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A fixture's bytes. A missing or unreadable fixture throws, so its test fails with one message naming
// the file instead of going on with no bytes.
inline Bytes readFixture(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw std::runtime_error("missing test fixture: " + path.string());
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad() || bytes.size() != std::filesystem::file_size(path, error))
        throw std::runtime_error("unreadable test fixture: " + path.string());
    return bytes;
}

// Deterministic bytes that do not compress.
inline Bytes randomBytes(std::size_t size, std::uint32_t seed = 7) {
    Bytes bytes(size);
    std::uint32_t state = seed;
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

} // namespace tolvarine::test
