// The one whole-file reader and writer: regular files whole, anything without a size (devices, pipes,
// FIFOs) read up to its bound, and no wait that the stop does not end.

#include "platform/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tolvarine {
namespace {

namespace fs = std::filesystem;

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folderTemplate[] = "/tmp/tolvarine-wholefile-XXXXXX";
        ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
        folder = folderTemplate;
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(WholeFileTest, RegularFilesAndFoldersReadAsBefore) {
    const std::string bytes(3 * 1024 * 1024 + 17, 'q');
    std::ofstream(folder / "big.txt", std::ios::binary) << bytes;
    EXPECT_EQ(readWholeFile(folder / "big.txt"), bytes);
    std::ofstream(folder / "empty.txt");
    EXPECT_EQ(readWholeFile(folder / "empty.txt"), std::string());
    int error = 0;
    EXPECT_EQ(readWholeFile(folder / "missing.txt", &error), std::nullopt);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(readWholeFile(folder, &error), std::nullopt);
    EXPECT_EQ(error, EISDIR);
    // A file under /proc has no size of its own and is read to its end.
    const std::optional<std::string> status = readWholeFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rfind("Name:", 0), 0u);
}

TEST_F(WholeFileTest, DevicesThatNeverEndStopAtTheBound) {
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        int error = 0;
        EXPECT_EQ(readWholeFile(device, &error), std::nullopt) << device;
        EXPECT_EQ(error, EFBIG) << device;
    }
}

TEST_F(WholeFileTest, APipeIsReadToItsEndUpToTheBound) {
    // Through /proc/self/fd the pipe's read end opens as a FIFO does. The writer of the pipe the reader
    // gives up on is told by EPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    for (const std::size_t size : {std::size_t(100000), kLargestUnsizedRead, kLargestUnsizedRead + 1}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            const std::string piece(65536, 'p');
            for (std::size_t written = 0; written < size;) {
                const std::size_t n = std::min(piece.size(), size - written);
                const ssize_t done = ::write(ends[1], piece.data(), n);
                if (done <= 0) break; // the reader gave up at the bound
                written += std::size_t(done);
            }
            ::close(ends[1]);
        });
        int error = 0;
        const std::optional<std::string> read =
            readWholeFile("/proc/self/fd/" + std::to_string(ends[0]), &error);
        ::close(ends[0]);
        writer.join();
        if (size <= kLargestUnsizedRead) {
            ASSERT_TRUE(read) << size;
            EXPECT_EQ(read->size(), size);
        } else {
            EXPECT_EQ(read, std::nullopt);
            EXPECT_EQ(error, EFBIG);
        }
    }
}

TEST_F(WholeFileTest, AFifoWaitsForItsWriterAndReadsUntilItCloses) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writer opens only once the reader is in: a blocking open for writing waits for it.
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "one,", 4), 4);
        ASSERT_EQ(::write(fd, "two", 3), 3);
        ::close(fd);
    });
    const std::optional<std::string> read = readWholeFile(fifo);
    writer.join();
    EXPECT_EQ(read, "one,two");
}

TEST_F(WholeFileTest, TheStopEndsAWaitForAWriterThatNeverComes) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Asked between waits: the fourth answer stops it.
    int asked = 0;
    int error = 0;
    EXPECT_EQ(readWholeFile(fifo, &error, [&asked] { return ++asked > 3; }), std::nullopt);
    EXPECT_EQ(error, ECANCELED);
    EXPECT_EQ(asked, 4);
}

TEST_F(WholeFileTest, TheStopEndsAReadThatGoesOn) {
    // /dev/zero gives bytes at every read: the stop is asked between them.
    int asked = 0;
    int error = 0;
    EXPECT_EQ(readWholeFile("/dev/zero", &error, [&asked] { return ++asked > 10; }), std::nullopt);
    EXPECT_EQ(error, ECANCELED);
    // And between the pieces of a large regular file, before the first.
    std::ofstream(folder / "big.txt", std::ios::binary) << std::string(1 << 20, 'b');
    EXPECT_EQ(readWholeFile(folder / "big.txt", &error, [] { return true; }), std::nullopt);
    EXPECT_EQ(error, ECANCELED);
}

TEST_F(WholeFileTest, AWriteReplacesTheFileWholeOrLeavesItAsItWas) {
    const fs::path file = folder / "data.txt";
    std::ofstream(file, std::ios::binary) << "old";
    ::chmod(file.c_str(), 0640);
    const std::string bytes(9 * 1024 * 1024 + 5, 'w'); // more than one piece
    EXPECT_TRUE(writeWholeFile(file, bytes));
    EXPECT_EQ(readWholeFile(file), bytes);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // Stopped between its pieces: the file keeps what it held, and no temporary file stays beside it.
    int asked = 0, error = 0;
    EXPECT_FALSE(writeWholeFile(file, std::string(bytes.size(), 'x'), true, &error, [&asked] { return ++asked > 1; }));
    EXPECT_EQ(error, ECANCELED);
    EXPECT_EQ(readWholeFile(file), bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    // Devices are written in place.
    EXPECT_TRUE(writeWholeFile("/dev/null", bytes));
    EXPECT_FALSE(writeWholeFile("/dev/full", "x", true, &error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_FALSE(writeWholeFile(folder / "no" / "such.txt", "x", true, &error));
    EXPECT_EQ(error, ENOENT);
}

// A FIFO is written as the shell's "echo > fifo" does: once a reader comes, all of it, at the reader's
// pace. Every wait (for the reader, for room in the pipe) ends at the stop; a reader that goes away is an
// error, never a signal that ends the process.
TEST_F(WholeFileTest, AFifoIsWrittenForItsReaderAndTheStopEndsEveryWait) {
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes(1 << 20, 'f'); // many times what the pipe holds

    // Nobody reads: without a stop the write fails at once, with one it waits for the stop.
    int error = 0;
    EXPECT_FALSE(writeWholeFile(fifo, "x", true, &error));
    EXPECT_EQ(error, ENXIO);
    int asked = 0;
    EXPECT_FALSE(writeWholeFile(fifo, "x", true, &error, [&asked] { return ++asked > 3; }));
    EXPECT_EQ(error, ECANCELED);
    EXPECT_EQ(asked, 4);

    // A reader that reads it all, coming whenever it comes.
    std::optional<std::string> read;
    std::thread reader([&] { read = readWholeFile(fifo); });
    EXPECT_TRUE(writeWholeFile(fifo, bytes, true, &error, [] { return false; }));
    reader.join();
    EXPECT_EQ(read, bytes);

    // A reader that never reads: the stop ends the wait for room.
    const int idle = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(idle, 0);
    asked = 0;
    EXPECT_FALSE(writeWholeFile(fifo, bytes, true, &error, [&asked] { return ++asked > 5; }));
    EXPECT_EQ(error, ECANCELED);

    // A reader that goes away before the first piece (SIGPIPE's default would end this test).
    ::signal(SIGPIPE, SIG_DFL);
    int open = idle;
    EXPECT_FALSE(writeWholeFile(fifo, bytes, true, &error, [&open] {
        if (open >= 0) ::close(std::exchange(open, -1));
        return false;
    }));
    EXPECT_EQ(error, EPIPE);
}

} // namespace
} // namespace tolvarine
