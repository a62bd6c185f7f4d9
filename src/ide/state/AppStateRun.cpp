// The runs of a window: the source they take, the run thread, the console bridge and the three ends.

#include "ide/state/AppState.h"
#include "ide/state/AppStateForms.h"
#include "ide/state/ConsoleBridge.h"
#include "ide/state/DocumentManager.h"
#include "ide/state/FileStore.h"
#include "ide/state/FormModelSignals.h"
#include "ide/state/ProjectSearch.h"
#include "ide/state/RunConsent.h"
#include "language/DebugEngine.h"
#include "language/Environment.h"
#include "language/RunHost.h"
#include "language/RunPipeline.h"
#include "mail/core/MailStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tolvarine {

namespace {

// What a run offers its program: the window's console for the input dialog; the file panels, the GUI
// thread and the settings of the window's host; the window's named text styles as they were when the run
// started (each run carries its own, so two windows running at once never see each other's styles).
// System.Exit ends the run only, never the IDE.
class WindowRunHost final : public RunHost {
public:
    using Consent = std::function<bool(PersonalData)>;
    WindowRunHost(ConsoleBridge& bridge, std::shared_ptr<std::atomic<bool>> stopFlag, RunHost& windowHost,
                  std::string formStyles, Consent consent, AppSettings& settings)
        : bridge(bridge), stopFlag(std::move(stopFlag)), windowHost(windowHost),
          formStyles(std::move(formStyles)), consent(std::move(consent)), settings(settings) {}

    std::optional<std::string> askForLine(const std::string& prompt) override {
        return bridge.requestInput(prompt, stopFlag.get());
    }
    std::optional<std::string> chooseFile(const FilePanelRequest& request) override {
        return windowHost.chooseFile(request);
    }
    MainThreadDispatcher* mainThread() override { return windowHost.mainThread(); }
    std::optional<std::string> setting(RunSetting which) const override {
        if (which == RunSetting::formStyles) return formStyles;
        return windowHost.setting(which);
    }
    bool personalDataAccess(PersonalData which) override { return consent(which); }
    std::optional<MailAccount> mailAccount() const override { return settingsMailAccount(settings); }

private:
    ConsoleBridge& bridge;
    std::shared_ptr<std::atomic<bool>> stopFlag;
    RunHost& windowHost;
    const std::string formStyles;
    const Consent consent;
    AppSettings& settings;
};

QString seconds(double value) {
    // Always a point and three decimals, whatever the locale.
    return QString::number(value, 'f', 3);
}

// The line an error text names: "(line N)" in every error of the language except a file error.
std::optional<std::int64_t> errorLine(const QString& description) {
    if (description.startsWith(QLatin1String("File Error: "))) return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("\\(line (-?\\d+)\\)"));
    auto match = pattern.match(description);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toLongLong();
}

} // namespace

struct AppState::RunSession {
    RunSession(AppState* state, RunHost& windowHost, std::string formStyles, QString projectName)
        : bridge(
              [state](std::function<void()> block) {
                  QMetaObject::invokeMethod(state, std::move(block), Qt::QueuedConnection);
              },
              [state] { state->flushConsole(); },
              [state](const QString& prompt) { state->showInputPrompt(prompt); }),
          stopFlag(std::make_shared<std::atomic<bool>>(false)),
          host(bridge, stopFlag, windowHost, std::move(formStyles),
               [state, stop = stopFlag, projectName = std::move(projectName)](PersonalData which) {
                   return state->personalDataConsent(which, *stop, projectName);
               },
               state->settings()) {}

    ConsoleBridge bridge;
    std::shared_ptr<std::atomic<bool>> stopFlag;
    WindowRunHost host;
    std::unique_ptr<RunThread> thread;
    std::atomic<bool> done{false};
    // A program that sends mail writes the outbox in the store while it runs: the outbox shows each
    // mail when the store's files change, with no refresh asked for.
    QTimer outboxWatch;
    QString storeMark;
    // Output is taken at most once a millisecond unless a whole batch waits: taken as soon as there is any,
    // the program and the window would hand the lock back and forth a few lines at a time.
    QTimer takeLater;
    QElapsedTimer sinceTake;
    QString batch; // the batch being shown; its room is kept for the next
};

namespace {

// Changes whenever the mail store is written (its log first, then the file itself at a checkpoint).
QString mailStoreMark(const AppState& state) {
    const QString path = QString::fromStdString(state.mail().mailStore().storePath().string());
    QString mark;
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
        const QFileInfo info(file);
        mark += QStringLiteral("%1:%2;").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    return mark;
}

} // namespace

// What the run thread is handed: copies, so the window's fields never cross threads.
struct AppState::RunStart {
    QString source;
    QString fileName;
    std::optional<QString> projectFolder;
    QString editorFile;
    LogLevel threshold = LogLevel::error;
    std::set<std::int64_t> breakpoints;
    bool debug = false;
};

struct AppState::RunEnd {
    RunOutcome outcome;
    EnvironmentRef finalScope;
};

void AppState::selectedSource(QString& source, QString& fileName, QString* path) const {
    // The project's own "Main.code" at its root: a copy in a sub-folder (an example, a backup) is never run.
    if (!fields.projectURL.isEmpty()) {
        const QString main = fields.projectURL + QStringLiteral("/Main.code");
        if (auto text = readTextFile(main)) {
            source = *text;
            fileName = QStringLiteral("Main.code");
            if (path) *path = main;
            return;
        }
    }
    source = fields.currentFileContent;
    fileName = fields.currentFileName;
    if (path) *path = fields.currentFileURL;
}

namespace {

QString cleanFilePath(const QString& path) {
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool AppState::currentFileRan() const {
    if (!ranFile.path.isEmpty()) return cleanFilePath(fields.currentFileURL) == ranFile.path;
    return fields.currentFileURL.isEmpty() && ranFile.tabId == fields.activeTabId;
}

QString AppState::programSource() const {
    QString source, fileName;
    selectedSource(source, fileName);
    return source;
}

void AppState::runCommand() {
    static const QRegularExpression stopWord(QStringLiteral("\\bStop\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (fields.isRunning || session) return;
    // The decision reads the file the run will read: edits are saved first.
    saveAllTabs();
    if (stopWord.match(programSource()).hasMatch() || !engine->breakpoints().empty())
        runDebug(false);
    else
        run();
}

void AppState::run() {
    startRun(false, false);
}

void AppState::runDebug(bool fromFirstLine) {
    startRun(true, fromFirstLine);
}

void AppState::runAndDebugFromFirstLine() {
    if (fields.isRunning) return;
    setBottomPanel(BottomPanel::debugger);
    runDebug(true);
}

void AppState::startRun(bool debug, bool fromFirstLine) {
    // One run per window: a second would share the console, the engine and the input handshake.
    if (fields.isRunning || session) return;
    saveAllTabs();
    setConsoleOutput(QString());
    setConsoleErrors({});
    stoppedVariables.reset();
    setIsRunning(true);
    if (debug) setBottomPanel(BottomPanel::debugger);

    auto start = std::make_shared<RunStart>();
    start->debug = debug;
    start->projectFolder = projectFolder();
    start->editorFile = fields.currentFileURL;
    start->threshold = logThreshold();
    QString ranPath;
    selectedSource(start->source, start->fileName, &ranPath);
    ranFile.path = cleanFilePath(ranPath);
    ranFile.tabId = ranPath.isEmpty() ? fields.activeTabId : std::nullopt;
    if (debug) start->breakpoints = engine->breakpointLines(start->fileName.toStdString());
    writeAppLog((debug ? QStringLiteral("Debug started: ") : QStringLiteral("Program started: ")) +
                    start->fileName,
                LogLevel::info, start->threshold, start->projectFolder);
    engine->start(fromFirstLine);

    session = std::make_shared<RunSession>(this, *runHost, styleFileText(), fields.projectName);
    session->storeMark = mailStoreMark(*this);
    session->outboxWatch.callOnTimeout(this, [this] {
        if (!session) return;
        const QString mark = mailStoreMark(*this);
        if (mark == session->storeMark) return;
        session->storeMark = mark;
        mailClient->reloadOutbox();
    });
    session->outboxWatch.start(500);
    session->takeLater.setSingleShot(true);
    session->takeLater.setTimerType(Qt::PreciseTimer);
    session->takeLater.setInterval(1);
    session->takeLater.callOnTimeout(this, [this] { flushConsole(); });
    RunRequest request;
    request.source = start->source.toStdString();
    request.fileName = start->fileName.toStdString();
    if (start->projectFolder)
        request.importBase = QFile::encodeName(*start->projectFolder).toStdString();
    else if (!start->editorFile.isEmpty())
        request.importBase = QFile::encodeName(QFileInfo(start->editorFile).absolutePath()).toStdString();
    RunSession* run = session.get();
    request.output = [run](const std::string& text) { run->bridge.output(text, run->stopFlag.get()); };
    request.input = [run](const std::string& prompt) {
        return run->bridge.requestInput(prompt, run->stopFlag.get());
    };
    request.registerModules = options.registerModules;
    request.host = &run->host;
    request.debugEngine = engine.get();
    request.breakpointLines = start->breakpoints;
    request.stopFlag = run->stopFlag;

    auto body = [this, run, start, request = std::move(request)]() mutable {
        auto end = std::make_shared<RunEnd>();
        request.whenEnded = [&end](Interpreter& interpreter) { end->finalScope = interpreter.environment; };
        end->outcome = runProgram(request);
        if (end->outcome.status == RunOutcome::Status::finished)
            writeAppLog(QStringLiteral("%1 finished: %2 (%3s)")
                            .arg(start->debug ? QStringLiteral("Debug") : QStringLiteral("Program"),
                                 start->fileName, seconds(end->outcome.seconds)),
                        LogLevel::info, start->threshold, start->projectFolder);
        // The interpreter is gone: from here on only the GUI thread touches the final scope's values.
        QMetaObject::invokeMethod(
            this, [this, end = std::move(end)]() mutable { runEnded(*end); }, Qt::QueuedConnection);
        run->done.store(true);
    };
    run->thread = std::make_unique<RunThread>(std::move(body));
}

bool AppState::personalDataConsent(PersonalData which, const std::atomic<bool>& stop,
                                   const QString& projectName) {
    // Run thread. The question shows in this window; a stop (or the window closing, which stops the
    // run) ends the wait as denied.
    return askPersonalDataConsent(this, *prompts, settings(), which, stop, projectName,
                                  [this](const QString& error) {
                                      appendConsole(QStringLiteral("[ERROR] Could not save the settings: ") +
                                                    error + QLatin1Char('\n'));
                                  });
}

void AppState::runEnded(RunEnd& end) {
    flushConsole(true);
    bool storeChanged = false;
    if (session) {
        session->thread->join();
        storeChanged = mailStoreMark(*this) != session->storeMark;
        session.reset();
    }
    if (closing) return;
    if (storeChanged) mailClient->reloadOutbox();
    const RunOutcome& outcome = end.outcome;
    switch (outcome.status) {
    case RunOutcome::Status::finished:
        setExecutionTime(outcome.seconds);
        appendConsoleLine(QStringLiteral("\n--- Program finished (%1s) ---").arg(seconds(outcome.seconds)),
                          false);
        engine->runEnded(outcome.status, end.finalScope.get());
        break;
    case RunOutcome::Status::stopped:
        if (outcome.exitStatus && *outcome.exitStatus != 0)
            appendConsoleLine(
                QStringLiteral("\n--- Program exited with status %1 ---").arg(*outcome.exitStatus), false);
        else
            appendConsoleLine(QStringLiteral("\n--- Execution stopped ---"), false);
        // A program stopped while it waited for a line no longer waits.
        setConsoleInputWaiting(false);
        engine->runEnded(outcome.status, nullptr);
        // A program that runs until it is stopped (a window, a loop) still shows what it held.
        if (end.finalScope) {
            stoppedVariables = std::make_unique<VariableInspector>();
            stoppedVariables->update(*end.finalScope);
        }
        break;
    case RunOutcome::Status::failed: {
        setExecutionTime(outcome.seconds);
        const QString description = QString::fromStdString(outcome.errorText);
        reportExecutionError(description, errorLine(description), QString::fromStdString(outcome.fileName),
                             QString::fromStdString(outcome.callStack));
        engine->runEnded(outcome.status, nullptr);
        break;
    }
    }
    end.finalScope = EnvironmentRef();
    setIsRunning(false);
}

void AppState::stop() {
    if (!session) return;
    engine->stop();
    session->stopFlag->store(true);
    session->bridge.wake();
}

void AppState::flushConsole(bool all) {
    if (!session) return;
    if (!all) {
        // The flush stays queued in the bridge meanwhile: the program posts no other.
        constexpr qint64 kGapNanoseconds = 1000000;
        const qint64 since = session->sinceTake.isValid() ? session->sinceTake.nsecsElapsed() : kGapNanoseconds;
        if (since < kGapNanoseconds && session->bridge.pendingSize() < ConsoleBridge::kBatchLimit) {
            if (!session->takeLater.isActive()) session->takeLater.start();
            return;
        }
    }
    session->takeLater.stop();
    session->sinceTake.start();
    session->bridge.takeOutput(session->batch,
                               all ? std::numeric_limits<qsizetype>::max() : ConsoleBridge::kBatchLimit);
    if (!session->batch.isEmpty() && !closing) appendConsole(session->batch);
}

void AppState::showInputPrompt(const QString& prompt) {
    // Whatever was printed before the prompt shows before it, however much waits.
    flushConsole(true);
    if (closing) return;
    setConsoleInputWaiting(true);
    if (!prompt.isEmpty()) appendConsole(prompt + QLatin1Char(' '));
}

void AppState::submitConsoleInput(const QString& line) {
    // The answer to a prompt continues the prompt's row; any other echo starts a row of its own.
    if (fields.consoleInputWaiting)
        appendConsole(QStringLiteral("> ") + line + QLatin1Char('\n'));
    else
        appendConsoleLine(QStringLiteral("> ") + line);
    if (!fields.consoleInputWaiting) return; // nothing waits: echoed and dropped
    setConsoleInputWaiting(false);
    if (session) session->bridge.answer(line);
}

void AppState::reportExecutionError(const QString& description, std::optional<std::int64_t> line,
                                    const QString& fileName, const QString& callStack) {
    appendConsoleLine(QStringLiteral("\n[ERROR] [") + fileName + QStringLiteral("] ") + description, false);
    if (!callStack.isEmpty()) appendConsoleLine(callStack, false);
    writeAppLog(QStringLiteral("Execution error in ") + fileName + QStringLiteral(": ") + description,
                LogLevel::error, logThreshold(), projectFolder());
    if (line) {
        ConsoleError error;
        error.message = description;
        error.line = *line;
        error.fileName = fileName;
        fields.consoleErrors.push_back(std::move(error));
        Q_EMIT consoleChanged();
    }
    bool switched = false;
    if (fileName != fields.currentFileName && !fileName.isEmpty()) {
        openFileNamed(fileName);
        switched = true;
    }
    if (!line) return;
    // Through none, so that the same line twice still scrolls.
    setScrollToLine(std::nullopt);
    if (switched) {
        const std::int64_t target = *line;
        QTimer::singleShot(150, this, [this, target] { setScrollToLine(target); });
    } else {
        setScrollToLine(*line);
    }
}

AppState::~AppState() {
    closing = true;
    // Mail transfers are abandoned; their workers end within moments and apply nothing.
    mailClient->stopMail();
    mailClient.reset();
    // The last edits of the designer and the style editor reach the disk before the window goes.
    codeFileWriter.reset();
    styleFileWriter.reset();
    search.reset();
    if (auto running = session) {
        // Closing the window stops its program; blocks the run waits on are still served meanwhile.
        stop();
        while (!running->done.load()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        running->thread->join();
        session.reset();
    }
}

} // namespace tolvarine
