#pragma once
// Helpers shared by the platform tests: byte buffers from text and hex, and the shared test data.

#include "platform/Hex.h"
#include "platform/Result.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace tolvarine::test {

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes fromHex(std::string_view hex) {
    return hexBytes(hex).value();
}

// The shared test data sits beside the repository: CI clones the repository into a folder of its own
// with a copy of shared/ next to it.
inline std::filesystem::path sharedTestData(const std::string& folder) {
    const char* root = std::getenv("TOLVARINE_SOURCE_DIR");
    return std::filesystem::path(root ? root : ".") / ".." / "shared" / "testdata" / folder;
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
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
