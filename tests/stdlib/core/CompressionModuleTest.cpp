// Archives a program table cannot make: entries that would land outside the destination or pass through
// links, folders holding links, an empty folder, and a zip tool that never ends until the run is stopped.
#include "ModuleRun.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tolvarine {
namespace {

namespace fs = std::filesystem;
using testing::ModuleRunOptions;
using testing::runWithModules;
using namespace std::chrono_literals;

// Builds zip archives byte by byte from Entry values, so that names, link modes and host numbers
// can be ones an ordinary zip tool would not write. Tests put such an archive, or a pipe in its
// place, in the fixture's work folder and run a short program there. They then compare the
// program's printed answers with what is on disk, inside the destination and outside it. For a
// link entry, data holds the link's target.
struct Entry {
    std::string name;
    std::string data;
    bool isLink = false;
    std::uint32_t host = 3; // the system that made the entry: 3 Unix, 19 macOS, 16 BeOS, 5 Atari
    bool deflated = false;  // stored unless this is set
};

// Raw DEFLATE, as zip entries of method 8 hold it.
std::string deflated(const std::string& data) {
    z_stream stream{};
    // Negative window bits leave out the zlib header and checksum. With plain MAX_WBITS the body
    // would start with two header bytes that a zip reader would take for compressed data.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the result can have, so the single Z_FINISH call below
    // can end the stream without more room. The string is cut to the real length afterwards.
    std::string out(deflateBound(&stream, uLong(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Low byte first, as zip stores its numbers: 0x1234 becomes 34 12. Bits above the lowest 16 are
// dropped.
void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
// Low half first: 0x04034b50 becomes 50 4B 03 04, the "PK" mark that opens a local header.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A zip archive of stored or deflated entries, with whatever names and hosts it is given.
std::string makeArchive(const std::vector<Entry>& entries) {
    // One loop fills both strings: out takes the local headers and bodies, directory the central
    // records. The directory can only follow the last body, so it is kept apart until then.
    std::string out, directory;
    for (const Entry& e : entries) {
        // The checksum covers the data before compression, also for a deflated entry.
        const std::uint32_t crc =
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()));
        // Taken before the header is appended, so it points at the entry's signature. The first
        // entry gets 0.
        const std::uint32_t offset = std::uint32_t(out.size());
        const std::string body = e.deflated ? deflated(e.data) : e.data;
        const std::uint32_t method = e.deflated ? 8 : 0;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put32(out, 0);
        put32(out, crc);
        // Compressed size first, then the original size. They are equal for a stored entry.
        put32(out, std::uint32_t(body.size()));
        put32(out, std::uint32_t(e.data.size()));
        put16(out, std::uint32_t(e.name.size()));
        put16(out, 0);
        out += e.name + body;

        put32(directory, 0x02014b50);
        // The high byte names the host and the low byte a version: host 3 gives 0x031E. The shift
        // binds tighter than the bitwise or.
        put16(directory, e.host << 8 | 30);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, std::uint32_t(body.size()));
        put32(directory, std::uint32_t(e.data.size()));
        put16(directory, std::uint32_t(e.name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        // The Unix mode sits in the upper 16 bits, and it alone marks an entry as a link: S_IFLNK
        // with 0777 is 0xA1FF, stored as 0xA1FF0000. The cast comes before the shift because that
        // value does not fit a signed 32-bit int.
        put32(directory, std::uint32_t(e.isLink ? (S_IFLNK | 0777) : (S_IFREG | 0644)) << 16);
        put32(directory, offset);
        directory += e.name;
    }
    // Must be read before the directory is appended, since the end record tells where the
    // directory starts.
    const std::uint32_t directoryOffset = std::uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk and entries in total, the same number for an archive in one piece.
    put16(out, std::uint32_t(entries.size()));
    put16(out, std::uint32_t(entries.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

// Gives each test its own folder, named after the process and the test so that parallel runs do
// not meet. Programs work in the work subfolder, and the level above it stands for the outside.
class CompressionModule : public ::testing::Test {
protected:
    void SetUp() override {
        folder =
            fs::temp_directory_path() / ("tolvarine-compression-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same number would otherwise bring old files
        // into the checks.
        fs::remove_all(folder);
        fs::create_directories(folder / "work");
    }
    void TearDown() override { fs::remove_all(folder); }

    void writeFile(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the content is written out
        // before a program reads it.
        std::ofstream(path, std::ios::binary) << content;
    }

    // The program's output, run with the work folder as its base.
    std::string run(const std::string& program) {
        ModuleRunOptions options;
        options.importBase = folder / "work";
        return runWithModules(program, options).output;
    }

    fs::path folder;
};

TEST_F(CompressionModule, UnzipRefusesEntriesThatWouldLandOutsideTheDestination) {
    // Entries given only a name and data are stored regular files from host 3. Each archive begins
    // with a harmless entry, to show that one bad entry refuses the whole archive.
    const std::vector<std::vector<Entry>> archives = {
        {{"ok.txt", "fine"}, {"../escaped.txt", "outside"}},
        {{"ok.txt", "fine"}, {"sub/../../escaped.txt", "outside"}},
        {{"ok.txt", "fine"}, {(folder / "escaped.txt").string(), "outside"}},
        {{"ok.txt", "fine"}, {"..\\escaped.txt", "outside"}},
        // A stored link to the outside, and an entry that would be written through it.
        {{"link", folder.string(), true}, {"link/escaped.txt", "outside"}},
    };
    for (std::size_t i = 0; i < archives.size(); ++i) {
        writeFile(folder / "work" / "bad.zip", makeArchive(archives[i]));
        EXPECT_EQ(run("Print Compression.Unzip(\"bad.zip\", \"out\")\n"), "False\n") << "archive " << i;
        EXPECT_FALSE(fs::exists(folder / "escaped.txt")) << "archive " << i;
        EXPECT_FALSE(fs::exists(folder / "work" / "out" / "ok.txt")) << "archive " << i;
    }
}

TEST_F(CompressionModule, UnzipRefusesLinksThatLeadOutsideWhateverHostMadeThem) {
    // Only the host number changes between rounds. The mode bits still say link, so the refusal
    // must not depend on the system an entry claims to come from.
    for (std::uint32_t host : {3u, 19u, 16u, 5u, 0u}) {
        // Targets count from the link's own folder: "../../secret.txt" in sub climbs to out and
        // then to work. In the pair, "here/../.." read as text ends at out, but here is a link to
        // sub itself, so the two steps up end at work.
        const std::vector<std::vector<Entry>> archives = {
            {{"a.txt", "a"}, {"link", folder.string(), true, host}},
            {{"a.txt", "a"}, {"link", "../secret.txt", true, host}},
            {{"a.txt", "a"}, {"sub/link", "../../secret.txt", true, host}},
            {{"a.txt", "a"}, {"link", "sub/../..", true, host}},
            // Each link alone stays inside; followed through the other, the first leads out.
            {{"sub/up", "here/../..", true, host}, {"sub/here", ".", true, host}},
            {{"loop", "loop2", true, host}, {"loop2", "loop", true, host}},
            // A deflated link, as other tools write them.
            {{"a.txt", "a"},
             {"link", "../../../../../../../../../../../../../../../../../../../../etc", true, host, true}},
        };
        for (std::size_t i = 0; i < archives.size(); ++i) {
            writeFile(folder / "work" / "links.zip", makeArchive(archives[i]));
            EXPECT_EQ(run("Print Compression.Unzip(\"links.zip\", \"out\")\n"), "False\n")
                << "host " << host << ", archive " << i;
            EXPECT_FALSE(fs::exists(folder / "work" / "out")) << "host " << host << ", archive " << i;
        }
    }
}

// Links whose targets stay inside are allowed, also through another link: sub/same leads to
// sub/up, which leads to a.txt in the destination.
TEST_F(CompressionModule, UnzipKeepsStoredLinksAsLinksAndNeverWritesThroughOne) {
    writeFile(folder / "work" / "links.zip",
              makeArchive(
                  {{"a.txt", "a"},
                   {"link", "a.txt", true},
                   {"sub/up", "../a.txt", true},
                   {"sub/same", "./up", true},
                   {"sub/long", "./././././././././././././././././././././././././../a.txt", true, 3, true},
                   {"sub/b.txt", "b"}}));
    EXPECT_EQ(run("Print Compression.Unzip(\"links.zip\", \"out\")\n"), "True\n");
    EXPECT_TRUE(fs::is_symlink(folder / "work" / "out" / "link"));
    EXPECT_EQ(fs::read_symlink(folder / "work" / "out" / "link"), "a.txt");
    // The target comes back exactly as stored, with its "./" kept.
    EXPECT_EQ(fs::read_symlink(folder / "work" / "out" / "sub" / "same"), "./up");
    // This entry is deflated, so its target has to be decompressed before the link is made.
    EXPECT_EQ(fs::read_symlink(folder / "work" / "out" / "sub" / "long"),
              "./././././././././././././././././././././././././../a.txt");

    // A second archive cannot use a link left in the destination before.
    fs::create_symlink(folder, folder / "work" / "out" / "outside");
    writeFile(folder / "work" / "second.zip", makeArchive({{"outside/escaped.txt", "outside"}}));
    // By its text the path stays inside out, but the link already there would carry the file to
    // the fixture's folder.
    EXPECT_EQ(run("Print Compression.Unzip(\"second.zip\", \"out\")\n"), "False\n");
    EXPECT_FALSE(fs::exists(folder / "escaped.txt"));
    writeFile(folder / "work" / "third.zip", makeArchive({{"link2", "outside/x", true}}));
    EXPECT_EQ(run("Print Compression.Unzip(\"third.zip\", \"out\")\n"), "False\n");
    EXPECT_FALSE(fs::exists(folder / "work" / "out" / "link2"));

    // A single entry lands in the destination itself, whatever its path says.
    writeFile(folder / "work" / "deep.zip", makeArchive({{"../../up.txt", "up"}}));
    EXPECT_EQ(run("Print Compression.UnzipFile(\"deep.zip\", \"../../up.txt\", \"one\")\n"), "True\n");
    EXPECT_TRUE(fs::exists(folder / "work" / "one" / "up.txt"));
    // From the folder one, the stored path would lead exactly here.
    EXPECT_FALSE(fs::exists(folder / "up.txt"));
}

TEST_F(CompressionModule, ZipFolderStoresLinksAsLinksNotWhatTheyPointTo) {
    writeFile(folder / "secret.txt", "not for the archive");
    writeFile(folder / "work" / "src" / "a.txt", "a");
    fs::create_symlink(folder / "secret.txt", folder / "work" / "src" / "outside");
    // Sorting makes the printed list independent of the order of entries in the archive.
    EXPECT_EQ(run("Print Compression.ZipFolder(\"src\", \"src.zip\")\n"
                  "Print Compression.ListArchiveContent(\"src.zip\").Sort()\n"
                  "Print Compression.Unzip(\"src.zip\", \"out\")\n"),
              "True\n[a.txt, outside]\nFalse\n");
    // The link is in the archive as a link, which leads outside the destination: Unzip refuses it.
    EXPECT_FALSE(fs::exists(folder / "work" / "out"));
    std::ifstream archive(folder / "work" / "src.zip", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(archive)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("not for the archive"), std::string::npos);
}

TEST_F(CompressionModule, AnEmptyFolderGivesAnEmptyArchive) {
    fs::create_directories(folder / "work" / "empty");
    // An archive without entries is no failure: both calls answer True and the list is empty.
    EXPECT_EQ(run("Print Compression.ZipFolder(\"empty\", \"empty.zip\")\n"
                  "Print Compression.ListArchiveContent(\"empty.zip\")\n"
                  "Print Compression.Unzip(\"empty.zip\", \"out\")\n"),
              "True\n[]\nTrue\n");
}

TEST_F(CompressionModule, TheRunsStopEndsAToolThatNeverFinishes) {
    // zip opens an existing archive to add to it; a pipe with no writer keeps it waiting forever.
    writeFile(folder / "work" / "a.txt", "a");
    ASSERT_EQ(::mkfifo((folder / "work" / "stuck.zip").c_str(), 0600), 0);
    ModuleRunOptions options;
    options.importBase = folder / "work";
    // The delay counts from this output, printed just before ZipFile is called, so the stop
    // arrives while the tool waits on the pipe.
    options.stopOnceOutput = "start\n";
    options.stopAfter = 300ms;
    auto result = runWithModules("Print \"start\"\n"
                                 "Print Compression.ZipFile(\"a.txt\", \"stuck.zip\")\n"
                                 "Print \"not reached\"\n",
                                 options);
    EXPECT_EQ(result.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(result.output, "start\n");
    EXPECT_LT(result.secondsAfterStop, 5.0);
}

// No stop is set here, so a call that opened the pipe to read would wait for a writer that never
// comes, and the test would hang.
TEST_F(CompressionModule, ArchivesThatArePipesAreNotOpened) {
    ASSERT_EQ(::mkfifo((folder / "work" / "pipe.zip").c_str(), 0600), 0);
    EXPECT_EQ(run("Print Compression.Unzip(\"pipe.zip\", \"out\")\n"
                  "Print Compression.UnzipFile(\"pipe.zip\", \"a\", \"out\")\n"
                  "Print Compression.ListArchiveContent(\"pipe.zip\")\n"),
              "False\nFalse\n[]\n");
}

} // namespace
} // namespace tolvarine
