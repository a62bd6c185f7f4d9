// Speech: espeak-ng as a child process. The text goes to its standard input, so no text can be taken
// for an option; the run's stop (and Speech.Stop) ends the speech.
#include "stdlib/core/SpeechModule.h"

#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tolvarine {

namespace {

TolvarineValue say(Arguments args, Interpreter& interpreter);
TolvarineValue getVoices(Arguments args, Interpreter& interpreter);
TolvarineValue setVoice(Arguments args, Interpreter& interpreter);
TolvarineValue setRate(Arguments args, Interpreter& interpreter);
TolvarineValue stop(Arguments args, Interpreter& interpreter);

const ModuleFunction kSpeechFunctions[] = {
    {"Say", -1, say},            // Speech.Say(text [, voice]): speaks and waits until done
    {"GetVoices", 0, getVoices}, // Speech.GetVoices(): the tool's line for each voice
    {"SetVoice", 1, setVoice},   // Speech.SetVoice(name): the voice of later Say calls
    {"SetRate", 1, setRate},     // Speech.SetRate(wordsPerMinute): clamped to 1 ... 500
    {"Stop", 0, stop},           // Speech.Stop(): ends the speech in progress
};

constexpr const char* kSpeechTool = "espeak-ng";
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Process-wide: programs in two windows share the settings and the speech in progress.
struct SpeechState {
    std::mutex mutex;
    SpeechSettings settings;
    pid_t speaking = 0; // the child of the Say in progress, 0 when none
};

SpeechState& speechState() {
    static SpeechState* state = new SpeechState;
    return *state;
}

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return read >= 0; }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// The speech tool as a child in its own process group, with its standard input from `input` and its
// standard output into `output` (the null device when absent). 0 when it cannot be started.
pid_t startTool(const std::vector<std::string>& arguments, Pipe& input, Pipe* output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, output->write, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kSpeechTool));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, kSpeechTool, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

// Writes what it can without blocking; false once the reader has gone. SIGPIPE is held back on this
// thread for the write so that a tool that ends early cannot end the whole process.
bool writeSome(int fd, std::string_view& pending) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = ::write(fd, pending.data(), pending.size());
    const int error = errno;
    if (written < 0 && error == EPIPE) {
        const timespec zero{};
        sigtimedwait(&pipeSignal, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (written > 0) pending.remove_prefix(std::size_t(written));
    return written >= 0 || error == EAGAIN || error == EINTR;
}

bool hasEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Ends the child's process group: politely first, then for good. The child is left to be reaped.
void endChild(pid_t pid) {
    kill(-pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (hasEnded(pid)) return;
        std::this_thread::sleep_for(kPollInterval);
    }
    kill(-pid, SIGKILL);
}

// Feeds `input` to the child, collects its standard output (when `output` is given) and returns once
// the child has ended, without reaping it (so that its process id cannot be reused while a Stop may
// still signal it); a stop of the run ends the child at once.
void superviseChild(pid_t pid, Interpreter& interpreter, std::string_view input, Pipe& inputPipe,
                    Pipe* outputPipe, std::string* output) {
    inputPipe.closeRead();
    fcntl(inputPipe.write, F_SETFL, O_NONBLOCK);
    if (input.empty()) inputPipe.closeWrite();
    if (outputPipe) {
        outputPipe->closeWrite();
        fcntl(outputPipe->read, F_SETFL, O_NONBLOCK);
    }
    auto readOutput = [&] {
        char buffer[4096];
        while (outputPipe && outputPipe->read >= 0) {
            const ssize_t n = ::read(outputPipe->read, buffer, sizeof buffer);
            if (n > 0) {
                output->append(buffer, std::size_t(n));
            } else {
                if (n == 0) outputPipe->closeRead();
                return;
            }
        }
    };
    for (;;) {
        if (interpreter.stopRequested()) {
            endChild(pid);
            return;
        }
        std::vector<pollfd> fds;
        if (inputPipe.write >= 0) fds.push_back({inputPipe.write, POLLOUT, 0});
        if (outputPipe && outputPipe->read >= 0) fds.push_back({outputPipe->read, POLLIN, 0});
        if (fds.empty())
            std::this_thread::sleep_for(kPollInterval);
        else
            poll(fds.data(), fds.size(), int(kPollInterval.count()));
        if (inputPipe.write >= 0 && (!writeSome(inputPipe.write, input) || input.empty()))
            inputPipe.closeWrite();
        readOutput();
        if (hasEnded(pid)) {
            readOutput(); // what it wrote just before it ended
            return;
        }
    }
}

TolvarineValue say(Arguments args, Interpreter& interpreter) {
    if (args.empty()) return {};
    const std::string text = args[0].description();
    std::vector<std::string> arguments;
    {
        std::lock_guard lock(speechState().mutex);
        const SpeechSettings& settings = speechState().settings;
        arguments = {"-s", std::to_string(settings.rate)};
        // The voice stays a separate argument: the tool takes the word after -v as the voice even when it
        // begins with "-".
        if (args.size() > 1)
            arguments.insert(arguments.end(), {"-v", args[1].description()});
        else if (settings.voice)
            arguments.insert(arguments.end(), {"-v", *settings.voice});
    }
    arguments.push_back("--stdin");

    Pipe input;
    if (!input.ok()) return {};
    const pid_t pid = startTool(arguments, input, nullptr);
    if (!pid) return {};
    {
        std::lock_guard lock(speechState().mutex);
        speechState().speaking = pid;
    }
    superviseChild(pid, interpreter, text, input, nullptr, nullptr);
    {
        std::lock_guard lock(speechState().mutex);
        if (speechState().speaking == pid) speechState().speaking = 0;
    }
    waitpid(pid, nullptr, 0);
    return {};
}

bool isLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

TolvarineValue getVoices(Arguments, Interpreter& interpreter) {
    Pipe input, output;
    std::vector<TolvarineValue> voices;
    if (!input.ok() || !output.ok()) return TolvarineValue::makeArray();
    const pid_t pid = startTool({"--voices"}, input, &output);
    if (!pid) return TolvarineValue::makeArray();
    std::string listing;
    superviseChild(pid, interpreter, {}, input, &output, &listing);
    waitpid(pid, nullptr, 0);
    if (!isValidUtf8(listing)) listing.clear();

    std::string_view rest = listing;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && isLineSpace(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isLineSpace(line.back()))
            line.remove_suffix(1);
        if (line.empty()) continue;
        // The listing opens with its column headings, which name no voice.
        const bool heading = first && line.starts_with("Pty");
        first = false;
        if (!heading) voices.push_back(TolvarineValue::makeText(line));
    }
    return TolvarineValue::makeArray(std::move(voices));
}

TolvarineValue setVoice(Arguments args, Interpreter&) {
    std::lock_guard lock(speechState().mutex);
    speechState().settings.voice = args[0].description();
    return {};
}

TolvarineValue setRate(Arguments args, Interpreter&) {
    if (std::optional<std::int64_t> rate = args[0].asInteger()) {
        std::lock_guard lock(speechState().mutex);
        speechState().settings.rate = std::clamp<std::int64_t>(*rate, 1, 500);
    }
    return {};
}

TolvarineValue stop(Arguments, Interpreter&) {
    std::lock_guard lock(speechState().mutex);
    if (speechState().speaking) kill(-speechState().speaking, SIGTERM);
    return {};
}

} // namespace

SpeechSettings currentSpeechSettings() {
    std::lock_guard lock(speechState().mutex);
    return speechState().settings;
}

void resetSpeechSettings() {
    std::lock_guard lock(speechState().mutex);
    speechState().settings = SpeechSettings{};
}

void registerSpeechModule(Interpreter& interpreter) {
    bindModule(interpreter, "Speech", makeModuleObject("Speech", kSpeechFunctions));
}

} // namespace tolvarine
