// The child-process runner: streams read and fed at once, how a child ended, stopping a child with
// everything it started, and children that cannot start.
#include "platform/ChildProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace tolvarine {
namespace {

using namespace std::chrono_literals;
using Ending = ChildProcessOutcome::Ending;
using Stream = ChildProcessOptions::Stream;

// The arguments start after the program's own name, so `-c` is the first entry here. Both outputs
// are captured by default, and the tests adjust the returned options before starting a child.
ChildProcessOptions shell(std::string script) {
    ChildProcessOptions options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", std::move(script)};
    options.output = Stream::Capture;
    options.errorOutput = Stream::Capture;
    return options;
}

// A stop check that answers true once `after` has passed since it was made.
std::function<bool()> stopAfter(std::chrono::milliseconds after) {
    // The deadline is fixed here, not when the child starts, so the time spent starting counts
    // against it. A case in a loop therefore needs a fresh check. The steady clock keeps
    // wall-clock changes from moving the deadline.
    const auto when = std::chrono::steady_clock::now() + after;
    return [when] { return std::chrono::steady_clock::now() >= when; };
}

// `tee` copies its input to both outputs, so three pipes are busy at once. If we wrote all the
// input before reading, `tee` would block on a full output pipe and stop reading, and both sides
// would wait forever.
TEST(ChildProcess, InputIsFedWhileBothOutputsAreReadSoMegabytesNeverStall) {
    // Numbered lines make each stretch of the text different, so a piece that is lost, doubled or
    // out of order shows up in the comparison.
    std::string input;
    for (int i = 0; input.size() < 3'000'000; ++i)
        input += "line " + std::to_string(i) + "\n";
    ChildProcessOptions options = shell("tee /dev/fd/2");
    options.input = input;
    ChildProcessOutcome outcome = runChildProcess(std::move(options));
    EXPECT_EQ(outcome.ending, Ending::Exited);
    EXPECT_EQ(outcome.exitStatus, 0);
    // Compared inside EXPECT_TRUE so that a failure prints a length instead of megabytes of text.
    EXPECT_TRUE(outcome.output == input) << outcome.output.size();
    EXPECT_TRUE(outcome.errorOutput == input) << outcome.errorOutput.size();
}

// An exit leaves the signal at 0, and a death by signal leaves the status at -1, which lies
// outside the 0 to 255 a child can exit with. `$$` is the shell's own process id, so the shell
// itself dies of the signal and does not turn it into a status.
TEST(ChildProcess, ExitStatusAndSignalAreToldApartAndEachStreamKeepsItsOwnText) {
    struct Case {
        const char* script;
        Ending ending;
        int exitStatus;
        int signal;
    };
    const Case cases[] = {
        {"printf out; printf err >&2", Ending::Exited, 0, 0},
        {"printf out; printf err >&2; exit 3", Ending::Exited, 3, 0},
        {"printf out; printf err >&2; exit 255", Ending::Exited, 255, 0},
        {"printf out; printf err >&2; kill -TERM $$", Ending::Signalled, -1, SIGTERM},
        {"printf out; printf err >&2; kill -KILL $$", Ending::Signalled, -1, SIGKILL},
    };
    for (const Case& c : cases) {
        ChildProcessOutcome outcome = runChildProcess(shell(c.script));
        EXPECT_EQ(outcome.ending, c.ending) << c.script;
        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << c.script;
        EXPECT_EQ(outcome.signal, c.signal) << c.script;
        EXPECT_EQ(outcome.output, "out") << c.script;
        EXPECT_EQ(outcome.errorOutput, "err") << c.script;
    }
}

// A write to a pipe without a reader raises SIGPIPE, which by default ends the writer, here the
// test program. A million bytes is more than a default Linux pipe holds (64 KiB), so input is
// still left to write when the shell exits.
TEST(ChildProcess, AChildThatEndsWithoutReadingItsInputDoesNotEndUs) {
    ChildProcessOptions options = shell("exit 0");
    options.input = std::string(1'000'000, 'x');
    ChildProcessOutcome outcome = runChildProcess(std::move(options));
    EXPECT_EQ(outcome.ending, Ending::Exited);
    EXPECT_EQ(outcome.exitStatus, 0);
}

TEST(ChildProcess, TheStopEndsTheChildAndWhatItStartedInTheBackground) {
    // Every process of the group holds the pipe's write end as descriptor 3: the pipe reports its end
    // only once all of them are gone.
    int ends[2];
    // O_CLOEXEC closes the original descriptors on exec, so what the child keeps of this pipe is
    // the copy it gets as descriptor 3.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ChildProcessOptions options = shell("sleep 30 & sleep 30");
    options.descriptors = {{ends[1], 3}};
    options.stopRequested = stopAfter(300ms);
    const auto started = std::chrono::steady_clock::now();
    ChildProcessOutcome outcome;
    {
        // The constructor starts the child, so the write end must be open until then and closed
        // right after. A copy left open in this process would keep the pipe from ever reporting
        // its end.
        ChildProcess child(std::move(options));
        ::close(ends[1]);
        ASSERT_TRUE(child.started());
        outcome = child.wait();
    }
    EXPECT_EQ(outcome.ending, Ending::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    pollfd end{ends[0], POLLIN, 0};
    // Nobody writes to the pipe, so the poll wakes only on its end. A result of 0 would mean that
    // two seconds passed with some process of the group still holding descriptor 3.
    ASSERT_EQ(::poll(&end, 1, 2000), 1);
    char byte;
    // Zero bytes read means end of file, which tells a closed pipe from one holding data.
    EXPECT_EQ(::read(ends[0], &byte, 1), 0);
    ::close(ends[0]);
}

TEST(ChildProcess, AChildThatWritesPastTheBoundIsEndedWithWhatFittedKept) {
    constexpr std::size_t kBound = std::size_t(1) << 17;
    // The largest std::size_t serves as the marker because no captured length can reach it.
    constexpr std::size_t kAny = std::size_t(-1);
    struct Case {
        const char* script;
        std::size_t output, errorOutput; // what is kept of each; kAny: only the sum is known
        Ending ending;
    };
    const Case cases[] = {
        // Never stops writing; the grandchild goes with the group, so nothing holds the pipe open.
        {"yes | cat", kBound, 0, Ending::OverLimit},
        {"yes >&2 & sleep 30", 0, kBound, Ending::OverLimit},
        // Which stream is read first is up to the pipes: the bound holds for both together.
        {"head -c 100000 /dev/zero; head -c 100000 /dev/zero >&2; sleep 30", kAny, kAny, Ending::OverLimit},
        // Exactly the bound is not past it.
        {"head -c 131072 /dev/zero", kBound, 0, Ending::Exited},
    };
    // The two streams share one bound of 131072 bytes. In the third case they offer 200000
    // together, so if one stream is kept whole with 100000, the other keeps 31072. Only the sum is
    // fixed, and it must equal the bound exactly, with nothing dropped below it.
    for (const Case& c : cases) {
        ChildProcessOptions options = shell(c.script);
        options.largestCapture = kBound;
        const auto started = std::chrono::steady_clock::now();
        ChildProcessOutcome outcome = runChildProcess(std::move(options));
        EXPECT_EQ(outcome.ending, c.ending) << c.script;
        EXPECT_EQ(outcome.output.size() + outcome.errorOutput.size(), kBound) << c.script;
        if (c.output != kAny) {
            EXPECT_EQ(outcome.output.size(), c.output) << c.script;
        }
        if (c.errorOutput != kAny) {
            EXPECT_EQ(outcome.errorOutput.size(), c.errorOutput) << c.script;
        }
        // A bound that is a power of two is what the storage takes, not the twice as much of plain growth.
        EXPECT_LE(outcome.output.capacity(), kBound + 1) << c.script;
        EXPECT_LE(outcome.errorOutput.capacity(), kBound + 1) << c.script;
        // Well under the 30 seconds of the sleeping scripts, so passing the bound must end the
        // group and not wait for it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.script;
    }
}

// The first case pairs a grace period of 20 s with a limit of 3 s, so the wait must return once
// the group is gone and not sit the period out. In the second, an ignored signal stays ignored
// across fork and exec, so `sleep` also survives SIGTERM; the kill is due about 500 ms after the
// start.
TEST(ChildProcess, AGracePeriodAsksFirstAndKillsThoseThatIgnoreIt) {
    struct Case {
        const char* script;
        std::chrono::milliseconds grace;
        std::chrono::milliseconds longest;
    };
    const Case cases[] = {
        {"sleep 30", 20s, 3s},                 // ends on SIGTERM, long before the period is over
        {"trap '' TERM; sleep 30", 300ms, 3s}, // ignores SIGTERM, so SIGKILL follows
    };
    for (const Case& c : cases) {
        ChildProcessOptions options = shell(c.script);
        options.stopRequested = stopAfter(200ms);
        options.stopGracePeriod = c.grace;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(runChildProcess(std::move(options)).ending, Ending::Stopped) << c.script;
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.longest) << c.script;
    }
}

// No stop check is set, so a signal sent from outside is reported as Signalled, not as Stopped.
TEST(ChildProcess, AnotherThreadCanSignalTheChildWhileItIsWaitedFor) {
    ChildProcessOptions options;
    options.executable = "sleep"; // found on PATH
    options.arguments = {"30"};
    ChildProcess child(std::move(options));
    ASSERT_TRUE(child.started());
    std::thread signaller([&] {
        std::this_thread::sleep_for(100ms);
        child.signalGroup(SIGTERM);
    });
    ChildProcessOutcome outcome = child.wait();
    // The thread holds a reference to `child`, so it must be joined before `child` goes out of
    // scope.
    signaller.join();
    EXPECT_EQ(outcome.ending, Ending::Signalled);
    EXPECT_EQ(outcome.signal, SIGTERM);
    child.signalGroup(SIGKILL); // reaped: no process is hit
}

TEST(ChildProcess, RunsInTheWorkingFolderWithTheEnvironmentEdited) {
    // The process id in the name keeps test runs that overlap from sharing a folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tolvarine-child-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("TOLVARINE_CHILD_REMOVED", "kept?", 1);
    ::setenv("TOLVARINE_CHILD_SET", "old", 1);
    ChildProcessOptions options =
        shell("pwd; echo \"[$TOLVARINE_CHILD_REMOVED][$TOLVARINE_CHILD_SET][${TOLVARINE_CHILD_KEPT-}]\"");
    options.workingFolder = folder;
    options.removedVariables = {"TOLVARINE_CHILD_REMOVED"};
    options.setVariables = {{"TOLVARINE_CHILD_SET", "new"}};
    ::setenv("TOLVARINE_CHILD_KEPT", "kept", 1);
    // TOLVARINE_CHILD_KEPT was set after the options were built, so it reaches the child only if
    // the environment is taken at the start of the run.
    ChildProcessOutcome outcome = runChildProcess(std::move(options));
    // The temporary folder may lie behind a symbolic link, hence the canonical path. The brackets
    // show the removed variable as empty, the set one with its new value and the untouched one as
    // inherited.
    EXPECT_EQ(outcome.output, std::filesystem::canonical(folder).string() + "\n[][new][kept]\n");
    ::unsetenv("TOLVARINE_CHILD_REMOVED");
    ::unsetenv("TOLVARINE_CHILD_SET");
    ::unsetenv("TOLVARINE_CHILD_KEPT");
    std::filesystem::remove_all(folder);
}

// A missing path, a name not found on PATH and a missing working folder all give ENOENT. In the
// last case the program itself exists, so the error comes from entering the folder.
TEST(ChildProcess, AChildThatCannotStartSaysWhy) {
    ChildProcessOptions missingPath;
    missingPath.executable = "/nonexistent/tool";
    ChildProcessOptions missingName;
    missingName.executable = "tolvarine-no-such-tool";
    ChildProcessOptions missingFolder = shell("true");
    missingFolder.workingFolder = "/nonexistent/folder";
    for (ChildProcessOptions* options : {&missingPath, &missingName, &missingFolder}) {
        // The options are passed without std::move because the messages below still read
        // `options->executable`.
        ChildProcess child(*options);
        EXPECT_FALSE(child.started()) << options->executable;
        // Waiting is allowed even when nothing was started; it returns the reason for the failure
        // as an errno value.
        ChildProcessOutcome outcome = child.wait();
        EXPECT_EQ(outcome.ending, Ending::NotStarted) << options->executable;
        EXPECT_EQ(outcome.startError, ENOENT) << options->executable;
    }
}

} // namespace
} // namespace tolvarine
