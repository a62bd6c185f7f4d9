// The runs of a window: the source they take, the run thread, the console bridge and the three ends; and
// the bounded console text they write to.

#include "ide/state/ProgramRunState.h"

#include "host/QtRunHost.h"
#include "ide/state/ConsoleBridge.h"
#include "ide/state/FileStore.h"
#include "ide/state/LogWriter.h"
#include "ide/state/MailClientState.h"
#include "ide/state/RunConsent.h"
#include "language/debugger/DebugEngine.h"
#include "language/run/RunPipeline.h"
#include "language/tree/Interpreter.h"
#include "language/tree/RunHost.h"
#include "language/values/Environment.h"
#include "mail/core/MailStore.h"
#include "platform/ConsoleBounds.h"
#include "platform/LineFeeds.h"
#include "platform/Utf8.h"
#include "platform/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <set>
#include <sys/stat.h>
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

// How a run's thread reaches its window: nothing reaches it once the window has gone.
struct ProgramRunState::WindowLink {
    std::mutex lock;
    ProgramRunState* state = nullptr; // none once the window has gone

    // Any thread: queues `block` on the window, while there is one.
    void post(std::function<void()> block) {
        std::lock_guard held(lock);
        if (state) QMetaObject::invokeMethod(state, std::move(block), Qt::QueuedConnection);
    }
    void post(std::function<void(ProgramRunState&)> block) {
        std::lock_guard held(lock);
        if (state)
            QMetaObject::invokeMethod(
                state, [window = state, block = std::move(block)] { block(*window); }, Qt::QueuedConnection);
    }
};

// What a run's thread holds of its window, shared with it: a run that does not end when its window
// closes is handed to the process (RunThread::handOver) with these, and from then on reaches no window.
struct ProgramRunState::RunLine {
    RunLine(ProgramRunState* state, std::string formStyles, QString projectName)
        : link(state->link),
          bridge([link = state->link](std::function<void()> block) { link->post(std::move(block)); },
                 // These two run only in blocks queued on the window, so only while it is there.
                 [state] { state->flushConsole(); },
                 [state](const QString& prompt) { state->showInputPrompt(prompt); }),
          stopFlag(std::make_shared<std::atomic<bool>>(false)),
          host(
              bridge, stopFlag, *state->runHost, std::move(formStyles),
              [link = state->link, stop = stopFlag, projectName = std::move(projectName)](PersonalData which) {
                  // A stopped run asks nothing: its window may be gone, or going.
                  if (stop->load()) return false;
                  ProgramRunState* window;
                  {
                      std::lock_guard held(link->lock);
                      window = link->state;
                  }
                  return window && window->personalDataConsent(which, *stop, projectName);
              },
              state->settings),
          keptHost(state->ownRunHost), engine(state->engine) {}

    std::shared_ptr<WindowLink> link;
    ConsoleBridge bridge;
    std::shared_ptr<std::atomic<bool>> stopFlag;
    WindowRunHost host;
    // What the run uses that the window owns: kept for a run that outlives its window.
    std::shared_ptr<RunHost> keptHost;
    std::shared_ptr<DebugEngine> engine;
    std::atomic<bool> done{false};
};

struct ProgramRunState::RunSession {
    std::shared_ptr<RunLine> line;
    std::unique_ptr<RunThread> thread;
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

QString ProgramRunState::mailStoreMark() const {
    const QString path = QString::fromStdString(mail.mailStore().storePath().string());
    QString mark;
    for (const QString& file : {path, path + QStringLiteral("-wal")}) {
        const QFileInfo info(file);
        mark += QStringLiteral("%1:%2;").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    return mark;
}

// What the run thread is handed: copies, so the window's fields never cross threads.
struct ProgramRunState::RunStart {
    std::string source; // UTF-8
    QString fileName;
    std::optional<QString> projectFolder;
    QString editorFile;
    LogLevel threshold = LogLevel::error;
    std::set<std::int64_t> breakpoints;
    bool debug = false;
};

struct ProgramRunState::SourceRead {
    RunKind kind = RunKind::plain;
    bool fromFirstLine = false;
    std::atomic<bool> stop{false};
    std::unique_ptr<RunThread> thread;
};

struct ProgramRunState::RunEnd {
    RunOutcome outcome;
    // The variables of the scope the run ended in, made on the run thread; none after a failure.
    std::optional<std::vector<InspectedVariable>> variables;
};

ProgramRunState::ProgramRunState(ProgramRunWindow window, MailClientState& mail, AppSettings& settings,
                                 StatePrompts& prompts, std::function<void(Interpreter&)> registerModules,
                                 RunHost* runHost, qsizetype consoleLineLimit)
    : window(std::move(window)), mail(mail), settings(settings), prompts(prompts),
      registerModules(std::move(registerModules)), lineLimit(consoleLineLimit),
      link(std::make_shared<WindowLink>()), ownRunHost(runHost ? nullptr : std::make_shared<QtRunHost>()),
      runHost(runHost ? runHost : ownRunHost.get()), engine(std::make_shared<DebugEngine>()),
      released(std::make_unique<SlicedRelease>()) {
    link->state = this;
    // Through the link: an engine kept by a run that outlives the window calls into no window.
    engine->variableInspector().setLetGo([link = link](std::vector<InspectedVariable> rows) {
        std::lock_guard held(link->lock);
        if (link->state) link->state->letGo(std::move(rows));
    });
    engine->setRunLines([link = link](const std::string& fileName, std::int64_t line) {
        std::lock_guard held(link->lock);
        return link->state ? link->state->lineInRun(fileName, line) : std::optional<std::int64_t>(line);
    });
}

std::vector<std::int64_t> ProgramRunState::currentFileErrorLines() const {
    std::vector<std::int64_t> lines;
    for (const ConsoleError& error : fields.consoleErrors)
        if (error.fileName == window.documentName()) lines.push_back(error.line);
    return lines;
}

void ProgramRunState::dropCurrentFileErrors() {
    const QString& file = window.documentName();
    const auto ofFile = [&](const ConsoleError& e) { return e.fileName == file; };
    if (std::none_of(fields.consoleErrors.begin(), fields.consoleErrors.end(), ofFile)) return;
    std::vector<ConsoleError> errors = fields.consoleErrors;
    std::erase_if(errors, ofFile);
    setConsoleErrors(std::move(errors));
}

void ProgramRunState::markCurrentFileError(const QString& description, std::int64_t line) {
    std::vector<ConsoleError> errors = fields.consoleErrors;
    errors.push_back(ConsoleError{QUuid::createUuid(), description, line, window.documentName()});
    setConsoleErrors(std::move(errors));
}

std::optional<std::int64_t> ProgramRunState::debugPausedLine() const {
    const DebugState& state = engine->state();
    const QString file = QString::fromStdString(state.fileName);
    if (!state.isPaused() || file != window.documentName()) return std::nullopt;
    return lineSinceRun(state.fileName, state.line);
}

std::int64_t ProgramRunState::lineSinceRun(const std::string& fileName, std::int64_t line) const {
    const QString file = QString::fromStdString(fileName);
    for (const auto& [name, change] : movedSinceRun)
        if (name == file) line = lineAfterChange(line, change);
    return line;
}

void ProgramRunState::letGo(std::vector<InspectedVariable> rows) {
    released->add(std::move(rows));
    if (releasing) return;
    releasing = true;
    QTimer::singleShot(0, this, &ProgramRunState::releaseSlice);
}

void ProgramRunState::releaseSlice() {
    // A slice at a time between the window's other work: the copies of a pause over a million entries
    // take as long to free as to make.
    constexpr std::size_t kPartsPerTurn = 4000;
    releasing = released->releaseSome(kPartsPerTurn);
    if (releasing) QTimer::singleShot(0, this, &ProgramRunState::releaseSlice);
}

std::optional<std::int64_t> ProgramRunState::lineInRun(const std::string& fileName, std::int64_t line) const {
    const QString file = QString::fromStdString(fileName);
    std::optional<std::int64_t> inRun = line;
    for (auto change = movedSinceRun.rbegin(); inRun && change != movedSinceRun.rend(); ++change)
        if (change->first == file) inRun = lineBeforeChange(*inRun, change->second);
    return inRun;
}

bool ProgramRunState::followsEdits(const QString&) const {
    return engine->isDebugging();
}

void ProgramRunState::linesMoved(const QString& fileName, const ChangedLines& change) {
    if (!engine->isDebugging() || change.before == change.after) return; // no line came or went
    movedSinceRun.emplace_back(fileName, change);
    Q_EMIT runLinesMoved();
}

// ---- Console -----------------------------------------------------------------------------------------

void ProgramRunState::setConsoleOutput(QString text) {
    console.text = std::move(text);
    console.lines = console.text.count(QLatin1Char('\n'));
    console.dropped = 0;
    ++console.resets;
    Q_EMIT consoleChanged();
}

void ProgramRunState::appendConsole(const QString& text) {
    if (text.isEmpty()) return;
    // The text is cut at the front as fast as it grows at the back: with room for as much again, the kept
    // lines are moved back to the front once every many batches instead of at every one.
    if (const qsizetype wanted = console.text.size() + text.size();
        console.text.capacity() < wanted + wanted / 2)
        console.text.reserve(2 * wanted);
    console.text += text;
    console.lines += qsizetype(countLineFeeds(QStringView(text).utf16(), std::size_t(text.size())));
    const qsizetype limit = qMax<qsizetype>(1, lineLimit);
    if (console.lines > limit) {
        // Cut after the line end that leaves `limit` lines.
        const qsizetype excess = console.lines - limit;
        const auto cut = qsizetype(afterLineFeeds(QStringView(console.text).utf16(),
                                                  std::size_t(console.text.size()), std::size_t(excess)));
        console.text.remove(0, cut);
        console.lines = limit;
        console.dropped += excess;
    }
    // And by its characters, whatever the lines (a program printing one long line without end).
    if (const auto cut = consoleCutLength(
            {QStringView(console.text).utf16(), std::size_t(console.text.size())}, kConsoleCharacterLimit);
        cut > 0) {
        const auto lines = qsizetype(countLineFeeds(QStringView(console.text).utf16(), cut));
        console.text.remove(0, qsizetype(cut));
        console.lines -= lines;
        console.dropped += lines;
    }
    Q_EMIT consoleAppended(text);
}

void ProgramRunState::appendConsoleLine(const QString& line, bool trailingLineEnd) {
    static const QLatin1String noNewline("[NO_NEWLINE]");
    const QString& text = console.text;
    QString added;
    if (!text.isEmpty()) {
        // The last line, without its line end: when it is open, or it continues into the next line
        // ("[NO_NEWLINE]"), it is ended first.
        const bool ended = text.endsWith(QLatin1Char('\n'));
        const qsizetype lastEnd = text.lastIndexOf(QLatin1Char('\n'), ended ? -2 : -1);
        const QStringView last = QStringView(text).mid(lastEnd + 1);
        if (!ended) added += QLatin1Char('\n');
        if (last.startsWith(noNewline)) added += QLatin1Char('\n');
    }
    added += line;
    if (trailingLineEnd) added += QLatin1Char('\n');
    appendConsole(added);
}

bool ProgramRunState::removeConsoleLine(const QString& line) {
    const QString& text = console.text;
    const QString whole = line + QLatin1Char('\n');
    qsizetype at = text.lastIndexOf(whole);
    while (at > 0 && text[at - 1] != QLatin1Char('\n'))
        at = text.lastIndexOf(whole, at - 1);
    if (at < 0) return false;
    QString rest = text;
    rest.remove(at, whole.size());
    setConsoleOutput(std::move(rest));
    return true;
}

// ---- Runs --------------------------------------------------------------------------------------------

ProgramRunState::SourceChoice ProgramRunState::sourceChoice() const {
    SourceChoice choice;
    // The project's own "Main.code" at its root: a copy in a sub-folder (an example, a backup) is never run.
    if (const std::optional<QString> project = window.projectFolder())
        choice.mainPath = *project + QStringLiteral("/Main.code");
    choice.editorText = window.documentText();
    choice.editorName = window.documentName();
    choice.editorPath = window.documentPath();
    return choice;
}

std::optional<ProgramRunState::SelectedSource>
ProgramRunState::selectedSource(const SourceChoice& choice, const std::function<bool()>& stopRequested) {
    if (choice.mainPath) {
        awaitQueuedWrites(*choice.mainPath);
        const std::string path = QFile::encodeName(*choice.mainPath).toStdString();
        // Only a regular file is a program: a FIFO or a device under the name is never opened.
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            int error = 0;
            std::optional<std::string> bytes = readWholeFile(path, &error, stopRequested);
            if (!bytes && error == ECANCELED) return std::nullopt;
            // The editor never shows a byte-order mark, and the run never reads one.
            if (bytes && bytes->starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
            if (bytes && isValidUtf8(*bytes))
                return SelectedSource{std::move(*bytes), QStringLiteral("Main.code"), *choice.mainPath};
        }
    }
    if (stopRequested && stopRequested()) return std::nullopt;
    return SelectedSource{choice.editorText.toStdString(), choice.editorName, choice.editorPath};
}

namespace {

QString cleanFilePath(const QString& path) {
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

bool ProgramRunState::currentFileRan() const {
    if (!ranFile.path.isEmpty()) return cleanFilePath(window.documentPath()) == ranFile.path;
    return window.documentPath().isEmpty() && ranFile.tabId == window.documentTab();
}

QString ProgramRunState::programSource() const {
    return QString::fromStdString(selectedSource(sourceChoice())->bytes);
}

namespace {

// Whether the text holds "Stop" as a word in any letter case (the pattern \bStop\b): read on the bytes,
// where a character outside ASCII is no word character, as it is for the pattern.
bool namesStopAsAWord(std::string_view text) {
    const auto wordByte = [](unsigned char c) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
    };
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        if ((text[at] | 0x20) != 's' || (text[at + 1] | 0x20) != 't' || (text[at + 2] | 0x20) != 'o' ||
            (text[at + 3] | 0x20) != 'p')
            continue;
        if (at > 0 && wordByte(static_cast<unsigned char>(text[at - 1]))) continue;
        if (at + 4 < text.size() && wordByte(static_cast<unsigned char>(text[at + 4]))) continue;
        return true;
    }
    return false;
}

} // namespace

void ProgramRunState::runCommand() {
    startRun(RunKind::byText, false);
}

void ProgramRunState::run() {
    startRun(RunKind::plain, false);
}

void ProgramRunState::runDebug(bool fromFirstLine) {
    startRun(RunKind::debug, fromFirstLine);
}

void ProgramRunState::runAndDebugFromFirstLine() {
    if (fields.isRunning) return;
    window.showDebugger();
    runDebug(true);
}

void ProgramRunState::startRun(RunKind kind, bool fromFirstLine) {
    // One run per window: a second would share the console, the engine and the input handshake.
    if (fields.isRunning || session || reading) return;
    const qsizetype from = console.text.size();
    // The run, and the Run command's choice, read the files as saved.
    if (!window.saveAllTabs()) return;
    // What the saves said (a file reloaded, a save that failed) stays above the run's output.
    QString notes = console.text.size() > from ? console.text.mid(from) : QString();
    while (notes.startsWith(QLatin1Char('\n')))
        notes.remove(0, 1);
    setConsoleOutput(std::move(notes));
    setConsoleErrors({});
    if (stoppedVariables) stoppedVariables->clear();
    stoppedVariables.reset();
    setIsRunning(true);
    if (kind == RunKind::debug) window.showDebugger();

    reading = std::make_unique<SourceRead>();
    reading->kind = kind;
    reading->fromFirstLine = fromFirstLine;
    SourceRead* read = reading.get();
    auto body = [this, read, choice = sourceChoice()] {
        auto source = std::make_shared<std::optional<SelectedSource>>(
            selectedSource(choice, [read] { return read->stop.load(); }));
        const bool namesStop = *source && read->kind == RunKind::byText && namesStopAsAWord((*source)->bytes);
        QMetaObject::invokeMethod(
            this, [this, source, namesStop] { sourceReady(std::move(*source), namesStop); },
            Qt::QueuedConnection);
    };
    read->thread = std::make_unique<RunThread>(std::move(body), [this] { stop(); });
}

void ProgramRunState::sourceReady(std::optional<SelectedSource> source, bool namesStop) {
    if (!reading) return;
    reading->thread->join();
    const RunKind kind = reading->kind;
    const bool fromFirstLine = reading->fromFirstLine;
    const bool stopped = !source || reading->stop.load();
    reading.reset();
    if (closing) return;
    if (stopped) {
        appendConsoleLine(QStringLiteral("\n--- Execution stopped ---"), false);
        setIsRunning(false);
        return;
    }
    const bool debug =
        kind == RunKind::debug || (kind == RunKind::byText && (namesStop || !engine->breakpoints().empty()));
    if (debug && kind == RunKind::byText) window.showDebugger();

    auto start = std::make_shared<RunStart>();
    start->debug = debug;
    start->projectFolder = window.projectFolder();
    start->editorFile = window.documentPath();
    start->threshold = window.logThreshold();
    start->source = std::move(source->bytes);
    start->fileName = source->fileName;
    ranFile.path = cleanFilePath(source->path);
    ranFile.tabId = source->path.isEmpty() ? window.documentTab() : std::nullopt;
    // This run reads the files as they are now: the breakpoints stand where the window shows them.
    movedSinceRun.clear();
    engine->runLinesChanged();
    if (debug) start->breakpoints = engine->breakpointLines(start->fileName.toStdString());
    writeAppLog((debug ? QStringLiteral("Debug started: ") : QStringLiteral("Program started: ")) +
                    start->fileName,
                LogLevel::info, start->threshold, start->projectFolder);
    engine->start(fromFirstLine);

    session = std::make_shared<RunSession>();
    session->line = std::make_shared<RunLine>(this, window.styleFileText(), window.projectName());
    session->storeMark = mailStoreMark();
    session->outboxWatch.callOnTimeout(this, [this] {
        if (!session || closing) return;
        const QString mark = mailStoreMark();
        if (mark == session->storeMark) return;
        session->storeMark = mark;
        mail.reloadOutbox();
    });
    session->outboxWatch.start(500);
    session->takeLater.setSingleShot(true);
    session->takeLater.setTimerType(Qt::PreciseTimer);
    session->takeLater.setInterval(1);
    session->takeLater.callOnTimeout(this, [this] { flushConsole(); });
    RunRequest request;
    request.source = std::move(start->source);
    request.fileName = start->fileName.toStdString();
    if (start->projectFolder)
        request.importBase = QFile::encodeName(*start->projectFolder).toStdString();
    else if (!start->editorFile.isEmpty())
        request.importBase = QFile::encodeName(QFileInfo(start->editorFile).absolutePath()).toStdString();
    RunLine* run = session->line.get();
    request.output = [run](const std::string& text) { run->bridge.output(text, run->stopFlag.get()); };
    request.input = [run](const std::string& prompt) {
        return run->bridge.requestInput(prompt, run->stopFlag.get());
    };
    request.registerModules = registerModules;
    request.host = &run->host;
    request.debugEngine = engine.get();
    request.plainRun = !debug;
    request.breakpointLines = start->breakpoints;
    request.stopFlag = run->stopFlag;

    // The body holds what it uses (the window's only through the link): when the window closes while a
    // call never looks at the stop, the run goes on without it.
    auto body = [line = session->line, start, request = std::move(request)]() mutable {
        auto end = std::make_shared<RunEnd>();
        EnvironmentRef finalScope;
        request.whenEnded = [&finalScope](Interpreter& interpreter) { finalScope = interpreter.environment; };
        end->outcome = runProgram(request);
        // What the window keeps of the run's variables is made here, and the scope let go here: copying a
        // program's objects on the window's thread held it for seconds. Only the rows cross threads.
        if (finalScope && end->outcome.status != RunOutcome::Status::failed)
            end->variables = VariableInspector::rowsAfterRun(*finalScope);
        finalScope = EnvironmentRef();
        if (end->outcome.status == RunOutcome::Status::finished)
            writeAppLog(QStringLiteral("%1 finished: %2 (%3s)")
                            .arg(start->debug ? QStringLiteral("Debug") : QStringLiteral("Program"),
                                 start->fileName, seconds(end->outcome.seconds)),
                        LogLevel::info, start->threshold, start->projectFolder);
        // The interpreter is gone: from here on only the GUI thread touches the rows' values.
        line->link->post(std::function<void(ProgramRunState&)>(
            [end = std::move(end)](ProgramRunState& window) { window.runEnded(*end); }));
        line->done.store(true);
    };
    session->thread = std::make_unique<RunThread>(std::move(body), [link = link] {
        std::lock_guard held(link->lock);
        if (link->state) link->state->stop();
    });
}

bool ProgramRunState::personalDataConsent(PersonalData which, const std::atomic<bool>& stop,
                                          const QString& projectName) {
    // Run thread. The question shows in this window; a stop (or the window closing, which stops the
    // run) ends the wait as denied.
    return askPersonalDataConsent(this, prompts, settings, which, stop, projectName,
                                  [this](const QString& error) {
                                      appendConsole(QStringLiteral("[ERROR] Could not save the settings: ") +
                                                    error + QLatin1Char('\n'));
                                  });
}

void ProgramRunState::runEnded(RunEnd& end) {
    flushConsole(true);
    bool storeChanged = false;
    if (session) {
        session->thread->join();
        // A closing window's mail client is gone before its run.
        storeChanged = !closing && mailStoreMark() != session->storeMark;
        session.reset();
    }
    if (closing) return;
    if (storeChanged) mail.reloadOutbox();
    const RunOutcome& outcome = end.outcome;
    switch (outcome.status) {
    case RunOutcome::Status::finished:
        setExecutionTime(outcome.seconds);
        appendConsoleLine(QStringLiteral("\n--- Program finished (%1s) ---").arg(seconds(outcome.seconds)),
                          false);
        if (end.variables) engine->variableInspector().show(std::move(*end.variables));
        engine->runEnded(outcome.status, nullptr);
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
        if (end.variables) {
            stoppedVariables = std::make_unique<VariableInspector>();
            stoppedVariables->setLetGo(
                [this](std::vector<InspectedVariable> rows) { letGo(std::move(rows)); });
            stoppedVariables->show(std::move(*end.variables));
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
    setIsRunning(false);
}

void ProgramRunState::stop() {
    if (reading) reading->stop.store(true);
    if (!session) return;
    engine->stop();
    session->line->stopFlag->store(true);
    session->line->bridge.wake();
}

void ProgramRunState::flushConsole(bool all) {
    if (!session) return;
    if (!all) {
        // The flush stays queued in the bridge meanwhile: the program posts no other.
        constexpr qint64 kGapNanoseconds = 1000000;
        const qint64 since =
            session->sinceTake.isValid() ? session->sinceTake.nsecsElapsed() : kGapNanoseconds;
        if (since < kGapNanoseconds && session->line->bridge.pendingSize() < ConsoleBridge::kBatchLimit) {
            if (!session->takeLater.isActive()) session->takeLater.start();
            return;
        }
    }
    session->takeLater.stop();
    session->sinceTake.start();
    session->line->bridge.takeOutput(session->batch,
                               all ? std::numeric_limits<qsizetype>::max() : ConsoleBridge::kBatchLimit);
    if (!session->batch.isEmpty() && !closing) appendConsole(session->batch);
}

void ProgramRunState::showInputPrompt(const QString& prompt) {
    // Whatever was printed before the prompt shows before it, however much waits.
    flushConsole(true);
    if (closing) return;
    setConsoleInputWaiting(true);
    if (!prompt.isEmpty()) appendConsole(prompt + QLatin1Char(' '));
    // A run that waits unseen looks hung (a debug run shows the debugger): its question and input row come
    // forward; the debugger keeps its state in the engine for when the user goes back.
    if (window.showConsole) window.showConsole();
}

void ProgramRunState::submitConsoleInput(const QString& line) {
    // The answer to a prompt continues the prompt's row; any other echo starts a row of its own.
    if (fields.consoleInputWaiting)
        appendConsole(QStringLiteral("> ") + line + QLatin1Char('\n'));
    else
        appendConsoleLine(QStringLiteral("> ") + line);
    if (!fields.consoleInputWaiting) return; // nothing waits: echoed and dropped
    setConsoleInputWaiting(false);
    if (session) session->line->bridge.answer(line);
}

void ProgramRunState::reportExecutionError(const QString& description, std::optional<std::int64_t> line,
                                           const QString& fileName, const QString& callStack) {
    appendConsoleLine(QStringLiteral("\n[ERROR] [") + fileName + QStringLiteral("] ") + description, false);
    if (!callStack.isEmpty()) appendConsoleLine(callStack, false);
    writeAppLog(QStringLiteral("Execution error in ") + fileName + QStringLiteral(": ") + description,
                LogLevel::error, window.logThreshold(), window.projectFolder());
    if (line) {
        ConsoleError error;
        error.message = description;
        error.line = *line;
        error.fileName = fileName;
        fields.consoleErrors.push_back(std::move(error));
        Q_EMIT consoleChanged();
    }
    window.showError(fileName, line);
}

ProgramRunState::~ProgramRunState() {
    closing = true;
    if (reading) {
        reading->stop.store(true);
        reading->thread->join();
        reading.reset();
    }
    // Held here: a block served while the run ends may let the window's own hold go.
    const auto running = session;
    if (running) {
        // Closing the window stops its program; blocks the run waits on are still served meanwhile. A run
        // held in a call that never looks at the stop is waited for no longer than the ceiling: the
        // process takes it over, and stops and joins it as it ends.
        stop();
        const auto ceiling = std::chrono::steady_clock::now() + kClosingCeiling;
        while (!running->line->done.load() && std::chrono::steady_clock::now() < ceiling) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // From here the run reaches no window, whether it is joined or handed over.
    {
        std::lock_guard held(link->lock);
        link->state = nullptr;
    }
    if (running) {
        if (running->line->done.load())
            running->thread->join();
        else
            running->thread->handOver();
        session.reset();
    }
}

} // namespace tolvarine
