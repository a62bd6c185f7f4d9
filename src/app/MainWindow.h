#pragma once
// The window of one project folder: it owns the window's AppState and lays out the toolbar, the project
// navigator, the editor area (tab bar over the code editor, the project settings page or the "No file
// open" placeholder), the bottom panel, the inspector and the status bar. It answers the commands posted
// for it (or for every window), follows the debugger into the file where it paused and saves the
// project's open tabs when it closes.
//
// Panels of the panels folder. When these headers exist the window embeds their views; until then it
// shows a small stand-in. Each is a QWidget made with (what it shows, QWidget* parent): the navigator with
// the window's AppState, the search field and the results with its SearchState.
//   "app/panels/ProjectNavigatorView.h"  class ProjectNavigatorView  (left pane)
//   "app/panels/ProjectSearchField.h"    class ProjectSearchField    (in the toolbar, 200 wide)
//   "app/panels/SearchResultsView.h"     class SearchResultsView     (the bottom panel's Search tab)

#include "app/CommandBus.h"

#include <QMainWindow>
#include <QTextCursor>
#include <QUuid>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QSplitter;
class QStackedWidget;
class QTextDocument;

namespace tolvarine {

class AppState;
class BottomPanelView;
class DebugEngineObserver;
class EditorPlaceholder;
class FindBar;
class InspectorView;
class StatusBarView;
class TabBarView;
class ToolbarView;
class TolvarineEditorView;
class WindowPrompts;
class WindowRouter;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `projectFolder` empty: a window without a project.
    MainWindow(const QString& projectFolder, WindowRouter& router, QWidget* parent = nullptr);
    ~MainWindow() override;

    const QString& projectFolder() const { return folder; }
    AppState& state() const { return *state_; }
    ToolbarView& toolbar() const { return *toolbar_; }
    TabBarView& tabBar() const { return *tabBar_; }
    TolvarineEditorView& editor() const { return *editor_; }
    BottomPanelView& bottomPanel() const { return *bottom; }
    StatusBarView& statusBarView() const { return *status; }
    QWidget& navigator() const { return *navigator_; }
    QWidget& inspector() const { return *inspector_; }
    // The inspector panel while it is shown, else null.
    InspectorView* inspectorView() const { return inspectorView_; }
    // What the editor area shows now: the editor, the placeholder or a page.
    QWidget* editorAreaContent() const;
    bool findRequested() const { return findTrigger; }
    FindBar& findBar() const { return *findBar_; }

    // Opens the window's project (once, when the window is first shown).
    void openProject();
    // The command `command` as the menus post it.
    void handle(Command command);
    // Edit > Undo and Redo where the focused widget has none of its own (the form designer, the
    // inspector's switches): in the code, the open document's last edit, the designer's writes among
    // them; in the designer, its own last write, never the typing before it (the designed form follows).
    // Each open file has a document of its own, so its history outlives visits to other files. In the
    // style editor they act on its edits of the styles; on Project Settings (whose fields have their own)
    // and on the placeholder on nothing: never on a document that is not on screen.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // Whether Undo and Redo would change anything (the Edit menu's items show it).
    Q_INVOKABLE bool canUndo() const;
    Q_INVOKABLE bool canRedo() const;
    // Whether the document of an open tab is still being made (its tab shows it once made).
    bool makingDocuments() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void bindEditor();
    // The mail column on the navigator's mail side, and the first fetch when the user goes there.
    void wireMail();
    void showEditorArea();
    void followPausedFile();
    void refreshEditorMarks();
    // After the designer's Undo or Redo of a step made in `window` (-1: not known): the forms read anew, and
    // that window shown.
    void showUndoneStep(std::int64_t window);
    // Whether the editor area shows the open document: its code or its designer.
    bool showsDocument() const;
    // The editor shows the document of the active tab (made the first time), with its caret and scroll.
    void showActiveDocument();
    // The editor follows the state: the active tab's document shown, a text the state got from elsewhere
    // put in, a scroll asked for done.
    void followState();
    // A document made for the tab `tab` by its making `making`: kept unless the tab went or asked anew.
    void takeMadeDocument(const QUuid& tab, std::uint64_t making, QTextDocument* document);
    bool showsDocumentBeingMade() const;
    // The shown document takes `text` (as a document holds it) as an edit the state is not told of.
    void replaceDocumentText(const QString& text);
    void dropClosedDocuments();
    void refreshLayout();

    QString folder;
    WindowRouter& router;
    std::unique_ptr<WindowPrompts> prompts;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<DebugEngineObserver> observer;
    // Whether the present run has paused yet (its first pause brings the debugger forward).
    bool shownFirstPause = false;
    ToolbarView* toolbar_;
    QWidget* navigator_;
    QWidget* inspector_;
    InspectorView* inspectorView_ = nullptr;
    QSplitter* columns;
    QSplitter* rows;
    TabBarView* tabBar_;
    FindBar* findBar_;
    QStackedWidget* area;
    EditorPlaceholder* placeholder;
    TolvarineEditorView* editor_;
    QWidget* page = nullptr; // the settings page or another page while it shows
    BottomPanelView* bottom;
    StatusBarView* status;
    bool opened = false;
    bool findTrigger = false;
    bool settingText = false;
    QString syncedText;  // the document's text when editor and state last agreed
    QString syncedState; // the state's text then (a shared copy: compared by its buffer first)
    struct TabDocument {
        QTextDocument* document = nullptr; // the window's child; null while it is being made
        std::uint64_t making = 0;          // which making it waits for
        QTextCursor caret;                 // where the caret was when another tab was shown
        int scroll = 0;
        // The document's text when another tab was shown, and its revision then: read again only if
        // the document changed out of sight (a read of megabytes at each visit held the window).
        QString text;
        int revision = -1;
    };
    std::map<QUuid, TabDocument> documents;
    QTextDocument* blank = nullptr; // shown while no tab is open
    QTextDocument* unmade = nullptr; // shown, empty and read-only, while the tab's document is made
    std::uint64_t makings = 0;
    std::optional<QUuid> shownTab;
    bool documentShown = false;
    // The editor as the last whole-text replacement left it: a later one of the same exchange joins its
    // undo step only while the document, its text and its undo steps are still these (no typing, Undo or
    // tab switch came between).
    struct Replacement {
        QUuid exchange;
        const QTextDocument* document = nullptr;
        QString text;
        int undoSteps = -1;
    } lastReplacement;
    std::string lastPausedFile;
};

} // namespace tolvarine
