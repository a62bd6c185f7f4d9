#include "app/WindowRouter.h"

#include "app/AppMenus.h"
#include "app/MainWindow.h"
#include "app/ShellWidgets.h"
#include "app/WindowPrompts.h"
#include "app/welcome/AboutWindow.h"
#include "app/welcome/DocumentationWindow.h"
#include "app/welcome/SettingsWindow.h"
#include "app/welcome/WelcomeWindow.h"
#include "ide/editor/Capsule.h"
#include "ide/state/AppSettings.h"
#include "ide/state/LaunchCoordinator.h"
#include "packaging/RuntimeSession.h"
#include "packaging/RuntimeWindow.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

WindowRouter* sharedRouter = nullptr;

// A package's window answers only closing keys: the IDE's commands (a new project, settings) have no
// place in a package's process.
void installRuntimeShortcuts(QWidget& window, WindowRouter& router) {
    for (QKeySequence::StandardKey key : {QKeySequence::Close, QKeySequence::Quit}) {
        auto* action = new QAction(&window);
        action->setShortcuts(key);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, &window, [&window] { window.close(); });
        window.addAction(action);
    }
    // A package's texts send its user to the settings (a mail account, a key): the key opens them here
    // too, where no main window and no menu bar is.
    auto* settings = new QAction(&window);
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    settings->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(settings, &QAction::triggered, &router, [&router] { router.openSettings(); });
    window.addAction(settings);
}

} // namespace

WindowRouter& WindowRouter::shared() {
    if (!sharedRouter) sharedRouter = new WindowRouter(LaunchCoordinator::shared()); // lives to the end
    return *sharedRouter;
}

WindowRouter::WindowRouter(LaunchCoordinator& launch, QObject* parent) : QObject(parent), launch(launch) {
    if (!sharedRouter) sharedRouter = this;
    // Opening a project from outside works whatever windows are open, also with only the welcome window.
    // A package's process takes only its own package: no project window in a process that ends with the
    // package's window.
    connect(&launch, &LaunchCoordinator::openProjectRequested, this, [this](const QString& path) {
        if (!this->launch.isRuntimeMode()) openMain(path);
    });
    // A package never runs inside this process's windows: it gets a process of its own, so that its end
    // cannot close a project window. Only a second start of this process's own package, while it runs,
    // brings its window to the front; a package's process starts no other.
    connect(&launch, &LaunchCoordinator::openTAppRequested, this, [this](const QString& path) {
        if (this->launch.isRuntimeMode()) {
            if (projectKey(path) != projectKey(this->launch.runtimeURL())) return;
            if (RuntimeWindow* window = runtimeWindow()) {
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
                window->show();
                window->raise();
                window->activateWindow();
                return;
            }
        }
        startPackageProcess(path);
    });
    connect(&launch, &LaunchCoordinator::laterStartArrived, this, [this](const QStringList& paths) {
        // A package's process hears only of its own package (above).
        if (this->launch.isRuntimeMode()) return;
        openPlainProjects(paths);
        // A later start without paths brings up a welcome window, as a first start would.
        if (paths.isEmpty()) openWelcome();
    });
}

bool WindowRouter::startPackageProcess(const QString& package) {
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), {package});
}

QString WindowRouter::packageInstanceName(const QString& ideInstance, const QString& package) {
    const QByteArray digest =
        QCryptographicHash::hash(projectKey(package).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return ideInstance + QStringLiteral(".app-") + QLatin1String(digest);
}

RuntimeWindow* WindowRouter::runtimeWindow() const {
    return runtime && runtime->isVisible() ? runtime.data() : nullptr;
}

bool WindowRouter::isPlainProjectFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.suffix() != QLatin1String("tolvarine") &&
           QFileInfo::exists(info.absoluteFilePath() + QStringLiteral("/Tolvarine.project"));
}

void WindowRouter::openPlainProjects(const QStringList& paths) {
    for (const QString& path : paths)
        if (isPlainProjectFolder(path)) openMain(path);
}

WindowRouter::~WindowRouter() {
    if (sharedRouter == this) sharedRouter = nullptr;
}

QString WindowRouter::projectKey(const QString& path) {
    if (path.isEmpty()) return {};
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QWidget* WindowRouter::makeRuntimeWindow() {
    auto* window = new RuntimeWindow(launch.runtimeURL(), AppSettings::shared());
    // A packaged program is asked about personal data in its own window, as in the IDE.
    window->session().setPrompts(std::make_unique<WindowPrompts>(window));
    // Once the run is over, a later start of the package runs it anew in a window of its own.
    connect(&window->session(), &RuntimeSession::changed, this, [this, window] {
        if (window->session().hasEnded()) launch.stopListening();
    });
    runtime = window;
    return window;
}

QWidget* WindowRouter::openWelcome() {
    QWidget* window = nullptr;
    if (launch.isRuntimeMode() && !launch.runtimeURL().isEmpty()) {
        // Opened once, at the start of a package's process.
        if (runtime) return runtime;
        window = makeRuntimeWindow();
        installRuntimeShortcuts(*window, *this);
    } else {
        auto* welcome = new WelcomeWindow();
        connect(welcome, &WelcomeWindow::openProjectRequested, this,
                [this](const QString& folder) { openMain(folder); });
        connect(welcome, &WelcomeWindow::documentationRequested, this, [this] { openDocumentation(); });
        window = welcome;
        installShortcuts(*window, *this);
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    welcomes.push_back(window);
    window->show();
    // A project recorded at launch opens once, the first time a welcome page shows.
    if (!launch.isRuntimeMode() && !launch.projectToOpenInIDE().isEmpty()) {
        const QString project = launch.projectToOpenInIDE();
        launch.setProjectToOpenInIDE(QString());
        openMain(project);
    }
    return window;
}

MainWindow* WindowRouter::openMain(const QString& projectFolder) {
    const QString key = projectKey(projectFolder);
    if (!key.isEmpty())
        if (MainWindow* existing = mainWindowFor(key)) {
            existing->show();
            existing->raise();
            existing->activateWindow();
            return existing;
        }
    auto* window = new MainWindow(key, *this);
    installMenus(*window, *this);
    mains.push_back(window);
    window->show();
    window->openProject();
    window->raise();
    window->activateWindow();
    Q_EMIT mainWindowOpened(window);
    return window;
}

MainWindow* WindowRouter::mainWindowFor(const QString& projectFolder) const {
    const QString key = projectKey(projectFolder);
    for (MainWindow* window : mainWindows())
        if (window->projectFolder() == key) return window;
    return nullptr;
}

void WindowRouter::forgetMainWindow(const MainWindow* window) {
    mains.removeIf([window](const QPointer<MainWindow>& open) { return open.data() == window; });
}

QList<MainWindow*> WindowRouter::mainWindows() const {
    QList<MainWindow*> open;
    for (const QPointer<MainWindow>& window : mains)
        if (window) open << window.data();
    return open;
}

QList<QWidget*> WindowRouter::welcomeWindows() const {
    QList<QWidget*> open;
    for (const QPointer<QWidget>& window : welcomes)
        if (window && window->isVisible()) open << window.data();
    return open;
}

void WindowRouter::showSingle(QPointer<QWidget>& slot, const std::function<QWidget*()>& make) {
    if (!slot) {
        QWidget* window = make();
        window->setAttribute(Qt::WA_DeleteOnClose);
        installShortcuts(*window, *this);
        slot = window;
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

void WindowRouter::openDocumentation() {
    // The window sizes itself to the screen it opens on.
    showSingle(documentation, [] { return new DocumentationWindow(); });
}

void WindowRouter::openAbout() {
    showSingle(about, [] { return new AboutWindow(); });
}

void WindowRouter::openSettings() {
    showSingle(settings, [] { return new SettingsWindow(AppSettings::shared()); });
}

void WindowRouter::chooseProject(QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Open Project"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setDirectory(AppSettings::shared().projectPanelFolder());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        AppSettings::shared().rememberProjectPanelChoice(path);
        if (!path.isEmpty()) openMain(path);
    });
    dialog->show();
}

void WindowRouter::start(const QStringList& paths) {
    launch.openPaths(paths);
    launch.finishLaunching();
    openWelcome();
    openPlainProjects(paths);
}

} // namespace tolvarine
