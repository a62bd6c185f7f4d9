// Shell: runs one command line through the Z shell and hands back its output, error output and exit
// status as a ShellResult. The child reads from the null device, runs in the program's folder and in a
// process group of its own, so that the run's stop can end it together with everything it started.
#include "stdlib/core/ModuleSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tolvarine {

namespace {

TolvarineValue execute(Arguments args, Interpreter& interpreter);

const ModuleFunction kShellFunctions[] = {
    {"Execute", 1, execute}, // Shell.Execute(command): a ShellResult with Output, ErrorOutput, ExitCode
};

// How often a waiting call looks at the run's stop flag.
constexpr int kStopPollMilliseconds = 50;

class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    void reset(int replacement = -1) {
        if (fd >= 0) ::close(fd);
        fd = replacement;
    }

private:
    int fd = -1;
};

struct Pipe {
    Descriptor readEnd;
    Descriptor writeEnd;
    bool open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return false;
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
        return true;
    }
};

struct ShellOutcome {
    std::string output;
    std::string errorOutput;
    std::int64_t exitCode = -1;
};

// The Z shell, as programs expect; the POSIX shell only where zsh is not installed.
const char* shellExecutable() {
    return ::access("/bin/zsh", X_OK) == 0 ? "/bin/zsh" : "/bin/sh";
}

// Kills the child's whole process group and reaps the child.
void endChild(pid_t child) {
    ::kill(-child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

ShellOutcome runShell(const std::string& command, const Interpreter& interpreter) {
    ShellOutcome outcome;
    const char* shell = shellExecutable();
    Pipe out, err;
    if (!out.open() || !err.open()) {
        outcome.errorOutput = std::string("Cannot start ") + shell + ": " + std::strerror(errno);
        return outcome;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.writeEnd.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.writeEnd.get(), 2);
    std::string folder;
    if (interpreter.importBaseURL) {
        folder = interpreter.importBaseURL->string();
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string dashC = "-c";
    std::vector<char*> argv{const_cast<char*>(shell), dashC.data(), const_cast<char*>(command.c_str()),
                            nullptr};
    pid_t child = -1;
    int spawned = ::posix_spawn(&child, shell, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    out.writeEnd.reset();
    err.writeEnd.reset();
    if (spawned != 0) {
        outcome.errorOutput = std::string("Cannot start ") + shell + ": " + std::strerror(spawned);
        return outcome;
    }

    // Both streams are drained while the child runs, so a child that writes more than a pipe holds
    // never stalls.
    struct Stream {
        int fd;
        std::string* into;
    };
    std::vector<Stream> streams{{out.readEnd.get(), &outcome.output},
                                {err.readEnd.get(), &outcome.errorOutput}};
    char buffer[65536];
    while (!streams.empty()) {
        if (interpreter.stopRequested()) {
            endChild(child);
            throw TolvarineError::debugStopSignal();
        }
        std::vector<pollfd> waiting;
        for (const Stream& s : streams)
            waiting.push_back(pollfd{s.fd, POLLIN, 0});
        int ready = ::poll(waiting.data(), waiting.size(), kStopPollMilliseconds);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (std::size_t i = waiting.size(); i-- > 0;) {
            if (waiting[i].revents == 0) continue;
            ssize_t n = ::read(waiting[i].fd, buffer, sizeof buffer);
            if (n > 0)
                streams[i].into->append(buffer, std::size_t(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                streams.erase(streams.begin() + std::ptrdiff_t(i));
        }
    }

    // The streams have ended; the child may still run (it may have closed them itself).
    int status = 0;
    while (true) {
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            status = 0;
            break;
        }
        if (interpreter.stopRequested()) {
            endChild(child);
            throw TolvarineError::debugStopSignal();
        }
        ::usleep(kStopPollMilliseconds * 1000 / 5);
    }
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return outcome;
}

TolvarineValue execute(Arguments args, Interpreter& interpreter) {
    ShellOutcome outcome = runShell(textArgument(args, 0), interpreter);
    std::string output = isValidUtf8(outcome.output) ? std::move(outcome.output) : std::string();
    if (!output.empty() && output.back() == '\n') output.pop_back();
    std::string errorOutput =
        isValidUtf8(outcome.errorOutput) ? std::move(outcome.errorOutput) : std::string();

    InstanceRef result = TolvarineInstance::make("ShellResult");
    result->properties.set("Output", TolvarineValue::makeText(std::move(output)));
    result->properties.set("ErrorOutput", TolvarineValue::makeText(std::move(errorOutput)));
    result->properties.set("ExitCode", TolvarineValue::makeInteger(outcome.exitCode));
    return TolvarineValue::makeObject(std::move(result));
}

} // namespace

void registerShellModule(Interpreter& interpreter) {
    bindModule(interpreter, "Shell", makeModuleObject("Shell", kShellFunctions));
}

} // namespace tolvarine
