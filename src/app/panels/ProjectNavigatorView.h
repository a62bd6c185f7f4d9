#pragma once
// The left panel of a main window: a Files / Mail switch, and on the file side the project's name, the
// buttons for a new file and a new folder and the project tree (or "No project open").
//
//   ProjectNavigatorView(AppState& appState, QWidget* parent)
//   The side shown is the state's `navigatorMode`; the panel keeps no state of its own and follows the
//   state's project (name, folder, tree, selected entry) at once.
//   setMailView(widget): the window's mail inbox for the mail side (the panel takes it over); until
//   then the mail side shows a placeholder.
//   setMailFetched(bool): the window tells whether a mail fetch of this window has completed.
//
// Signals:
//   itemOpened(item)        a file entry of the tree was opened through the state
//   mailRefreshRequested()  the user switched to the mail side while a project is open, an incoming
//                           mail host is set and no fetch has completed yet: the window starts the fetch
//                           and its refresh timer

#include "ide/state/AppStateRecords.h"

#include <QWidget>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace tolvarine {

class AppState;
class FileTreeView;
class ModeSwitch;

class ProjectNavigatorView : public QWidget {
    Q_OBJECT
public:
    ProjectNavigatorView(AppState& appState, QWidget* parent = nullptr);

    void setMailView(QWidget* view);
    void setMailFetched(bool fetched) { mailFetched = fetched; }

    // For tests and the window's own wiring.
    ModeSwitch& modeSwitch() const { return *switcher; }
    FileTreeView& tree() const { return *tree_; }
    QToolButton& newFileButton() const { return *newFile; }
    QToolButton& newFolderButton() const { return *newFolder; }
    QString shownTitle() const;
    bool showsPlaceholder() const;
    bool showsMail() const;
    // What pressing a mode button does.
    void pressMode(int index);

Q_SIGNALS:
    void itemOpened(const tolvarine::ProjectFileItem& item);
    void mailRefreshRequested();

private:
    void follow();

    AppState& state;
    ModeSwitch* switcher;
    QStackedWidget* sides;
    QStackedWidget* fileContent;
    QWidget* mailSide;
    QWidget* mailView = nullptr;
    QLabel* title;
    QToolButton* newFile;
    QToolButton* newFolder;
    FileTreeView* tree_;
    bool mailFetched = false;
};

} // namespace tolvarine
