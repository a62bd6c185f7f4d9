#include "app/WindowRouter.h"

#include "app/AppMenus.h"
#include "app/MainWindow.h"
#include "app/ShellWidgets.h"
#include "ide/editor/Capsule.h"
#include "ide/state/LaunchCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#if __has_include("app/welcome/WelcomeView.h")
#include "app/welcome/WelcomeView.h"
#define TOLVARINE_HAS_WELCOME 1
#endif
#if __has_include("app/welcome/DocumentationView.h")
#include "app/welcome/DocumentationView.h"
#define TOLVARINE_HAS_DOCUMENTATION 1
#endif
#if __has_include("app/welcome/AboutView.h")
#include "app/welcome/AboutView.h"
#define TOLVARINE_HAS_ABOUT 1
#endif
#if __has_include("app/welcome/AppSettingsView.h")
#include "app/welcome/AppSettingsView.h"
#define TOLVARINE_HAS_SETTINGS 1
#endif

namespace tolvarine {

namespace {

WindowRouter* sharedRouter = nullptr;

QWidget* standIn(const QString& symbol, const QString& title, const QString& hint, QWidget* parent) {
    QWidget* widget = makeEmptyPlaceholder(symbol, title, hint, parent);
    widget->setMinimumSize(420, 260);
    return widget;
}

// Until the welcome page is built: the way to open a project.
QWidget* welcomeStandIn(WindowRouter& router, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(14);
    auto* title = makeLabel(QStringLiteral("Tolvarine"), 28, QFont::Bold, TextStyle::primary, page);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* subtitle = makeLabel(QStringLiteral("Open a project folder to start."), 13, QFont::Normal,
                               TextStyle::secondary, page);
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    auto* open = new QPushButton(QStringLiteral("Open Project..."), page);
    open->setObjectName(QStringLiteral("openProject"));
    QObject::connect(open, &QPushButton::clicked, page, [&router, page] { router.chooseProject(page->window()); });
    column->addWidget(open);
    auto* docs = new QPushButton(QStringLiteral("Documentation"), page);
    QObject::connect(docs, &QPushButton::clicked, page, [&router] { router.openDocumentation(); });
    column->addWidget(docs);
    return page;
}

#define TOLVARINE_FACTORY(name, has, symbol, title, hint)                                                    \
    QWidget* name(WindowRouter& router, QWidget* parent) {                                                   \
        (void)router;                                                                                        \
        return standIn(QStringLiteral(symbol), QStringLiteral(title), QStringLiteral(hint), parent);         \
    }
#ifndef TOLVARINE_HAS_DOCUMENTATION
TOLVARINE_FACTORY(makeDocumentationView, , "book", "Documentation", "The guides are not part of this build.")
#endif
#ifndef TOLVARINE_HAS_ABOUT
TOLVARINE_FACTORY(makeAboutView, , "info.circle", "Tolvarine IDE", "A desktop IDE for the Tolvarine language.")
#endif
#ifndef TOLVARINE_HAS_SETTINGS
TOLVARINE_FACTORY(makeAppSettingsView, , "gearshape", "Settings", "The settings window is not part of this build.")
#endif
#undef TOLVARINE_FACTORY

} // namespace

WindowRouter& WindowRouter::shared() {
    if (!sharedRouter) sharedRouter = new WindowRouter(LaunchCoordinator::shared()); // lives to the end
    return *sharedRouter;
}

WindowRouter::WindowRouter(LaunchCoordinator& launch, QObject* parent) : QObject(parent), launch(launch) {
    if (!sharedRouter) sharedRouter = this;
    // Opening a project from outside works whatever windows are open, also with only the welcome window.
    connect(&launch, &LaunchCoordinator::openProjectRequested, this, [this](const QString& path) { openMain(path); });
    connect(&launch, &LaunchCoordinator::openTAppRequested, this, [this](const QString& path) {
        this->launch.setRuntimeURL(path);
        this->launch.setIsRuntimeMode(true);
        if (welcomeWindows().isEmpty()) openWelcome();
    });
    connect(&launch, &LaunchCoordinator::changed, this, &WindowRouter::updateWelcomeContents);
    connect(&launch, &LaunchCoordinator::laterStartArrived, this, [this](const QStringList& paths) {
        openPlainProjects(paths);
        // A later start without paths brings up a welcome window, as a first start would.
        if (paths.isEmpty()) openWelcome();
    });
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

QWidget* WindowRouter::makeWelcomeContent(QWidget* parent) {
    if (launch.isRuntimeMode() && !launch.runtimeURL().isEmpty()) {
        // The runtime window of packages is not part of this build.
        QWidget* widget = standIn(QStringLiteral("shippingbox"), QFileInfo(launch.runtimeURL()).fileName(),
                                  QStringLiteral("Running exported apps is not available in this build."), parent);
        widget->setObjectName(QStringLiteral("runtime"));
        return widget;
    }
#ifdef TOLVARINE_HAS_WELCOME
    return makeWelcomeView(*this, parent);
#else
    return welcomeStandIn(*this, parent);
#endif
}

QMainWindow* WindowRouter::openWelcome() {
    auto* window = new QMainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Welcome to Tolvarine"));
    window->setObjectName(QStringLiteral("welcome"));
    installMenus(*window, *this);
    window->setCentralWidget(makeWelcomeContent(window));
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

void WindowRouter::updateWelcomeContents() {
    if (!launch.isRuntimeMode()) return;
    for (QMainWindow* window : welcomeWindows()) {
        if (window->centralWidget() && window->centralWidget()->objectName() == QLatin1String("runtime")) continue;
        window->setCentralWidget(makeWelcomeContent(window));
    }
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

QList<MainWindow*> WindowRouter::mainWindows() const {
    QList<MainWindow*> open;
    for (const QPointer<MainWindow>& window : mains)
        if (window) open << window.data();
    return open;
}

QList<QMainWindow*> WindowRouter::welcomeWindows() const {
    QList<QMainWindow*> open;
    for (const QPointer<QMainWindow>& window : welcomes)
        if (window) open << window.data();
    return open;
}

void WindowRouter::showSingle(QPointer<QMainWindow>& slot, const QString& title,
                              QWidget* (*make)(WindowRouter&, QWidget*), QSize size) {
    if (!slot) {
        auto* window = new QMainWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(title);
        installMenus(*window, *this);
        window->setCentralWidget(make(*this, window));
        if (size.isValid()) window->resize(size);
        slot = window;
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
}

void WindowRouter::openDocumentation() {
    showSingle(documentation, QStringLiteral("Documentation"), &makeDocumentationView, QSize(900, 700));
}

void WindowRouter::openAbout() {
    showSingle(about, QString(), &makeAboutView, QSize());
    about->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void WindowRouter::openSettings() {
    showSingle(settings, QStringLiteral("Settings"), &makeAppSettingsView, QSize());
}

void WindowRouter::chooseProject(QWidget* parent) {
    auto* dialog = new QFileDialog(parent, QStringLiteral("Open Project"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, false);
    dialog->setWindowModality(Qt::NonModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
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
