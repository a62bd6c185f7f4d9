// The package reader against crafted files: one row per reading step and per edge of the format, with
// the exact text each refusal shows; the manifest reader; and a package made apart from our code.

#include "packaging/PackageLoader.h"

#include "PackageCraft.h"
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvarine {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Builds package bytes in memory, spoils a chosen part, writes them to a scratch folder and
// compares what TAppLoader makes of them with the expected text or content. The table in rows()
// starts from the two files below, and its rows pair one manifest and one sealed box with altered
// versions of either. Where a row has two faults, the expected text tells which reading step must
// come first. The later tests take the size and depth limits, icons and repeated paths, the single
// format helpers and unpacking to disk in turn, and the last one opens a package that our own
// writer did not make.
const std::vector<std::pair<std::string, std::string>> kTwoFiles = {{"Main.code", "Print 1\n"},
                                                                    {"lib/a.txt", "abc"}};

// Takes the bytes by value, so the caller's shared box stays intact for the other rows. XOR with 1
// changes the byte whatever it holds; the position must lie inside the data.
Bytes flip(Bytes data, std::size_t at) {
    data[at] ^= 0x01;
    return data;
}

// Works on a copy too. The size must not exceed the present one, since resize() would then append
// zeros instead of cutting.
Bytes cut(Bytes data, std::size_t size) {
    data.resize(size);
    return data;
}

// Replaces a whole member, key and value, by finding the quoted key with its colon and then the
// next comma or closing brace: "author":"Tester" becomes "x":1 and the comma after it stays. The
// key must be present, written without a space before the colon, and its value must hold neither a
// comma nor a brace, or the cut would fall inside it.
std::string withKey(std::string json, const std::string& key, const std::string& replacement) {
    const std::string start = "\"" + key + "\":";
    const std::size_t at = json.find(start);
    const std::size_t end = json.find_first_of(",}", at + start.size());
    json.replace(at, end - at, replacement);
    return json;
}

// One crafted file and the start of the text that load() must give for it.
struct Row {
    const char* name;
    Bytes file;
    // "" when the package opens.
    std::string error;
};

// Puts the table together from one valid manifest, box and archive. The projectId and the salt
// take part in the key, so changing either in the manifest makes decryption fail; name, version
// and author do not, so changing those leaves the package readable.
std::vector<Row> rows() {
    // Both say what may be wrong, not only what failed.
    const std::string decrypt =
        "Failed to decrypt .tApp file: " + std::string(TAppLoader::kDamagedOrOtherPassphrase);
    const std::string decompress =
        "Failed to decompress .tApp file: " + std::string(TAppLoader::kDamagedOrOtherPassphrase);
    // The sentence is written out once here, because the rows build it from the loader's own
    // constant and would follow any change to that wording.
    EXPECT_EQ(decrypt,
              "Failed to decrypt .tApp file: The app file is damaged or was made by a different passphrase");
    const std::string m = manifestJson();
    // Sealed with the same projectId and salt that m carries, since the loader derives the key
    // from the manifest it reads.
    const Bytes box = seal(frameOf(rawArchive(2, kTwoFiles)));
    // Comes to 45 bytes: 4 for the count, 23 for the first entry (2 for the path length, 9 for the
    // path, 4 for the data length, 8 for the data) and 18 for the second. N is an upper bound for
    // the unpacked size: 1045 still opens, while 44 drops the last byte of "abc" and leaves that
    // entry one short.
    const Bytes archive = rawArchive(2, kTwoFiles);
    // The header is 4 bytes of magic, 1 of version and 4 of manifest length, so nine bytes hold
    // nothing else. The version 2 row has an unreadable manifest and the interpreterVersion 2 row
    // a box of three zeros, which proves that both versions are checked before what follows them.
    // AES-GCM adds a 12-byte nonce and a 16-byte tag, so a 27-byte box is too short even for empty
    // content. The bytes C0 AF are a two-byte form of "/" that UTF-8 forbids.
    std::vector<Row> r = {
        {"nine bytes", cut(packageBytes(m, box), 9), "Invalid .tApp file format"},
        {"magic differs in its last byte", packageBytes(m, box, 1, {}, "TAPQ"), "Invalid .tApp file format"},
        {"version 2 before the manifest is read", packageBytes("not json", box, 2),
         "Unsupported .tApp format version 2"},
        {"manifest ends at the end of the file", packageBytes(m, {}), "Invalid .tApp file format"},
        {"manifest length beyond the file", packageBytes(m, box, 1, 0xFFFFFFF0u),
         "Invalid .tApp file format"},
        {"manifest not JSON", packageBytes("{\"name\":", box), "The manifest is not valid JSON"},
        {"manifest without author", packageBytes(withKey(m, "author", "\"x\":1"), box),
         "The manifest has no key \"author\""},
        {"interpreterVersion as text",
         packageBytes(withKey(m, "interpreterVersion", "\"interpreterVersion\":\"1\""), box),
         "The manifest's \"interpreterVersion\" is not a 64-bit integer"},
        {"interpreterVersion 2 before decryption", packageBytes(manifestJson("Craft", "1.0", 2), Bytes(3, 0)),
         "This app requires interpreter version 2. Please update Tolvarine IDE."},
        {"interpreterVersion -1 opens", packageBytes(manifestJson("Craft", "1.0", -1), box), ""},
        {"interpreterVersion 0 opens", packageBytes(manifestJson("Craft", "1.0", 0), box), ""},
        {"box of 27 bytes", packageBytes(m, cut(box, 27)), decrypt},
        {"a changed box byte", packageBytes(m, flip(box, box.size() / 2)), decrypt},
        {"a changed tag byte", packageBytes(m, flip(box, box.size() - 1)), decrypt},
        {"another salt",
         packageBytes(manifestJson("Craft", "1.0", 1, kCraftProjectId, "ff0102030405060708090a0b0c0d0e0f"),
                      box),
         decrypt},
        {"another projectId", packageBytes(manifestJson("Craft", "1.0", 1, "other"), box), decrypt},
        {"a salt with one pair not hexadecimal",
         packageBytes(manifestJson("Craft", "1.0", 1, kCraftProjectId, "zz0102030405060708090a0b0c0d0e0f"),
                      box),
         decrypt},
        {"plaintext of 8 bytes", packageBytes(m, seal(cut(frameOf(archive), 8))), decompress},
        {"N of 0", packageBytes(m, seal(frame(0, storedStream(archive)))), decompress},
        {"N of 500,000,000", packageBytes(m, seal(frame(500'000'000, storedStream(archive)))), decompress},
        {"N with the top bit set",
         packageBytes(m, seal(frame(1ull << 63 | archive.size(), storedStream(archive)))), decompress},
        {"stream that is not LZFSE", packageBytes(m, seal(frame(archive.size(), bytes("not a stream")))),
         decompress},
        {"empty stream", packageBytes(m, seal(frame(archive.size(), bytes("bvx$")))), decompress},
        {"N larger than the archive",
         packageBytes(m, seal(frame(archive.size() + 1000, storedStream(archive)))), ""},
        {"N cutting into an entry", packageBytes(m, seal(frame(archive.size() - 1, storedStream(archive)))),
         "Invalid .tApp file format"},
        {"archive of 3 bytes", packageBytes(m, seal(frameOf(bytes("abc")))), "Invalid .tApp file format"},
        {"count larger than the entries", packageBytes(m, seal(frameOf(rawArchive(3, kTwoFiles)))),
         "Invalid .tApp file format"},
        {"path with the byte 0xFF", packageBytes(m, seal(frameOf(rawArchive(1, {{"a\xff", "x"}})))),
         "Invalid .tApp file format"},
        {"path with an overlong encoding", packageBytes(m, seal(frameOf(rawArchive(1, {{"\xc0\xaf", "x"}})))),
         "Invalid .tApp file format"},
        {"data length beyond the archive", packageBytes(m, seal(frameOf(cut(archive, archive.size() - 1)))),
         "Invalid .tApp file format"},
        {"trailing bytes after the last entry", packageBytes(m, seal(frameOf([&] {
                                                                 Bytes a = archive;
                                                                 // frameOf() counts these three bytes in N, so they
                                                                 // do reach the archive parser, which must stop after
                                                                 // the two entries the count announces.
                                                                 a.insert(a.end(), {1, 2, 3});
                                                                 return a;
                                                             }()))),
         ""},
        {"another name, version and author go unnoticed",
         packageBytes(
             withKey(withKey(m, "name", "\"name\":\"Renamed \\u00e9\""), "version", "\"version\":\"9\""),
             box),
         ""},
        {"keys in another order, whitespace and an unknown key",
         packageBytes(
             "{ \"salt\" : \"" + std::string(kCraftSalt) + "\",\n \"extra\": [1], \"projectId\": \"" +
                 kCraftProjectId +
                 "\", \"createdAt\": \"\", \"interpreterVersion\": 1, \"author\": \"\", \"version\": \"\","
                 " \"name\": \"\" }",
             box),
         ""},
    };
    return r;
}

TEST(PackageLoaderTest, EachReadingStepRefusesWithItsText) {
    ScratchFolder scratch;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // The rows share one file name; writeBytes() truncates, so a short row keeps no bytes of a
        // longer one before it.
        const fs::path file = scratch / "App.tApp";
        writeBytes(file, row.file);
        TAppLoader::LoadResult result = TAppLoader::load(file, kDefaultPackagePassphrase);
        // The rows that open all carry the same two files, so one set of expectations serves them.
        if (row.error.empty()) {
            ASSERT_TRUE(result.ok()) << result.error.description();
            // An ASSERT, because the next lines index into the list.
            ASSERT_EQ(result.app->files.size(), 2u);
            EXPECT_EQ(result.app->files[0], (PackageEntry{"Main.code", bytes("Print 1\n")}));
            EXPECT_EQ(result.app->files[1], (PackageEntry{"lib/a.txt", bytes("abc")}));
        } else {
            ASSERT_FALSE(result.ok());
            // Compares only the beginning, since some texts go on with details, such as the
            // parser's message after "The manifest is not valid JSON".
            EXPECT_EQ(result.error.description().substr(0, row.error.size()), row.error);
        }
    }
}

TEST(PackageLoaderTest, VersionErrorsCarryTheirValues) {
    ScratchFolder scratch;
    // Forty zero bytes stand where the box belongs. They could not be decrypted, so a version
    // error shows that the loader stopped before trying.
    writeBytes(scratch / "v3.tApp", packageBytes(manifestJson(), Bytes(40, 0), 3));
    auto v3 = TAppLoader::load(scratch / "v3.tApp", kDefaultPackagePassphrase);
    EXPECT_EQ(v3.error.kind, TAppLoader::LoadError::Kind::unsupportedVersion);
    EXPECT_EQ(v3.error.value, 3);
    EXPECT_EQ(v3.error.description(), "Unsupported .tApp format version 3");
    // The manifest itself is valid here: the unknown format version alone keeps readManifest()
    // from returning it, unlike the newer interpreter version in the next case.
    EXPECT_FALSE(TAppLoader::readManifest(scratch / "v3.tApp"));

    // A newer interpreter refuses to load, but the manifest (and with it the name) still reads.
    writeBytes(scratch / "i2.tApp", packageBytes(manifestJson("Newer", "1.0", 2), Bytes(40, 0)));
    auto i2 = TAppLoader::load(scratch / "i2.tApp", kDefaultPackagePassphrase);
    EXPECT_EQ(i2.error.kind, TAppLoader::LoadError::Kind::newerInterpreter);
    EXPECT_EQ(i2.error.value, 2);
    ASSERT_TRUE(TAppLoader::readManifest(scratch / "i2.tApp"));
    EXPECT_EQ(TAppLoader::readManifest(scratch / "i2.tApp")->name, "Newer");
}

TEST(PackageLoaderTest, FilesThatCannotBeReadPassTheSystemTextOn) {
    ScratchFolder scratch;
    auto missing = TAppLoader::load(scratch / "missing.tApp", kDefaultPackagePassphrase);
    EXPECT_EQ(missing.error.kind, TAppLoader::LoadError::Kind::readFailed);
    EXPECT_NE(missing.error.description().find("No such file or directory"), std::string::npos);
    // A folder exists but cannot be read as a file, and this must count as a failed read, not as a
    // bad format.
    auto folder = TAppLoader::load(scratch.path(), kDefaultPackagePassphrase);
    EXPECT_EQ(folder.error.kind, TAppLoader::LoadError::Kind::readFailed);

    // Longer than the nine-byte header, so it is the wrong magic and not the length that gets it
    // refused.
    writeText(scratch / "notes.txt", "just some text, not a package at all\n");
    EXPECT_EQ(TAppLoader::load(scratch / "notes.txt", kDefaultPackagePassphrase).error.description(),
              "Invalid .tApp file format");
    EXPECT_FALSE(TAppLoader::readManifest(scratch / "notes.txt"));
}

// A header may claim anything: a file larger than any writer makes, or a manifest over 64 MiB, is
// refused from its header alone (the sparse file below would otherwise be read whole).
TEST(PackageLoaderTest, OversizedFilesAreRefusedFromTheHeader) {
    ScratchFolder scratch;
    const std::string m = manifestJson();
    writeBytes(scratch / "huge.tApp", packageBytes(m, Bytes(64, 0)));
    // One byte past the largest size allowed for a manifest of this length. truncate() extends the
    // file without writing data.
    ASSERT_EQ(::truncate((scratch / "huge.tApp").c_str(), off_t(package::maxPackageSize(m.size()) + 1)), 0);
    EXPECT_EQ(TAppLoader::load(scratch / "huge.tApp", kDefaultPackagePassphrase).error.description(),
              "Invalid .tApp file format");
    EXPECT_TRUE(TAppLoader::readManifest(scratch / "huge.tApp") == std::nullopt);

    // The length field claims one byte more than the limit, although only the short manifest and
    // 64 zeros follow it.
    writeBytes(scratch / "long.tApp",
               packageBytes(m, Bytes(64, 0), 1, std::uint32_t(package::kMaxManifestSize + 1)));
    // The header and the claimed manifest end at the limit plus 10 bytes, so a file of the limit
    // plus 100 has room for them. Without this the claim would run past the end of the file and
    // give "Invalid .tApp file format" instead.
    ASSERT_EQ(::truncate((scratch / "long.tApp").c_str(), off_t(package::kMaxManifestSize + 100)), 0);
    EXPECT_EQ(TAppLoader::load(scratch / "long.tApp", kDefaultPackagePassphrase).error.description(),
              "The manifest is larger than 1 MB");
    EXPECT_EQ(TAppLoader::readManifest(scratch / "long.tApp"), std::nullopt);
}

// A manifest is small by nature: past 1 MB or 16 levels of nesting it is refused before it is parsed,
// so a hostile one costs one pass over at most 1 MB.
TEST(PackageLoaderTest, ManifestsAreBoundedInSizeAndDepth) {
    const std::string m = manifestJson();
    // Folds both outcomes into one text, "ok" or the error, so each case below is a single
    // comparison.
    auto decode = [](const std::string& text) {
        std::string error;
        auto manifest = TAppLoader::decodeManifest(Bytes(text.begin(), text.end()), &error);
        return manifest ? std::string("ok") : error;
    };
    // Puts the extra member first, by replacing the opening brace of the valid manifest; the
    // required keys all stay, so only the extra value can cause a refusal.
    auto withExtra = [&](const std::string& extra) { return "{\"extra\":" + extra + "," + m.substr(1); };
    // The manifest's own object counts as a level: 15 arrays inside it make the 16 that are
    // allowed, and the next case, with 16 arrays, makes 17.
    EXPECT_EQ(decode(withExtra(std::string(15, '[') + std::string(15, ']'))), "ok");
    EXPECT_EQ(decode(withExtra(std::string(16, '[') + std::string(16, ']'))),
              "The manifest is nested too deeply");
    // These brackets are never closed, so the text is bad JSON as well. Getting the depth error
    // shows that the depth is checked before the parser runs.
    EXPECT_EQ(decode(withExtra(std::string(100000, '['))), "The manifest is nested too deeply");
    // Brackets inside texts are no nesting, escaped quotes included.
    EXPECT_EQ(decode(withExtra("\"\\\"" + std::string(100, '[') + "\"")), "ok");
    // The text value alone is as long as the limit, so the keys and quotes around it push the
    // manifest over.
    EXPECT_EQ(decode(withExtra("\"" + std::string(package::kMaxManifestSize, 'x') + "\"")),
              "The manifest is larger than 1 MB");

    ScratchFolder scratch;
    // Twice 61,440 brackets are 122,880 bytes, well under the size limit, so it is the depth that
    // must be reported. The case goes through a package file to cover load() and readManifest() as
    // well as decodeManifest().
    const std::string deep = withExtra(std::string(60 << 10, '[') + std::string(60 << 10, ']'));
    writeBytes(scratch / "deep.tApp", packageBytes(deep, Bytes(64, 0)));
    EXPECT_EQ(TAppLoader::load(scratch / "deep.tApp", kDefaultPackagePassphrase).error.description(),
              "The manifest is nested too deeply");
    EXPECT_EQ(TAppLoader::readManifest(scratch / "deep.tApp"), std::nullopt);
}

TEST(PackageLoaderTest, IconEntriesAndRepeatedPaths) {
    ScratchFolder scratch;
    // The paths are those that the loaded files must have, in archive order and without icon
    // entries; an icon of nullopt means that iconData must be unset.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::vector<std::string> paths;
        std::optional<std::string> icon;
    };
    // Reading leaves paths unjudged: an absolute path or one with ".." comes back as stored, and
    // unpackFiles() is what refuses it. An icon never appears among the files, so a package of
    // only an icon opens with an empty list. The case without entries is an archive of just the
    // four-byte count 0, which is valid too.
    const Case cases[] = {
        {"no icon", {{"Main.code", ""}}, {"Main.code"}, std::nullopt},
        {"only the icon", {{"__icon__.png", "P1"}}, {}, "P1"},
        {"the later of two icons",
         {{"__icon__.png", "P1"}, {"Main.code", "x"}, {"__icon__.png", "P2"}},
         {"Main.code"},
         "P2"},
        {"a path twice, both kept in order", {{"a", "1"}, {"a", "2"}}, {"a", "a"}, std::nullopt},
        {"unsafe paths returned as stored",
         {{"", "e"}, {"/abs", "b"}, {"../up", "u"}},
         {"", "/abs", "../up"},
         std::nullopt},
        {"no entries", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(scratch / "a.tApp", validPackage(c.entries));
        auto result = TAppLoader::load(scratch / "a.tApp", kDefaultPackagePassphrase);
        ASSERT_TRUE(result.ok()) << result.error.description();
        std::vector<std::string> paths;
        for (const PackageFileView& e : result.app->files)
            paths.push_back(e.path);
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(result.app->iconData, c.icon ? std::optional(bytes(*c.icon)) : std::nullopt);
    }
}

TEST(PackageLoaderTest, FormatPieces) {
    // The leading 9 belongs to neither number; it shifts them to odd offsets, so both readers are
    // tried on unaligned bytes.
    const Bytes buffer = {9, 0x12, 0x34, 0x56, 0x78, 1, 2, 3, 4, 5, 6, 7, 0x80};
    EXPECT_EQ(TAppLoader::readUInt32BigEndian(std::span(buffer).subspan(1), 0), 0x12345678u);
    // Offset 5 covers the last eight bytes, 01 to 07 and then 80. The last byte is the most
    // significant, so the result has its top bit set and must stay unsigned.
    EXPECT_EQ(TAppLoader::readUInt64LittleEndian(buffer, 5), 0x8007060504030201ull);
    // Digits are taken in pairs of either case: "0a" and "FF" give a byte each, "z1" is dropped,
    // and the single "b" left at the end becomes 0b.
    EXPECT_EQ(TAppLoader::saltBytes("0aFFz1b"), (Bytes{0x0a, 0xff, 0x0b}));
    EXPECT_EQ(TAppLoader::saltBytes(kCraftSalt).size(), 16u);
    // A bad pair is skipped, not reported. The salt is then 15 bytes instead of 16, the derived
    // key differs, and the package fails at decryption, as the matching row in rows() expects.
    EXPECT_EQ(TAppLoader::saltBytes("zz0102030405060708090a0b0c0d0e0f").size(), 15u);
    // The writer: compact, table order, raw UTF-8, "/" escaped, control characters escaped.
    TAppExporter::Manifest m{"Caf\xc3\xa9 / \"1\"", "1.0\n", "", 1, "2026-01-02 03:04:05", "", "ab"};
    EXPECT_EQ(
        TAppExporter::encodeManifest(m),
        "{\"name\":\"Caf\xc3\xa9 \\/ \\\"1\\\"\",\"version\":\"1.0\\n\",\"author\":\"\","
        "\"interpreterVersion\":1,\"createdAt\":\"2026-01-02 03:04:05\",\"projectId\":\"\",\"salt\":\"ab\"}");
    const std::string encoded = TAppExporter::encodeManifest(m);
    // Decoding must undo every escape the writer made and give back an equal manifest.
    EXPECT_EQ(TAppLoader::decodeManifest(bytes(encoded)), m);
    // A manifest that cannot be read is an error, never a crash: bad syntax, or a number beyond any type.
    for (const char* text : {"{\"name\":", "{\"interpreterVersion\":5e5555}", "[1e99999]"}) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_EQ(TAppLoader::decodeManifest(bytes(text), &error), std::nullopt);
        EXPECT_TRUE(error.starts_with("The manifest is not valid JSON: ")) << error;
    }
    // The key: SHA-256 of the passphrase, projectId and salt, in that order.
    EXPECT_EQ(TAppExporter::deriveKey("ab", "c", Bytes{'d'}), TAppExporter::deriveKey("abcd", "", {}));
    // The three parts are joined without a separator: "ab", "c", "d" hash the same bytes as
    // "abcd", while swapping the last two gives "abdc" and another key.
    EXPECT_NE(TAppExporter::deriveKey("ab", "c", Bytes{'d'}), TAppExporter::deriveKey("ab", "d", Bytes{'c'}));
}

TEST(PackageLoaderTest, UnpackingChecksEveryPathBeforeWriting) {
    ScratchFolder scratch;
    const fs::path out = scratch / "out";
    // Covers an empty path, an absolute one, "." and ".." as parts, a backslash, a NUL byte, and
    // empty parts in the middle and at the end. The NUL case gives its length of 3, because a
    // plain literal would end at "a".
    const std::string bad[] = {
        "", "/etc/x", "a/../../x", "..", "./a", "a/.", "a\\b", std::string("a\0b", 3), "a//b", "a/"};
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        fs::create_directory(out);
        // The bad path comes second on purpose: a loop that checked and wrote file by file would
        // have left first.txt behind before it met the error.
        const std::vector<PackageEntry> files = {{"first.txt", bytes("1")}, {path, bytes("x")}};
        auto error = TAppLoader::unpackFiles(files, out);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, "Invalid path in package: " + path);
        EXPECT_TRUE(fs::is_empty(out)) << "something was written before the check";
        fs::remove_all(out);
    }

    // Good paths, a path twice (the later wins), and a link planted where a file goes is not followed.
    fs::create_directory(out);
    // The link leads out of the target folder to its parent, so a file written through it would
    // appear in the scratch folder itself.
    fs::create_directory_symlink(scratch.path(), out / "link");
    const std::vector<PackageEntry> files = {
        {"Main.code", bytes("1")}, {"sub/deep/x.txt", bytes("x")}, {"Main.code", bytes("2")}};
    // No value means success here; unpackFiles() returns a text only when it fails. The folders
    // sub and deep do not exist beforehand and have to be made on the way.
    EXPECT_FALSE(TAppLoader::unpackFiles(files, out));
    EXPECT_EQ(readBytes(out / "Main.code"), bytes("2"));
    EXPECT_EQ(readBytes(out / "sub/deep/x.txt"), bytes("x"));
    auto through = TAppLoader::unpackFiles({{"link/escaped.txt", bytes("x")}}, out);
    ASSERT_TRUE(through);
    EXPECT_FALSE(fs::exists(scratch / "escaped.txt"));
    // Here the link is the last part of the path, not a folder on the way. Its target does not
    // exist yet, so an ordinary open for writing would follow the link and create target.txt
    // outside the folder.
    fs::create_symlink(scratch / "target.txt", out / "file-link");
    EXPECT_TRUE(TAppLoader::unpackFiles({{"file-link", bytes("x")}}, out));
    EXPECT_FALSE(fs::exists(scratch / "target.txt"));
}

// Made apart from our code (tests/packaging/fixtures/make_interop_package.py: Python's cryptography, a
// hand-written stored LZFSE block) under a test passphrase.
TEST(PackageLoaderTest, PackageMadeElsewhereOpens) {
    const fs::path fixture = besideProgram(TOLVARINE_PACKAGE_FIXTURES) / "interop.tApp";
    // Checked first, so a fixture that is not in place shows up as that and not as a loader error.
    ASSERT_TRUE(fs::is_regular_file(fixture)) << fixture;
    // The other tests build their packages with our own key derivation, sealing and manifest
    // writer, so a mistake shared by writer and reader would cancel out there. Here only the
    // reading side is ours.
    auto result = TAppLoader::load(fixture, "Interop-Test-Passphrase!");
    ASSERT_TRUE(result.ok()) << result.error.description();
    EXPECT_EQ(result.app->manifest.name, "Interop App");
    EXPECT_EQ(result.app->manifest.version, "2.5");
    ASSERT_EQ(result.app->files.size(), 3u);
    EXPECT_EQ(result.app->files[0].path, "Main.code");
    // Compared as raw bytes, so the UTF-8 letter and the line ends must come through unchanged.
    EXPECT_EQ(result.app->files[1],
              (PackageEntry{"Helpers.code",
                            bytes("Function Data()\n    Return \"caf\xc3\xa9 / 42\"\nEnd Function\n")}));
    EXPECT_EQ(result.app->files[2], (PackageEntry{"data/notes.txt", bytes("kept in a sub-folder\n")}));
    EXPECT_FALSE(result.app->iconData);
    // Under any other passphrase it does not open.
    EXPECT_EQ(TAppLoader::load(fixture, kDefaultPackagePassphrase).error.description(),
              "Failed to decrypt .tApp file: The app file is damaged or was made by a different passphrase");
}

} // namespace
} // namespace tolvarine
