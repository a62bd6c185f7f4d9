#pragma once
// Opens the IDE's windows by what they show, the way every part of the IDE asks for one: a welcome
// window (any number), one main window per project folder (asking again brings it to the front), and
// the single documentation, about and settings windows. It also takes the paths the file manager and
// later starts hand to the program (through the launch coordinator). The windows themselves are the
// welcome folder's. A package runs in a process of its own, whose router is in runtime mode: its one
// window shows the package's run in place of the welcome page, and its end never touches an IDE window.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QMainWindow;
class QWidget;

namespace tolvarine {

class LaunchCoordinator;
class MainWindow;
class RuntimeWindow;

class WindowRouter : public QObject {
    Q_OBJECT
public:
    // The router of the process (made by the program's start; tests make their own).
    static WindowRouter& shared();
    explicit WindowRouter(LaunchCoordinator& launch, QObject* parent = nullptr);
    ~WindowRouter() override;

    // ---- The windows ---------------------------------------------------------------------------------
    // A new welcome window (in runtime mode it shows the package's run in place of the welcome page).
    QWidget* openWelcome();
    // The main window of a project folder, made when none shows it yet, and brought to the front. An empty
    // path gives a window without a project.
    MainWindow* openMain(const QString& projectFolder);
    void openDocumentation();
    void openAbout();
    void openSettings();
    // The "Open Project" panel (not modal); the chosen folder opens in its main window.
    void chooseProject(QWidget* parent);

    // The open main windows, oldest first.
    QList<MainWindow*> mainWindows() const;
    // A main window being taken down is no longer one of them: while its run ends it serves events, and
    // nothing that finds windows here may read its half-gone state meanwhile.
    void forgetMainWindow(const MainWindow* window);
    MainWindow* mainWindowFor(const QString& projectFolder) const;
    // The open welcome windows, oldest first.
    QList<QWidget*> welcomeWindows() const;
    QWidget* documentationWindow() const { return documentation; }
    QWidget* aboutWindow() const { return about; }
    QWidget* settingsWindow() const { return settings; }

    // ---- Start-up ------------------------------------------------------------------------------------
    // The program's start: records the paths of the command line, finishes launching and shows the first
    // welcome window, which opens the recorded project.
    void start(const QStringList& paths);

    // A folder holding "Tolvarine.project" without the ".tolvarine" extension: the file manager never routes
    // it, but given on the command line it opens as a project.
    static bool isPlainProjectFolder(const QString& path);

    // The canonical form of a project path, by which windows are told apart.
    static QString projectKey(const QString& path);

    // ---- Packages ------------------------------------------------------------------------------------
    // Starts the program again for the package, detached: its run lives and ends in that process. False
    // when it could not be started.
    static bool startPackageProcess(const QString& package);
    // The socket by which a later start of the same package finds the process running it, beside the
    // IDE's own socket `ideInstance`.
    static QString packageInstanceName(const QString& ideInstance, const QString& package);
    // The window running the package of this process (runtime mode), while it is open.
    RuntimeWindow* runtimeWindow() const;

Q_SIGNALS:
    void mainWindowOpened(tolvarine::MainWindow* window);

private:
    QWidget* makeRuntimeWindow();
    void showSingle(QPointer<QWidget>& slot, const std::function<QWidget*()>& make);
    void openPlainProjects(const QStringList& paths);

    LaunchCoordinator& launch;
    QList<QPointer<MainWindow>> mains;
    QList<QPointer<QWidget>> welcomes;
    QPointer<QWidget> documentation;
    QPointer<QWidget> about;
    QPointer<QWidget> settings;
    QPointer<RuntimeWindow> runtime;
};

} // namespace tolvarine
