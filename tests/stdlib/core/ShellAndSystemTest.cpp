// Stopping Shell and System calls that wait, the folder a command runs in, and System.Exit as hosts see it.
#include "ModuleRun.h"
#include "ProcessState.h"
#include "TestRunHost.h"
#include "stdlib/core/SystemModule.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tolvarine {
namespace {

using testing::processRuns;
using testing::runWithModules;
using namespace std::chrono_literals;

// The shell starts one sleep in the background, writes its process number to the file and then
// waits on a second sleep. Execute is therefore still waiting when the stop arrives, and the test
// knows which grandchild has to disappear.
TEST(ShellModule, TheRunsStopEndsACommandThatNeverEndsAndEverythingItStarted) {
    const auto pidFile =
        std::filesystem::temp_directory_path() / ("tolvarine-shell-stop-" + std::to_string(getpid()));
    std::filesystem::remove(pidFile);
    // The stop comes once the background child has written its number.
    std::error_code ignored;
    testing::ModuleRunOptions options;
    options.stopWhen = [&] {
        // While the file does not exist, file_size reports an error through the error code instead
        // of throwing. A size of zero is not enough either, because the shell creates the file
        // before echo writes to it.
        const auto size = std::filesystem::file_size(pidFile, ignored);
        return !ignored && size > 0;
    };
    auto run = runWithModules("Print \"start\"\n"
                              "Var r As Object = Shell.Execute(\"sleep 100 & echo $! > '" +
                                  pidFile.string() +
                                  "'; sleep 100\")\n"
                                  "Print \"not reached\"\n",
                              options);
    EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(run.output, "start\n");
    // Far below the 100 seconds of the sleeps, so only the stop can have ended the command.
    EXPECT_LT(run.secondsAfterStop, 5.0);
    // The background child of the shell went with it: the stop ends the whole process group.
    std::ifstream in(pidFile);
    pid_t background = 0;
    // Without a number read from the file, the check below would ask about process 0 and prove
    // nothing.
    ASSERT_TRUE(in >> background);
    // The child may take a moment to vanish after the run has returned, so this polls for up to
    // one second (50 times 20 ms).
    for (int i = 0; i < 50 && processRuns(background); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(processRuns(background));
    std::filesystem::remove(pidFile);
}

TEST(ShellModule, CommandsRunInTheProgramsFolderNotTheWorkingDirectory) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tolvarine-shell-base-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto run = runWithModules("Print Shell.Execute(\"pwd\").Output\n", testing::inFolder(folder));
    // pwd prints the resolved path, while the temporary directory may be reached through a
    // symbolic link, hence canonical. The one newline expected is Print's own: Output comes
    // without the newline that pwd writes.
    EXPECT_EQ(run.output, std::filesystem::canonical(folder).string() + "\n");
    std::filesystem::remove_all(folder);
}

TEST(SystemModule, TheRunsStopEndsALongSleep) {
    auto run = runWithModules("System.Sleep(100000)\nPrint \"not reached\"\n", testing::stoppedAfter(200ms));
    EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(run.output, "");
    EXPECT_LT(run.secondsAfterStop, 5.0);
}

TEST(SystemModule, ExitEndsOnlyTheRunAndLeavesItsStatusForTheHost) {
    TestRunHost host;
    std::vector<int> told;
    // Collects each status the host is told, so the comparison below also proves that it is told
    // exactly once. The text "4" arrives as the integer 4.
    host.onExit = [&told](int status) { told.push_back(status); };
    testing::ModuleRunOptions options;
    options.host = &host;
    auto run = runWithModules("Print 1\nSystem.Exit(\"4\")\nPrint 2\n", options);
    EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(run.output, "1\n");
    EXPECT_EQ(run.outcome.exitStatus, 4);
    EXPECT_EQ(told, std::vector<int>{4});

    // A status that does not read as an integer, or none, is 0; a run without Exit has no status.
    for (const char* program : {"System.Exit()\n", "System.Exit(\"soon\")\n"})
        EXPECT_EQ(runWithModules(program).outcome.exitStatus, 0) << program;
    // The empty optional keeps "never called Exit" apart from an exit with status 0.
    EXPECT_EQ(runWithModules("Print 1\n").outcome.exitStatus, std::nullopt);
}

TEST(SystemModule, AHostsExitEndsTheProcessWithTheStatus) {
    // The threadsafe style runs the statement in a freshly started copy of the test program
    // instead of continuing in a bare fork, which matters because runs use threads. If the host's
    // handler were not called, the closing _Exit(0) would give status 0 instead of 12 and the test
    // would fail.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestRunHost host;
            host.onExit = [](int status) { std::_Exit(status); };
            testing::ModuleRunOptions options;
            options.host = &host;
            runWithModules("System.Exit(12)\n", options);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(12), "");
}

} // namespace
} // namespace tolvarine
