#pragma once
// Opening a ".tApp" package: every check of the header, the manifest, the sealed box, the frame and the
// archive, in that order, the first failure deciding; and writing the opened files below a folder. No
// Qt: the tests and the fuzzer link this alone.

#include "packaging/PackageFormat.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine::TAppLoader {

// What a package that does not open or unpack after its manifest tells the user.
inline constexpr std::string_view kDamagedOrOtherPassphrase =
    "The app file is damaged or was made by a different passphrase";

struct LoadError {
    enum class Kind {
        unsupportedVersion,
        newerInterpreter,
        invalidFormat,
        decryptionFailed,
        decompressionFailed,
        // The file could not be read: `detail` is the system's own text.
        readFailed,
        // The manifest did not decode: `detail` names the key or the fault.
        manifestInvalid,
    };
    Kind kind = Kind::invalidFormat;
    // The version byte or the interpreter version the two version errors carry.
    std::int64_t value = 0;
    std::string detail;

    // The text users see.
    std::string description() const;
};

struct LoadedApp {
    LoadedApp() = default;
    // The files point into the archive: the app moves (the archive's bytes stay where they are) but is
    // never copied.
    LoadedApp(LoadedApp&&) = default;
    LoadedApp& operator=(LoadedApp&&) = default;
    LoadedApp(const LoadedApp&) = delete;
    LoadedApp& operator=(const LoadedApp&) = delete;

    TAppExporter::Manifest manifest;
    // The opened archive, kept whole: copying 2,000 files out of it would cost as long as opening it.
    ByteBuffer archive;
    // Paths as stored, in archive order, the icon entry left out.
    std::vector<PackageFileView> files;
    std::optional<Bytes> iconData;
};

struct LoadResult {
    std::optional<LoadedApp> app;
    LoadError error;
    bool ok() const { return app.has_value(); }
};

// Opens the package under the key from `passphrase` and the manifest's projectId and salt. Nothing is
// kept when it fails. `known`: the manifest readManifest gave for this file, taken instead of decoding
// the manifest again (its length is still read from the header; a file changed meanwhile fails to open).
LoadResult load(const std::filesystem::path& file, std::string_view passphrase,
                const TAppExporter::Manifest* known = nullptr);

// The manifest alone, from the header and the manifest's own bytes; nothing when the file is not a
// package of format 1 with a decodable manifest. Decrypts nothing.
std::optional<TAppExporter::Manifest> readManifest(const std::filesystem::path& file);

// Writes each file below `folder` (which exists) at its stored path, later entries replacing earlier
// ones. Every path is checked before anything is written; files are created without following links.
// Nothing on success, else the text after "Failed to prepare app: ".
std::optional<std::string> unpackFiles(const std::vector<PackageEntry>& files,
                                       const std::filesystem::path& folder);
// The same for an opened package's files.
std::optional<std::string> unpackFiles(const LoadedApp& app, const std::filesystem::path& folder);

} // namespace tolvarine::TAppLoader
