#pragma once
// Where requests that arrive before the IDE has a window are kept: a package to run in runtime mode, a
// project folder to open first. Files opened from the file manager arrive as command-line paths; a second
// start of the program hands its paths to the first over a local socket, and they arrive as requests
// after launch.

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;

namespace tolvarine {

// What sets one person's IDE apart from another's: the user, the display its windows show on (the Wayland
// display when there is one, else the X11 display) and the user's private runtime folder.
struct InstanceKey {
    QString user;
    QString display;
    QString runtimeFolder;

    // From USER (else the user id), WAYLAND_DISPLAY or DISPLAY, and XDG_RUNTIME_DIR.
    static InstanceKey current();
    // The local socket a later start of the same key finds the IDE by: a file in the runtime folder (never
    // a shared temporary folder). Screens of one X11 display share it (":0" and ":0.1"). Empty when
    // there is no runtime folder.
    QString socketPath() const;
};

class LaunchCoordinator : public QObject {
    Q_OBJECT
public:
    // The one instance of the process, made with the defaults on first use.
    static LaunchCoordinator& shared();

    explicit LaunchCoordinator(QObject* parent = nullptr);
    ~LaunchCoordinator() override;

    const QString& runtimeURL() const { return runtimeURL_; }
    bool isRuntimeMode() const { return isRuntimeMode_; }
    const QString& projectToOpenInIDE() const { return projectToOpenInIDE_; }
    void setRuntimeURL(const QString& url);
    void setIsRuntimeMode(bool value);
    void setProjectToOpenInIDE(const QString& url);

    // A package by its exact extension ".tApp".
    static bool isPackagePath(const QString& path);

    // Sorts opened paths by their exact extension: ".tApp" packages and ".tolvarine" projects; others are
    // ignored. Before launch has finished they are recorded here (the last of a kind wins); after it they
    // are announced as openTAppRequested and openProjectRequested.
    void openPaths(const QStringList& paths);
    void finishLaunching();
    bool hasFinishedLaunching() const { return launched; }

    // A second start: hands the paths to a running instance listening at `serverName` (a socket path,
    // InstanceKey::socketPath) and answers true, or answers false when none runs.
    static bool handToRunningInstance(const QString& serverName, const QStringList& paths);
    // The first start: takes the paths of later starts (through openPaths). A few connections are read at a
    // time, each for a few seconds at most; a package beyond the first few of one hand-off is not started.
    bool listenForLaterStarts(const QString& serverName);
    // Later starts find no one here any more (they start on their own).
    void stopListening();

Q_SIGNALS:
    void changed();
    void openTAppRequested(const QString& path);
    void openProjectRequested(const QString& path);
    // A later start handed over these paths (announced before they are sorted; maybe none).
    void laterStartArrived(const QStringList& paths);

private:
    QString runtimeURL_;
    bool isRuntimeMode_ = false;
    QString projectToOpenInIDE_;
    bool launched = false;
    std::unique_ptr<QLocalServer> server;
    // Hand-off connections being read.
    int openHandOffs = 0;
};

} // namespace tolvarine
