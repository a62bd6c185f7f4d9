// Synth recordings: the WAV file's bytes, the envelope and pitch of the samples, and what a recording
// refuses.
#include "MediaTestSupport.h"

#include <cmath>
#include <cstring>

namespace tolvarine {
namespace {

using testing::MediaFolder;

struct Wav {
    std::string header;
    std::vector<std::int16_t> samples;
};

Wav readWav(const std::string& bytes) {
    Wav wav;
    if (bytes.size() < 44) return wav;
    wav.header = bytes.substr(0, 44);
    wav.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
    return wav;
}

std::string le32(std::uint32_t v) {
    return {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

int peak(const Wav& wav, double from, double to) {
    int highest = 0;
    for (std::size_t i = std::size_t(from * 44100); i < std::size_t(to * 44100) && i < wav.samples.size(); ++i)
        highest = std::max(highest, std::abs(int(wav.samples[i])));
    return highest;
}

TEST(Synth, ARecordedNoteHasItsHeaderEnvelopeAndPitch) {
    MediaFolder folder;
    EXPECT_EQ(folder.run(R"(
Synth.StartRender()
Synth.PlayNote("A4", 1)
Print Synth.SaveRender("a4.wav")
Synth.StartRender()
Synth.PlayChord(["A4", "A4"], 1)
Synth.SaveRender("chord.wav")
)"),
              "True\n");
    const Wav wav = readWav(folder.bytes("a4.wav"));
    const std::uint32_t count = std::uint32_t((1 + 0.3) * 44100);
    ASSERT_EQ(wav.samples.size(), count);
    EXPECT_EQ(wav.header, "RIFF" + le32(36 + 2 * count) + "WAVEfmt " + le32(16) + std::string("\x01\x00\x01\x00", 4) +
                              le32(44100) + le32(88200) + std::string("\x02\x00\x10\x00", 4) + "data" +
                              le32(2 * count));
    EXPECT_EQ(wav.samples[0], 0);
    // Attack peak at volume 0.6, then the sustain level 0.5 of it, then the release to nothing.
    EXPECT_NEAR(peak(wav, 0.009, 0.012), 0.6 * 32767, 300);
    EXPECT_NEAR(peak(wav, 0.3, 0.9), 0.3 * 32767, 100);
    EXPECT_LT(peak(wav, 1.29, 1.3), 400);
    // A4: 440 cycles, two zero crossings each.
    int crossings = 0;
    for (std::size_t i = 4410; i < 4410 + 44100 / 2; ++i)
        if ((wav.samples[i - 1] < 0) != (wav.samples[i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 440, 2);
    // Two equal voices sum to twice the wave, scaled by 1 / sqrt(2).
    EXPECT_NEAR(peak(readWav(folder.bytes("chord.wav")), 0.3, 0.9), std::sqrt(2.0) * 0.3 * 32767, 150);
}

TEST(Synth, SaveRenderRefusesWhatItCannotWrite) {
    MediaFolder folder;
    EXPECT_EQ(folder.run(R"(
Print Synth.SaveRender("early.wav")
Synth.StartRender()
Print Synth.SaveRender("empty.wav")
Synth.Rest(0.5)
Print Synth.SaveRender("missing/rest.wav")
Synth.StartRender()
Synth.PlayFrequency(220, 0.1)
Synth.Beep()
Synth.Stop()
Print Synth.SaveRender("rest.wav")
)"),
              "False\nFalse\nFalse\nTrue\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path("early.wav")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("empty.wav")));
    // The beep adds nothing to the recording: 0.1 seconds of note and 0.3 of release.
    EXPECT_EQ(readWav(folder.bytes("rest.wav")).samples.size(), std::size_t(0.4 * 44100));
}

TEST(Synth, DurationsThatAreNoTimeDoNothing) {
    MediaFolder folder;
    EXPECT_EQ(folder.run(R"(
Synth.StartRender()
Synth.PlayNote("C4", 0)
Synth.PlayNote("X4", 1)
Synth.PlayNote("C", 1)
Synth.PlayFrequency(440, -1)
Synth.PlayFrequency(440, "inf")
Synth.PlayChord("C4", 1)
Synth.PlayChord(["X", "Y"], 1)
Synth.PlaySequence(["C4", 5, "E4"], "nan")
Synth.SweepUp(200, 800, -1)
Synth.SweepDown(200, 800, 0)
Synth.Noise(-2)
Synth.Rest(False)
Print Synth.SaveRender("nothing.wav")
Synth.PlaySequence(["C4", 5, "Eb4"], 0.1)
Synth.SweepDown(200, 800, 0.1)
Synth.Noise(0.1)
Synth.SetRelease(0)
Synth.Rest(True)
Print Synth.SaveRender("some.wav")
)"),
              "False\nTrue\n");
    // Two notes, a sweep and noise with 0.3 s of release each, then a second of rest.
    EXPECT_EQ(readWav(folder.bytes("some.wav")).samples.size(), std::size_t(4 * std::size_t(0.4 * 44100) + 44100));
}

TEST(Synth, SettingsAreHeldToTheirRanges) {
    MediaFolder folder;
    folder.run(R"(
Synth.SetVolume(2)
Synth.SetAttack(-1)
Synth.SetWave("SQUARE")
Synth.SetWave("noise")
Synth.SetSustain(-1)
Synth.SetRelease(0)
Synth.StartRender()
Synth.PlayFrequency(100, 0.5)
Synth.SaveRender("square.wav")
)");
    const Wav wav = readWav(folder.bytes("square.wav"));
    ASSERT_EQ(wav.samples.size(), std::size_t(0.5 * 44100));
    // Full volume and no attack: the square's 0.8 from the first sample; sustain 0 after the decay.
    EXPECT_EQ(wav.samples[0], std::int16_t(0.8f * 32767.0f));
    EXPECT_EQ(peak(wav, 0.2, 0.5), 0);
}

TEST(Synth, StopEndsANoteTheRunWaitsFor) {
    testing::ModuleRun run = testing::runWithModules("Synth.PlayNote(\"A4\", 30)\nSynth.Rest(30)",
                                                     testing::stoppedAfter(std::chrono::milliseconds(200)));
    EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped);
    EXPECT_LT(run.seconds, 5);
}

} // namespace
} // namespace tolvarine
