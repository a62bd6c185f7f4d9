/*
 * Starts a program with posix_spawnp and watches it from a single poll loop. The constructor runs
 * start(), which wires pipes, null devices and extra descriptors and records either a process id
 * or the errno. wait() then feeds the input, drains the outputs and looks for the end, a stop
 * request or too much output, and reaps the child exactly once. The process id stays reserved
 * until that reaping, so the `reaping` lock and the `reaped` flag decide whether the group may
 * still be signalled.
 */
#include "platform/ChildProcess.h"

#include "platform/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tolvarine {

namespace {

// How often a waiting call looks at the stop check.
constexpr int kStopPollMilliseconds = 20;
// Without an exit notice from the kernel the child's end is only seen by looking this often.
constexpr int kExitPollMilliseconds = 5;
// Where a bounded capture starts to grow.
constexpr std::size_t kFirstCapture = std::size_t(1) << 16;

// The environment the child gets: ours with the edits applied.
std::vector<std::string> editedEnvironment(const ChildProcessOptions& options) {
    // Matches whole names only: the "=" must follow at once, so editing PATH leaves PATH_INFO
    // alone.
    auto named = [](std::string_view entry, std::string_view name) {
        return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
    };
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        // A variable about to be set is dropped here too, otherwise the child would get two
        // entries of that name.
        bool edited = std::any_of(options.removedVariables.begin(), options.removedVariables.end(),
                                  [&](const std::string& name) { return named(entry, name); }) ||
                      std::any_of(options.setVariables.begin(), options.setVariables.end(),
                                  [&](const auto& variable) { return named(entry, variable.first); });
        if (!edited) entries.emplace_back(entry);
    }
    for (const auto& [name, value] : options.setVariables)
        entries.push_back(name + "=" + value);
    return entries;
}

} // namespace

ChildProcess::Descriptor& ChildProcess::Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        reset();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

void ChildProcess::Descriptor::reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

ChildProcess::ChildProcess(ChildProcessOptions givenOptions) : options(std::move(givenOptions)) {
    start();
}

// Kills directly instead of through signalGroup, which would take the same non-recursive lock
// again. The waitpid leaves no zombie behind. After a finished wait() there is nothing to do.
ChildProcess::~ChildProcess() {
    if (!started()) return;
    std::lock_guard lock(reaping);
    if (reaped) return;
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void ChildProcess::start() {
    // Every descriptor handed to the child is first moved above the numbers it will see, so that
    // placing one never overwrites another that is still to be placed.
    int lowest = 3;
    // With a wanted number of 5, `lowest` is 6, and a pipe end that came out as 4 is duplicated to
    // 6 or higher.
    for (const auto& [ours, theirs] : options.descriptors)
        lowest = std::max(lowest, theirs + 1);
    auto above = [lowest](Descriptor& fd) {
        if (fd.get() < lowest) fd = Descriptor(::fcntl(fd.get(), F_DUPFD_CLOEXEC, lowest));
        return fd.open();
    };
    auto openPipe = [&](Descriptor& ourEnd, Descriptor& childEnd, bool childReads) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        // Only our end becomes non-blocking, so that one stream cannot hold up the loop in wait();
        // the child gets an ordinary blocking pipe. Close-on-exec on both ends keeps them out of
        // the child, apart from the copies placed below.
        ourEnd = Descriptor(childReads ? ends[1] : ends[0]);
        childEnd = Descriptor(childReads ? ends[0] : ends[1]);
        ::fcntl(ourEnd.get(), F_SETFL, O_NONBLOCK);
        return above(childEnd);
    };
    Descriptor childInput, childOutput, childError;
    std::vector<Descriptor> extras;
    // A stream that is not asked for gets no pipe, and its closed Descriptor later makes place()
    // open the null device.
    bool ready =
        (!options.input || openPipe(inputEnd, childInput, true)) &&
        (options.output == ChildProcessOptions::Stream::Null || openPipe(outputEnd, childOutput, false)) &&
        (options.errorOutput == ChildProcessOptions::Stream::Null || openPipe(errorEnd, childError, false));
    for (const auto& [ours, theirs] : options.descriptors) {
        if (!ready) break;
        // The caller's descriptor is duplicated, not taken over; the duplicate closes when start()
        // returns.
        extras.emplace_back(::fcntl(ours, F_DUPFD_CLOEXEC, lowest));
        ready = extras.back().open();
    }
    if (!ready) {
        outcome.startError = errno;
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 does not carry close-on-exec, which is why the placed numbers survive
    // into the new program.
    auto place = [&](const Descriptor& fd, int number, int nullMode) {
        if (fd.open())
            posix_spawn_file_actions_adddup2(&actions, fd.get(), number);
        else
            posix_spawn_file_actions_addopen(&actions, number, "/dev/null", nullMode, 0);
    };
    place(childInput, STDIN_FILENO, O_RDONLY);
    place(childOutput, STDOUT_FILENO, O_WRONLY);
    place(childError, STDERR_FILENO, O_WRONLY);
    for (std::size_t i = 0; i < extras.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, extras[i].get(), options.descriptors[i].second);
    // The folder changes before the program is run, so a relative executable path with a slash is
    // looked up from the new folder.
    if (options.workingFolder) posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder->c_str());

    // The child starts with the default signal handling whatever we block or ignore, in a group of its
    // own that a stop can end as a whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 means a new group numbered like the child, which is what lets kill(-pid) reach the
    // child and its descendants in that group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argumentTexts{options.executable};
    argumentTexts.insert(argumentTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    // The pointers lead into argumentTexts, which must neither change nor go away before the
    // spawn.
    for (std::string& a : argumentTexts)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts;
    std::vector<char*> envp;
    const bool edited = !options.removedVariables.empty() || !options.setVariables.empty();
    if (edited) {
        environmentTexts = editedEnvironment(options);
        for (std::string& e : environmentTexts)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    pid_t child = 0;
    const int failed = ::posix_spawnp(&child, options.executable.c_str(), &actions, &attributes, argv.data(),
                                      edited ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself instead of setting errno. `pid` stays 0, so
    // started() is false and wait() hands back the NotStarted outcome.
    if (failed) {
        outcome.startError = failed;
        inputEnd.reset();
        outputEnd.reset();
        errorEnd.reset();
        return;
    }
    pid = child;
    // Where the kernel has no pidfd_open this holds -1, counts as closed, and wait() falls back to
    // looking more often.
    exitNotice = Descriptor(int(::syscall(SYS_pidfd_open, pid, 0)));
    // With nothing to feed, closing at once lets the child see the end of its input.
    if (options.input && options.input->empty()) inputEnd.reset();
}

// WNOWAIT leaves the child unreaped, so its process id cannot be reused before reap(). With
// WNOHANG a child still running also answers 0, but with si_pid left at 0.
bool ChildProcess::hasEnded() const {
    siginfo_t info{};
    int answer = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // ECHILD: someone else reaped it (children are reaped for us when SIGCHLD is ignored).
    return (answer == 0 && info.si_pid == pid) || (answer < 0 && errno == ECHILD);
}

void ChildProcess::signalGroup(int signal) {
    std::lock_guard lock(reaping);
    if (started() && !reaped) ::kill(-pid, signal);
}

// The grace period is over as soon as the child itself has ended. SIGKILL follows even then, for
// members of the group that ignored SIGTERM; the group number is still ours because the child is
// not reaped yet.
void ChildProcess::endGroup() {
    if (options.stopGracePeriod.count() > 0) {
        signalGroup(SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + options.stopGracePeriod;
        while (!hasEnded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMilliseconds));
    }
    signalGroup(SIGKILL);
}

// The wait status; a child reaped by someone else counts as having exited normally.
int ChildProcess::reap() {
    // Reaping and setting the flag happen under one lock, so signalGroup either signals before the
    // id is freed or sees `reaped`.
    std::lock_guard lock(reaping);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = 0;
            break;
        }
    }
    reaped = true;
    return status;
}

// The outcome is moved out on every return. A child that was stopped or went over the limit still
// hands back what had been read by then.
ChildProcessOutcome ChildProcess::wait() {
    if (!started()) return std::move(outcome);
    std::string_view pending = options.input ? std::string_view(*options.input) : std::string_view();
    struct Reading {
        Descriptor& fd;
        std::string& into;
    };
    Reading readings[] = {{outputEnd, outcome.output}, {errorEnd, outcome.errorOutput}};
    char buffer[65536];
    const std::size_t limit = options.largestCapture;
    bool ended = false;
    for (;;) {
        if (options.stopRequested && options.stopRequested()) {
            endGroup();
            reap();
            outcome.ending = ChildProcessOutcome::Ending::Stopped;
            return std::move(outcome);
        }
        // The list is built anew each round because descriptors close along the way. The exit
        // notice is left out once the end is known: it stays readable and would turn the loop into
        // a busy one.
        std::vector<pollfd> waiting;
        if (inputEnd.open()) waiting.push_back({inputEnd.get(), POLLOUT, 0});
        for (const Reading& r : readings)
            if (r.fd.open()) waiting.push_back({r.fd.get(), POLLIN, 0});
        if (!ended && exitNotice.open()) waiting.push_back({exitNotice.get(), POLLIN, 0});
        const bool noticed = ended || exitNotice.open();
        ::poll(waiting.data(), waiting.size(), noticed ? kStopPollMilliseconds : kExitPollMilliseconds);

        // Closing our end is how the child learns that the input is complete.
        if (inputEnd.open() && (!writeSomeQuietly(inputEnd.get(), pending) || pending.empty())) inputEnd.reset();
        bool overLimit = false;
        // The answers of poll are not consulted: a read that finds nothing fails with EAGAIN and
        // leaves the stream open for the next round.
        for (Reading& r : readings) {
            if (!r.fd.open() || overLimit) continue;
            // One byte past the room left is enough to tell that the child wrote more than the bound.
            std::size_t wanted = sizeof buffer;
            // The kept total never exceeds the limit between reads, so the subtraction cannot
            // wrap. With a limit of 100 and 90 bytes held, 11 are asked for; getting all 11 means
            // the limit was passed.
            if (limit)
                wanted = std::min(wanted, limit - (outcome.output.size() + outcome.errorOutput.size()) + 1);
            const ssize_t n = ::read(r.fd.get(), buffer, wanted);
            if (n > 0) {
                // A bounded capture doubles from a power of two and then takes the bound (and the one byte
                // that tells it was passed) in one step, never the twice as much that plain growth would.
                if (limit && r.into.size() + std::size_t(n) > r.into.capacity()) {
                    // With a limit of 200000 and full reads of 65536, the sizes asked for are
                    // 65536, 131072 and then 200001.
                    const std::size_t doubled =
                        std::max({2 * r.into.capacity(), kFirstCapture, r.into.size() + std::size_t(n)});
                    r.into.reserve(doubled >= limit ? limit + 1 : doubled);
                }
                r.into.append(buffer, std::size_t(n));
                // The total can be over by one byte at most, so dropping one brings it back to the
                // limit.
                if (limit && outcome.output.size() + outcome.errorOutput.size() > limit) {
                    r.into.pop_back();
                    overLimit = true;
                }
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                r.fd.reset();
            }
        }
        if (overLimit) {
            endGroup();
            reap();
            outcome.ending = ChildProcessOutcome::Ending::OverLimit;
            return std::move(outcome);
        }
        // The end is looked for after reading, and the loop goes on until both outputs report end
        // of file, so output still in a pipe when the child ends is not lost.
        if (!ended) ended = hasEnded();
        if (ended) {
            // Nobody is left to read the rest of the input.
            inputEnd.reset();
            if (!outputEnd.open() && !errorEnd.open()) break;
        }
    }
    const int status = reap();
    if (WIFSIGNALED(status)) {
        outcome.ending = ChildProcessOutcome::Ending::Signalled;
        outcome.signal = WTERMSIG(status);
    } else {
        outcome.ending = ChildProcessOutcome::Ending::Exited;
        outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return std::move(outcome);
}

ChildProcessOutcome runChildProcess(ChildProcessOptions options) {
    ChildProcess child(std::move(options));
    return child.wait();
}

} // namespace tolvarine
