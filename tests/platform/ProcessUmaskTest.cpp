// The creation mask is read without setting it: files that other threads make meanwhile keep their mode.

#include "platform/ProcessUmask.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(ProcessUmask, ReadsTheMaskWithoutSettingItWhileAnotherThreadMakesFiles) {
    // umask sets the mask and returns the old one, kept here to be restored at the end.
    const mode_t before = ::umask(027);
    EXPECT_EQ(tolvarine::processUmask(), mode_t(027));

    char folderTemplate[] = "/tmp/tolvarine-umask-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    std::atomic<bool> done{false};
    std::atomic<int> wrongModes{0};
    std::thread maker([&] {
        for (int i = 0; i < 2000; ++i) {
            const std::string name = folder + "/f" + std::to_string(i);
            const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
            struct stat info {};
            // Mode 0666 under mask 027 gives 0640. Were the mask changed for even a moment by a
            // read, a file made just then would get another mode.
            if (fd >= 0 && ::fstat(fd, &info) == 0 && (info.st_mode & 0777) != 0640) ++wrongModes;
            if (fd >= 0) ::close(fd);
            ::unlink(name.c_str());
        }
        done = true;
    });
    int reads = 0;
    // At least one read takes place even if the maker finishes first.
    while (!done || reads == 0) {
        EXPECT_EQ(tolvarine::processUmask(), mode_t(027));
        ++reads;
    }
    // Joining first means the count is final and the folder is no longer in use when it is
    // removed.
    maker.join();
    EXPECT_EQ(wrongModes.load(), 0);
    std::filesystem::remove_all(folder);
    ::umask(before);
}

} // namespace
