#pragma once
// Turning a project folder into a ".tApp" package: collecting its files, sealing them with a manifest,
// writing the file. No Qt: the icon arrives as PNG bytes and the time stamp as text, so the tests and
// the fuzzer's seeds link this alone (`ExportJob` adds the icons and the desktop).

#include "packaging/PackageFormat.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvarine::TAppExporter {

struct ExportError {
    enum class Kind {
        noFiles,
        compressionFailed,
        encryptionFailed,
        // More than the format holds or a reader opens.
        tooLarge,
        // A file could not be read or the package written: `detail` is the system's own text.
        ioFailed,
    };
    Kind kind = Kind::ioFailed;
    std::string detail;

    // The text users see.
    std::string description() const;
};

struct CollectedFiles {
    std::vector<PackageEntry> files;
    // The read error of the first file that could not be read; the list is then incomplete.
    std::optional<ExportError> error;
};

// Every regular file of the project, depth-first with each folder's names in byte order. Left out:
// hidden names (hidden folders are not entered), links to folders, links leading out of the project,
// the logs and mail folders ("Project-Logs/", "Project-Mails/"), the project file at the top and
// ".DS_Store" files.
CollectedFiles collectFiles(const std::filesystem::path& projectFolder);

// The projectId of the project file, or "" when it is missing, unreadable or not a JSON object.
std::string projectIdentifier(const std::filesystem::path& projectFolder);

struct ExportRequest {
    std::filesystem::path projectFolder;
    std::filesystem::path destination;
    std::string name;
    std::string version;
    std::string author;
    // The custom icon, as PNG; it becomes the archive's last entry.
    std::optional<Bytes> iconPng;
    // "yyyy-MM-dd HH:mm:ss", local time.
    std::string createdAt;
    std::string passphrase;
};

// Writes the package to a temporary file beside the destination and renames it into place, so a failure
// leaves whatever was there. Nothing on success.
std::optional<ExportError> exportPackage(const ExportRequest& request);

// The package bytes for the given entries (the icon already appended) and manifest values; the salt is
// drawn here and written into the manifest. The exporter's last step before the file.
std::variant<Bytes, ExportError> sealPackage(std::vector<PackageEntry> entries, Manifest manifest,
                                             std::string_view passphrase);

} // namespace tolvarine::TAppExporter
