/*
 * Turns package entries and manifest values into bytes and back, by pure functions that share no
 * state. When writing, `buildArchive` lays the entries end to end and `compress` frames the
 * result; when reading, `decompress` undoes the frame and `parseArchiveViews` walks the archive.
 * The writing functions check no field widths, so `archiveFits` has to pass before `buildArchive`
 * runs. The reading functions take arbitrary bytes and return nothing at the first broken rule.
 * `deriveKey` and the manifest's JSON are common ground: both sides must agree on them byte for
 * byte, or the box does not open.
 */
#include "packaging/PackageFormat.h"

#include "platform/Digest.h"
#include "platform/Hex.h"
#include "platform/JsonText.h"
#include "platform/Lzfse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace tolvarine {

namespace {

// The deepest nesting of arrays and objects in JSON text, brackets inside strings not counted; counted
// before parsing, so a manifest of a million nested brackets costs one pass and no tree.
int nestingDepth(std::span<const std::uint8_t> bytes) {
    // Text such as [[1],{}] gives 2. A closer too many takes the depth below zero, but such text
    // is not JSON and the parse refuses it.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (std::uint8_t c : bytes) {
        if (inString) {
            // An escape covers one character only: in \" the quote stays inside the string, while
            // in \\" the second backslash uses up the escape and the quote ends the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Decodes each sequence to its code point, because well-formed lead and continuation bytes alone
// do not make valid UTF-8. Empty input is valid.
bool isValidUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::uint8_t c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        // The smallest code point that needs this length. Anything below it is an overlong form, a
        // second spelling of a shorter sequence.
        std::uint32_t minimum;
        std::uint32_t code;
        if ((c & 0xE0) == 0xC0)
            length = 2, minimum = 0x80, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            length = 3, minimum = 0x800, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            length = 4, minimum = 0x10000, code = c & 0x07;
        else
            return false;
        // The loop keeps i below the size, so the subtraction cannot wrap; a sequence cut off by
        // the end of the input is refused before its bytes are read.
        if (bytes.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the
            // euro sign.
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // C0 80 decodes to 0, below its minimum of 0x80, and ED A0 80 to 0xD800, a surrogate; both
        // are refused here, though their bit patterns are well formed.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

} // namespace

namespace TAppExporter {

// Written by hand, so that the key order and the escaping are fixed here and do not depend on a
// JSON library's output settings.
std::string encodeManifest(const Manifest& manifest) {
    std::string out = "{";
    auto key = [&out](std::string_view name) {
        // Anything beyond the opening brace means a member came before, so every key but the first
        // gets a comma.
        if (out.size() > 1) out += ',';
        appendJsonString(out, name);
        out += ':';
    };
    key("name");
    appendJsonString(out, manifest.name);
    key("version");
    appendJsonString(out, manifest.version);
    key("author");
    appendJsonString(out, manifest.author);
    key("interpreterVersion");
    // Written without quotes: `decodeManifest` refuses a version number that arrives as a string.
    out += std::to_string(manifest.interpreterVersion);
    key("createdAt");
    appendJsonString(out, manifest.createdAt);
    key("projectId");
    appendJsonString(out, manifest.projectId);
    key("salt");
    appendJsonString(out, manifest.salt);
    out += '}';
    return out;
}

// The order of the three parts is part of the format. The loader calls this with the projectId and
// salt from the manifest, so a change to either gives another key and the box fails to open.
std::array<std::uint8_t, 32> deriveKey(std::string_view passphrase, std::string_view projectId,
                                       std::span<const std::uint8_t> salt) {
    Bytes material;
    material.reserve(passphrase.size() + projectId.size() + salt.size());
    material.insert(material.end(), passphrase.begin(), passphrase.end());
    material.insert(material.end(), projectId.begin(), projectId.end());
    material.insert(material.end(), salt.begin(), salt.end());
    return sha256Digest(material);
}

Bytes buildArchive(const std::vector<PackageEntry>& entries) {
    // Four bytes for the count, then six per entry for its two length fields. One entry "a.txt"
    // with 3 bytes of data makes 4 + 6 + 5 + 3 = 18. The total only sizes the reservation; the
    // bytes come from the appends below.
    std::size_t total = 4;
    for (const PackageEntry& entry : entries)
        total += 6 + entry.path.size() + entry.data.size();
    Bytes out;
    out.reserve(total);
    package::appendBigEndian(out, entries.size(), 4);
    for (const PackageEntry& entry : entries) {
        package::appendBigEndian(out, entry.path.size(), 2);
        out.insert(out.end(), entry.path.begin(), entry.path.end());
        package::appendBigEndian(out, entry.data.size(), 4);
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    return out;
}

std::optional<Bytes> compress(std::span<const std::uint8_t> archive) {
    Bytes stream = lzfseEncode(archive);
    // A 10-byte archive may take up to 64 bytes and a 100-byte one up to 200. `maxPackageSize`
    // counts on the factor of two, so raising it here would let a writer make files that the
    // loader refuses as too large.
    const std::size_t room = std::max<std::size_t>(2 * archive.size(), 64);
    if (stream.empty() || stream.size() > room) return std::nullopt;
    Bytes frame;
    frame.reserve(package::kFrameHeaderSize + stream.size());
    // Lowest byte first, unlike the archive's own fields: a length of 300 is stored as 2C 01 and
    // six zero bytes.
    for (int i = 0; i < 8; ++i)
        frame.push_back(std::uint8_t(std::uint64_t(archive.size()) >> (8 * i)));
    frame.insert(frame.end(), stream.begin(), stream.end());
    return frame;
}

} // namespace TAppExporter

// Compares the contents, not where they lie. `std::span` has no equality of its own, so this
// operator cannot be defaulted.
bool PackageFileView::operator==(const PackageFileView& other) const {
    return path == other.path && std::ranges::equal(data, other.data);
}

bool PackageFileView::operator==(const PackageEntry& entry) const {
    return path == entry.path && std::ranges::equal(data, entry.data);
}

namespace TAppLoader {

std::optional<TAppExporter::Manifest> decodeManifest(std::span<const std::uint8_t> bytes,
                                                     std::string* error) {
    // `error` may be null, when the caller only wants to know whether the manifest reads.
    auto fail = [error](std::string message) -> std::optional<TAppExporter::Manifest> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    // Both limits come before the parse, since the parser builds a tree from whatever it is given.
    if (bytes.size() > package::kMaxManifestSize) return fail("The manifest is larger than 1 MB");
    if (nestingDepth(bytes) > package::kMaxManifestDepth) return fail("The manifest is nested too deeply");
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& e) {
        // Not only syntax: a number too large for any type ends the parse with out_of_range.
        return fail(std::string("The manifest is not valid JSON: ") + e.what());
    }
    if (!document.is_object()) return fail("The manifest is not a JSON object");
    TAppExporter::Manifest manifest;
    std::string fault;
    auto text = [&](const char* key, std::string& into) {
        // The first fault sticks and turns the later calls into no-ops, so the message names the
        // first bad key in the order asked below, whatever the order in the file.
        if (!fault.empty()) return;
        auto found = document.find(key);
        if (found == document.end())
            fault = std::string("The manifest has no key \"") + key + "\"";
        else if (!found->is_string())
            fault = std::string("The manifest's \"") + key + "\" is not a string";
        else
            into = found->get<std::string>();
    };
    text("name", manifest.name);
    text("version", manifest.version);
    text("author", manifest.author);
    if (fault.empty()) {
        // The library counts unsigned numbers as integers too, so the first accepting branch takes
        // just the negative ones. Non-negative values must also fit the signed field:
        // 9223372036854775808 is refused, and so is 1.0, which parses as a floating-point number.
        auto found = document.find("interpreterVersion");
        if (found == document.end())
            fault = "The manifest has no key \"interpreterVersion\"";
        else if (found->is_number_integer() && !found->is_number_unsigned())
            manifest.interpreterVersion = found->get<std::int64_t>();
        else if (found->is_number_unsigned() && found->get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
            manifest.interpreterVersion = std::int64_t(found->get<std::uint64_t>());
        else
            fault = "The manifest's \"interpreterVersion\" is not a 64-bit integer";
    }
    text("createdAt", manifest.createdAt);
    text("projectId", manifest.projectId);
    text("salt", manifest.salt);
    if (!fault.empty()) return fail(fault);
    return manifest;
}

std::uint32_t readUInt32BigEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16 |
           std::uint32_t(bytes[offset + 2]) << 8 | std::uint32_t(bytes[offset + 3]);
}

std::uint64_t readUInt64LittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint64_t value = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one: 2C 01 and six
    // zeros read back as 300.
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[offset + std::size_t(i)];
    return value;
}

std::optional<ByteBuffer> decompress(std::span<const std::uint8_t> plaintext) {
    if (plaintext.size() < package::kFrameHeaderSize + 1) return std::nullopt;
    const std::uint64_t length = readUInt64LittleEndian(plaintext, 0);
    // Checked while still 64 bits wide, before the cast to `size_t` below and before any decoding.
    if (length < 1 || length > package::kMaxArchiveSize) return std::nullopt;
    // A destination of exactly N bytes: a longer stream is cut there, a shorter one is what it is. The
    // output grows with the stream, so a large N in a small frame costs nothing.
    auto decoded = lzfseDecodeToBuffer(plaintext.subspan(package::kFrameHeaderSize),
                                       DecodeLimit{static_cast<std::size_t>(length), true});
    if (!decoded || decoded.value().empty()) return std::nullopt;
    return std::move(decoded).value();
}

// Paths are copied, data is not: each span points into `archive`. The offset p never passes the
// end, because every length is checked against what is left before p moves over it.
std::optional<std::vector<PackageFileView>> parseArchiveViews(std::span<const std::uint8_t> archive) {
    if (archive.size() < 4) return std::nullopt;
    const std::uint32_t count = readUInt32BigEndian(archive, 0);
    std::vector<PackageFileView> entries;
    // Each entry takes at least 6 bytes: a count larger than that allows reserves nothing more.
    entries.reserve(std::min<std::size_t>(count, (archive.size() - 4) / 6));
    std::size_t p = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each check is a subtraction from what is left, so no sum can wrap.
        if (archive.size() - p < 2) return std::nullopt;
        // The bytes 01 02 give a path length of 258.
        const std::size_t pathLength = std::size_t(archive[p]) << 8 | archive[p + 1];
        p += 2;
        if (archive.size() - p < pathLength) return std::nullopt;
        auto path = archive.subspan(p, pathLength);
        // One path that is not UTF-8 rejects the whole archive, not just its entry.
        if (!isValidUtf8(path)) return std::nullopt;
        p += pathLength;
        if (archive.size() - p < 4) return std::nullopt;
        const std::size_t dataLength = readUInt32BigEndian(archive, p);
        p += 4;
        if (archive.size() - p < dataLength) return std::nullopt;
        auto data = archive.subspan(p, dataLength);
        p += dataLength;
        entries.push_back({std::string(path.begin(), path.end()), data});
    }
    return entries;
}

std::optional<std::vector<PackageEntry>> parseArchive(std::span<const std::uint8_t> archive) {
    std::optional<std::vector<PackageFileView>> views = parseArchiveViews(archive);
    if (!views) return std::nullopt;
    std::vector<PackageEntry> entries;
    entries.reserve(views->size());
    // The views are local, so their paths can be moved out; the data must be copied, because it
    // belongs to the caller's archive.
    for (PackageFileView& view : *views)
        entries.push_back({std::move(view.path), Bytes(view.data.begin(), view.data.end())});
    return entries;
}

Bytes saltBytes(std::string_view salt) {
    return hexChunkBytes(salt);
}

} // namespace TAppLoader

namespace package {

void appendBigEndian(Bytes& out, std::uint64_t value, int byteCount) {
    // With two bytes, 258 is written as 01 (shift 8) and then 02 (shift 0). Bits above the width
    // are dropped silently, which is why lengths are checked beforehand.
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

bool archiveFits(const std::vector<PackageEntry>& entries) {
    if (entries.size() > 0xFFFFFFFFull) return false;
    std::uint64_t total = 4;
    for (const PackageEntry& entry : entries) {
        // Tested before the sum, and the sum is tested after each entry, so the total stays far
        // from wrapping 64 bits.
        if (entry.path.size() > 0xFFFF || entry.data.size() > 0xFFFFFFFFull) return false;
        total += 6 + entry.path.size() + entry.data.size();
        if (total > kMaxArchiveSize) return false;
    }
    return true;
}

bool isSafeEntryPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        // Without a further slash `find` gives npos, which `min` turns into the end of the path. A
        // trailing slash, as in "a/", leaves an empty last part and is refused.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == path.size()) break;
        start = end + 1;
    }
    // With the rules above no join can leave the folder; checked once more on the joined form.
    const std::filesystem::path joined =
        (std::filesystem::path("/base") / std::string(path)).lexically_normal();
    // For "a/b" the joined form is "/base/a/b" and the relative one "a/b" again; a path that had
    // climbed out would begin with "..".
    const std::filesystem::path relative = joined.lexically_relative("/base");
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace package
} // namespace tolvarine
