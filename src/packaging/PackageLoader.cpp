/*
 * Opens a package file and, in a separate step, writes its files to a folder. `load` runs one
 * chain in which each stage needs the one before: header, manifest, key, decryption,
 * decompression, entries; the first failure ends it with the error filled in. `readManifest` stops
 * after the manifest and needs no passphrase. The unpack functions share one loop that checks the
 * paths and then writes. A loaded app's files are views into the archive it carries, so the two
 * must stay together.
 */
#include "packaging/PackageLoader.h"

#include "platform/SealedBox.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine::TAppLoader {

namespace {

// A file descriptor closed when it goes.
class FileHandle {
public:
    // Takes ownership of the descriptor. A negative one from a failed open is allowed and is not
    // closed.
    explicit FileHandle(int fd) : fd(fd) {}
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same number twice, and by then the number may belong to another file.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

std::string systemText(const std::filesystem::path& file, int error) {
    return "The file \"" + file.filename().string() + "\" could not be read: " + std::strerror(error);
}

// Reads exactly `count` bytes at `offset`; false with errno set (EIO for a file that shrank).
bool readAt(int fd, std::uint8_t* into, std::size_t count, std::uint64_t offset) {
    // `pread` may return less than asked: if 6 of 10 bytes arrive, the next round asks for 4 at an
    // offset 6 higher. A count of zero succeeds without reading.
    while (count > 0) {
        ssize_t got = ::pread(fd, into, count, off_t(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        into += got;
        count -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

// Once `readHeader` returns one, the manifest and at least one byte of the box fit in the file
// size, and the manifest is within its limit.
struct Header {
    std::uint64_t fileSize = 0;
    std::uint32_t manifestLength = 0;
};

// Opens the file and checks the header, in the reading order: size, magic, version, manifest length.
// Only the first nine bytes are read.
std::optional<Header> readHeader(int fd, const std::filesystem::path& file, LoadError& error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = {LoadError::Kind::readFailed, 0, systemText(file, errno)};
        return std::nullopt;
    }
    // Opening a folder read-only succeeds on POSIX systems, so it has to be caught here to give a
    // clear message.
    if (S_ISDIR(info.st_mode)) {
        error = {LoadError::Kind::readFailed, 0, systemText(file, EISDIR)};
        return std::nullopt;
    }
    Header header;
    header.fileSize = std::uint64_t(info.st_size);
    // Returns without touching `error`, as do the magic and length checks below: `load` has
    // already set it to the invalid format kind. This check also keeps the subtraction of the
    // header size below from wrapping.
    if (header.fileSize < package::kHeaderSize + 1) return std::nullopt;
    std::uint8_t bytes[package::kHeaderSize];
    if (!readAt(fd, bytes, sizeof bytes, 0)) {
        error = {LoadError::Kind::readFailed, 0, systemText(file, errno)};
        return std::nullopt;
    }
    if (!std::equal(package::kMagic.begin(), package::kMagic.end(), bytes)) return std::nullopt;
    if (bytes[4] != package::kFormatVersion) {
        error = {LoadError::Kind::unsupportedVersion, bytes[4], {}};
        return std::nullopt;
    }
    // The length follows four magic bytes and the version byte. In a file of 100 bytes it may be
    // at most 90, which leaves one byte for the box.
    header.manifestLength = readUInt32BigEndian(std::span(bytes), 5);
    // At least one byte after the manifest; and no manifest or file larger than any writer makes, so a
    // hostile length never leads to a large read.
    if (header.manifestLength >= header.fileSize - package::kHeaderSize ||
        header.fileSize > package::maxPackageSize(header.manifestLength))
        return std::nullopt;
    // Comes after the fit check, so a large length that the file cannot hold counts as an invalid
    // format, and only one that does fit is reported as a manifest fault.
    if (header.manifestLength > package::kMaxManifestSize) {
        error = {LoadError::Kind::manifestInvalid, 0, "The manifest is larger than 1 MB"};
        return std::nullopt;
    }
    return header;
}

// The allocation follows a length from the file, which `readHeader` has bounded. A length of zero
// reads nothing and then fails as JSON.
std::optional<TAppExporter::Manifest> readManifestBytes(int fd, const Header& header,
                                                        const std::filesystem::path& file, LoadError& error) {
    Bytes bytes(header.manifestLength);
    if (!readAt(fd, bytes.data(), bytes.size(), package::kHeaderSize)) {
        error = {LoadError::Kind::readFailed, 0, systemText(file, errno)};
        return std::nullopt;
    }
    std::string fault;
    auto manifest = decodeManifest(bytes, &fault);
    if (!manifest) error = {LoadError::Kind::manifestInvalid, 0, fault};
    return manifest;
}

} // namespace

std::string LoadError::description() const {
    // `value` carries the number for the two version kinds, and `detail` the finished text for
    // read and manifest errors; the other kinds need neither.
    switch (kind) {
    case Kind::unsupportedVersion:
        return "Unsupported .tApp format version " + std::to_string(value);
    case Kind::newerInterpreter:
        return "This app requires interpreter version " + std::to_string(value) +
               ". Please update Tolvarine IDE.";
    case Kind::invalidFormat:
        return "Invalid .tApp file format";
    // Either means a damaged file or another passphrase (a wrong key can pass the tag by chance no more
    // than it passes any check): the user learns both.
    case Kind::decryptionFailed:
        return "Failed to decrypt .tApp file: " + std::string(kDamagedOrOtherPassphrase);
    case Kind::decompressionFailed:
        return "Failed to decompress .tApp file: " + std::string(kDamagedOrOtherPassphrase);
    case Kind::readFailed:
    case Kind::manifestInvalid:
        return detail;
    }
    return detail;
}

// `result.app` is set only at the very end, so a result without an app carries the error of the
// stage that failed.
LoadResult load(const std::filesystem::path& file, std::string_view passphrase,
                const TAppExporter::Manifest* known) {
    LoadResult result;
    LoadError& error = result.error;
    FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = {LoadError::Kind::readFailed, 0, systemText(file, errno)};
        return result;
    }
    // The default for `readHeader`, which overwrites it only when it has something more exact to
    // say.
    error = {LoadError::Kind::invalidFormat, 0, {}};
    auto header = readHeader(fd.get(), file, error);
    if (!header) return result;
    // A known manifest replaces the reading and parsing, but the header is still checked. It has
    // to match this file's, as its projectId and salt go into the key.
    auto manifest = known ? std::optional(*known) : readManifestBytes(fd.get(), *header, file, error);
    if (!manifest) return result;
    // Checked before the box is read, so a package for a newer interpreter costs no large read and
    // gets its own message instead of a later failure.
    if (manifest->interpreterVersion >= 2) {
        error = {LoadError::Kind::newerInterpreter, manifest->interpreterVersion, {}};
        return result;
    }

    // With a manifest of 200 bytes the box starts at 209; in a file of 1000 bytes it is then 791
    // bytes long.
    const std::uint64_t boxOffset = package::kHeaderSize + header->manifestLength;
    // Read into memory that is not first cleared (every byte is read or the load fails), and decrypted
    // where it lies: one buffer, touched once, serves the ciphertext and the plaintext.
    ByteBuffer box(static_cast<std::size_t>(header->fileSize - boxOffset));
    if (!readAt(fd.get(), box.data(), box.size(), boxOffset)) {
        error = {LoadError::Kind::readFailed, 0, systemText(file, errno)};
        return result;
    }
    const Bytes salt = saltBytes(manifest->salt);
    const auto key = TAppExporter::deriveKey(passphrase, manifest->projectId, salt);
    auto plaintext = openBoxInPlace(SealCipher::AesGcm, key, box.span());
    if (!plaintext) {
        error = {LoadError::Kind::decryptionFailed, 0, {}};
        return result;
    }
    auto archive = decompress(plaintext.value());
    if (!archive) {
        error = {LoadError::Kind::decompressionFailed, 0, {}};
        return result;
    }
    // Frees the ciphertext buffer, which also holds the decrypted frame, as soon as the archive
    // stands on its own. Doing this before `decompress` would pull the plaintext from under it.
    box = ByteBuffer();
    auto entries = parseArchiveViews(*archive);
    if (!entries) {
        error = {LoadError::Kind::invalidFormat, 0, {}};
        return result;
    }

    LoadedApp app;
    app.manifest = std::move(*manifest);
    // The entries already point into this buffer, so the move must hand over its storage: copying
    // the archive and dropping the old one would leave every view dangling.
    app.archive = std::move(*archive);
    app.files.reserve(entries->size());
    for (PackageFileView& entry : *entries) {
        // The icon gets its own copy of the bytes and is kept out of the files, so it is not
        // unpacked with them. Should the path occur twice, the later entry wins.
        if (entry.path == package::kIconPath)
            app.iconData = Bytes(entry.data.begin(), entry.data.end());
        else
            app.files.push_back(std::move(entry));
    }
    result.app = std::move(app);
    return result;
}

// The error is dropped, so a file that cannot be opened and one that is no package look the same
// to the caller.
std::optional<TAppExporter::Manifest> readManifest(const std::filesystem::path& file) {
    FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    LoadError error;
    auto header = readHeader(fd.get(), file, error);
    if (!header) return std::nullopt;
    return readManifestBytes(fd.get(), *header, file, error);
}

namespace {

std::optional<std::string> unpackViews(const std::vector<PackageFileView>& files,
                                       const std::filesystem::path& folder) {
    // All paths are checked before the first write, so a bad one in the last entry still leaves
    // the folder untouched. A later write error does not undo the files already written.
    for (const PackageFileView& entry : files)
        if (!package::isSafeEntryPath(entry.path)) return "Invalid path in package: " + entry.path;
    // Folders this loop made or found, each checked once: a project's files share a few folders.
    std::set<std::filesystem::path> made;
    for (const PackageFileView& entry : files) {
        const std::filesystem::path target = folder / entry.path;
        // Parent folders one at a time, never through a link: the folder is new and private, and only
        // this loop makes things in it.
        std::filesystem::path at = folder;
        // For "a/b/c.txt" the loop makes "a" and then "a/b" below the folder; for "c.txt" it has
        // nothing to do. The folder itself is not made here and must exist.
        const std::filesystem::path relativeParent = std::filesystem::path(entry.path).parent_path();
        for (const auto& part : relativeParent) {
            at /= part;
            if (made.contains(at)) continue;
            if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
                return "Could not create the folder \"" + at.filename().string() +
                       "\": " + std::strerror(errno);
            // `mkdir` also reports EEXIST for a plain file or a link. `lstat` does not follow
            // links, so a link to a folder is refused, where `stat` would have accepted it.
            struct stat info {};
            if (::lstat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                return "Could not create the folder \"" + at.filename().string() +
                       "\": " + std::strerror(ENOTDIR);
            made.insert(at);
        }
        // `O_NOFOLLOW` makes the open fail if the last name is a link. A path that occurs twice is
        // truncated and written again, so the later entry wins.
        FileHandle fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() < 0) return "Could not write the file \"" + entry.path + "\": " + std::strerror(errno);
        const std::uint8_t* data = entry.data.data();
        std::size_t left = entry.data.size();
        // An empty entry skips the loop, but its file has already been created. A write may take
        // only part of the data; one that takes nothing is reported as a full disk, so the loop
        // cannot spin.
        while (left > 0) {
            ssize_t written = ::write(fd.get(), data, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0)
                return "Could not write the file \"" + entry.path +
                       "\": " + std::strerror(written < 0 ? errno : ENOSPC);
            data += written;
            left -= std::size_t(written);
        }
    }
    return std::nullopt;
}

} // namespace

// The views borrow the data from `files`, which outlives the call, so only the paths are copied.
std::optional<std::string> unpackFiles(const std::vector<PackageEntry>& files,
                                       const std::filesystem::path& folder) {
    std::vector<PackageFileView> views;
    views.reserve(files.size());
    for (const PackageEntry& entry : files)
        views.push_back({entry.path, entry.data});
    return unpackViews(views, folder);
}

std::optional<std::string> unpackFiles(const LoadedApp& app, const std::filesystem::path& folder) {
    return unpackViews(app.files, folder);
}

} // namespace tolvarine::TAppLoader
