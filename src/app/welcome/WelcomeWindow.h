#pragma once
// The welcome window: header, the "get started" cards (New Project, Open Project, Documentation) and the
// scrolling example gallery. It keeps no data beyond the example catalogue and never touches an
// AppState.
//
// Interface for the app shell:
//   auto* welcome = new WelcomeWindow;            // a top-level window of fixed size 500 x 720
//   connect(welcome, &WelcomeWindow::openProjectRequested, ..., [](QString folder) { open "main" });
//   connect(welcome, &WelcomeWindow::documentationRequested, ..., [] { open "documentation" });
//   welcome->show();
// After it has asked for a main window (a project opened, created or made from an example) the window
// closes itself; it stays open when a panel is cancelled or the documentation is opened. The shell's
// "New Project..." and "Open Project..." menu items may call `showNewProjectPanel()` and
// `showOpenProjectPanel()` on a new welcome window. Project creation problems are shown in a warning
// box; the project still opens when its folder exists.

#include "app/welcome/ExampleCatalog.h"
#include "app/welcome/ProjectCreation.h"

#include <QWidget>
#include <functional>

namespace tolvarine {

// What a file panel asks (tests answer it without a dialog).
struct PathRequest {
    enum class Kind { openProject, newProject, exampleProject };
    Kind kind = Kind::openProject;
    QString title;
    QString message;
    QString proposedName; // save panels only
};

class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    // Answers a request with the chosen path, or the empty text when the user cancelled.
    using PathChooser = std::function<void(const PathRequest&, std::function<void(const QString&)>)>;

    explicit WelcomeWindow(QWidget* parent = nullptr);

    // Replaces the file panels (tests).
    void setPathChooser(PathChooser chooser) { pathChooser = std::move(chooser); }
    // What the last creation did (tests and the shell's logging).
    const ProjectCreationResult& lastCreation() const { return lastCreationResult; }

public Q_SLOTS:
    void showNewProjectPanel();
    void showExampleProjectPanel(const QString& name, const QString& key);
    void showOpenProjectPanel();

Q_SIGNALS:
    // Open (or bring to the front) the main window of this folder.
    void openProjectRequested(const QString& folder);
    void documentationRequested();

private:
    void createProject(const QString& folder, const QString& program);
    void openProject(const QString& folder);
    QWidget* buildHeader();
    QWidget* buildGetStarted();
    QWidget* buildExamples();

    PathChooser pathChooser;
    ProjectCreationResult lastCreationResult;
};

} // namespace tolvarine
