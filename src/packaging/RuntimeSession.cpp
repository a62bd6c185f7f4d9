#include "packaging/RuntimeSession.h"

#include "forms/runtime/FormWidgets.h"
#include "host/QtRunHost.h"
#include "ide/state/AppSettings.h"
#include "ide/state/RunConsent.h"
#include "ide/state/StatePrompts.h"
#include "language/run/RunPipeline.h"
#include "language/values/UnicodeText.h"
#include "packaging/PackageLoader.h"
#include "packaging/UnpackFolder.h"
#include "platform/Digest.h"
#include "platform/Hex.h"
#include "stdlib/StandardModules.h"
#include "stdlib/core/ModuleSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <semaphore>
#include <sys/stat.h>
#include <vector>

namespace tolvarine {

namespace fs = std::filesystem;

// What the run thread tells the window, applied on the GUI thread in the order it was queued.
struct RuntimeSession::Event {
    enum class Kind {
        output,
        beginInput,
        markRunning,
        loadFailed,
        prepareFailed,
        missingMain,
        finished,
        failed,
        exited
    };
    Kind kind;
    QString text;
    double seconds = 0;
    int status = 0;
};

// Owned by the session and the run thread together.
struct RuntimeSession::Shared {
    std::mutex mutex;
    std::deque<Event> pending;
    bool flushQueued = false;
    // Characters of output events not yet applied; past ConsoleBridge::kBatchLimit the program waits for
    // the window (a flush applies every waiting event), so a program printing without end never fills
    // the memory.
    qsizetype pendingText = 0;
    std::condition_variable drained;
    // The session, for queuing the flush; the session joins the thread before it goes.
    RuntimeSession* session = nullptr;
    // Set by the run thread as its last step.
    bool runEnded = false;
    std::condition_variable ended;
    std::counting_semaphore<> inputReady{0};
    std::string inputResult;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    QtRunHost* host = nullptr;
    AppSettings* settings = nullptr;
    std::string passphrase;

    void post(Event event) {
        bool queue = false;
        {
            std::unique_lock lock(mutex);
            if (event.kind == Event::Kind::output) {
                // The stop flag has no way to wake us: it is looked at a few times a second as well.
                while (pendingText >= ConsoleBridge::kBatchLimit && !stop->load())
                    drained.wait_for(lock, std::chrono::milliseconds(100));
                pendingText += event.text.size();
            }
            pending.push_back(std::move(event));
            queue = !flushQueued;
            flushQueued = true;
        }
        if (queue)
            QMetaObject::invokeMethod(
                session, [s = session] { s->flush(); }, Qt::QueuedConnection);
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// A run's host: the panels and GUI thread of every Qt host, and what an IDE run reaches from the user's
// settings: the personal-data question, asked in the runtime window with the same kept answers, and the
// mail account.
class RuntimeRunHost final : public QtRunHost {
public:
    RuntimeRunHost(QObject* window, AppSettings& settings, std::shared_ptr<std::atomic<bool>> stop)
        : window(window), settings(settings), stop(std::move(stop)) {}

    // GUI thread, before the run starts.
    void prepare(StatePrompts* windowPrompts, QString name) {
        prompts = windowPrompts;
        programName = std::move(name);
    }

    bool personalDataAccess(PersonalData which) override {
        if (!prompts) return settings.personalDataAnswer(which).value_or(false);
        return askPersonalDataConsent(window, *prompts, settings, which, *stop, programName, {});
    }
    std::optional<MailAccount> mailAccount() const override { return settingsMailAccount(settings); }

private:
    QObject* window;
    AppSettings& settings;
    std::shared_ptr<std::atomic<bool>> stop;
    StatePrompts* prompts = nullptr;
    QString programName;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The whole file as UTF-8 text; nothing when it is missing, unreadable (a folder too) or not UTF-8.
// Read without stream exceptions: a read error must never escape the run thread.
std::optional<std::string> readUtf8(const fs::path& file) {
    std::optional<std::string> text = readWholeFile(file);
    if (!text || !isValidUtf8(*text)) return std::nullopt;
    return text;
}

// Nothing for a run stopped because the window is going away: nobody is left to tell.
std::optional<RuntimeSession::Event> outcomeEvent(const RunOutcome& outcome, double seconds) {
    using Kind = RuntimeSession::Event::Kind;
    if (outcome.exitStatus) return RuntimeSession::Event{Kind::exited, {}, seconds, *outcome.exitStatus};
    if (outcome.status == RunOutcome::Status::failed)
        return RuntimeSession::Event{Kind::failed, QString::fromStdString(outcome.errorText), seconds, 0};
    if (outcome.status == RunOutcome::Status::finished)
        return RuntimeSession::Event{Kind::finished, {}, seconds, 0};
    return std::nullopt;
}

// Runs the source to its end on this thread; the outcome's event is left to the caller, which removes
// the package's folder first.
std::optional<RuntimeSession::Event> runPipeline(const std::shared_ptr<RuntimeSession::Shared>& shared,
                                                 std::string source, const fs::path& base) {
    using Kind = RuntimeSession::Event::Kind;
    RunRequest request;
    request.source = std::move(source);
    request.fileName = "Main.code";
    request.importBase = base;
    request.output = [shared](const std::string& text) {
        shared->post({Kind::output, QString::fromStdString(text), 0, 0});
    };
    request.input = [shared](const std::string& prompt) {
        shared->post({Kind::beginInput, QString::fromStdString(prompt), 0, 0});
        // Waits for the line, and gives up when the window goes away.
        while (!shared->stop->load())
            if (shared->inputReady.try_acquire_for(std::chrono::milliseconds(100))) break;
        std::lock_guard lock(shared->mutex);
        return shared->inputResult;
    };
    request.registerModules = registerStandardModules;
    // The program's windows take their named text styles from the styles file beside it, as in the IDE's
    // run: without it a label styled in the designer would run in the plain font.
    shared->host->setSetting(RunSetting::formStyles, readUtf8(base / "Styles.style"));
    request.host = shared->host;
    request.stopFlag = shared->stop;
    const Clock::time_point start = Clock::now();
    const RunOutcome outcome = runProgram(request);
    return outcomeEvent(outcome, secondsSince(start));
}

// Makes the folder and its parents, private to the user; false when it is not a folder afterwards.
bool makePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);
    return fs::is_directory(folder, ec);
}

void runPackage(const std::shared_ptr<RuntimeSession::Shared>& shared, const fs::path& package,
                const std::optional<TAppExporter::Manifest>& manifest) {
    using Kind = RuntimeSession::Event::Kind;
    TAppLoader::LoadResult loaded =
        TAppLoader::load(package, shared->passphrase, manifest ? &*manifest : nullptr);
    if (!loaded.ok()) {
        shared->post({Kind::loadFailed, QString::fromStdString(loaded.error.description()), 0, 0});
        return;
    }
    const fs::path storage = storageFolderFor(*shared->settings, loaded.app->manifest).toStdString();
    if (!makePrivateFolder(storage)) {
        shared->post({Kind::prepareFailed,
                      QString::fromStdString("Could not create the folder \"" + storage.string() + "\""), 0,
                      0});
        return;
    }
    shared->host->setSetting(RunSetting::storageFolder, storage.string());
    auto [folder, problem] = unpack_folder::make();
    if (folder.empty()) {
        shared->post({Kind::prepareFailed, QString::fromStdString(problem), 0, 0});
        return;
    }
    if (auto error = TAppLoader::unpackFiles(*loaded.app, folder)) {
        unpack_folder::remove(folder);
        shared->post({Kind::prepareFailed, QString::fromStdString(*error), 0, 0});
        return;
    }
    loaded.app.reset();
    std::optional<std::string> source = readUtf8(folder / "Main.code");
    if (!source) {
        unpack_folder::remove(folder);
        shared->post({Kind::missingMain, {}, 0, 0});
        return;
    }
    shared->post({Kind::markRunning, {}, 0, 0});
    // The folders of earlier runs that ended without their clean-up (a crash, SIGKILL): off the way of
    // this one, which may not wait for thousands of files to go.
    unpack_folder::removeStaleInBackground();
    std::optional<RuntimeSession::Event> end = runPipeline(shared, std::move(*source), folder);
    // The decrypted sources go before anyone hears of the end, and so before the application quits.
    unpack_folder::remove(folder);
    if (end) shared->post(std::move(*end));
}

} // namespace

QString storageFolderFor(const AppSettings& settings, const TAppExporter::Manifest& manifest) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$"));
    const QString id = QString::fromStdString(manifest.projectId);
    QString key;
    if (plainName.match(id).hasMatch()) {
        key = id;
    } else {
        // Any other text (a path, dots, nothing) never becomes a folder name itself.
        const std::string basis =
            manifest.projectId.empty() ? "name:" + manifest.name : "id:" + manifest.projectId;
        const auto digest =
            sha256Digest(std::span(reinterpret_cast<const std::uint8_t*>(basis.data()), basis.size()));
        key = QString::fromStdString(hexString(digest));
    }
    return settings.folder() + QStringLiteral("/App Storage/") + key;
}

RuntimeSession::RuntimeSession(QString projectURL, AppSettings& settings, QObject* parent)
    : QObject(parent), projectURL_(std::move(projectURL)), settings(settings),
      terminate([](int status) { QCoreApplication::exit(status); }), shared(std::make_shared<Shared>()) {
    host = std::make_unique<RuntimeRunHost>(this, settings, shared->stop);
    shared->session = this;
    shared->host = host.get();
    shared->settings = &settings;
    shared->passphrase = settings.packagePassphrase();
}

RuntimeSession::~RuntimeSession() {
    stop();
    if (thread && whenOutlived) {
        // A moment for the program to reach its next statement; past it the run is not waited for.
        constexpr auto kStopGrace = std::chrono::seconds(1);
        std::unique_lock lock(shared->mutex);
        if (!shared->ended.wait_for(lock, kStopGrace, [this] { return shared->runEnded; })) {
            lock.unlock();
            whenOutlived();
        }
    }
    thread.reset(); // joins
    if (qApp) qApp->removeEventFilter(this);
}

void RuntimeSession::stop() {
    shared->stop->store(true);
    shared->inputReady.release();
    shared->drained.notify_all();
}

bool RuntimeSession::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && qobject_cast<FormMainWindow*>(watched)) formShown = true;
    return false;
}

void RuntimeSession::endRun() {
    isRunning_ = false;
    ended_ = true;
    if (qApp) qApp->removeEventFilter(this);
}

qsizetype RuntimeSession::pendingOutputSize() const {
    std::lock_guard lock(shared->mutex);
    return shared->pendingText;
}

void RuntimeSession::setPrompts(std::unique_ptr<StatePrompts> windowPrompts) {
    prompts = std::move(windowPrompts);
}

void RuntimeSession::loadProgramName() {
    const QFileInfo info(projectURL_);
    if (info.suffix() == QLatin1String("tApp")) {
        manifest = TAppLoader::readManifest(projectURL_.toStdString());
        if (manifest) {
            programName_ = QString::fromStdString(manifest->name);
            Q_EMIT changed();
            return;
        }
    }
    // The name without its last extension, as the file manager shows it.
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    programName_ = dot > 0 ? name.left(dot) : name;
    Q_EMIT changed();
}

void RuntimeSession::startRun() {
    if (QFileInfo(projectURL_).suffix() == QLatin1String("tApp"))
        startPackageRun();
    else
        startFolderRun();
}

void RuntimeSession::startThread(std::function<void()> body) {
    static_cast<RuntimeRunHost&>(*host).prepare(prompts.get(), programName_);
    // Whether the program shows a form window decides how a normal end ends (see the header).
    if (qApp) qApp->installEventFilter(this);
    thread = std::make_unique<RunThread>(
        [body = std::move(body), shared = shared] {
            body();
            {
                std::lock_guard lock(shared->mutex);
                shared->runEnded = true;
            }
            shared->ended.notify_all();
        },
        [this] { stop(); });
}

void RuntimeSession::startPackageRun() {
    unpack_folder::removeOnTerminationSignals();
    isRunning_ = true;
    statusText_ = QStringLiteral("Loading app...");
    Q_EMIT changed();
    startThread([shared = shared, package = fs::path(projectURL_.toStdString()), manifest = manifest] {
        runPackage(shared, package, manifest);
    });
}

void RuntimeSession::startFolderRun() {
    const fs::path main = fs::path(projectURL_.toStdString()) / "Main.code";
    auto failBeforeRun = [this](const char* status, const char* line) {
        hasError_ = true;
        ended_ = true;
        statusText_ = QString::fromLatin1(status);
        console_.append({QString::fromLatin1(line)});
        Q_EMIT changed();
        Q_EMIT consoleAppended();
    };
    std::error_code ec;
    if (!fs::exists(main, ec))
        return failBeforeRun("Error: Main.code not found", "[ERROR] Main.code not found in project\n");
    std::optional<std::string> source = readUtf8(main);
    if (!source)
        return failBeforeRun("Error: Could not read Main.code", "[ERROR] Could not read Main.code\n");
    isRunning_ = true;
    statusText_ = QStringLiteral("Running...");
    Q_EMIT changed();
    startThread(
        [shared = shared, source = std::move(*source), base = fs::path(projectURL_.toStdString())]() mutable {
            if (auto end = runPipeline(shared, std::move(source), base)) shared->post(std::move(*end));
        });
}

void RuntimeSession::submitInput(const QString& text) {
    if (!consoleInputWaiting_) return;
    console_.append({QStringLiteral("> ") + text + QLatin1Char('\n')});
    {
        std::lock_guard lock(shared->mutex);
        shared->inputResult = text.toStdString();
    }
    consoleInputWaiting_ = false;
    Q_EMIT changed();
    Q_EMIT consoleAppended();
    shared->inputReady.release();
}

void RuntimeSession::flush() {
    // A slice at a time, so a program that prints without pause never holds the window up for long: what
    // is left waits for the next turn of the event loop, after painting and input.
    constexpr std::size_t kEventsPerSlice = 1000;
    std::vector<Event> events;
    bool more = false;
    {
        std::lock_guard lock(shared->mutex);
        const std::size_t count = std::min(kEventsPerSlice, shared->pending.size());
        events.assign(std::make_move_iterator(shared->pending.begin()),
                      std::make_move_iterator(shared->pending.begin() + std::ptrdiff_t(count)));
        shared->pending.erase(shared->pending.begin(), shared->pending.begin() + std::ptrdiff_t(count));
        more = !shared->pending.empty();
        shared->flushQueued = more;
        for (const Event& event : events)
            if (event.kind == Event::Kind::output) shared->pendingText -= event.text.size();
    }
    shared->drained.notify_all();
    if (more)
        QMetaObject::invokeMethod(
            this, [this] { flush(); }, Qt::QueuedConnection);
    QStringList output;
    for (const Event& event : events)
        apply(event, output);
    if (!output.isEmpty()) console_.append(output);
    Q_EMIT changed();
    Q_EMIT consoleAppended();
}

void RuntimeSession::apply(const Event& event, QStringList& output) {
    using Kind = Event::Kind;
    // Texts are gathered into one append; the state changes below wait for the text before them.
    auto flushText = [&] {
        if (output.isEmpty()) return;
        console_.append(output);
        output.clear();
    };
    switch (event.kind) {
    case Kind::output:
        output << event.text + QLatin1Char('\n');
        return;
    case Kind::beginInput:
        consoleInputWaiting_ = true;
        if (!event.text.isEmpty()) output << event.text + QLatin1Char(' ');
        return;
    case Kind::markRunning:
        statusText_ = QStringLiteral("Running...");
        return;
    case Kind::loadFailed:
        hasError_ = true;
        output << QStringLiteral("[ERROR] ") + event.text + QLatin1Char('\n');
        statusText_ = QStringLiteral("Failed to load app");
        endRun();
        return;
    case Kind::prepareFailed:
        hasError_ = true;
        output << QStringLiteral("[ERROR] Failed to prepare app: ") + event.text + QLatin1Char('\n');
        statusText_ = QStringLiteral("Failed to prepare app");
        endRun();
        return;
    case Kind::missingMain:
        hasError_ = true;
        output << QStringLiteral("[ERROR] Main.code not found in app\n");
        statusText_ = QStringLiteral("Error: Main.code not found");
        endRun();
        return;
    case Kind::finished: {
        const bool quitNow = (console_.text().isEmpty() && output.isEmpty()) || formShown;
        executionTime_ = event.seconds;
        output << QStringLiteral("\n--- Program finished (") + QString::asprintf("%.3f", event.seconds) +
                      QStringLiteral("s) ---");
        statusText_ = QStringLiteral("Program finished (") + QString::asprintf("%.2f", event.seconds) +
                      QStringLiteral("s)");
        endRun();
        flushText();
        Q_EMIT changed();
        if (quitNow) terminate(0);
        return;
    }
    case Kind::failed:
        executionTime_ = event.seconds;
        hasError_ = true;
        output << QStringLiteral("\n[ERROR] ") + event.text;
        statusText_ = QStringLiteral("Error occurred");
        endRun();
        return;
    case Kind::exited:
        executionTime_ = event.seconds;
        endRun();
        flushText();
        Q_EMIT changed();
        terminate(event.status);
        return;
    }
}

} // namespace tolvarine
