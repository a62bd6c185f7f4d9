// Synth: notes by name, frequencies, chords, sequences, sweeps, noise and a beep from the run's tone
// generator, the shape of the sound, and recordings of what is played saved as mono 16-bit WAV files.
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/media/SynthEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace tolvarine {

namespace {

// One call renders or waits at most this long, so a typo cannot fill the memory or hang the run.
constexpr double kLongestCall = 3600.0;

// A duration a note can have: a number above 0, held to an hour.
std::optional<double> noteDuration(const TolvarineValue& value) {
    const std::optional<double> seconds = value.asDouble();
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return std::nullopt;
    return std::min(*seconds, kLongestCall);
}

std::optional<double> noteFrequency(const std::string& name) {
    static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.empty()) return std::nullopt;
    const char letter = char(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semitone = kSemitones[letter - 'A'];
    std::size_t octaveStart = 1;
    if (name.size() > 1 && name[1] == '#') semitone += 1, octaveStart = 2;
    else if (name.size() > 1 && name[1] == 'b') semitone -= 1, octaveStart = 2;
    const std::optional<std::int64_t> octave = TolvarineValue::makeText(name.substr(octaveStart)).asInteger();
    if (octaveStart >= name.size() || !octave || *octave < -1000 || *octave > 1000) return std::nullopt;
    const double number = double((*octave + 1) * 12 + semitone);
    return 440.0 * std::pow(2.0, (number - 69.0) / 12.0);
}

SynthState& state(Interpreter& interpreter) {
    return synthStateOf(ensureSynthEngine(interpreter));
}

// Waits in real time, in short steps so that the run's Stop ends the wait (and the note).
void sleepFor(Interpreter& interpreter, SynthState& synth, double seconds) {
    using namespace std::chrono;
    const auto until = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (steady_clock::now() < until) {
        if (interpreter.stopRequested()) {
            synth.silence();
            return;
        }
        std::this_thread::sleep_for(std::min<steady_clock::duration>(until - steady_clock::now(), milliseconds(10)));
    }
}

std::int64_t sampleCount(double seconds, const SynthState& synth) {
    return std::int64_t(std::min(seconds, kLongestCall) * synth.sampleRate);
}

// A note's time: its duration in real time, or, while recording, duration plus release in samples.
void waitForNote(Interpreter& interpreter, SynthState& synth, double seconds) {
    if (!synth.isRendering) return sleepFor(interpreter, synth, seconds);
    synth.renderSamples(sampleCount(synth.releaseTime.load() + seconds, synth));
}

std::vector<double> noteFrequencies(const TolvarineValue& notes) {
    std::vector<double> frequencies;
    for (const TolvarineValue& note : notes.arrayItems())
        if (const std::optional<double> f = noteFrequency(note.description())) frequencies.push_back(*f);
    return frequencies;
}

TolvarineValue playNote(Arguments args, Interpreter& interpreter) {
    SynthState& synth = state(interpreter);
    const std::optional<double> frequency = noteFrequency(args[0].description());
    const std::optional<double> seconds = noteDuration(args[1]);
    if (!frequency || !seconds) return {};
    synth.startNote({*frequency}, *seconds);
    waitForNote(interpreter, synth, *seconds);
    return {};
}

TolvarineValue playFrequency(Arguments args, Interpreter& interpreter) {
    SynthState& synth = state(interpreter);
    const std::optional<double> frequency = args[0].asDouble();
    const std::optional<double> seconds = noteDuration(args[1]);
    if (!frequency || !std::isfinite(*frequency) || !seconds) return {};
    synth.startNote({*frequency}, *seconds);
    waitForNote(interpreter, synth, *seconds);
    return {};
}

TolvarineValue playChord(Arguments args, Interpreter& interpreter) {
    SynthState& synth = state(interpreter);
    const std::optional<double> seconds = noteDuration(args[1]);
    if (!args[0].isArray() || !seconds) return {};
    std::vector<double> frequencies = noteFrequencies(args[0]);
    if (frequencies.empty()) return {};
    synth.startNote(std::move(frequencies), *seconds);
    waitForNote(interpreter, synth, *seconds);
    return {};
}

TolvarineValue playSequence(Arguments args, Interpreter& interpreter) {
    SynthState& synth = state(interpreter);
    const std::optional<double> seconds = noteDuration(args[1]);
    if (!args[0].isArray() || !seconds) return {};
    for (double frequency : noteFrequencies(args[0])) {
        if (interpreter.stopRequested()) break;
        synth.startNote({frequency}, *seconds);
        waitForNote(interpreter, synth, *seconds);
    }
    return {};
}

TolvarineValue rest(Arguments args, Interpreter& interpreter) {
    const std::optional<double> seconds = noteDuration(args[0]);
    if (!seconds) return {};
    SynthState& synth = state(interpreter);
    synth.silence();
    if (synth.isRendering) synth.renderSamples(sampleCount(*seconds, synth));
    else sleepFor(interpreter, synth, *seconds);
    return {};
}

TolvarineValue setWave(Arguments args, Interpreter& interpreter) {
    SynthState& synth = state(interpreter);
    std::string name = args[0].description();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    static const std::pair<const char*, SynthWave> kWaves[] = {
        {"sine", SynthWave::sine},         {"square", SynthWave::square},     {"sawtooth", SynthWave::sawtooth},
        {"saw", SynthWave::sawtooth},      {"triangle", SynthWave::triangle}, {"tri", SynthWave::triangle},
    };
    for (const auto& [waveName, wave] : kWaves)
        if (name == waveName) synth.wave = int(wave);
    return {};
}

// A setting from a number argument: held to its range, left alone when the argument is no number.
template <class T> void setHeld(std::atomic<T>& setting, const TolvarineValue& value, double low, double high) {
    const std::optional<double> number = value.asDouble();
    if (number && !std::isnan(*number)) setting = T(std::clamp(*number, low, high));
}

constexpr double kForever = std::numeric_limits<double>::max();

TolvarineValue setVolume(Arguments args, Interpreter& interpreter) {
    setHeld(state(interpreter).volume, args[0], 0, 1);
    return {};
}
TolvarineValue setAttack(Arguments args, Interpreter& interpreter) {
    setHeld(state(interpreter).attack, args[0], 0, kForever);
    return {};
}
TolvarineValue setDecay(Arguments args, Interpreter& interpreter) {
    setHeld(state(interpreter).decay, args[0], 0, kForever);
    return {};
}
TolvarineValue setSustain(Arguments args, Interpreter& interpreter) {
    setHeld(state(interpreter).sustain, args[0], 0, 1);
    return {};
}
TolvarineValue setRelease(Arguments args, Interpreter& interpreter) {
    // An endless release would make every recorded note endless: an hour is the longest call.
    setHeld(state(interpreter).releaseTime, args[0], 0, kLongestCall);
    return {};
}
TolvarineValue setReverb(Arguments args, Interpreter& interpreter) {
    setHeld(synthEffectsOf(ensureSynthEngine(interpreter)).reverbMix, args[0], 0, 100);
    return {};
}

TolvarineValue setDelay(Arguments args, Interpreter& interpreter) {
    SynthEffects& effects = synthEffectsOf(ensureSynthEngine(interpreter));
    const std::optional<double> time = args[0].asDouble();
    if (!time || std::isnan(*time)) return {};
    effects.delayTime = float(std::clamp(*time, 0.0, 2.0));
    const std::optional<double> feedback = args[1].asDouble();
    if (!feedback || std::isnan(*feedback)) return {};
    effects.delayFeedback = float(std::clamp(*feedback, 0.0, 100.0));
    effects.delayMix = *feedback > 0 ? 50.0f : 0.0f;
    return {};
}

TolvarineValue beep(Arguments, Interpreter& interpreter) {
    SynthState& synth = state(interpreter);
    const int wave = synth.wave;
    const double attack = synth.attack, decay = synth.decay, sustain = synth.sustain, release = synth.releaseTime;
    synth.wave = int(SynthWave::sine);
    synth.attack = 0.005;
    synth.decay = 0.05;
    synth.sustain = 0.6;
    synth.releaseTime = 0.08;
    synth.startNote({800.0}, 0.12);
    sleepFor(interpreter, synth, 0.2);
    synth.wave = wave;
    synth.attack = attack;
    synth.decay = decay;
    synth.sustain = sustain;
    synth.releaseTime = release;
    return {};
}

TolvarineValue sweep(Arguments args, Interpreter& interpreter) {
    SynthState& synth = state(interpreter);
    const std::optional<double> from = args[0].asDouble(), to = args[1].asDouble();
    const std::optional<double> seconds = noteDuration(args[2]);
    if (!from || !to || !std::isfinite(*from) || !std::isfinite(*to) || !seconds) return {};
    synth.startSweep(*from, *to, *seconds);
    waitForNote(interpreter, synth, *seconds);
    return {};
}

TolvarineValue noise(Arguments args, Interpreter& interpreter) {
    SynthState& synth = state(interpreter);
    const std::optional<double> seconds = noteDuration(args[0]);
    if (!seconds) return {};
    synth.startNoise(*seconds);
    waitForNote(interpreter, synth, *seconds);
    return {};
}

TolvarineValue startRender(Arguments, Interpreter& interpreter) {
    state(interpreter).startRecording();
    return {};
}

TolvarineValue saveRender(Arguments args, Interpreter& interpreter) {
    SynthEngine* engine = existingSynthEngine(interpreter);
    if (!engine) return TolvarineValue::makeBoolean(false);
    SynthState& synth = synthStateOf(*engine);
    if (!synth.isRendering || !synth.recordingHasSamples()) return TolvarineValue::makeBoolean(false);
    const std::vector<float> samples = synth.takeRecording();
    if (samples.empty() || !wavFileFits(samples.size())) return TolvarineValue::makeBoolean(false);
    const std::string bytes = wavFileBytes(samples, std::int32_t(synth.sampleRate));
    return TolvarineValue::makeBoolean(
        writeRunFile(interpreter, resolveProgramPath(interpreter, args[0].description()), bytes));
}

TolvarineValue stop(Arguments, Interpreter& interpreter) {
    if (SynthEngine* engine = existingSynthEngine(interpreter)) synthStateOf(*engine).silence();
    return {};
}

const ModuleFunction kSynthFunctions[] = {
    {"PlayNote", 2, playNote},           // (note name, seconds)
    {"PlayFrequency", 2, playFrequency}, // (Hz, seconds)
    {"PlayChord", 2, playChord},         // (array of note names, seconds)
    {"PlaySequence", 2, playSequence},   // (array of note names, seconds each)
    {"Rest", 1, rest},                   // (seconds) of silence
    {"SetWave", 1, setWave},             // "sine", "square", "sawtooth"/"saw", "triangle"/"tri"
    {"SetVolume", 1, setVolume},         // 0..1
    {"SetAttack", 1, setAttack},         // seconds
    {"SetDecay", 1, setDecay},           // seconds
    {"SetSustain", 1, setSustain},       // level 0..1
    {"SetRelease", 1, setRelease},       // seconds
    {"SetReverb", 1, setReverb},         // wet percent
    {"SetDelay", 2, setDelay},           // (seconds, feedback percent)
    {"Beep", 0, beep},
    {"SweepUp", 3, sweep},               // (from Hz, to Hz, seconds)
    {"SweepDown", 3, sweep},             // the same glide, named for the direction a program means
    {"Noise", 1, noise},                 // (seconds) of white noise
    {"StartRender", 0, startRender},     // record instead of playing in real time
    {"SaveRender", 1, saveRender},       // (path): the recording as a WAV file; True when written
    {"Stop", 0, stop},                   // silence the sounding note
};

} // namespace

void registerSynthModule(Interpreter& interpreter) {
    bindModule(interpreter, "Synth", makeModuleObject("Synth", kSynthFunctions));
}

} // namespace tolvarine
