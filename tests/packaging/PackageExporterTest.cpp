// The package writer on real project folders: which files travel, the manifest it writes, its errors,
// and that a failed export leaves the old package in place.

#include "packaging/PackageExporter.h"

#include "PackageCraft.h"
#include "packaging/PackageLoader.h"
#include "platform/Lzfse.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvarine {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The export's error text ("" when it succeeds) with the rights of a plain user: root reads every file,
// so under root the export runs in a child process as "nobody".
std::string exportErrorAsUser(const TAppExporter::ExportRequest& request) {
    auto run = [&]() -> std::string {
        auto error = TAppExporter::exportPackage(request);
        return error ? error->description() : std::string();
    };
    if (::geteuid() != 0) return run();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const std::string text = run();
        [[maybe_unused]] ssize_t written = ::write(pipeFds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

TAppExporter::ExportRequest requestFor(const fs::path& project, const fs::path& destination) {
    TAppExporter::ExportRequest request;
    request.projectFolder = project;
    request.destination = destination;
    request.name = "My App";
    request.version = "2.0";
    request.author = "Ann";
    request.createdAt = "2026-03-04 05:06:07";
    request.passphrase = std::string(kDefaultPackagePassphrase);
    return request;
}

template <typename Entry> std::vector<std::string> pathsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> paths;
    for (const Entry& entry : entries)
        paths.push_back(entry.path);
    return paths;
}

TEST(PackageExporterTest, CollectsTheProjectsOwnFilesInOrder) {
    ScratchFolder scratch;
    const fs::path p = scratch / "Game.tolvarine";
    for (const char* file :
         {"Main.code", "Styles.style", "Tolvarine.project", ".hidden", ".git/config", "x.DS_Store",
          "Project-Logs/app.log", "Project-Mails/inbox.json", "data/Tolvarine.project", "data/b.bin",
          "data/a/z.txt", "data/.cache/c", "data/Project-Logs/kept.log"})
        writeText(p / file, file);
    fs::create_symlink(p / "Main.code", p / "link-in");
    writeText(scratch / "outside.txt", "private");
    fs::create_symlink(scratch / "outside.txt", p / "link-out");
    fs::create_directory_symlink(p / "data", p / "dirlink");
    fs::create_symlink(p / "nowhere", p / "broken");
    ASSERT_EQ(::mkfifo((p / "fifo").c_str(), 0600), 0);

    auto collected = TAppExporter::collectFiles(p);
    ASSERT_FALSE(collected.error);
    EXPECT_EQ(pathsOf(collected.files),
              (std::vector<std::string>{"Main.code", "Styles.style", "data/Project-Logs/kept.log",
                                        "data/Tolvarine.project", "data/a/z.txt", "data/b.bin", "link-in"}));
    EXPECT_EQ(collected.files.back().data, bytes("Main.code"));
    EXPECT_TRUE(TAppExporter::collectFiles(scratch / "missing").files.empty());
}

TEST(PackageExporterTest, WritesAPackageTheLoaderOpens) {
    ScratchFolder scratch;
    const fs::path p = scratch / "Game";
    writeText(p / "Main.code", "Print \"hi\"\n");
    writeText(p / "lib/Util.code", std::string(5000, 'u'));
    writeText(p / "Tolvarine.project",
              R"({"tolvarine": {"projectId": "ID-42", "formatVersion": 1}, "settings": {}})");
    auto request = requestFor(p, scratch / "Game.tApp");
    request.name = "Caf\xc3\xa9 / Game";
    request.iconPng = bytes("\x89PNG icon");
    ASSERT_FALSE(TAppExporter::exportPackage(request));

    const Bytes file = readBytes(scratch / "Game.tApp");
    const std::string manifest =
        "{\"name\":\"Caf\xc3\xa9 \\/ Game\",\"version\":\"2.0\",\"author\":\"Ann\",\"interpreterVersion\":1,"
        "\"createdAt\":\"2026-03-04 05:06:07\",\"projectId\":\"ID-42\",\"salt\":\"";
    ASSERT_GT(file.size(), 9 + manifest.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), std::string("TAPP\x01"));
    const std::uint32_t length = TAppLoader::readUInt32BigEndian(file, 5);
    const std::string written(file.begin() + 9, file.begin() + 9 + length);
    EXPECT_EQ(written.substr(0, manifest.size()), manifest);
    EXPECT_EQ(written.size(), manifest.size() + 32 + 2);
    EXPECT_EQ(written.find_first_not_of("0123456789abcdef", manifest.size()), manifest.size() + 32);

    auto loaded = TAppLoader::load(scratch / "Game.tApp", kDefaultPackagePassphrase);
    ASSERT_TRUE(loaded.ok()) << loaded.error.description();
    EXPECT_EQ(loaded.app->manifest.projectId, "ID-42");
    EXPECT_EQ(pathsOf(loaded.app->files), (std::vector<std::string>{"Main.code", "lib/Util.code"}));
    EXPECT_EQ(loaded.app->files[1], (PackageEntry{"lib/Util.code", bytes(std::string(5000, 'u'))}));
    EXPECT_EQ(loaded.app->iconData, bytes("\x89PNG icon"));

    // The icon is the archive's last entry.
    const Bytes box(file.begin() + 9 + length, file.end());
    const Bytes salt = TAppLoader::saltBytes(loaded.app->manifest.salt);
    auto plain =
        openBox(SealCipher::AesGcm, TAppExporter::deriveKey(kDefaultPackagePassphrase, "ID-42", salt), box);
    ASSERT_TRUE(plain);
    auto entries = TAppLoader::parseArchive(*TAppLoader::decompress(plain.value()));
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->back().path, "__icon__.png");

    // The fuzzer's seeds are this package and its plaintext: TOLVARINE_PACKAGE_SEEDS=fuzz/packaging/corpus.
    if (const char* seeds = std::getenv("TOLVARINE_PACKAGE_SEEDS")) {
        // The first byte picks the fuzzer's road: 0 a package file, 1 a plaintext.
        auto seed = [](std::uint8_t road, const Bytes& data) {
            Bytes out(data.size() + 1);
            out[0] = road;
            std::copy(data.begin(), data.end(), out.begin() + 1);
            return out;
        };
        writeBytes(fs::path(seeds) / "exported-package", seed(0, file));
        writeBytes(fs::path(seeds) / "exported-plaintext", seed(1, plain.value()));
    }
    // Nothing but the package is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 2);
}

// Names of 248 to 255 bytes (the longest the file system takes, the panel proposes and accepts): the
// temporary written beside the package fits as well, and only the package is left.
TEST(PackageExporterTest, TheLongestNamesAreWritten) {
    ScratchFolder scratch;
    const fs::path p = scratch / "Game";
    writeText(p / "Main.code", "Print \"hi\"\n");
    for (const std::string& stem :
         {std::string(243, 'n'), std::string(250, 'n'), std::string(246, 'u') + "\xc3\xbc\xc3\xbc"}) {
        const fs::path destination = scratch / "out" / (stem + ".tApp");
        fs::create_directories(destination.parent_path());
        ASSERT_FALSE(TAppExporter::exportPackage(requestFor(p, destination))) << stem.size();
        EXPECT_TRUE(TAppLoader::load(destination, kDefaultPackagePassphrase).ok()) << stem.size();
        EXPECT_EQ(std::distance(fs::directory_iterator(destination.parent_path()), fs::directory_iterator()),
                  1);
        fs::remove_all(destination.parent_path());
    }
}

TEST(PackageExporterTest, ProjectIdComesFromTheProjectFileOrIsEmpty) {
    ScratchFolder scratch;
    const fs::path p = scratch / "P";
    writeText(p / "Main.code", "");
    struct Case {
        const char* name;
        std::optional<std::string> projectFile;
        std::string id;
    };
    const Case cases[] = {
        {"missing", std::nullopt, ""},
        {"not JSON", "{oops", ""},
        {"an array", "[1]", ""},
        {"id not a text", R"({"tolvarine": {"projectId": 7}})", ""},
        {"other keys missing", R"({"tolvarine": {"projectId": "abc"}})", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(p / "Tolvarine.project");
        if (c.projectFile) writeText(p / "Tolvarine.project", *c.projectFile);
        ASSERT_FALSE(TAppExporter::exportPackage(requestFor(p, scratch / "P.tApp")));
        auto loaded = TAppLoader::load(scratch / "P.tApp", kDefaultPackagePassphrase);
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded.app->manifest.projectId, c.id);
    }
}

TEST(PackageExporterTest, TwoExportsOfOneProjectDiffer) {
    ScratchFolder scratch;
    writeText(scratch / "P/Main.code", "Print 1\n");
    ASSERT_FALSE(TAppExporter::exportPackage(requestFor(scratch / "P", scratch / "a.tApp")));
    ASSERT_FALSE(TAppExporter::exportPackage(requestFor(scratch / "P", scratch / "b.tApp")));
    auto a = TAppLoader::load(scratch / "a.tApp", kDefaultPackagePassphrase);
    auto b = TAppLoader::load(scratch / "b.tApp", kDefaultPackagePassphrase);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a.app->manifest.salt, b.app->manifest.salt);
    EXPECT_EQ(a.app->files, b.app->files);
    const Bytes fa = readBytes(scratch / "a.tApp"), fb = readBytes(scratch / "b.tApp");
    EXPECT_NE(Bytes(fa.end() - 40, fa.end()), Bytes(fb.end() - 40, fb.end()));
}

// An export a kill ended leaves its temporary beside the destination: the next export there removes it,
// but never one another export still writes (it holds it locked), nor the user's own files of a like name.
TEST(PackageExporterTest, TheTemporaryOfAKilledExportGoesAtTheNext) {
    ScratchFolder scratch;
    writeText(scratch / "P/Main.code", "Print 1\n");
    const fs::path stale = scratch / ".Game.tApp.tolvarine-tmp-a1B2c3";
    const fs::path held = scratch / ".Game.tApp.tolvarine-tmp-HeLd01";
    const std::vector<fs::path> alike = {scratch / ".Game.tApp.tmp-backup", scratch / ".Game.tApp.a1B2c3",
                                         scratch / ".Other.tApp.tolvarine-tmp-a1B2c3"};
    writeText(stale, "half a package");
    writeText(held, "half a package");
    for (const fs::path& path : alike)
        writeText(path, "the user's own");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    ASSERT_FALSE(TAppExporter::exportPackage(requestFor(scratch / "P", scratch / "Game.tApp")));
    ::close(holder);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(held));
    for (const fs::path& path : alike)
        EXPECT_TRUE(fs::exists(path)) << path;
    // The export's own temporary is gone once the package is in place.
    int temporaries = 0;
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        temporaries += entry.path().filename().string().rfind(".Game.tApp.tolvarine-tmp-", 0) == 0;
    EXPECT_EQ(temporaries, 1);
    EXPECT_TRUE(TAppLoader::load(scratch / "Game.tApp", kDefaultPackagePassphrase).ok());
}

// Each failure comes before the write, so a package already at the destination stays as it was.
TEST(PackageExporterTest, FailuresKeepTheOldPackage) {
    ScratchFolder scratch;
    const fs::path destination = scratch / "Old.tApp";
    writeText(destination, "the old package");
    const fs::path empty = scratch / "Empty";
    for (const char* file : {"Tolvarine.project", ".DS_Store", "Project-Logs/app.log", ".hidden/Main.code"})
        writeText(empty / file, "x");

    auto noFiles = TAppExporter::exportPackage(requestFor(empty, destination));
    ASSERT_TRUE(noFiles);
    EXPECT_EQ(noFiles->description(), "No source files found in project");

    auto missingFolder =
        TAppExporter::exportPackage(requestFor(scratch / "Game", scratch / "no-such/App.tApp"));
    ASSERT_TRUE(missingFolder);

    writeText(scratch / "Game/Main.code", "x");
    auto intoMissingFolder =
        TAppExporter::exportPackage(requestFor(scratch / "Game", scratch / "no-such/App.tApp"));
    ASSERT_TRUE(intoMissingFolder);
    EXPECT_NE(intoMissingFolder->description().find("No such file or directory"), std::string::npos);

    auto tooLong =
        TAppExporter::sealPackage({{std::string(65536, 'a'), bytes("x")}}, {}, kDefaultPackagePassphrase);
    ASSERT_TRUE(std::holds_alternative<TAppExporter::ExportError>(tooLong));
    EXPECT_EQ(std::get<TAppExporter::ExportError>(tooLong).description(), "Project is too large to export");
    EXPECT_TRUE(std::holds_alternative<Bytes>(
        TAppExporter::sealPackage({{std::string(65535, 'a'), bytes("x")}}, {}, kDefaultPackagePassphrase)));

    EXPECT_EQ(readBytes(destination), bytes("the old package"));
}

// A file the user cannot read ends the export with the system's text. Root reads everything, so under
// root the export runs in a child process as "nobody".
TEST(PackageExporterTest, UnreadableFileEndsTheExport) {
    ScratchFolder scratch;
    fs::permissions(scratch.path(), fs::perms::all);
    const fs::path project = scratch / "P";
    writeText(project / "Main.code", "x");
    writeText(project / "secret.txt", "x");
    writeText(scratch / "Old.tApp", "old");
    fs::permissions(project, fs::perms::all);
    fs::permissions(project / "Main.code", fs::perms::all);
    fs::permissions(scratch / "Old.tApp", fs::perms::all);
    fs::permissions(project / "secret.txt", fs::perms::none);

    EXPECT_EQ(exportErrorAsUser(requestFor(project, scratch / "Old.tApp")),
              "Could not read \"secret.txt\": Permission denied");
    EXPECT_EQ(readBytes(scratch / "Old.tApp"), bytes("old"));
}

// Sizes come from the file system before any file is read: a project with a sparse 3 GB file is too
// large at once, and that file is never read (here it could not be: its mode lets nobody read it).
TEST(PackageExporterTest, SizesAreCheckedBeforeAnythingIsRead) {
    ScratchFolder scratch;
    fs::permissions(scratch.path(), fs::perms::all);
    const fs::path project = scratch / "P";
    writeText(project / "Main.code", "x");
    writeText(project / "big.bin", "");
    ASSERT_EQ(::truncate((project / "big.bin").c_str(), off_t(3) << 30), 0);
    fs::permissions(project, fs::perms::all);
    fs::permissions(project / "big.bin", fs::perms::none);
    EXPECT_EQ(exportErrorAsUser(requestFor(project, scratch / "App.tApp")), "Project is too large to export");

    // Files within the bound are streamed into the archive and come back whole.
    fs::remove(project / "big.bin");
    std::string data(3 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 5);
    writeText(project / "data/mid.bin", data);
    ASSERT_FALSE(TAppExporter::exportPackage(requestFor(project, scratch / "App.tApp")));
    auto loaded = TAppLoader::load(scratch / "App.tApp", kDefaultPackagePassphrase);
    ASSERT_TRUE(loaded.ok()) << loaded.error.description();
    ASSERT_EQ(loaded.app->files.size(), 2u);
    EXPECT_EQ(loaded.app->files[0], (PackageEntry{"Main.code", bytes("x")}));
    EXPECT_EQ(loaded.app->files[1], (PackageEntry{"data/mid.bin", bytes(data)}));
}

} // namespace
} // namespace tolvarine
