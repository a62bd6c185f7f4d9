#pragma once
// The strip across the top of a main window: navigator toggle, Run, Debug, Stop and Export, the
// documentation button, the project search field and the inspector toggle. Its buttons act on their
// own window's state.

#include <QWidget>

class QToolButton;

namespace tolvarine {

class AppState;
class WindowRouter;

class ToolbarView : public QWidget {
    Q_OBJECT
public:
    ToolbarView(AppState& state, WindowRouter& router, QWidget* parent = nullptr);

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

    AppState& state;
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
