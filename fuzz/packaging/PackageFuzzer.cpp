// Packages from any bytes. The first byte picks the road: even, the rest is a package file as it stands;
// odd, the rest is sealed under the real key as the plaintext of an otherwise good package, so the frame,
// the LZFSE decoder, the archive framing and the path check are reached. The loader must refuse or
// open without fault, an opened package must keep its promises, and unpacking must never write outside
// its folder.

#include "ide/state/PackagePassphrase.h"
#include "packaging/PackageLoader.h"
#include "platform/SealedBox.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace tolvarine;
namespace fs = std::filesystem;

namespace {

const char* kSalt = "00112233445566778899aabbccddeeff";

fs::path workFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("tolvarine-package-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

Bytes sealedPackage(const std::uint8_t* data, std::size_t size) {
    TAppExporter::Manifest manifest{"Fuzz", "1", "", 1, "", "fuzz-id", kSalt};
    const std::string json = TAppExporter::encodeManifest(manifest);
    const auto key =
        TAppExporter::deriveKey(kDefaultPackagePassphrase, manifest.projectId, TAppLoader::saltBytes(kSalt));
    Bytes box = sealBox(SealCipher::AesGcm, key, Bytes(data, data + size)).value();
    Bytes file = {'T',
                  'A',
                  'P',
                  'P',
                  1,
                  std::uint8_t(json.size() >> 24),
                  std::uint8_t(json.size() >> 16),
                  std::uint8_t(json.size() >> 8),
                  std::uint8_t(json.size())};
    file.insert(file.end(), json.begin(), json.end());
    file.insert(file.end(), box.begin(), box.end());
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Bytes file = data[0] & 1 ? sealedPackage(data + 1, size - 1) : Bytes(data + 1, data + size);
    const fs::path package = workFolder() / "input.tApp";
    {
        std::ofstream out(package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    auto manifest = TAppLoader::readManifest(package);
    auto result = TAppLoader::load(package, kDefaultPackagePassphrase);
    if (!result.ok()) {
        if (result.error.description().empty()) std::abort();
        return 0;
    }
    // A package that opens has a manifest readManifest also reads, and never lists its icon as a file.
    if (!manifest || !(*manifest == result.app->manifest)) std::abort();
    std::size_t total = 0;
    for (const PackageFileView& entry : result.app->files) {
        if (entry.path == package::kIconPath) std::abort();
        total += entry.data.size();
    }
    if (total > (1u << 20)) return 0;

    const fs::path box = workFolder() / "box";
    const fs::path out = box / "out";
    fs::remove_all(box);
    fs::create_directories(out);
    auto error = TAppLoader::unpackFiles(*result.app, out);
    bool allSafe = true;
    for (const PackageFileView& entry : result.app->files)
        allSafe = allSafe && package::isSafeEntryPath(entry.path);
    if (!allSafe && (!error || !fs::is_empty(out))) std::abort();
    // Nothing may land beside the folder it unpacks into.
    for (const auto& item : fs::directory_iterator(box))
        if (item.path() != out) std::abort();
    fs::remove_all(box);
    return 0;
}
