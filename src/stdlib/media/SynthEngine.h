#pragma once
// The tone generator behind the Synth module: one note at a time (a set of voices, a frequency sweep or
// white noise) shaped by an attack-decay-sustain-release envelope, pulled one sample at a time either by
// the live audio output or, while a recording is on, by the run itself into a buffer.
//
// The generator never waits: it only tries the note lock, and a sample for which the lock is busy is
// silence. Sound settings are atomics, read whole once per sample. While a recording is on the live
// output plays silence and leaves the generator alone, so the recording misses no sample.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

namespace tolvarine {

class Interpreter;

enum class SynthWave { sine = 0, square = 1, sawtooth = 2, triangle = 3 };

class SynthState {
public:
    explicit SynthState(double sampleRate);

    // Starting a note replaces the sounding one at once; the envelope and the phases restart.
    void startNote(std::vector<double> frequencies, double duration);
    void startSweep(double startFrequency, double endFrequency, double duration);
    void startNoise(double duration);
    // The sound stops at the next sample, without a release tail.
    void silence();

    // One sample of the generator; advances the sample clock by one.
    float nextSample();
    // The envelope level `elapsed` samples after the note started.
    double envelope(std::int64_t elapsed) const;
    // Appends `count` samples to the recording (nothing for a count below 1).
    void renderSamples(std::int64_t count);

    // Recording. Starting clears the buffer and the clock; taking ends the recording and hands over its
    // samples (nothing when none or it overflowed what a WAV file can hold).
    void startRecording();
    bool recordingHasSamples() const;
    std::vector<float> takeRecording();

    const double sampleRate;
    std::atomic<int> wave{0};
    std::atomic<float> volume{0.6f};
    std::atomic<double> attack{0.01};
    std::atomic<double> decay{0.1};
    std::atomic<double> sustain{0.5};
    std::atomic<double> releaseTime{0.3};
    std::atomic<bool> isRendering{false};

private:
    void startLocked(double duration);

    mutable std::mutex noteLock;
    std::vector<double> frequencies;
    std::vector<double> phases;
    std::int64_t noteOnSample = 0;
    std::int64_t noteDurationSamples = 0;
    bool isActive = false;
    std::int64_t currentSample = 0;
    bool isSweep = false;
    double sweepStartFrequency = 0;
    double sweepEndFrequency = 0;
    bool isNoise = false;
    std::minstd_rand noise;

    // Touched by the run thread only (recording happens there).
    std::vector<float> renderBuffer;
    bool renderOverflowed = false;
};

// The mono WAV file of samples: RIFF/WAVE PCM 16-bit at `rate`. Nothing when the data would not fit the
// format's 32-bit sizes.
bool wavFileFits(std::size_t sampleCount);
std::string wavFileBytes(const std::vector<float>& samples, std::int32_t rate);

// The effects of the live output: a Freeverb-style reverb and a feedback delay, mono. Buffers are made at
// construction; processing allocates nothing.
class SynthEffects {
public:
    explicit SynthEffects(double sampleRate);
    float process(float input);

    std::atomic<float> reverbMix{0.0f};   // 0..100
    std::atomic<float> delayTime{0.3f};   // seconds, 0..2
    std::atomic<float> delayFeedback{40}; // percent
    std::atomic<float> delayMix{0.0f};    // 0..100

private:
    struct Comb {
        std::vector<float> buffer;
        std::size_t at = 0;
        float store = 0;
    };
    struct AllPass {
        std::vector<float> buffer;
        std::size_t at = 0;
    };
    std::vector<Comb> combs;
    std::vector<AllPass> allPasses;
    std::vector<float> delayLine;
    std::size_t delayAt = 0;
    double sampleRate;
};

// The run's synthesizer: its state and effects, and the live output when the run's host has a GUI thread
// and an audio device. Made by the first Synth call of a run; torn down when the run ends.
struct SynthEngine;
SynthEngine& ensureSynthEngine(Interpreter& interpreter);
SynthEngine* existingSynthEngine(Interpreter& interpreter);
SynthState& synthStateOf(SynthEngine& engine);
SynthEffects& synthEffectsOf(SynthEngine& engine);
// Stops the live output and drops the run's synthesizer (the IDE calls it at the end of every run; the
// run's tear-down does the same).
void stopSynthAudioEngine(Interpreter& interpreter);

} // namespace tolvarine
