#pragma once
// One run of a package or a project folder outside the IDE, and the state the runtime window shows for
// it: console, status, input row, program name. The run thread never touches this state: it queues
// events that the GUI thread applies in order, many at a time, so a program that prints fast never
// blocks the window. A package is opened on the run thread and unpacked into a private "TApp-" folder,
// which is removed whichever way the run ends, before the application is asked to quit.
//
// A normal end quits the application at once when the program showed no console output, or when it
// showed a form window (its last one closed, the user is done with it). A program that printed and
// ended keeps its window open with the output and the finished line until the user closes it: quitting
// then would take the output away before anyone read it.
//
// Opening a package asks the user nothing, and its program runs with the user's rights (files, network):
// any copy of the program opens any package. It reaches what an IDE run reaches from the user's
// settings: the same question before personal data (the same kept answers) and the mail account. A
// package's Storage file lives in a lasting folder of that app's own (see storageFolderFor), since its
// unpacked folder is new at every start.

#include "packaging/PackageFormat.h"
#include "packaging/RuntimeConsole.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvarine {

class AppSettings;
class QtRunHost;
class RunThread;
class StatePrompts;

// The folder in which a package's Storage file lives between its runs: "App Storage/<key>" in the
// settings folder, the key being the package's projectId when it is a plain name, else a digest of it
// (of the app's name when the id is empty).
QString storageFolderFor(const AppSettings& settings, const TAppExporter::Manifest& manifest);

class RuntimeSession : public QObject {
    Q_OBJECT
public:
    // Ends the application with a status (0 after a normal end, the program's own after System.Exit).
    using Terminator = std::function<void(int status)>;

    // The package passphrase, the consent answers and the mail account come from `settings`, which
    // outlives the session. Nothing starts until startRun.
    RuntimeSession(QString projectURL, AppSettings& settings, QObject* parent = nullptr);
    // Stops a run that is still going (a waiting input gives up) and waits for its thread (see
    // setWhenRunOutlivesSession).
    ~RuntimeSession() override;

    // The default quits the Qt application.
    void setTerminator(Terminator terminator) { terminate = std::move(terminator); }
    // The window's questions (personal data); none: nobody is asked and access stays as the user last
    // answered, else denied. Set before startRun.
    void setPrompts(std::unique_ptr<StatePrompts> prompts);
    // Called by the destructor, instead of waiting on, when the stopped run has not ended within a
    // moment (a module waiting on a server that never answers); the process's own runtime ends the
    // process here. None: the destructor waits for the run.
    void setWhenRunOutlivesSession(std::function<void()> outlived) { whenOutlived = std::move(outlived); }

    const QString& projectURL() const { return projectURL_; }
    const QString& consoleOutput() const { return console_.text(); }
    RuntimeConsole& console() { return console_; }
    bool isRunning() const { return isRunning_; }
    bool hasError() const { return hasError_; }
    const QString& statusText() const { return statusText_; }
    double executionTime() const { return executionTime_; }
    bool consoleInputWaiting() const { return consoleInputWaiting_; }
    // A run was started and is over, whichever way it ended (the window stays or the application quits).
    bool hasEnded() const { return ended_; }
    // A form window of the program was shown during the run.
    bool showedFormWindow() const { return formShown; }
    const QString& programName() const { return programName_; }
    // Characters of output the run gave that the window has not taken yet.
    qsizetype pendingOutputSize() const;

    // The package's manifest name, or the file or folder name without its extension.
    void loadProgramName();

    // The package road when the path ends in ".tApp" exactly, else the folder road.
    void startRun();
    void startPackageRun();
    void startFolderRun();

    // The input field's submit: echoes the line and hands it to the waiting program. Ignored while no
    // input is awaited.
    void submitInput(const QString& text);
    // Asks the run to end (the window is closing): a waiting input gives up, the program stops at its
    // next statement. Returns at once.
    void stop();

Q_SIGNALS:
    // Any field above changed.
    void changed();
    // The console grew; the view scrolls to its end.
    void consoleAppended();

public:
    // What the run thread shares with the session, and the events it queues (RuntimeSession.cpp).
    struct Shared;
    struct Event;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startThread(std::function<void()> body);
    void endRun();
    void apply(const Event& event, QStringList& output);
    void flush();

    QString projectURL_;
    AppSettings& settings;
    RuntimeConsole console_;
    bool isRunning_ = false;
    bool hasError_ = false;
    QString statusText_ = QStringLiteral("Starting...");
    double executionTime_ = 0;
    bool consoleInputWaiting_ = false;
    bool ended_ = false;
    bool formShown = false;
    QString programName_;
    // The package's manifest as loadProgramName read it: the run decodes it no second time.
    std::optional<TAppExporter::Manifest> manifest;
    Terminator terminate;
    std::function<void()> whenOutlived;
    std::unique_ptr<StatePrompts> prompts;
    std::unique_ptr<QtRunHost> host;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<RunThread> thread;
};

} // namespace tolvarine
