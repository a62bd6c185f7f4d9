// The Speech module against a recording stand-in for espeak-ng on PATH: the arguments and the text it
// is handed, the settings that outlive a run, the voice listing, and stopping.
#include "ModuleRun.h"
#include "ProcessState.h"
#include "stdlib/core/SpeechModule.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tolvarine {
namespace {

using testing::processRuns;
using testing::runWithModules;
using namespace std::chrono_literals;

// Records its arguments (one a line) and its standard input, then waits as long as
// TOLVARINE_SPEECH_WAIT says (a speech that takes time).
constexpr const char* kStandIn = R"(#!/bin/sh
record="$TOLVARINE_SPEECH_RECORD"
if [ "$1" = "--voices" ]; then
  printf 'Pty Language       Age/Gender VoiceName          File                 Other Languages\n'
  printf ' 5  af              --/M      Afrikaans          gmw/af               \n\n'
  printf ' 5  en-us           --/M      English_(America)  gmw/en-US            (en 10)\n'
  exit 0
fi
printf '%s\n' "$@" > "$record.args"
cat > "$record.text"
echo $$ > "$record.pid"
if [ -n "$TOLVARINE_SPEECH_WAIT" ]; then exec sleep "$TOLVARINE_SPEECH_WAIT"; fi
)";

// A file that cannot be opened gives an empty string, so a missing record shows up as a failed
// comparison and not as an exception.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests that run at the same time in separate
        // folders.
        folder = std::filesystem::temp_directory_path() /
                 ("tolvarine-speech-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const auto tool = folder / "espeak-ng";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // before anything starts it. A newly written file is not executable, which is why the
        // permissions follow.
        std::ofstream(tool) << kStandIn;
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // The old PATH stays behind the new folder because the script itself needs cat and sleep
        // from it.
        setenv("PATH", (folder.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        record = folder / "record";
        setenv("TOLVARINE_SPEECH_RECORD", record.c_str(), 1);
        // Another test in this process may have set the wait. Left in place, it would make each
        // Say here last 100 seconds.
        unsetenv("TOLVARINE_SPEECH_WAIT");
        resetSpeechSettings();
    }
    void TearDown() override {
        resetSpeechSettings();
        std::filesystem::remove_all(folder);
    }

    std::string arguments() const { return readAll(record.string() + ".args"); }
    std::string spokenText() const { return readAll(record.string() + ".text"); }
    // Gives 0 until the file holds a number. The script writes it after saving the arguments and
    // reading its input to the end, so a number above 0 means the whole text has arrived. The
    // script then replaces itself with sleep through exec, so the number stays that of the waiting
    // process.
    pid_t standInPid() const {
        pid_t pid = 0;
        std::ifstream(record.string() + ".pid") >> pid;
        return pid;
    }

    std::filesystem::path folder;
    std::filesystem::path record;
};

// The text starts with something that looks like an option, which would be taken for one if it
// were passed as an argument. With no voice chosen there is no -v at all, and 175 is the rate
// after a reset.
TEST_F(SpeechTest, TheTextGoesToStandardInputNeverAmongTheArguments) {
    auto run = runWithModules("Print IsNil(Speech.Say(\"-w /tmp/out.wav Grüße\"))\n");
    EXPECT_EQ(run.output, "True\n");
    EXPECT_EQ(arguments(), "-s\n175\n--stdin\n");
    EXPECT_EQ(spokenText(), "-w /tmp/out.wav Grüße");
}

TEST_F(SpeechTest, AnyValueIsSpokenByItsTextForm) {
    runWithModules("Speech.Say([1, 2.5, True])\n");
    EXPECT_EQ(spokenText(), "[1, 2.5, True]");
}

TEST_F(SpeechTest, SayWithoutArgumentsStartsNothing) {
    EXPECT_EQ(runWithModules("Print IsNil(Speech.Say())\n").output, "True\n");
    // The script writes this file whenever it is asked to speak, so its absence shows that it was
    // not started.
    EXPECT_FALSE(std::filesystem::exists(record.string() + ".args"));
}

TEST_F(SpeechTest, AVoiceGivenToSayServesThatCallOnly) {
    runWithModules("Speech.SetVoice(\"af\")\nSpeech.Say(\"one\", \"en-us\")\n");
    EXPECT_EQ(arguments(), "-s\n175\n-v\nen-us\n--stdin\n");
    // The second run names no voice and gets "af" back: the "en-us" passed to Say did not replace
    // the stored setting.
    runWithModules("Speech.Say(\"two\")\n");
    EXPECT_EQ(arguments(), "-s\n175\n-v\naf\n--stdin\n");
}

// The voice is a separate argument directly after -v, so its leading dashes do not turn it into an
// option.
TEST_F(SpeechTest, AVoiceThatLooksLikeAnOptionStaysTheVoice) {
    runWithModules("Speech.Say(\"text\", \"--stdout\")\n");
    EXPECT_EQ(arguments(), "-s\n175\n-v\n--stdout\n--stdin\n");
}

TEST_F(SpeechTest, SettingsOutliveTheRunThatMadeThem) {
    runWithModules("Speech.SetVoice(\"en-us\")\nSpeech.SetRate(240)\n");
    runWithModules("Speech.Say(\"later\")\n");
    EXPECT_EQ(arguments(), "-s\n240\n-v\nen-us\n--stdin\n");
    EXPECT_EQ(currentSpeechSettings().rate, 240);
}

TEST_F(SpeechTest, TheRateIsClampedAndUnreadableRatesAreIgnored) {
    // Rates are held between 1 and 500, so -20 becomes 1 and 900 becomes 500. A number in a text
    // counts ("120" gives 120) and 2.5 becomes 2. "fast" cannot be read and leaves the rate as it
    // was: it expects 500 only because the case before it set 500, so the order of the cases
    // matters.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"0", 1},     {"-20", 1},        {"900", 500}, {"1", 1},
        {"500", 500}, {"\"fast\"", 500}, {"2.5", 2},   {"\"120\"", 120},
    };
    // Each case starts from the rate the previous one left.
    for (const auto& [argument, expected] : cases) {
        runWithModules(std::string("Speech.SetRate(") + argument + ")\n");
        EXPECT_EQ(currentSpeechSettings().rate, expected) << argument;
    }
}

TEST_F(SpeechTest, VoicesAreTheToolsLinesWithoutItsHeading) {
    EXPECT_EQ(runWithModules("For Each v In Speech.GetVoices()\n  Print \"[\" + v + \"]\"\nNext\n").output,
              "[5  af              --/M      Afrikaans          gmw/af]\n"
              "[5  en-us           --/M      English_(America)  gmw/en-US            (en 10)]\n");
}

TEST_F(SpeechTest, TheRunsStopEndsTheSpeech) {
    setenv("TOLVARINE_SPEECH_WAIT", "100", 1);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    RunRequest request;
    request.source = "Speech.Say(\"a long speech\")\nPrint \"not reached\"\n";
    std::string output;
    request.output = [&output](const std::string& text) { output += text + "\n"; };
    request.registerModules = registerStandardModules;
    request.stopFlag = stop;
    RunOutcome outcome;
    RunThread thread([&] { outcome = runProgram(request); });
    // Stopped only once the speech is under way.
    for (int i = 0; i < 500 && standInPid() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // Read before the stop but asserted only after the join, because an early return from the test
    // must not leave the thread using these locals.
    const pid_t pid = standInPid();
    const auto stopped = std::chrono::steady_clock::now();
    stop->store(true);
    thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 3s);
    EXPECT_EQ(outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(output, "");
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(processRuns(pid));
}

// Unlike a run's stop, Speech.Stop ends only the speech. The first program's Say returns, its next
// line prints and the run counts as finished. The second run can reach a speech it did not start
// because the speech in progress is known across the process.
TEST_F(SpeechTest, SpeechStopFromAnotherProgramEndsTheSpeechInProgress) {
    setenv("TOLVARINE_SPEECH_WAIT", "100", 1);
    testing::ModuleRun speaking;
    std::thread first([&] { speaking = runWithModules("Speech.Say(\"a long speech\")\nPrint \"after\"\n"); });
    for (int i = 0; i < 250 && standInPid() == 0; ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_GT(standInPid(), 0);
    runWithModules("Speech.Stop()\n");
    // `speaking` is assigned on the other thread, so it may be read only after this join.
    first.join();
    EXPECT_EQ(speaking.outcome.status, RunOutcome::Status::finished);
    EXPECT_EQ(speaking.output, "after\n");
    EXPECT_LT(speaking.seconds, 10.0);
}

TEST_F(SpeechTest, AToolThatEndsWithoutReadingItsInputDoesNotEndTheProgram) {
    // Rewriting the file keeps its permissions, so it can still be started. 200000 bytes are more
    // than a pipe usually holds, so the writer is still writing when the tool ends. Writing to a
    // pipe without a reader raises SIGPIPE, which ends a process by default.
    std::ofstream(folder / "espeak-ng") << "#!/bin/sh\nexit 0\n";
    auto run = runWithModules("Speech.Say(\"" + std::string(200000, 'x') + "\")\nPrint \"after\"\n");
    EXPECT_EQ(run.output, "after\n");
}

} // namespace
} // namespace tolvarine
