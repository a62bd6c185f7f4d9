// Audio: sound files loaded into players that play, pause, resume, seek, loop and report their position;
// recordings from the default input into a file, with the input level while they run.
//
// Qt Multimedia objects need an event loop on the thread that owns them. Each run that uses Audio gets
// one audio thread of its own; the run thread hands every call over to it and waits for the answer.
// Waits for a device (loading, finishing a recording) are bounded and end at the run's Stop.
#include "language/tree/RunState.h"
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/media/SoundFiles.h"

#include <QAudioInput>
#include <QAudioOutput>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tolvarine {

namespace {

// Longest wait for the platform's player to load a file or for a recording to be written out: long
// enough that a busy machine never changes the answer, and Stop ends it sooner.
constexpr auto kDeviceWait = std::chrono::seconds(60);

// The run's audio thread. Objects made on it are used and deleted on it only.
class AudioWorker {
public:
    AudioWorker() {
        thread.setObjectName(QStringLiteral("Audio"));
        thread.start();
        context = new QObject;
        context->moveToThread(&thread);
    }
    ~AudioWorker() { stop(); }

    // Players and recorders still alive stop and go with the thread's last events.
    void stop() {
        if (!thread.isRunning()) return;
        QObject* held = context;
        QMetaObject::invokeMethod(
            held, [held] { delete held; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    // Runs `work` on the audio thread and waits for it; nothing once the thread has stopped.
    void run(const std::function<void()>& work) {
        if (QThread::currentThread() == &thread) return work();
        if (thread.isRunning()) QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
    }
    // Runs `work` on the audio thread without waiting.
    void post(std::function<void()> work) {
        if (thread.isRunning()) QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    }
    QObject* owner() const { return context; }

private:
    QThread thread;
    QObject* context = nullptr;
};
using AudioWorkerRef = std::shared_ptr<AudioWorker>;

struct AudioSlot : RunSlot {
    static constexpr RunSlotKind kKind = RunSlotKind::audio;
    void tearDown() override { worker->stop(); }
    AudioWorkerRef worker = std::make_shared<AudioWorker>();
};

AudioWorker& audioThread(Interpreter& interpreter) {
    return *interpreter.runState().slot<AudioSlot>().worker;
}

// Waits on the run thread until `done` (asked on the audio thread) is true, the limit passes or the run
// is stopped. True when done.
bool waitFor(Interpreter& interpreter, AudioWorker& audio, const std::function<bool()>& done,
             std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + kDeviceWait) {
    using namespace std::chrono;
    for (;;) {
        bool finished = false;
        audio.run([&] { finished = done(); });
        if (finished) return true;
        if (interpreter.stopRequested() || steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

std::filesystem::path soundPath(Interpreter& interpreter, const TolvarineValue& argument) {
    return resolveProgramPath(interpreter, expandHomeFolder(argument.description()));
}

// ---- Players ------------------------------------------------------------------------------------------

// A player and its output, made, used and deleted on the audio thread, and the WAV copy it plays when
// the file was not one it takes as it is (removed with the player).
struct Player {
    QMediaPlayer* player = nullptr;
    QAudioOutput* output = nullptr;
    std::string copy;
    Player() = default;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player() {
        if (!copy.empty()) std::remove(copy.c_str());
    }
};

struct PlayerLink {
    TolvarineInstance* object = nullptr;
};

using PlayerAction = std::function<TolvarineValue(QMediaPlayer&, TolvarineInstance&)>;

void setPlaying(TolvarineInstance& object, bool playing) {
    object.properties.set("IsPlaying", TolvarineValue::makeBoolean(playing));
}

std::optional<double> secondsArgument(const TolvarineValue& value) {
    if (const auto seconds = value.asDouble()) return seconds;
    if (const auto seconds = value.asInteger()) return double(*seconds);
    return std::nullopt;
}

TolvarineValue makePlayerObject(Interpreter& interpreter, std::shared_ptr<Player> player, double duration) {
    InstanceRef object = TolvarineInstance::make("AudioPlayer");
    object->properties.set("IsPlaying", TolvarineValue::makeBoolean(false));
    object->properties.set("Duration", TolvarineValue::makeDouble(duration));
    auto link = std::make_shared<PlayerLink>(PlayerLink{object.get()});
    std::weak_ptr<AudioWorker> worker = interpreter.runState().slot<AudioSlot>().worker;
    whenInstanceEnds(*object, [link, player, worker] {
        link->object = nullptr;
        // The run's audio thread, when it still runs, lets the player go; otherwise it went with it.
        if (AudioWorkerRef thread = worker.lock())
            thread->post([player] {
                delete player->player;
                player->player = nullptr;
            });
    });
    auto bind = [&](const char* name, std::int64_t arity,
                    std::function<TolvarineValue(QMediaPlayer&, TolvarineInstance&, Arguments)> action) {
        object->addMethod(name, std::string("AudioPlayer.") + name, arity,
                          [link, player, action, worker](Arguments args, Interpreter&) {
                              TolvarineValue result;
                              AudioWorkerRef thread = worker.lock();
                              if (!link->object || !thread) return result;
                              thread->run([&] {
                                  if (player->player) result = action(*player->player, *link->object, args);
                              });
                              return result;
                          });
    };
    bind("Play", 0, [](QMediaPlayer& p, TolvarineInstance& self, Arguments) {
        p.setPosition(0);
        p.play();
        setPlaying(self, true);
        return TolvarineValue();
    });
    bind("Pause", 0, [](QMediaPlayer& p, TolvarineInstance& self, Arguments) {
        p.pause();
        setPlaying(self, false);
        return TolvarineValue();
    });
    bind("Resume", 0, [](QMediaPlayer& p, TolvarineInstance& self, Arguments) {
        p.play();
        setPlaying(self, true);
        return TolvarineValue();
    });
    bind("Stop", 0, [](QMediaPlayer& p, TolvarineInstance& self, Arguments) {
        p.stop();
        p.setPosition(0);
        setPlaying(self, false);
        return TolvarineValue();
    });
    bind("Seek", 1, [](QMediaPlayer& p, TolvarineInstance&, Arguments args) {
        if (const auto seconds = secondsArgument(args[0]); seconds && std::isfinite(*seconds))
            p.setPosition(std::max<qint64>(0, qint64(std::llround(std::clamp(*seconds, 0.0, 1e9) * 1000))));
        return TolvarineValue();
    });
    bind("SetVolume", 1, [](QMediaPlayer& p, TolvarineInstance&, Arguments args) {
        const auto percent = secondsArgument(args[0]);
        const double volume = percent && !std::isnan(*percent) ? std::clamp(*percent / 100.0, 0.0, 1.0) : 1.0;
        if (p.audioOutput()) p.audioOutput()->setVolume(float(volume));
        return TolvarineValue();
    });
    bind("SetLooping", 1, [](QMediaPlayer& p, TolvarineInstance&, Arguments args) {
        p.setLoops(args[0].isTruthy() ? QMediaPlayer::Infinite : QMediaPlayer::Once);
        return TolvarineValue();
    });
    bind("GetDuration", 0, [](QMediaPlayer& p, TolvarineInstance&, Arguments) {
        return TolvarineValue::makeDouble(double(p.duration()) / 1000.0);
    });
    bind("GetPosition", 0, [](QMediaPlayer& p, TolvarineInstance&, Arguments) {
        return TolvarineValue::makeDouble(double(p.position()) / 1000.0);
    });
    bind("Release", 0, [](QMediaPlayer& p, TolvarineInstance& self, Arguments) {
        p.pause(); // stops without rewinding; the player stays usable
        setPlaying(self, false);
        return TolvarineValue();
    });
    return TolvarineValue::makeObject(std::move(object));
}

[[noreturn]] void cannotLoad(const std::string& reason) {
    throw TolvarineError::runtimeError("Cannot load audio: " + reason, 0);
}

// Makes the player on `source` on the audio thread.
void startPlayer(AudioWorker& audio, Player& next, const QString& source) {
    audio.run([&] {
        next.player = new QMediaPlayer(audio.owner());
        next.output = new QAudioOutput(next.player);
        next.player->setAudioOutput(next.output);
        next.player->setSource(QUrl::fromLocalFile(source));
    });
}

void dropPlayer(AudioWorker& audio, Player& player) {
    audio.run([&] {
        delete player.player;
        player.player = nullptr;
    });
}

// A sound libsndfile reads: its length is the file's own, and the player gets the file, or a plain WAV
// copy of it. The player is given time to load (a program that plays at once finds it ready), and one
// still loading after that goes on loading: however busy the machine, such a file loads.
TolvarineValue loadReadableSound(Interpreter& interpreter, const QFileInfo& file, const SoundFileInfo& sound) {
    AudioWorker& audio = audioThread(interpreter);
    auto player = std::make_shared<Player>();
    QString source = file.absoluteFilePath();
    if (!sound.playableAsIs) {
        QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/tolvarine-sound-XXXXXX.wav"));
        copy.setAutoRemove(false);
        if (!copy.open())
            cannotLoad("A copy of the sound for the player could not be made: " + copy.errorString().toStdString());
        copy.close();
        player->copy = QFile::encodeName(copy.fileName()).toStdString();
        if (const std::optional<std::string> failure =
                writePlainWavCopy(QFile::encodeName(source).toStdString(), player->copy,
                                  [&interpreter] { return interpreter.stopRequested(); })) {
            if (interpreter.stopRequested()) return {};
            cannotLoad(*failure);
        }
        source = copy.fileName();
    }
    startPlayer(audio, *player, source);
    QString problem;
    bool failed = false;
    waitFor(interpreter, audio, [&] {
        QMediaPlayer& media = *player->player;
        failed = media.error() != QMediaPlayer::NoError || media.mediaStatus() == QMediaPlayer::InvalidMedia;
        problem = media.errorString();
        return failed || media.mediaStatus() == QMediaPlayer::LoadedMedia;
    });
    if (interpreter.stopRequested() || failed) {
        dropPlayer(audio, *player);
        if (interpreter.stopRequested()) return {};
        cannotLoad(problem.isEmpty() ? std::string("The file is not a sound this system can play.")
                                     : problem.toStdString());
    }
    return makePlayerObject(interpreter, std::move(player), sound.seconds);
}

TolvarineValue loadSound(Arguments args, Interpreter& interpreter) {
    const std::filesystem::path path = soundPath(interpreter, args[0]);
    const QFileInfo file(QString::fromStdString(path.string()));
    if (!file.exists()) cannotLoad("The file \"" + path.string() + "\" does not exist.");
    if (!file.isFile() || !file.isReadable())
        cannotLoad("The file \"" + path.string() + "\" cannot be read.");
    if (const std::optional<SoundFileInfo> sound =
            readSoundFileInfo(QFile::encodeName(file.absoluteFilePath()).toStdString()))
        return loadReadableSound(interpreter, file, *sound);
    // Only the platform's player knows the file (AAC, as recordings are written), or no one does.
    AudioWorker& audio = audioThread(interpreter);
    // The platform's player can lose the error of a file it cannot read and stay loading for ever. So
    // while a load is unsettled, another player starts on the file every little while, up to a few, all
    // of them within the one time limit: the first to settle answers and the others go. A file that is
    // only slow keeps its first player.
    constexpr std::size_t kMostPlayers = 8;
    constexpr auto kNextPlayerAfter = std::chrono::milliseconds(250);
    std::vector<std::shared_ptr<Player>> players;
    auto dropPlayers = [&](const Player* kept) {
        for (const std::shared_ptr<Player>& other : players)
            if (other.get() != kept) dropPlayer(audio, *other);
    };
    using namespace std::chrono;
    const steady_clock::time_point until = steady_clock::now() + kDeviceWait;
    std::shared_ptr<Player> player;
    QMediaPlayer::MediaStatus status = QMediaPlayer::LoadingMedia;
    QString problem;
    bool settled = false;
    while (!settled && !interpreter.stopRequested() && steady_clock::now() < until) {
        if (players.size() < kMostPlayers) {
            auto next = std::make_shared<Player>();
            startPlayer(audio, *next, file.absoluteFilePath());
            players.push_back(std::move(next));
        }
        const steady_clock::time_point turn =
            players.size() < kMostPlayers ? std::min(until, steady_clock::now() + kNextPlayerAfter) : until;
        settled = waitFor(
            interpreter, audio,
            [&] {
                for (const std::shared_ptr<Player>& candidate : players) {
                    QMediaPlayer& media = *candidate->player;
                    status = media.mediaStatus();
                    problem = media.errorString();
                    if (media.error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia ||
                        status == QMediaPlayer::LoadedMedia) {
                        player = candidate;
                        return true;
                    }
                }
                return false;
            },
            turn);
    }
    dropPlayers(settled && status == QMediaPlayer::LoadedMedia ? player.get() : nullptr);
    if (!settled || status != QMediaPlayer::LoadedMedia) {
        if (interpreter.stopRequested()) return {};
        cannotLoad(settled ? (problem.isEmpty() ? std::string("The file is not a sound this system can play.")
                                                : problem.toStdString())
                           : std::string("Loading the file took too long."));
    }
    // The length may follow the loaded state by a moment.
    qint64 milliseconds = 0;
    waitFor(interpreter, audio, [&] {
        milliseconds = player->player->duration();
        return milliseconds > 0;
    });
    return makePlayerObject(interpreter, std::move(player), double(milliseconds) / 1000.0);
}

// ---- Recorders ----------------------------------------------------------------------------------------

// A recording session and a meter on the same input, made, used and deleted on the audio thread.
struct Recorder {
    QMediaCaptureSession* session = nullptr;
    QMediaRecorder* recorder = nullptr;
    QAudioSource* meter = nullptr;
    std::atomic<float> level{0.0f};
    void release() {
        if (meter) meter->stop();
        delete meter;
        delete session; // with its input and recorder
        meter = nullptr;
        session = nullptr;
        recorder = nullptr;
    }
};

struct RecorderLink {
    TolvarineInstance* object = nullptr;
};

// The level a meter reading of 16-bit samples gives: its power in decibels (−160 … 0) ÷ 160 + 1.
float levelOf(const qint16* samples, qsizetype count) {
    if (count <= 0) return 0.0f;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    const double rms = std::sqrt(sum / double(count)) / 32768.0;
    const double decibels = rms > 0 ? std::max(-160.0, 20.0 * std::log10(rms)) : -160.0;
    return float(std::clamp(decibels / 160.0 + 1.0, 0.0, 1.0));
}

void startMeter(Recorder& recording, const QAudioDevice& device) {
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) format = device.preferredFormat();
    if (format.sampleFormat() != QAudioFormat::Int16) return;
    recording.meter = new QAudioSource(device, format);
    QIODevice* input = recording.meter->start();
    if (!input) return;
    Recorder* target = &recording;
    QObject::connect(input, &QIODevice::readyRead, recording.meter, [input, target] {
        const QByteArray block = input->readAll();
        target->level = levelOf(reinterpret_cast<const qint16*>(block.constData()), block.size() / 2);
    });
}

QMediaFormat recordingFormat(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    QMediaFormat format;
    if (extension == ".wav") {
        format.setFileFormat(QMediaFormat::Wave);
        format.setAudioCodec(QMediaFormat::AudioCodec::Wave);
    } else {
        format.setFileFormat(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    }
    return format;
}

TolvarineValue startRecording(Arguments args, Interpreter& interpreter) {
    const std::filesystem::path path = soundPath(interpreter, args[0]);
    AudioWorker& audio = audioThread(interpreter);
    auto recording = std::make_shared<Recorder>();
    QString problem;
    audio.run([&] {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            problem = QStringLiteral("No audio input device is available.");
            return;
        }
        recording->session = new QMediaCaptureSession(audio.owner());
        recording->session->setAudioInput(new QAudioInput(device, recording->session));
        recording->recorder = new QMediaRecorder(recording->session);
        recording->session->setRecorder(recording->recorder);
        recording->recorder->setMediaFormat(recordingFormat(path));
        recording->recorder->setAudioSampleRate(44100);
        recording->recorder->setAudioChannelCount(1);
        recording->recorder->setQuality(QMediaRecorder::HighQuality);
        recording->recorder->setOutputLocation(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        recording->recorder->record();
        startMeter(*recording, device);
    });
    if (problem.isEmpty()) {
        waitFor(interpreter, audio, [&] {
            if (recording->recorder->error() != QMediaRecorder::NoError) {
                problem = recording->recorder->errorString();
                if (problem.isEmpty()) problem = QStringLiteral("The recorder failed.");
                return true;
            }
            return recording->recorder->recorderState() == QMediaRecorder::RecordingState;
        });
    }
    // The recorder reports its state before the input's first samples reach the file: the recording
    // the program gets back has begun once some time is written (a busy machine can take a while).
    if (problem.isEmpty())
        waitFor(interpreter, audio, [&] {
            return recording->recorder->duration() > 0 || recording->recorder->error() != QMediaRecorder::NoError;
        });
    if (!problem.isEmpty()) {
        audio.run([&] { recording->release(); });
        throw TolvarineError::runtimeError("Cannot start recording: " + problem.toStdString(), 0);
    }

    InstanceRef object = TolvarineInstance::make("AudioRecorder");
    object->properties.set("IsRecording", TolvarineValue::makeBoolean(true));
    object->properties.set("Path", TolvarineValue::makeText(path.string()));
    auto link = std::make_shared<RecorderLink>(RecorderLink{object.get()});
    std::weak_ptr<AudioWorker> worker = interpreter.runState().slot<AudioSlot>().worker;
    whenInstanceEnds(*object, [link, recording, worker] {
        link->object = nullptr;
        if (AudioWorkerRef thread = worker.lock()) thread->post([recording] { recording->release(); });
    });
    object->addMethod("StopRecording", "AudioRecorder.StopRecording", 0,
                      [link, recording, path, worker](Arguments, Interpreter& running) {
                          if (!link->object) return TolvarineValue();
                          if (AudioWorkerRef thread = worker.lock()) {
                              thread->run([&] {
                                  if (recording->meter) recording->meter->stop();
                                  if (recording->recorder) recording->recorder->stop();
                              });
                              // The file is complete once the recorder has stopped.
                              const bool stopped = waitFor(running, *thread, [&] {
                                  return !recording->recorder ||
                                         recording->recorder->recorderState() == QMediaRecorder::StoppedState;
                              });
                              // The recorder adds its format's extension to names that lack it ("take.m4a"
                              // becomes "take.m4a.mp4"): the file goes where the program asked.
                              thread->run([&] {
                                  if (!stopped || !recording->recorder) return;
                                  const QString written = recording->recorder->actualLocation().toLocalFile();
                                  const QString wanted = QString::fromStdString(path.string());
                                  if (written.isEmpty() || written == wanted || !QFileInfo::exists(written))
                                      return;
                                  QFile::remove(wanted);
                                  QFile::rename(written, wanted);
                              });
                          }
                          link->object->properties.set("IsRecording", TolvarineValue::makeBoolean(false));
                          return TolvarineValue::makeText(path.string());
                      });
    object->addMethod("GetInputLevel", "AudioRecorder.GetInputLevel", 0,
                      [recording](Arguments, Interpreter&) {
                          return TolvarineValue::makeDouble(double(recording->level.load()));
                      });
    return TolvarineValue::makeObject(std::move(object));
}

const ModuleFunction kAudioFunctions[] = {
    {"LoadSound", 1, loadSound},           // Audio.LoadSound(path): an AudioPlayer, or an error
    {"StartRecording", 1, startRecording}, // Audio.StartRecording(path): an AudioRecorder already recording
};

} // namespace

void registerAudioModule(Interpreter& interpreter) {
    bindModule(interpreter, "Audio", makeModuleObject("Audio", kAudioFunctions));
}

} // namespace tolvarine
