#pragma once
// The strip across the top of a main window: navigator toggle, Run, Debug, Stop and Export, the
// documentation button, the project search field and the inspector toggle. Its buttons act on their
// own window's subjects: its layout, its runs, its project (Export needs one) and its project search.

#include <QWidget>

class QToolButton;

namespace tolvarine {

class OpenProject;
class ProgramRunState;
class SearchState;
class WindowLayout;
class WindowRouter;

class ToolbarView : public QWidget {
    Q_OBJECT
public:
    ToolbarView(WindowLayout& layout, ProgramRunState& runs, OpenProject& project, SearchState& searchState,
                WindowRouter& router, QWidget* parent = nullptr);

    QToolButton& navigatorToggle() const { return *navigator; }
    QToolButton& inspectorToggle() const { return *inspector; }
    QToolButton& runButton() const { return *run; }
    QToolButton& debugButton() const { return *debug; }
    QToolButton& stopButton() const { return *stop; }
    QToolButton& exportButton() const { return *exportApp; }
    QToolButton& documentationButton() const { return *documentation; }
    QWidget& searchField() const { return *search; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    WindowLayout& windowLayout;
    ProgramRunState& runs;
    OpenProject& project;
    QToolButton* navigator = nullptr;
    QToolButton* run;
    QToolButton* debug;
    QToolButton* stop;
    QToolButton* exportApp;
    QToolButton* documentation;
    QWidget* search;
    QToolButton* inspector = nullptr;
};

} // namespace tolvarine
