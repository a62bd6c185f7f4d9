#pragma once
// The bytes of a ".tApp" package, the one definition the exporter and the loader share:
//
//   "TAPP" | version 1 | manifest length L (u32 BE) | manifest JSON (L bytes) | sealed box (to the end)
//
// The sealed box is AES-256-GCM (nonce, ciphertext, tag) under SHA-256(passphrase + projectId + salt);
// its plaintext is a frame: the archive length N (u64 LE) and the archive compressed with LZFSE. The
// archive is a u32 BE entry count, then per entry a u16 BE path length, the UTF-8 path, a u32 BE data
// length and the data. No Qt: the tests and the fuzzer link this alone.

#include "platform/ByteBuffer.h"
#include "platform/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

// One file of a package: its path relative to the project folder ("/" between names) and its bytes.
struct PackageEntry {
    std::string path;
    Bytes data;
    bool operator==(const PackageEntry&) const = default;
};

// The same inside an opened archive: the bytes stay where the archive holds them.
struct PackageFileView {
    std::string path;
    std::span<const std::uint8_t> data;
    bool operator==(const PackageFileView& other) const;
    bool operator==(const PackageEntry& entry) const;
};

namespace TAppExporter {

struct Manifest {
    std::string name;
    std::string version;
    std::string author;
    std::int64_t interpreterVersion = 1;
    std::string createdAt;
    std::string projectId;
    std::string salt;
    bool operator==(const Manifest&) const = default;
};

// Compact JSON, keys in the order of the fields, non-ASCII as UTF-8, "/" written as "\/".
std::string encodeManifest(const Manifest& manifest);

// The 256-bit key: SHA-256 over the passphrase, the projectId's UTF-8 bytes and the salt bytes.
std::array<std::uint8_t, 32> deriveKey(std::string_view passphrase, std::string_view projectId,
                                       std::span<const std::uint8_t> salt);

// The archive bytes of the entries in order. The caller keeps within the field widths (see
// archiveFits).
Bytes buildArchive(const std::vector<PackageEntry>& entries);

// The compressed frame: N as 8 bytes little-endian, then the LZFSE stream. Nothing when the stream does
// not fit the encoder's destination of 2 x N bytes (at least 64).
std::optional<Bytes> compress(std::span<const std::uint8_t> archive);

} // namespace TAppExporter

namespace TAppLoader {

// Reads the manifest from any key order and whitespace, ignoring other keys. A missing or mistyped key,
// or bytes that are not one JSON object, give nothing and one line naming the fault in `error`.
std::optional<TAppExporter::Manifest> decodeManifest(std::span<const std::uint8_t> bytes,
                                                     std::string* error = nullptr);

// The archive from an opened plaintext: nothing for fewer than 9 bytes, N outside 1 to 499,999,999, or
// a stream that gives no byte. The output is at most N bytes; a stream that gives more is cut after N.
std::optional<ByteBuffer> decompress(std::span<const std::uint8_t> plaintext);

// The entries in archive order, or nothing when the framing does not hold (invalid format). Bytes after
// the last counted entry are ignored; paths are returned as stored.
std::optional<std::vector<PackageEntry>> parseArchive(std::span<const std::uint8_t> archive);
// The same as views into `archive`, which must outlive them.
std::optional<std::vector<PackageFileView>> parseArchiveViews(std::span<const std::uint8_t> archive);

// The caller has checked that the bytes exist.
std::uint32_t readUInt32BigEndian(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint64_t readUInt64LittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset);

// Two characters at a time from the start, each pair read as one hexadecimal byte; pairs that do not
// read are skipped, and an odd text's last character is a pair of its own.
Bytes saltBytes(std::string_view salt);

} // namespace TAppLoader

namespace package {

inline constexpr std::array<std::uint8_t, 4> kMagic = {'T', 'A', 'P', 'P'};
inline constexpr std::uint8_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderSize = 9;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kFrameHeaderSize = 8;
// The largest archive a reader opens.
inline constexpr std::uint64_t kMaxArchiveSize = 499'999'999;
// The largest manifest either side accepts, and how deeply its arrays and objects may nest: a name,
// version and author never come near either, and a hostile manifest costs no more than this to read.
inline constexpr std::uint64_t kMaxManifestSize = 1ull << 20;
inline constexpr int kMaxManifestDepth = 16;
inline constexpr std::string_view kIconPath = "__icon__.png";

// The largest package a writer can produce for a manifest of `manifestSize` bytes: header, manifest,
// nonce, tag, frame header and a stream of at most 2 x the largest archive. A larger file is not one.
constexpr std::uint64_t maxPackageSize(std::uint64_t manifestSize) {
    return kHeaderSize + manifestSize + 36 + 2 * kMaxArchiveSize;
}

// The low `byteCount` bytes of the value, most significant first (the archive's and header's fields).
void appendBigEndian(Bytes& out, std::uint64_t value, int byteCount);

// Whether the entries fit the archive's field widths and the reader's bound on its length.
bool archiveFits(const std::vector<PackageEntry>& entries);

// A stored path that may be written below a folder: not empty, relative, no "." or ".." component, no
// empty component, no backslash and no NUL byte.
bool isSafeEntryPath(std::string_view path);

} // namespace package
} // namespace tolvarine
