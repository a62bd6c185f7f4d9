// Audio against a PulseAudio server of the test's own with a null sink (no sound card needed): the Synth's
// WAV files loaded with their length, played, pausing, seeking, the load errors, and a recording of the
// sink's monitor loaded back.
#include "MediaTestSupport.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tolvarine {
namespace {

using testing::MediaFolder;

// A private PulseAudio server whose default sink is a null sink and whose default source hears that sink's
// monitor (as an input device of its own: monitors are not offered as inputs), reached through PULSE_SERVER.
// It ends with the test, or by itself 20 s after its last client when a test never got to end it.
class PulseServer {
public:
    PulseServer() {
        char pattern[] = "/tmp/tolvarine-pulse-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string socket = folder + "/native";
        std::ofstream(folder + "/server.pa") << "load-module module-native-protocol-unix socket=" << socket
                                             << " auth-anonymous=1\n"
                                                "load-module module-null-sink sink_name=tolvarine_null\n"
                                                "set-default-sink tolvarine_null\n"
                                                "load-module module-remap-source source_name=tolvarine_input "
                                                "master=tolvarine_null.monitor\n"
                                                "set-default-source tolvarine_input\n";
        const std::string script = folder + "/server.pa", home = "HOME=" + folder,
                          runtime = "XDG_RUNTIME_DIR=" + folder;
        std::vector<std::string> arguments = {"pulseaudio",
                                              "-n",
                                              "-F",
                                              script,
                                              "--daemonize=no",
                                              "--exit-idle-time=20",
                                              "--use-pid-file=no",
                                              "--disable-shm=yes",
                                              "--log-target=stderr",
                                              "--log-level=0"};
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = {home, runtime, "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        // Ready when the socket exists (at most 10 s).
        for (int i = 0; i < 1000 && pid > 0 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::filesystem::exists(socket)) setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        ready = std::filesystem::exists(socket);
    }
    ~PulseServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(folder);
    }
    bool ready = false;

private:
    std::string folder;
    pid_t pid = -1;
};

std::vector<double> numbers(const std::string& output) {
    std::vector<double> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        values.push_back(std::atof(line.c_str()));
    return values;
}

// A quarter second of a 440 Hz tone at 8000 samples a second, mono, as an AIFF file of `bits` per
// sample, or as an AIFC file compressed with `compression` ("ulaw", "alaw": one byte a sample).
std::string aiffTone(int bits, const std::string& compression = {}) {
    const auto big = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
    };
    constexpr std::uint32_t kRate = 8000, kFrames = 2000;
    const bool compressed = !compression.empty();
    const int bytesPerSample = compressed ? 1 : bits / 8;
    std::string samples;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const double value = 0.5 * std::sin(2 * M_PI * 440 * i / kRate);
        if (compressed)
            samples += char(value >= 0 ? 0x80 : 0x00); // a square wave is sound enough for a decoder
        else
            big(samples, std::uint64_t(std::int64_t(value * double((1LL << (bits - 1)) - 1))),
                bytesPerSample);
    }
    std::string comm;
    big(comm, 1, 2);
    big(comm, kFrames, 4);
    big(comm, compressed ? 16 : std::uint64_t(bits), 2);
    // The rate as an 80-bit extended number: 8000 = 0x1F40 = 1.953125 * 2^12.
    big(comm, 16383 + 12, 2);
    big(comm, std::uint64_t(kRate) << (63 - 12), 8);
    if (compressed) comm += compression + std::string("\0\0", 2); // an empty name, padded to even
    std::string body = compressed ? "AIFC" : "AIFF";
    if (compressed) {
        body += "FVER";
        big(body, 4, 4);
        big(body, 0xA2805140, 4);
    }
    body += "COMM";
    big(body, comm.size(), 4);
    body += comm;
    body += "SSND";
    big(body, samples.size() + 8, 4);
    big(body, 0, 8);
    body += samples;
    std::string file = "FORM";
    big(file, body.size(), 4);
    return file + body;
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.ready) GTEST_SKIP() << "no PulseAudio server could be started";
    }
    PulseServer server;
};

TEST_F(AudioTest, PlaysPausesResumesAndSeeks) {
    MediaFolder folder;
    const std::string output = folder.run(R"(
Synth.StartRender()
Synth.PlayNote("A4", 1.7)
Synth.SaveRender("tone.wav")
Var p As Object = Audio.LoadSound("tone.wav")
Print p.Duration
Print p.IsPlaying
p.SetVolume(50)
p.Play()
System.Sleep(400)
Print p.GetPosition()
p.Pause()
Print p.IsPlaying
Var paused As Double = p.GetPosition()
System.Sleep(300)
Print p.GetPosition() - paused
p.Seek(1.5)
Print p.GetPosition()
p.Resume()
Print p.IsPlaying
p.Stop()
Print p.GetPosition()
Print p.GetDuration()
)");
    const std::vector<double> values = numbers(output);
    ASSERT_EQ(values.size(), 9u) << output;
    EXPECT_NEAR(values[0], 2.0, 0.05) << output;
    EXPECT_NE(output.find("False\n"), std::string::npos);
    EXPECT_GT(values[2], 0.1) << output; // it played
    EXPECT_LT(values[2], 1.5) << output;
    EXPECT_NEAR(values[4], 0.0, 0.02) << output; // paused: no progress
    EXPECT_NEAR(values[5], 1.5, 0.05) << output;
    EXPECT_NEAR(values[7], 0.0, 0.02) << output;
    EXPECT_NEAR(values[8], 2.0, 0.05) << output;
    std::istringstream lines(output);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    EXPECT_EQ(all[1], "False");
    EXPECT_EQ(all[3], "False");
    EXPECT_EQ(all[6], "True");
}

TEST_F(AudioTest, FilesThatAreNoSoundAreRefused) {
    MediaFolder folder;
    std::ofstream(folder.path("notes.wav")) << "not a sound at all";
    const std::string output = folder.run(R"(
Try
  Audio.LoadSound("missing.wav")
Catch e
  Print e
End Try
Try
  Audio.LoadSound("notes.wav")
Catch e
  Print e
End Try
)");
    std::istringstream lines(output);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first.rfind("Runtime Error (line 3): Cannot load audio: ", 0), 0u) << output;
    EXPECT_NE(first.find("missing.wav"), std::string::npos) << output;
    EXPECT_EQ(second.rfind("Runtime Error (line 8): Cannot load audio: ", 0), 0u) << output;
}

// Small AIFF and AIFC files of every depth and encoding load with their length, again and again, however
// busy the machine: the sound-file library reads them, and the player plays a WAV copy of the ones it
// may not take, which goes with the run. A loaded sound between them keeps its player alive meanwhile.
TEST_F(AudioTest, AiffAndAifcFilesOfEveryDepthLoad) {
    MediaFolder folder;
    const std::filesystem::path temporary = folder.path("tmp");
    std::filesystem::create_directory(temporary);
    const std::string previous = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"pcm8.aiff", aiffTone(8)},          {"pcm16.aiff", aiffTone(16)},
        {"pcm24.aiff", aiffTone(24)},        {"pcm32.aiff", aiffTone(32)},
        {"ulaw.aifc", aiffTone(16, "ulaw")}, {"alaw.aifc", aiffTone(16, "alaw")}};
    std::string program = "Var kept As Object = Audio.LoadSound(\"pcm16.aiff\")\nFor round = 1 To 4\n";
    std::string expected;
    for (int round = 1; round <= 4; ++round)
        for (const auto& [name, bytes] : files)
            expected += name + " 0.25\n";
    for (const auto& [name, bytes] : files) {
        std::ofstream(folder.path(name), std::ios::binary) << bytes;
        program += "  Try\n    Print \"" + name + " \" + Audio.LoadSound(\"" + name +
                   "\").Duration.ToString()\n  Catch e\n    Print \"" + name + " \" + e\n  End Try\n";
    }
    program += "Next\n";
    const std::string output = folder.run(program);
    if (previous.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", previous.c_str(), 1);
    EXPECT_EQ(output, expected);
    // The copies went with the run.
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// On a busy machine the private server's first input can take more than ten seconds to come: the program
// waits up to a minute for it, then records three seconds of it.
TEST_F(AudioTest, ARecordingOfTheSinkMonitorLoadsBack) {
    MediaFolder folder;
    const std::string output = folder.run(R"(
Synth.StartRender()
Synth.PlayNote("A4", 14.7)
Synth.SaveRender("tone.wav")
Var p As Object = Audio.LoadSound("tone.wav")
p.Play()
Var r As Object = Audio.StartRecording("take.m4a")
Print r.IsRecording
Var waited As Integer = 0
While r.GetInputLevel() = 0 And waited < 600
  System.Sleep(100)
  waited = waited + 1
End While
System.Sleep(3000)
Var level As Double = r.GetInputLevel()
While level = 0 And waited < 800
  System.Sleep(50)
  waited = waited + 1
  level = r.GetInputLevel()
End While
Print level > 0 And level <= 1
Print r.StopRecording() = r.Path
Print r.IsRecording
p.Stop()
Print Audio.LoadSound(r.Path).Duration > 0
)");
    EXPECT_EQ(output, "True\nTrue\nTrue\nFalse\nTrue\n");
    EXPECT_GT(std::filesystem::file_size(folder.path("take.m4a")), 1000u);
}

} // namespace
} // namespace tolvarine
