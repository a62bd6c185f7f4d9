#pragma once
// The runs of one main IDE window and its console: the console text and its input handshake, the run
// errors, whether a run is under way and how long the last one took, the debugger's engine and what a
// stopped run held. The views of the console, the debugger and the runs reach it through the window's
// `program()`; the window (AppState) owns it, and it reaches back to the window only through
// ProgramRunWindow. GUI thread, except the body of a run.

#include "ide/state/AppSettings.h"
#include "ide/state/AppStateRecords.h"
#include "ide/state/LineEnds.h"
#include "ide/state/StateFields.h"
#include "ide/state/StatePrompts.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine {

class DebugEngine;
class Interpreter;
class MailClientState;
class RunHost;
class SlicedRelease;
class VariableInspector;
struct InspectedVariable;
enum class LogLevel;

// Lists of errors have no equality: every assignment of them announces.
inline bool fieldEquals(const std::vector<ConsoleError>&, const std::vector<ConsoleError>&) {
    return false;
}

// X(group, type, field, setter, default): the group names the changed signal ("run" -> runChanged).
#define TOLVARINE_PROGRAM_RUN_FIELDS(X)                                                                      \
    X(console, std::vector<ConsoleError>, consoleErrors, setConsoleErrors, {})                               \
    X(console, bool, consoleInputWaiting, setConsoleInputWaiting, false)                                     \
    X(run, bool, isRunning, setIsRunning, false)                                                             \
    X(run, double, executionTime, setExecutionTime, 0.0)

// What a run needs of its window: the document in the editor, the project, and the window's own steps
// around a run.
struct ProgramRunWindow {
    // The document in the editor: its text, name, file (empty: never saved) and tab.
    std::function<const QString&()> documentText;
    std::function<const QString&()> documentName;
    std::function<const QString&()> documentPath;
    std::function<std::optional<QUuid>()> documentTab;
    // The open project's folder (none: no project), its name, and the level its log keeps.
    std::function<std::optional<QString>()> projectFolder;
    std::function<QString()> projectName;
    std::function<LogLevel()> logThreshold;
    // The window's styles as the style file writes them: every run starts with this text.
    std::function<std::string()> styleFileText;
    // A run reads the files as saved and runs what the editor shows: the changes other programs made to
    // open files are taken in (or asked about), then every tab with unsaved edits is written. False when
    // the user cancelled a question: no run starts.
    std::function<bool()> saveAllTabs;
    // The bottom panel shows the debugger.
    std::function<void()> showDebugger;
    // The bottom panel shows the console (a run waits for the user's input there).
    std::function<void()> showConsole;
    // The file of a run error comes into the editor (found by name), scrolled to the error's line when it
    // has one.
    std::function<void(const QString& fileName, std::optional<std::int64_t> line)> showError;
};

class ProgramRunState : public QObject {
    Q_OBJECT
public:
    // `mail` is the window's and outlives the state. `runHost` null: a QtRunHost of the
    // state's own; the console keeps `consoleLineLimit` lines, the newest.
    ProgramRunState(ProgramRunWindow window, MailClientState& mail, AppSettings& settings,
                    StatePrompts& prompts, std::function<void(Interpreter&)> registerModules,
                    RunHost* runHost, qsizetype consoleLineLimit);
    // A run still under way is stopped, and waited for up to kClosingCeiling before the state goes; one
    // still held then (in a call that never looks at the stop) is left to the process, which stops and
    // joins every run as it ends.
    ~ProgramRunState() override;
    static constexpr std::chrono::milliseconds kClosingCeiling{2000};

#define TOLVARINE_PROGRAM_RUN_ACCESSORS(group, type, name, setter, fallback)                                 \
    TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, group##Changed)
    TOLVARINE_PROGRAM_RUN_FIELDS(TOLVARINE_PROGRAM_RUN_ACCESSORS)
#undef TOLVARINE_PROGRAM_RUN_ACCESSORS

    // The window's debugger engine, the same for the window's whole life.
    DebugEngine& debugEngine() const {
        return *engine;
    }
    // Lines of the run errors that belong to the file in the editor.
    std::vector<std::int64_t> currentFileErrorLines() const;
    // The file in the editor loses its error markers (new code replaced it), or gains one at `line`.
    void dropCurrentFileErrors();
    void markCurrentFileError(const QString& description, std::int64_t line);
    // The line the debugger is paused at, when it is paused in the file in the editor: the paused-line
    // marker of one file never shows in another.
    std::optional<std::int64_t> debugPausedLine() const;
    // The file's lines moved in the editor (`change`, see LineEnds.h) while the debugger shows a run that
    // read them as they were: the paused-line marker follows its statement. The caller then hands the
    // engine the breakpoints the edit moved (DebugEngine::setBreakpoints, or runLinesChanged when none
    // moved), which it takes into the run's numbering through lineInRun.
    void linesMoved(const QString& fileName, const ChangedLines& change);
    // Whether an edit of the file has a marker of the run's to move.
    bool followsEdits(const QString& fileName) const;
    // Where the run's line `line` of `fileName` stands now, after the edits made to the file since the run
    // started (the debugger's badge and call stack, as the paused-line marker).
    std::int64_t lineSinceRun(const std::string& fileName, std::int64_t line) const;
    // The other way: where a line of `fileName` as the editor numbers it now stood in the text the run
    // read (none for a line typed since), which is where the run takes a breakpoint on it.
    std::optional<std::int64_t> lineInRun(const std::string& fileName, std::int64_t line) const;

    // ---- Console -------------------------------------------------------------------------------------
    // The console text the window holds: the newest lines, at most `consoleLineLimit` of them and at most
    // kConsoleCharacterLimit characters.
    const QString& consoleOutput() const {
        return console.text;
    }
    // Lines dropped from the start of the console text since it was last set.
    qint64 consoleDroppedLines() const {
        return console.dropped;
    }
    qsizetype consoleLineLimit() const {
        return lineLimit;
    }
    // Counts the replacements of the console text (a view that mirrors it knows when to start over).
    quint64 consoleResets() const {
        return console.resets;
    }
    // Replaces the console text (a run's start, Clear); announced by consoleChanged.
    void setConsoleOutput(QString text);
    // Appends to the console text (announced by consoleAppended, not consoleChanged); when the text then
    // holds more lines than the limit, the earliest are dropped.
    void appendConsole(const QString& text);
    // Appends a line of the IDE's own (a banner, an error, a warning) on a row of its own: a row the
    // program left open is ended first. `trailingLineEnd` false leaves the line open, as the run's closing
    // banner is.
    void appendConsoleLine(const QString& line, bool trailingLineEnd = true);
    // Takes the last whole line that reads `line` out of the console (a report of the IDE's own that no
    // longer holds); false when there is none.
    bool removeConsoleLine(const QString& line);
    // The console panel's submit: echoes the line and hands it to a program waiting for it.
    void submitConsoleInput(const QString& line);

    // ---- Runs ----------------------------------------------------------------------------------------
    // The text a run would execute: "Main.code" of the project as on disk, else the editor text.
    QString programSource() const;
    // What the Run command does: a debug run when the source names Stop as a word or a breakpoint
    // exists, a plain run otherwise.
    void runCommand();
    // Nothing happens while a run of this window is under way.
    void run();
    void runDebug(bool fromFirstLine);
    void runAndDebugFromFirstLine();
    // Ends the run: a paused one at once, a waiting one at once, a running one before its next statement.
    void stop();
    // Whether the file in the editor is the one the latest run of this window ran (the debugger's
    // variables are then that file's).
    bool currentFileRan() const;
    // What a run ended by Stop held when it stopped (the debugger's own list is emptied by a stop); none
    // while a run goes on or after a run that ended otherwise. Set before `runChanged` announces the end.
    const VariableInspector* stoppedRunVariables() const {
        return stoppedVariables.get();
    }
    // Console line, error marker, log line and scroll of a failed run; `line` none for errors without one.
    void reportExecutionError(const QString& description, std::optional<std::int64_t> line,
                              const QString& fileName, const QString& callStack);
    // The window is closing: from now on a run's end and output change nothing.
    void windowClosing() {
        closing = true;
    }

Q_SIGNALS:
    // A reset of the console text, its errors or its input flag.
    void consoleChanged();
    // Text appended at the end of the console.
    void consoleAppended(const QString& text);
    void runChanged();
    // An edit moved lines that the debugger shows of the run (see linesMoved).
    void runLinesMoved();

private:
    struct Fields {
#define TOLVARINE_PROGRAM_RUN_MEMBER(group, type, name, setter, fallback) type name = fallback;
        TOLVARINE_PROGRAM_RUN_FIELDS(TOLVARINE_PROGRAM_RUN_MEMBER)
#undef TOLVARINE_PROGRAM_RUN_MEMBER
    };
    struct WindowLink;
    struct RunLine;
    struct RunSession;
    struct RunStart;
    struct RunEnd;

    // The text a run executes, as UTF-8 bytes, its file name and the file it reads (empty for an editor
    // text never saved).
    struct SelectedSource {
        std::string bytes;
        QString fileName;
        QString path;
    };
    // Where a run may take its source from, copied on the window's thread: the project's Main.code (none
    // without a project) and the document in the editor.
    struct SourceChoice {
        std::optional<QString> mainPath;
        QString editorText;
        QString editorName;
        QString editorPath;
    };
    SourceChoice sourceChoice() const;
    // Any thread. The source a run takes; none when `stopRequested` answered true during the read.
    static std::optional<SelectedSource> selectedSource(const SourceChoice& choice,
                                                        const std::function<bool()>& stopRequested = {});
    // What a run starts as: a plain run, a debug run, or the Run command's choice, made on the source.
    enum class RunKind { plain, debug, byText };
    // A run's source is read on a thread of its own, the run starting when the bytes are there: a
    // Main.code of hundreds of megabytes never holds the window, and Stop ends the read.
    struct SourceRead;
    void startRun(RunKind kind, bool fromFirstLine);
    void sourceReady(std::optional<SelectedSource> source, bool namesStop);
    // Run thread: whether the running program may reach this personal data (asks the user once).
    bool personalDataConsent(PersonalData which, const std::atomic<bool>& stop, const QString& projectName);
    void runEnded(RunEnd& end);
    void showInputPrompt(const QString& prompt);
    // One batch of the run's waiting output into the console (the bridge queues the next), or all of it.
    void flushConsole(bool all = false);
    // Changes whenever the mail store is written (its log first, then the file itself at a checkpoint).
    QString mailStoreMark() const;

    ProgramRunWindow window;
    MailClientState& mail;
    AppSettings& settings;
    StatePrompts& prompts;
    const std::function<void(Interpreter&)> registerModules;
    const qsizetype lineLimit;
    Fields fields;
    struct ConsoleText {
        QString text;
        qsizetype lines = 0; // line ends in `text`
        qint64 dropped = 0;
        quint64 resets = 0;
    } console;
    std::unique_ptr<SourceRead> reading;
    // Shared with the runs, which may outlive the window (see the destructor).
    std::shared_ptr<WindowLink> link;
    std::shared_ptr<RunHost> ownRunHost;
    RunHost* runHost;
    std::shared_ptr<DebugEngine> engine;
    std::shared_ptr<RunSession> session;
    // The file the latest run ran: its path, or the tab of an editor text never saved.
    struct RanFile {
        QString path;
        std::optional<QUuid> tabId;
    } ranFile;
    std::unique_ptr<VariableInspector> stoppedVariables;
    // Rows the debugger and stoppedVariables let go, freed a slice per turn of the event loop.
    void letGo(std::vector<InspectedVariable> rows);
    void releaseSlice();
    std::unique_ptr<SlicedRelease> released;
    bool releasing = false;
    // The edits of the debug run under way, by file name: the run's lines are those it read.
    std::vector<std::pair<QString, ChangedLines>> movedSinceRun;
    bool closing = false;
};

} // namespace tolvarine
