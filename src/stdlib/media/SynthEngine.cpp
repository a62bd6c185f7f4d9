/*
 * Computes one note at a time as mono float samples, played through reverb and delay on the audio
 * device or collected for a 16-bit WAV. The start calls write the note under noteLock; nextSample
 * reads it, advances the clock and ends the note after its release. Live, the sink pulls from
 * SynthOutputDevice, which runs nextSample and then the effects; a recording calls renderSamples,
 * which bypasses the effects. The isRendering flag keeps the live side off the generator
 * meanwhile. State and effects are built before the output that refers to them, and the output is
 * torn down first.
 */
#include "stdlib/media/SynthEngine.h"

#include "language/tree/Interpreter.h"
#include "language/tree/RunHost.h"
#include "language/tree/RunState.h"
#include "language/values/MainThread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QGuiApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

namespace tolvarine {

// ---- Generator --------------------------------------------------------------------------------------------

namespace {

// Expects a phase from 0 up to 1, one cycle. The triangle gives -1 at 0, 1 at 0.5 and 0 at 0.75; a
// number other than 1 to 3 gives the sine.
double waveValue(int wave, double phase) {
    switch (wave) {
    case 1: return phase < 0.5 ? 0.8 : -0.8;
    case 2: return 2.0 * phase - 1.0;
    case 3: return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    default: return std::sin(2.0 * std::numbers::pi * phase);
    }
}

// Half a second at 44100 gives 22050. Negative and non-finite products become 0, and huge ones are
// held at the maximum, because converting a double beyond the integer's range is undefined.
std::int64_t samplesOf(double seconds, double rate) {
    const double count = seconds * rate;
    if (!std::isfinite(count) || count <= 0) return 0;
    if (count >= double(std::numeric_limits<std::int64_t>::max())) return std::numeric_limits<std::int64_t>::max();
    return std::int64_t(count);
}

} // namespace

SynthState::SynthState(double rate) : sampleRate(rate), noise(std::random_device{}()) {}

// The caller holds noteLock, which is not recursive, so this must not lock again. Taking the
// current clock as the start makes the next sample's elapsed time 0.
void SynthState::startLocked(double duration) {
    noteOnSample = currentSample;
    noteDurationSamples = samplesOf(duration, sampleRate);
    isActive = true;
}

void SynthState::startNote(std::vector<double> voices, double duration) {
    std::lock_guard lock(noteLock);
    isSweep = false;
    isNoise = false;
    // One phase per voice: nextSample stays silent if there are fewer phases than frequencies.
    phases.assign(voices.size(), 0.0);
    frequencies = std::move(voices);
    startLocked(duration);
}

void SynthState::startSweep(double startFrequency, double endFrequency, double duration) {
    std::lock_guard lock(noteLock);
    isSweep = true;
    isNoise = false;
    sweepStartFrequency = startFrequency;
    sweepEndFrequency = endFrequency;
    // Exactly one voice, since nextSample applies the sweep to a single frequency.
    frequencies.assign(1, startFrequency);
    phases.assign(1, 0.0);
    startLocked(duration);
}

void SynthState::startNoise(double duration) {
    std::lock_guard lock(noteLock);
    isNoise = true;
    isSweep = false;
    frequencies.clear();
    startLocked(duration);
}

void SynthState::silence() {
    std::lock_guard lock(noteLock);
    isActive = false;
}

// With the default settings and a 1 s note, the level is 0.5 at 0.005 s, 0.75 at 0.06 s, 0.5 from
// 0.11 s to the end, and 0.25 at 1.15 s, halfway through the release. The 0.001 floors keep tiny
// decay and release times from dividing by almost nothing.
double SynthState::envelope(std::int64_t elapsed) const {
    const double t = double(elapsed) / sampleRate;
    const double a = attack.load(), d = decay.load(), s = sustain.load(), r = releaseTime.load();
    if (t < a) return a > 0 ? t / a : 1.0;
    if (t < a + d) return 1.0 - ((t - a) / std::max(d, 0.001)) * (1.0 - s);
    const double noteEnd = double(noteDurationSamples) / sampleRate;
    if (t < noteEnd) return s;
    const double since = t - noteEnd;
    return since < r ? (1.0 - since / std::max(r, 0.001)) * s : 0.0;
}

float SynthState::nextSample() {
    std::unique_lock lock(noteLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The clock is only written under the lock; a busy lock costs this one sample.
        return 0.0f;
    }
    float sample = 0.0f;
    if (isActive) {
        const std::int64_t elapsed = currentSample - noteOnSample;
        const std::int64_t release = samplesOf(releaseTime.load(), sampleRate);
        // The test subtracts rather than adds, because a duration held at the maximum plus a
        // release would overflow.
        const std::int64_t total = noteDurationSamples > std::numeric_limits<std::int64_t>::max() - release
                                       ? std::numeric_limits<std::int64_t>::max()
                                       : noteDurationSamples + release;
        if (elapsed < total) {
            const float level = float(envelope(elapsed)) * volume.load();
            if (isNoise) {
                // The generator's smallest value is not 0, so it is subtracted first; the result
                // runs from 0 to 1 and is then stretched to -1 to 1.
                const double r = double(noise() - noise.min()) / double(noise.max() - noise.min());
                sample = float(2.0 * r - 1.0) * level;
            } else if (!frequencies.empty() && phases.size() >= frequencies.size()) {
                const int shape = wave.load();
                float sum = 0.0f;
                for (std::size_t i = 0; i < frequencies.size(); ++i) {
                    double f = frequencies[i];
                    if (isSweep && frequencies.size() == 1) {
                        // A sweep from 200 to 800 over 1000 samples is at 350 after 250. Progress
                        // stops at 1, so the release holds the end frequency; the floor of 1
                        // avoids dividing by a zero duration.
                        const double progress =
                            std::min(double(elapsed) / double(std::max<std::int64_t>(noteDurationSamples, 1)), 1.0);
                        f = sweepStartFrequency + (sweepEndFrequency - sweepStartFrequency) * progress;
                    }
                    sum += float(waveValue(shape, phases[i]));
                    // Adding up the phase, rather than deriving it from elapsed time, keeps the
                    // wave continuous while a sweep changes f. One subtraction is enough while f
                    // is below the sample rate.
                    phases[i] += f / sampleRate;
                    if (phases[i] >= 1.0) phases[i] -= 1.0;
                }
                // The square root keeps chords from growing faint: four voices are divided by 2,
                // not 4. The sum can therefore pass 1, and wavFileBytes clamps it.
                if (frequencies.size() > 1) sum /= std::sqrt(float(frequencies.size()));
                sample = sum * level;
            }
        } else {
            isActive = false;
        }
    }
    // The clock also runs between notes, so rests take up time in a recording.
    ++currentSample;
    return sample;
}

// The RIFF size counts 36 header bytes besides the data, and a sample takes 2 bytes, so the limit
// is 2147483629 samples.
bool wavFileFits(std::size_t sampleCount) {
    return sampleCount <= (std::size_t(std::numeric_limits<std::uint32_t>::max()) - 36) / 2;
}

void SynthState::renderSamples(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        const float sample = nextSample();
        if (!wavFileFits(renderBuffer.size() + 1)) {
            // Samples past the limit are still generated, which keeps the clock right, but
            // dropped; the flag makes takeRecording discard the whole recording.
            renderOverflowed = true;
            continue;
        }
        renderBuffer.push_back(sample);
    }
}

void SynthState::startRecording() {
    {
        std::lock_guard lock(noteLock);
        currentSample = 0;
        // Reset together with the clock, or a note still sounding would get a negative elapsed
        // time.
        noteOnSample = 0;
    }
    renderBuffer.clear();
    renderOverflowed = false;
    isRendering = true;
}

bool SynthState::recordingHasSamples() const {
    return !renderBuffer.empty();
}

std::vector<float> SynthState::takeRecording() {
    isRendering = false;
    std::vector<float> samples = std::move(renderBuffer);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    renderBuffer.clear();
    const bool overflowed = renderOverflowed;
    renderOverflowed = false;
    if (overflowed) return {};
    return samples;
}

// The sizes are narrowed to 32 bits unchecked, so the count must pass wavFileFits beforehand. For
// 44100 samples the data size is 88200, the RIFF size 88236 and the file 88244 bytes.
std::string wavFileBytes(const std::vector<float>& samples, std::int32_t rate) {
    const std::uint32_t dataSize = std::uint32_t(samples.size() * 2);
    std::string bytes;
    bytes.reserve(44 + dataSize);
    // Shifting writes the low byte first, as WAV requires, whatever the host's byte order.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xff);
    };
    auto u16 = [&](std::uint16_t v) {
        bytes += char(v & 0xff);
        bytes += char(v >> 8);
    };
    bytes += "RIFF";
    u32(36 + dataSize);
    bytes += "WAVEfmt ";
    // The format chunk's 16 bytes: PCM, one channel, the rate, bytes per second, 2 bytes per
    // frame, 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate) * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(dataSize);
    for (float sample : samples) {
        // NaN is handled separately because clamp lets it through and its integer conversion is
        // undefined. A sample of 1.5 is written as 32767, one of -1 as -32767.
        const float held = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
        u16(std::uint16_t(std::int16_t(held * 32767.0f)));
    }
    return bytes;
}

// ---- Effects ------------------------------------------------------------------------------------------------

namespace {
// Freeverb's tunings at 44.1 kHz, scaled to the output's rate.
constexpr int kCombLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllPassLengths[] = {556, 441, 341, 225};
// Feedback below 1 makes the reverb die away.
constexpr float kCombFeedback = 0.84f, kDamping = 0.2f, kAllPassFeedback = 0.5f, kInputGain = 0.015f;
} // namespace

SynthEffects::SynthEffects(double rate) : sampleRate(rate) {
    const double scale = rate / 44100.0;
    // At 48000 the first comb gets 1214 + 1 slots. The extra slot also rules out an empty buffer,
    // whose size would be a zero divisor in process.
    for (int length : kCombLengths) combs.push_back(Comb{std::vector<float>(std::size_t(length * scale) + 1), 0, 0});
    for (int length : kAllPassLengths) allPasses.push_back(AllPass{std::vector<float>(std::size_t(length * scale) + 1), 0});
    // Two seconds plus two slots, so a lag of the full 2 s still fits below the line's size.
    delayLine.assign(std::size_t(rate * 2.0) + 2, 0.0f);
}

// Reverb comes first and its result feeds the delay, so echoes carry the reverb too. Buffers and
// positions have no lock: one thread at a time may call this.
float SynthEffects::process(float input) {
    float out = input;
    const float reverb = reverbMix.load() / 100.0f;
    if (reverb > 0) {
        float wet = 0;
        const float in = input * kInputGain;
        for (Comb& comb : combs) {
            // The old value is read before its slot is overwritten, which makes the buffer's
            // length the comb's delay. The combs run side by side and are summed; the all-passes
            // below run one after another.
            const float held = comb.buffer[comb.at];
            comb.store = held * (1 - kDamping) + comb.store * kDamping;
            comb.buffer[comb.at] = in + comb.store * kCombFeedback;
            comb.at = (comb.at + 1) % comb.buffer.size();
            wet += held;
        }
        for (AllPass& pass : allPasses) {
            const float held = pass.buffer[pass.at];
            pass.buffer[pass.at] = wet + held * kAllPassFeedback;
            pass.at = (pass.at + 1) % pass.buffer.size();
            wet = held - wet;
        }
        out = input * (1 - reverb) + wet * 3.0f * reverb;
    }
    const float delayWet = delayMix.load() / 100.0f;
    // The lag stays within 1 and size - 1, because 0 or the full size would land on the slot about
    // to be overwritten. The default 0.3 s at 44100 is 13230 slots.
    const std::size_t lag =
        std::clamp<std::size_t>(std::size_t(double(delayTime.load()) * sampleRate), 1, delayLine.size() - 1);
    // Adding the size before subtracting keeps the unsigned value from wrapping.
    const std::size_t from = (delayAt + delayLine.size() - lag) % delayLine.size();
    const float echo = delayLine[from];
    // Written even at zero mix, so turning the mix up brings in echoes of sound already played. At
    // 40 percent feedback, successive echoes measure 1, 0.4 and 0.16 of the sound.
    delayLine[delayAt] = out + echo * (delayFeedback.load() / 100.0f);
    delayAt = (delayAt + 1) % delayLine.size();
    return delayWet > 0 ? out * (1 - delayWet) + echo * delayWet : out;
}

// ---- Live output and the run's engine ---------------------------------------------------------------------

namespace {

constexpr double kDefaultRate = 44100.0;

// The audio sink pulls from here (pull mode): generator samples through the effects, the same on every
// channel; silence while a recording is on.
class SynthOutputDevice : public QIODevice {
public:
    SynthOutputDevice(SynthState& state, SynthEffects& effects, int channels)
        : state(state), effects(effects), channels(channels) {}
    // Fills whole frames: with two channels a frame is 8 bytes, so a request for 100 bytes yields
    // 12 frames and returns 96. During a recording the effects are not run either, and their tails
    // pause.
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 frameBytes = qint64(sizeof(float)) * channels;
        const qint64 frames = maxSize / frameBytes;
        auto* out = reinterpret_cast<float*>(data);
        for (qint64 f = 0; f < frames; ++f) {
            const float sample = state.isRendering.load() ? 0.0f : effects.process(state.nextSample());
            for (int c = 0; c < channels; ++c) out[f * channels + c] = sample;
        }
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    // The stream has no end, so a large fixed count stands in for the base class's buffered bytes.
    qint64 bytesAvailable() const override { return std::numeric_limits<qint32>::max(); }
    bool isSequential() const override { return true; }

private:
    SynthState& state;
    SynthEffects& effects;
    const int channels;
};

// Lives on the GUI thread of the run's host.
struct LiveOutput {
    std::unique_ptr<SynthOutputDevice> device;
    // Declared after the device so that it is destroyed first, as it pulls from it.
    std::unique_ptr<QAudioSink> sink;
};

} // namespace

struct SynthEngine : RunSlot {
    static constexpr RunSlotKind kKind = RunSlotKind::synth;
    ~SynthEngine() override { tearDown(); }
    // Safe to repeat, since a second call finds no live output. The sink is stopped on the GUI
    // thread, where it was made, and directly if this already is that thread.
    void tearDown() override {
        if (!live) return;
        auto stop = [this] {
            if (live->sink) live->sink->stop();
            live.reset();
        };
        if (gui && !gui->isMainThread()) gui->runAndWait(stop);
        else stop();
    }
    std::unique_ptr<SynthState> state;
    std::unique_ptr<SynthEffects> effects;
    std::unique_ptr<LiveOutput> live;
    MainThreadDispatcher* gui = nullptr;
};

SynthEngine& ensureSynthEngine(Interpreter& interpreter) {
    SynthEngine& engine = interpreter.runState().slot<SynthEngine>();
    // The state marks a built engine; once stopSynthAudioEngine has dropped it, the next call
    // builds anew.
    if (engine.state) return engine;
    engine.gui = interpreter.host().mainThread();
    QAudioDevice device;
    QAudioFormat format;
    // The live output needs the host's GUI thread; a headless run computes sound but plays none.
    if (engine.gui && !engine.gui->isMainThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        engine.gui->runAndWait([&] {
            device = QMediaDevices::defaultAudioOutput();
            if (device.isNull()) return;
            format = device.preferredFormat();
            // readData writes floats, so the device's preferred sample format is replaced. If the
            // device refuses at least two channels, its own count is used.
            format.setSampleFormat(QAudioFormat::Float);
            format.setChannelCount(std::max(2, format.channelCount()));
            if (format.sampleRate() <= 0) format.setSampleRate(int(kDefaultRate));
            if (!device.isFormatSupported(format)) format.setChannelCount(std::max(1, device.preferredFormat().channelCount()));
        });
    }
    // The generator must share the device's rate, or pitch and durations would shift.
    const double rate = !device.isNull() && format.sampleRate() > 0 ? double(format.sampleRate()) : kDefaultRate;
    engine.state = std::make_unique<SynthState>(rate);
    engine.effects = std::make_unique<SynthEffects>(rate);
    if (!device.isNull()) {
        // A device was found, so engine.gui is set. The locals captured by reference stay valid
        // because the call waits.
        engine.gui->runAndWait([&] {
            auto live = std::make_unique<LiveOutput>();
            live->device = std::make_unique<SynthOutputDevice>(*engine.state, *engine.effects, format.channelCount());
            live->device->open(QIODevice::ReadOnly);
            live->sink = std::make_unique<QAudioSink>(device, format);
            live->sink->start(live->device.get());
            // A sink that could not start plays nothing; the run goes on without sound.
            engine.live = std::move(live);
        });
    }
    return engine;
}

// A slot whose state has been dropped counts as no engine.
SynthEngine* existingSynthEngine(Interpreter& interpreter) {
    SynthEngine* engine = interpreter.runState().existingSlot<SynthEngine>();
    return engine && engine->state ? engine : nullptr;
}

SynthState& synthStateOf(SynthEngine& engine) {
    return *engine.state;
}

SynthEffects& synthEffectsOf(SynthEngine& engine) {
    return *engine.effects;
}

void stopSynthAudioEngine(Interpreter& interpreter) {
    if (SynthEngine* engine = interpreter.runState().existingSlot<SynthEngine>()) {
        // The output goes first because its device holds references to the state and effects
        // dropped next. References handed out by synthStateOf and synthEffectsOf end here too.
        engine->tearDown();
        engine->state.reset();
        engine->effects.reset();
    }
}

} // namespace tolvarine
