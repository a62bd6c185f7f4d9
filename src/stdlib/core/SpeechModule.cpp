// Speech: espeak-ng as a child process. The text goes to its standard input, so no text can be taken
// for an option; the run's stop (and Speech.Stop) ends the speech.
#include "stdlib/core/SpeechModule.h"

#include "platform/ChildProcess.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>
#include <vector>

namespace tolvarine {

namespace {

constexpr const char* kSpeechTool = "espeak-ng";
// How long the tool has to end by itself once the run is stopped.
constexpr auto kStopGracePeriod = std::chrono::seconds(1);

// Process-wide: programs in two windows share the settings and the speech in progress.
struct SpeechState {
    std::mutex mutex;
    SpeechSettings settings;
    ChildProcess* speaking = nullptr; // the tool of the Say in progress
};

SpeechState& speechState() {
    static SpeechState* state = new SpeechState;
    return *state;
}

// The speech tool in its own process group, its error output sent to the null device; the run's stop
// ends it.
ChildProcessOptions speechTool(std::vector<std::string> arguments, Interpreter& interpreter) {
    ChildProcessOptions options;
    options.executable = kSpeechTool;
    options.arguments = std::move(arguments);
    options.stopRequested = [&interpreter] { return interpreter.stopRequested(); };
    options.stopGracePeriod = kStopGracePeriod;
    return options;
}

TolvarineValue say(Arguments args, Interpreter& interpreter) {
    if (args.empty()) return {};
    std::string text = args[0].description();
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

    ChildProcessOptions options = speechTool(std::move(arguments), interpreter);
    options.input = std::move(text);
    ChildProcess tool(std::move(options));
    if (!tool.started()) return {};
    {
        std::lock_guard lock(speechState().mutex);
        speechState().speaking = &tool;
    }
    tool.wait();
    {
        std::lock_guard lock(speechState().mutex);
        if (speechState().speaking == &tool) speechState().speaking = nullptr;
    }
    return {};
}

bool isLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

TolvarineValue getVoices(Arguments, Interpreter& interpreter) {
    ChildProcessOptions options = speechTool({"--voices"}, interpreter);
    options.output = ChildProcessOptions::Stream::Capture;
    ChildProcessOutcome outcome = runChildProcess(std::move(options));
    if (outcome.ending == ChildProcessOutcome::Ending::NotStarted) return TolvarineValue::makeArray();
    std::string listing = isValidUtf8(outcome.output) ? std::move(outcome.output) : std::string();

    std::vector<TolvarineValue> voices;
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
    if (speechState().speaking) speechState().speaking->signalGroup(SIGTERM);
    return {};
}

const ModuleFunction kSpeechFunctions[] = {
    {"Say", -1, say},            // Speech.Say(text [, voice]): speaks and waits until done
    {"GetVoices", 0, getVoices}, // Speech.GetVoices(): the tool's line for each voice
    {"SetVoice", 1, setVoice},   // Speech.SetVoice(name): the voice of later Say calls
    {"SetRate", 1, setRate},     // Speech.SetRate(wordsPerMinute): clamped to 1 ... 500
    {"Stop", 0, stop},           // Speech.Stop(): ends the speech in progress
};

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
