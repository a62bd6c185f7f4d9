#pragma once
// A test-only writer of package files with any fault: any manifest text, frame, archive or sealed box,
// so each reading step can be made to fail on its own.

#include "ide/state/PackagePassphrase.h"
#include "packaging/PackageFormat.h"
#include "platform/SealedBox.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdlib.h>
#include <string>
#include <vector>

namespace tolvarine::test {

inline constexpr const char* kCraftProjectId = "5A1B2C3D-0000-4000-8000-00000000ABCD";
inline constexpr const char* kCraftSalt = "000102030405060708090a0b0c0d0e0f";

inline Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// An archive with whatever count and entries (the count need not match).
inline Bytes rawArchive(std::uint32_t count,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
    Bytes out;
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(count >> s));
    for (const auto& [path, data] : entries) {
        out.push_back(std::uint8_t(path.size() >> 8));
        out.push_back(std::uint8_t(path.size()));
        out.insert(out.end(), path.begin(), path.end());
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(std::uint8_t(data.size() >> s));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// One uncompressed LZFSE block and the end marker: a standard stream written by hand.
inline Bytes storedStream(const Bytes& data) {
    Bytes out = bytes("bvx-");
    for (int s = 0; s < 32; s += 8)
        out.push_back(std::uint8_t(data.size() >> s));
    out.insert(out.end(), data.begin(), data.end());
    Bytes end = bytes("bvx$");
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// N (little-endian) followed by the stream.
inline Bytes frame(std::uint64_t length, const Bytes& stream) {
    Bytes out;
    for (int s = 0; s < 64; s += 8)
        out.push_back(std::uint8_t(length >> s));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

inline Bytes frameOf(const Bytes& archive) {
    return frame(archive.size(), storedStream(archive));
}

inline Bytes seal(const Bytes& plaintext, std::string_view projectId = kCraftProjectId,
                  std::string_view salt = kCraftSalt) {
    const Bytes saltBytes = TAppLoader::saltBytes(salt);
    const auto key = TAppExporter::deriveKey(kDefaultPackagePassphrase, projectId, saltBytes);
    return sealBox(SealCipher::AesGcm, key, plaintext).value();
}

inline std::string manifestJson(std::string_view name = "Craft", std::string_view version = "1.0",
                                std::int64_t interpreterVersion = 1,
                                std::string_view projectId = kCraftProjectId,
                                std::string_view salt = kCraftSalt) {
    TAppExporter::Manifest m{std::string(name),  std::string(version),  "Tester",
                             interpreterVersion, "2026-01-01 00:00:00", std::string(projectId),
                             std::string(salt)};
    return TAppExporter::encodeManifest(m);
}

// "TAPP", the version, L (or the given length), the manifest and the box.
inline Bytes packageBytes(std::string_view manifest, const Bytes& box, std::uint8_t version = 1,
                          std::optional<std::uint32_t> length = std::nullopt,
                          std::string_view magic = "TAPP") {
    Bytes out = bytes(magic);
    out.push_back(version);
    const std::uint32_t l = length.value_or(std::uint32_t(manifest.size()));
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(l >> s));
    out.insert(out.end(), manifest.begin(), manifest.end());
    out.insert(out.end(), box.begin(), box.end());
    return out;
}

// A whole valid package of these entries, sealed under the default passphrase.
inline Bytes validPackage(const std::vector<std::pair<std::string, std::string>>& entries,
                          std::string_view manifest = {}) {
    const std::string m = manifest.empty() ? manifestJson() : std::string(manifest);
    return packageBytes(m, seal(frameOf(rawArchive(std::uint32_t(entries.size()), entries))));
}

inline void writeBytes(const std::filesystem::path& file, const Bytes& data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A folder of its own under the temporary folder, removed with everything in it when it goes.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvarine-package-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes a text file, making the folders on the way.
inline void writeText(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    writeBytes(file, bytes(text));
}

inline Bytes readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace tolvarine::test
