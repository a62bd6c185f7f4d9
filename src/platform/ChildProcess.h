#pragma once
// A child process started from an argument list (never through a shell) in a process group of its own,
// its standard streams wired as asked and watched until it ends, or until a stop check ends it together
// with everything it started.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tolvarine {

struct ChildProcessOptions {
    enum class Stream { Null, Capture };

    // Run as given when it holds a slash, otherwise looked for on PATH; also the child's argv[0].
    std::string executable;
    std::vector<std::string> arguments;
    // Fed to standard input while the outputs are read, then closed; the null device when absent.
    std::optional<std::string> input;
    Stream output = Stream::Null;
    Stream errorOutput = Stream::Null;
    // Descriptors of ours the child sees under the given numbers (above 2): {ours, the child's}.
    std::vector<std::pair<int, int>> descriptors;
    std::optional<std::filesystem::path> workingFolder;
    // Environment edits on top of ours: names taken out, then names set.
    std::vector<std::string> removedVariables;
    std::vector<std::pair<std::string, std::string>> setVariables;
    // Polled while waiting; once it answers true the child's process group is ended.
    std::function<bool()> stopRequested;
    // How long the group has to end after SIGTERM before SIGKILL; zero sends SIGKILL at once.
    std::chrono::milliseconds stopGracePeriod{0};
    // The most bytes both captured streams keep together; the child's group is ended once it writes
    // more. Zero: no bound. A power of two (from 64 KiB) is also the most a stream's storage takes.
    std::size_t largestCapture = 0;
};

struct ChildProcessOutcome {
    // OverLimit: ended by us after writing more than `largestCapture`; the outputs hold what fitted.
    enum class Ending { NotStarted, Exited, Signalled, Stopped, OverLimit };
    Ending ending = Ending::NotStarted;
    int startError = 0;  // errno, when not started
    int exitStatus = -1; // when exited
    int signal = 0;      // when signalled
    std::string output;
    std::string errorOutput;
};

class ChildProcess {
public:
    // Starts the child at once; started() says whether that worked.
    explicit ChildProcess(ChildProcessOptions options);
    // A child still running is killed with its group, so that nothing outlives its owner.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid > 0; }

    // Feeds the input and collects the outputs until the child has ended and closed them (anything it
    // started may hold them open longer), or until the stop check ends it. Call once.
    ChildProcessOutcome wait();

    // Signals the child's process group from any thread; nothing once the child has been reaped, so
    // that a reused process id is never hit.
    void signalGroup(int signal);

private:
    class Descriptor {
    public:
        Descriptor() = default;
        explicit Descriptor(int fd) : fd(fd) {}
        Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
        Descriptor& operator=(Descriptor&& other) noexcept;
        ~Descriptor() { reset(); }
        int get() const { return fd; }
        bool open() const { return fd >= 0; }
        void reset();

    private:
        int fd = -1;
    };

    void start();
    bool hasEnded() const;
    void endGroup();
    int reap();

    ChildProcessOptions options;
    ChildProcessOutcome outcome;
    pid_t pid = 0;
    Descriptor exitNotice; // readable once the child has ended, where the kernel offers one
    Descriptor inputEnd, outputEnd, errorEnd;
    std::mutex reaping;
    bool reaped = false;
};

// Starts a child and waits for it.
ChildProcessOutcome runChildProcess(ChildProcessOptions options);

} // namespace tolvarine
