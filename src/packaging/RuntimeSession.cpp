#include "packaging/RuntimeSession.h"

#include "language/RunPipeline.h"
#include "language/UnicodeText.h"
#include "packaging/PackageLoader.h"
#include "stdlib/StandardModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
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
    // The session, for queuing the flush; the session joins the thread before it goes.
    RuntimeSession* session = nullptr;
    std::counting_semaphore<> inputReady{0};
    std::string inputResult;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    RunHost* host = nullptr;
    std::string passphrase;

    void post(Event event) {
        bool queue = false;
        {
            std::lock_guard lock(mutex);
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

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The "TApp-" folder of one run: new, private to the user, removed when the run is over.
class UnpackFolder {
public:
    // Empty path and the reason when it cannot be made.
    static std::pair<fs::path, std::string> make() {
        const QString name =
            QStringLiteral("TApp-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const fs::path folder = fs::path(QDir::tempPath().toStdString()) / name.toStdString();
        if (::mkdir(folder.c_str(), 0700) != 0)
            return {{},
                    "Could not create the folder \"" + name.toStdString() + "\": " + std::strerror(errno)};
        return {folder, {}};
    }

    static void remove(const fs::path& folder) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// The whole file as UTF-8 text; nothing when it is missing, unreadable or not UTF-8.
std::optional<std::string> readUtf8(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (in.bad() || !isValidUtf8(text)) return std::nullopt;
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
    request.host = shared->host;
    request.stopFlag = shared->stop;
    const Clock::time_point start = Clock::now();
    const RunOutcome outcome = runProgram(request);
    return outcomeEvent(outcome, secondsSince(start));
}

void runPackage(const std::shared_ptr<RuntimeSession::Shared>& shared, const fs::path& package) {
    using Kind = RuntimeSession::Event::Kind;
    TAppLoader::LoadResult loaded = TAppLoader::load(package, shared->passphrase);
    if (!loaded.ok()) {
        shared->post({Kind::loadFailed, QString::fromStdString(loaded.error.description()), 0, 0});
        return;
    }
    auto [folder, problem] = UnpackFolder::make();
    if (folder.empty()) {
        shared->post({Kind::prepareFailed, QString::fromStdString(problem), 0, 0});
        return;
    }
    if (auto error = TAppLoader::unpackFiles(loaded.app->files, folder)) {
        UnpackFolder::remove(folder);
        shared->post({Kind::prepareFailed, QString::fromStdString(*error), 0, 0});
        return;
    }
    loaded.app.reset();
    std::optional<std::string> source = readUtf8(folder / "Main.code");
    if (!source) {
        UnpackFolder::remove(folder);
        shared->post({Kind::missingMain, {}, 0, 0});
        return;
    }
    shared->post({Kind::markRunning, {}, 0, 0});
    std::optional<RuntimeSession::Event> end = runPipeline(shared, std::move(*source), folder);
    // The decrypted sources go before anyone hears of the end, and so before the application quits.
    UnpackFolder::remove(folder);
    if (end) shared->post(std::move(*end));
}

} // namespace

RuntimeSession::RuntimeSession(QString projectURL, std::string passphrase, QObject* parent)
    : QObject(parent), projectURL_(std::move(projectURL)), passphrase(std::move(passphrase)),
      terminate([](int status) { QCoreApplication::exit(status); }), shared(std::make_shared<Shared>()) {
    shared->session = this;
    shared->host = &host;
    shared->passphrase = this->passphrase;
}

RuntimeSession::~RuntimeSession() {
    shared->stop->store(true);
    shared->inputReady.release();
    thread.reset(); // joins
}

void RuntimeSession::loadProgramName() {
    const QFileInfo info(projectURL_);
    if (info.suffix() == QLatin1String("tApp")) {
        if (auto manifest = TAppLoader::readManifest(projectURL_.toStdString())) {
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
    thread = std::make_unique<RunThread>(std::move(body));
}

void RuntimeSession::startPackageRun() {
    isRunning_ = true;
    statusText_ = QStringLiteral("Loading app...");
    Q_EMIT changed();
    startThread(
        [shared = shared, package = fs::path(projectURL_.toStdString())] { runPackage(shared, package); });
}

void RuntimeSession::startFolderRun() {
    const fs::path main = fs::path(projectURL_.toStdString()) / "Main.code";
    auto failBeforeRun = [this](const char* status, const char* line) {
        hasError_ = true;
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
    }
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
        isRunning_ = false;
        return;
    case Kind::prepareFailed:
        hasError_ = true;
        output << QStringLiteral("[ERROR] Failed to prepare app: ") + event.text + QLatin1Char('\n');
        statusText_ = QStringLiteral("Failed to prepare app");
        isRunning_ = false;
        return;
    case Kind::missingMain:
        hasError_ = true;
        output << QStringLiteral("[ERROR] Main.code not found in app\n");
        statusText_ = QStringLiteral("Error: Main.code not found");
        isRunning_ = false;
        return;
    case Kind::finished:
        executionTime_ = event.seconds;
        output << QStringLiteral("\n--- Program finished (") + QString::asprintf("%.3f", event.seconds) +
                      QStringLiteral("s) ---");
        statusText_ = QStringLiteral("Program finished (") + QString::asprintf("%.2f", event.seconds) +
                      QStringLiteral("s)");
        isRunning_ = false;
        flushText();
        Q_EMIT changed();
        terminate(0);
        return;
    case Kind::failed:
        executionTime_ = event.seconds;
        hasError_ = true;
        output << QStringLiteral("\n[ERROR] ") + event.text;
        statusText_ = QStringLiteral("Error occurred");
        isRunning_ = false;
        return;
    case Kind::exited:
        executionTime_ = event.seconds;
        isRunning_ = false;
        flushText();
        Q_EMIT changed();
        terminate(event.status);
        return;
    }
}

} // namespace tolvarine
