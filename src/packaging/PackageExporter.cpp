#include "packaging/PackageExporter.h"

#include "platform/Hex.h"
#include "platform/ProcessUmask.h"
#include "platform/Random.h"
#include "platform/SealedBox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine::TAppExporter {

namespace fs = std::filesystem;

namespace {

// Folders of the project whose contents never travel: the logs, and the mail store, which no program
// needs and which would otherwise reach everyone who has the package.
constexpr std::string_view kLeftOutFolders[] = {"Project-Logs/", "Project-Mails/"};
// The project file holds the project's secret values; it stays behind too.
constexpr const char* kProjectFileName = "Tolvarine.project";

std::string systemText(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// Appends the file's bytes to `out`, at most `limit` of them: nothing when it was read whole, the
// system's reason when it could not be, tooLarge when it holds more than `limit` (it grew since its
// size was taken).
std::optional<ExportError> appendFile(Bytes& out, const fs::path& file, const std::string& shownPath,
                                      std::uint64_t limit) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ExportError{ExportError::Kind::ioFailed,
                           systemText("Could not read \"" + shownPath + "\"", errno)};
    std::uint8_t buffer[1 << 16];
    std::uint64_t taken = 0;
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            ::close(fd);
            return ExportError{ExportError::Kind::ioFailed,
                               systemText("Could not read \"" + shownPath + "\"", error)};
        }
        if (got == 0) break;
        taken += std::uint64_t(got);
        if (taken > limit) {
            ::close(fd);
            return ExportError{ExportError::Kind::tooLarge, {}};
        }
        out.insert(out.end(), buffer, buffer + got);
    }
    ::close(fd);
    return std::nullopt;
}

// The whole file, or the system's reason.
std::variant<Bytes, ExportError> readWhole(const fs::path& file, const std::string& shownPath) {
    Bytes data;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && info.st_size > 0 &&
        std::uint64_t(info.st_size) <= package::kMaxArchiveSize)
        data.reserve(std::size_t(info.st_size));
    if (auto error = appendFile(data, file, shownPath, UINT64_MAX)) return std::move(*error);
    return data;
}

// A file the export will take, known by its size alone until its bytes are streamed into the archive.
struct ListedFile {
    std::string relative;
    fs::path path;
    std::uint64_t size = 0;
};

bool isInside(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

bool leftOut(const std::string& relative) {
    for (std::string_view folder : kLeftOutFolders)
        if (relative.starts_with(folder)) return true;
    return relative == kProjectFileName || relative.ends_with(".DS_Store");
}

void walk(const fs::path& root, const fs::path& canonicalRoot, const fs::path& folder,
          std::vector<ListedFile>& out) {
    std::error_code ec;
    fs::directory_iterator items(folder, ec);
    if (ec) return;
    std::vector<fs::directory_entry> entries;
    for (const fs::directory_entry& entry : items)
        entries.push_back(entry);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    for (const fs::directory_entry& entry : entries) {
        if (entry.path().filename().native().starts_with('.')) continue;
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        const fs::file_status own = entry.symlink_status(ec);
        if (ec) continue;
        if (fs::is_symlink(own)) {
            // A link is followed only to a file inside the project; links to folders are not entered.
            const fs::path target = fs::canonical(entry.path(), ec);
            if (ec || !isInside(target, canonicalRoot) || !fs::is_regular_file(target, ec)) continue;
        } else if (fs::is_directory(own)) {
            if (!leftOut(relative + "/")) walk(root, canonicalRoot, entry.path(), out);
            continue;
        } else if (!fs::is_regular_file(own)) {
            continue;
        }
        if (leftOut(relative)) continue;
        // The size through a link is its file's; a file that cannot be looked at counts as empty here
        // and fails when it is read.
        const std::uintmax_t size = fs::file_size(entry.path(), ec);
        out.push_back({relative, entry.path(), ec ? 0 : std::uint64_t(size)});
    }
}

std::vector<ListedFile> listFiles(const fs::path& projectFolder) {
    std::vector<ListedFile> out;
    std::error_code ec;
    const fs::path canonicalRoot = fs::canonical(projectFolder, ec);
    if (ec) return out;
    walk(projectFolder, canonicalRoot, projectFolder, out);
    return out;
}

// The archive of the listed files and the icon, each file streamed into it from the disk. The sizes
// are checked first, from the file system, so nothing is read for a project the format cannot hold.
std::variant<Bytes, ExportError> archiveOfFiles(const std::vector<ListedFile>& files,
                                                const std::optional<Bytes>& iconPng) {
    const std::string iconPath(package::kIconPath);
    std::uint64_t total = 4;
    for (const ListedFile& file : files) {
        if (file.relative.size() > 0xFFFF || file.size > 0xFFFFFFFFull)
            return ExportError{ExportError::Kind::tooLarge, {}};
        total += 6 + file.relative.size() + file.size;
        if (total > package::kMaxArchiveSize) return ExportError{ExportError::Kind::tooLarge, {}};
    }
    if (iconPng) total += 6 + iconPath.size() + iconPng->size();
    if (total > package::kMaxArchiveSize || files.size() >= 0xFFFFFFFFull)
        return ExportError{ExportError::Kind::tooLarge, {}};
    Bytes archive;
    archive.reserve(std::size_t(total));
    package::appendBigEndian(archive, files.size() + (iconPng ? 1 : 0), 4);
    auto header = [&archive](const std::string& path) {
        package::appendBigEndian(archive, path.size(), 2);
        archive.insert(archive.end(), path.begin(), path.end());
    };
    for (const ListedFile& file : files) {
        header(file.relative);
        const std::size_t lengthAt = archive.size();
        package::appendBigEndian(archive, 0, 4);
        // A file that grew since it was listed may take what the archive has left, no more.
        const std::uint64_t room =
            package::kMaxArchiveSize - std::min<std::uint64_t>(archive.size(), package::kMaxArchiveSize);
        const std::uint64_t limit = std::min<std::uint64_t>({room, 0xFFFFFFFFull});
        if (auto error = appendFile(archive, file.path, file.relative, limit)) return std::move(*error);
        const std::uint64_t length = archive.size() - lengthAt - 4;
        for (int i = 0; i < 4; ++i)
            archive[lengthAt + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
    }
    if (iconPng) {
        header(iconPath);
        package::appendBigEndian(archive, iconPng->size(), 4);
        archive.insert(archive.end(), iconPng->begin(), iconPng->end());
    }
    if (archive.size() > package::kMaxArchiveSize) return ExportError{ExportError::Kind::tooLarge, {}};
    return archive;
}

std::variant<Bytes, ExportError> sealArchive(Bytes archive, Manifest manifest, std::string_view passphrase);

// Writes the bytes to a new file beside `destination` and renames it into place.
std::optional<ExportError> writeAtomically(const fs::path& destination, const Bytes& bytes) {
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    // The temporary's name takes 8 bytes more than the package's ("." and ".XXXXXX"): from a package name
    // of 248 bytes on, the name in it is shortened (at a character's start) so it fits the 255 a name holds.
    constexpr std::size_t kNameLimit = 255;
    constexpr std::size_t kTemporaryExtra = 8;
    std::string stem = destination.filename().string();
    if (stem.size() > kNameLimit - kTemporaryExtra) {
        std::size_t cut = kNameLimit - kTemporaryExtra;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    std::string pattern = (folder / ("." + stem + ".XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    const std::string shown = "Could not write \"" + destination.filename().string() + "\"";
    if (fd < 0) return ExportError{ExportError::Kind::ioFailed, systemText(shown, errno)};
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return ExportError{ExportError::Kind::ioFailed, systemText(shown, error)};
    };
    if (::fchmod(fd, 0666 & ~processUmask()) != 0) return fail(errno);
    const std::uint8_t* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return fail(written < 0 ? errno : ENOSPC);
        data += written;
        left -= std::size_t(written);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(pattern.c_str());
        return ExportError{ExportError::Kind::ioFailed, systemText(shown, error)};
    }
    if (::rename(pattern.c_str(), destination.c_str()) != 0) {
        int error = errno;
        ::unlink(pattern.c_str());
        return ExportError{ExportError::Kind::ioFailed, systemText(shown, error)};
    }
    return std::nullopt;
}

} // namespace

std::string ExportError::description() const {
    switch (kind) {
    case Kind::noFiles:
        return "No source files found in project";
    case Kind::compressionFailed:
        return "Failed to compress archive";
    case Kind::encryptionFailed:
        return "Failed to encrypt archive";
    case Kind::tooLarge:
        return "Project is too large to export";
    case Kind::ioFailed:
        return detail;
    }
    return detail;
}

CollectedFiles collectFiles(const fs::path& projectFolder) {
    CollectedFiles out;
    for (const ListedFile& file : listFiles(projectFolder)) {
        auto data = readWhole(file.path, file.relative);
        if (auto* error = std::get_if<ExportError>(&data)) {
            out.error = std::move(*error);
            break;
        }
        out.files.push_back({file.relative, std::move(std::get<Bytes>(data))});
    }
    return out;
}

std::string projectIdentifier(const fs::path& projectFolder) {
    auto data = readWhole(projectFolder / kProjectFileName, kProjectFileName);
    const Bytes* bytes = std::get_if<Bytes>(&data);
    if (!bytes) return {};
    const nlohmann::json document = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return {};
    auto section = document.find("tolvarine");
    if (section == document.end() || !section->is_object()) return {};
    auto id = section->find("projectId");
    return id != section->end() && id->is_string() ? id->get<std::string>() : std::string();
}

std::variant<Bytes, ExportError> sealPackage(std::vector<PackageEntry> entries, Manifest manifest,
                                             std::string_view passphrase) {
    if (!package::archiveFits(entries)) return ExportError{ExportError::Kind::tooLarge, {}};
    Bytes archive = buildArchive(entries);
    std::vector<PackageEntry>().swap(entries);
    return sealArchive(std::move(archive), std::move(manifest), passphrase);
}

namespace {

std::variant<Bytes, ExportError> sealArchive(Bytes archive, Manifest manifest, std::string_view passphrase) {
    auto frame = compress(archive);
    if (!frame) return ExportError{ExportError::Kind::compressionFailed, {}};
    Bytes().swap(archive);

    auto salt = secureRandomBytes(package::kSaltSize);
    if (!salt) return ExportError{ExportError::Kind::encryptionFailed, {}};
    const auto key = deriveKey(passphrase, manifest.projectId, salt.value());
    auto box = sealBox(SealCipher::AesGcm, key, *frame);
    if (!box) return ExportError{ExportError::Kind::encryptionFailed, {}};
    Bytes().swap(*frame);

    manifest.salt = hexString(salt.value());
    const std::string json = encodeManifest(manifest);
    if (json.size() > package::kMaxManifestSize) return ExportError{ExportError::Kind::tooLarge, {}};
    Bytes file;
    file.reserve(package::kHeaderSize + json.size() + box.value().size());
    file.insert(file.end(), package::kMagic.begin(), package::kMagic.end());
    file.push_back(package::kFormatVersion);
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back(std::uint8_t(json.size() >> shift));
    file.insert(file.end(), json.begin(), json.end());
    file.insert(file.end(), box.value().begin(), box.value().end());
    return file;
}

} // namespace

std::optional<ExportError> exportPackage(const ExportRequest& request) {
    const std::string projectId = projectIdentifier(request.projectFolder);
    const std::vector<ListedFile> files = listFiles(request.projectFolder);
    if (files.empty()) return ExportError{ExportError::Kind::noFiles, {}};
    auto archive = archiveOfFiles(files, request.iconPng);
    if (auto* error = std::get_if<ExportError>(&archive)) return std::move(*error);
    Manifest manifest{request.name, request.version, request.author, 1, request.createdAt, projectId, {}};
    auto sealed = sealArchive(std::move(std::get<Bytes>(archive)), std::move(manifest), request.passphrase);
    if (auto* error = std::get_if<ExportError>(&sealed)) return std::move(*error);
    return writeAtomically(request.destination, std::get<Bytes>(sealed));
}

} // namespace tolvarine::TAppExporter
