#pragma once
// The whole state of one main IDE window: the editor's tabs and the forms designed in it, and the subjects
// the window owns for its whole life, each in a header of its own: the document on show (`editor()`), the
// open project and its tree (`project()`), the layout (`windowLayout()`), the project search (`search()`),
// the runs with their console (`program()`), the mail client (`mail()`) and the assistant's chat
// (`chat()`). A view that shows one subject takes that subject, not the window; views read the fields,
// follow the changed signal of each field group and call the operations. Everything here belongs to the
// GUI thread except the body of a run. One window, one AppState: never shared.

#include "forms/model/FormCodeWriter.h"
#include "forms/model/FormStyleSheet.h"
#include "forms/model/StyleSheetState.h"
#include "ide/state/AppSettings.h"
#include "ide/state/AppStateRecords.h"
#include "ide/state/ChatState.h"
#include "ide/state/ConsoleBridge.h"
#include "ide/state/EditorState.h"
#include "ide/state/FileStore.h"
#include "ide/state/MailClientState.h"
#include "ide/state/OpenProject.h"
#include "ide/state/ProgramRunState.h"
#include "ide/state/ProjectConfig.h"
#include "ide/state/SearchState.h"
#include "ide/state/StateFields.h"
#include "ide/state/StatePrompts.h"
#include "ide/state/WindowLayout.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

class QTimer;

namespace tolvarine {

class AppState;

class BackgroundFileWriter;
class FormModelSignals;
class FormsOfText;
class Interpreter;
class RunHost;

// X(group, type, field, setter, default): the group names the changed signal ("tabs" -> tabsChanged).
#define TOLVARINE_APP_STATE_FIELDS(X)                                                                        \
    X(tabs, std::vector<EditorTab>, openTabs, setOpenTabs, {})                                               \
    X(tabs, std::optional<QUuid>, activeTabId, setActiveTabId, std::nullopt)

struct AppStateOptions {
    // The per-user settings; none: AppSettings::shared().
    AppSettings* settings = nullptr;
    // Hands a magic-code mail's question to the assistant, with the tab of the file made for it (the
    // window connects the assistant here); none: such mails are left for a later fetch.
    std::function<void(ChatState& chat, const QString& question, const std::optional<QUuid>& tabId)>
        mailQuestion;
    // The window's alerts and panels; none: the headless answers.
    StatePrompts* prompts = nullptr;
    // Registers the standard library into a run's interpreter (the window passes registerStandardModules).
    std::function<void(Interpreter&)> registerModules;
    // The window's host (a QtRunHost): the file panels, GUI thread and settings a run's modules reach;
    // console input always comes from the window's console. None: a QtRunHost of the state's own.
    RunHost* runHost = nullptr;
    // The console keeps this many lines, the newest; earlier ones are dropped and counted.
    qsizetype consoleLineLimit = kConsoleLineLimit;
    // Told on the writer's thread before a designer or inspector write of the code begins (tests hold a
    // write under way with it).
    std::function<void(const QString& path, const QByteArray& bytes)> designedWriteStarting;
};

// How a save of the project file ended: written; the file's own values taken in its place (the user chose
// Reload when it had changed on disk), which the views then show; or not written (cancelled, failed, read
// only), the window's values kept.
enum class ProjectFileSave { written, reloaded, notWritten };

// The user's full name: the first field of the account's GECOS entry, or the login name when it is empty.
std::string userFullName();

class AppState : public QObject, public StyleSheetState {
    Q_OBJECT
public:
    explicit AppState(AppStateOptions options = {}, QObject* parent = nullptr);
    // A run still under way is stopped, and waited for, before the state goes.
    ~AppState() override;

#define TOLVARINE_APP_STATE_ACCESSORS(group, type, name, setter, fallback)                                   \
    TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, group##Changed)
    TOLVARINE_APP_STATE_FIELDS(TOLVARINE_APP_STATE_ACCESSORS)
#undef TOLVARINE_APP_STATE_ACCESSORS

    AppSettings& settings() const {
        return *settings_;
    }

    // ---- The window's subjects -----------------------------------------------------------------------
    // Each the same for the window's whole life; a view that shows one of them takes it, not the window.
    // The document on show in the editor.
    EditorState& editor() const {
        return *editor_;
    }
    // The open project and its tree.
    OpenProject& project() const {
        return *project_;
    }
    // Which panels show, and the bottom panel's tab.
    WindowLayout& windowLayout() const {
        return *layout_;
    }
    // The project search and its hits.
    SearchState& search() const {
        return *search_;
    }

    // The window's sheet of named text styles: one without user styles until a project opens, then the
    // project's. Opening a project replaces it, so a view reaches it through here each time and never
    // keeps it; the style editor changes its user styles in place. `styleSheetChanged` announces both.
    FormStyleSheet& styleSheet() const override {
        return *styleSheet_;
    }
    // The window's styles as the style file writes them; every run starts with this text, and its form
    // windows take their named styles from it.
    std::string styleFileText() const;

    // ---- Window state --------------------------------------------------------------------------------
    // Writes every tab that has unsaved edits and a file; a failure is reported and keeps the tab
    // modified. True when nothing failed.
    bool saveAllTabs();
    // The editor's edit of its text: the text, and the window and active tab marked modified. A text
    // without carriage returns (a document's) takes the line ends of the text it was edited from.
    // A whole-text replacement (`wholeText`) moves each breakpoint to the line that holds its text now,
    // and drops one whose text is gone.
    void editText(const QString& text, bool wholeText = false);
    // Asks about every tab with unsaved edits (Save, Don't Save, Cancel) and saves the project state;
    // false when the user cancelled and the window must stay.
    bool prepareToClose();

    // Replaces the editor's whole text as one edit the user can undo: the editor on show applies it (and
    // reports it back through editText); with no editor listening, it is editText itself. Replacements of
    // one `exchange` (not null) are one undo step while nothing else changed the text between them.
    void replaceTextAsEdit(const QString& text, const QUuid& exchange = {});

    // ---- Form design ---------------------------------------------------------------------------------
    // The forms of the editor text as last read, in the order of their window statements.
    const std::vector<std::shared_ptr<FormDefinition>>& parsedForms() const {
        return designed.parsed;
    }
    // Which of them is designed.
    std::int64_t selectedFormIndex() const {
        return designed.index;
    }
    // The window being designed: never null (an empty form until one is chosen). Every read-back of the
    // forms replaces it, and all its controls, by a fresh one; `formsChanged` announces that.
    const std::shared_ptr<FormDefinition>& currentForm() const {
        return designed.current;
    }
    // The control selected in the designer, or none; after a read-back the control of the same name in
    // the fresh form, or none when the text no longer holds one. `formSelectionChanged` announces it.
    const std::shared_ptr<FormControl>& selectedFormControl() const {
        return designed.selected;
    }
    void setSelectedFormControl(std::shared_ptr<FormControl> control);
    // The Form button: designs the first form of the editor text, alone (nothing when it has none).
    void chooseFirstForm();
    // A form menu item: all forms of the editor text, designing the one at `index`.
    void chooseForm(std::int64_t index);
    // The last step of every form-code writer: the text becomes the editor's and its tab's, is written to
    // the tab's file and the forms are read back.
    void applyEditedSource(const QString& text);
    // The designer's Undo or Redo brought back an earlier text: it is written as the designer's writes
    // are and the forms are read back. A text that does not parse (one the user typed before the
    // designer wrote) is written too, and a console line says so.
    void applyDesignerUndo();
    // Reads the forms of the editor text again and designs the one at the selected index (the first when
    // the index is beyond them), re-selecting the selected control by name.
    void reparseForms();
    // This window as the form-code writers see it, and the writers on it. A writer is called on a control
    // of `currentForm` as it stands: after a read-back the views take the fresh objects.
    FormDesignState& formDesignState() const;
    FormCodeWriter formWriter() const;
    // Field changes of the designed form and of the selected control, following both as they are replaced.
    FormModelSignals& designedFormSignals() const {
        return *designSignals;
    }
    // How the tab bar's form menu names the forms of the editor text, in order. They are read on a pool
    // thread once typing pauses; a menu opened while that read is under way waits for it, one opened
    // before it began reads them itself.
    QStringList formMenuCaptions();
    // The read of the editor text's forms off the GUI thread (see `formMenuCaptions`).
    FormsOfText& formsOfText() const {
        return *formsOfText_;
    }
    // "MainForm — "Title"": how the tab bar's menu and the status bar name a form.
    static QString formCaption(const FormDefinition& form);

    // ---- Assistant chat ------------------------------------------------------------------------------
    // The window's chat with the assistant, the same for the window's whole life.
    ChatState& chat() const {
        return *chat_;
    }

    // ---- Mail ----------------------------------------------------------------------------------------
    // The window's mail client, the same for the window's whole life.
    MailClientState& mail() const {
        return *mailClient;
    }

    // ---- Runs and console ----------------------------------------------------------------------------
    // The window's runs and their console, the same for the window's whole life.
    ProgramRunState& program() const {
        return *programRun;
    }

    // ---- Files and tabs -----------------------------------------------------------------------------
    void newFile();
    // The open panel, then the chosen file.
    void openFile();
    // A file of megabytes is read off the window's thread: its tab opens once it is read.
    void openFileAt(const QString& path);
    // Files of megabytes being read off the window's thread for their tabs.
    bool readingFiles() const {
        return !filesBeingRead.empty();
    }
    void openFileNamed(const QString& name);
    // True when the text was written (a file without a location asks for one first). A file that changed
    // on disk since this window read or wrote it is not written over without asking.
    bool saveFile();
    bool saveFileAs();
    bool saveFileTo(const QString& path);
    // The versions of the files this window read or wrote, for every write of a tab's file.
    DiskVersions& diskVersions() {
        return versionsOnDisk;
    }
    // Switching re-reads the tab's file; one with unsaved edits whose file changed on disk asks first.
    void switchToTab(const EditorTab& tab);
    // Takes in what other programs (another IDE, a script, git) wrote to the files of the open tabs since
    // this window read or wrote them: a tab without unsaved edits is reloaded and a console line says so;
    // for one with edits the user chooses (Reload, Keep Mine, Cancel). `beforeRun`: a run waits on the
    // answer, so a version the user already left alone is asked about again. False when the user
    // cancelled.
    bool takeChangesOnDisk(bool beforeRun);
    // False when the tab had unsaved edits and the user cancelled.
    bool closeTab(const QUuid& id);

    // ---- Project -------------------------------------------------------------------------------------
    // False when the opening stopped (the newer-version alert was cancelled).
    bool openProject(const QString& folder);
    void openProjectItem(const ProjectFileItem& item);
    // Writes the project file; one that another program changed since is not written over without asking.
    ProjectFileSave saveProjectConfig();
    void openProjectSettings();
    // Queues "Styles.style" for writing on a thread of its own; the GUI never waits for the disk, and a
    // failure is named in one "[ERROR] " line of the console.
    void saveStyleSheet() override;
    // Returns once the queued style file is on disk.
    void flushStyleSheet();
    // The version of "Styles.style" when a later program than this one wrote it: the file was read as far
    // as it could be, and it is not written over (saving does nothing) until `rewriteLaterStyleFile`.
    std::optional<std::uint64_t> laterStyleFileVersion() const override {
        return laterStyleVersion;
    }
    // Styles were changed while the later file waits: the changes are only in memory.
    bool styleChangesUnsaved() const override {
        return styleChangesWaiting;
    }
    // The user agreed to write the later file in this program's version: the file as it stands is kept as
    // "Styles.style.bak" first, then the sheet is saved. False when it could not be kept (reported): then
    // nothing is written and the file stays protected.
    bool rewriteLaterStyleFile() override;
    // Returns once every file the designer and the style editor queued is on disk; a write that failed
    // has been reported and its tab marked unsaved.
    void flushFileWrites();
    // Rebuilds `projectFiles` from disk.
    void rescanProject();
    void createFileInProject(const QString& name);
    void createFolderInProject(const QString& name);
    void createFile(const QString& name, const ProjectFileItem& folder);
    void createFolder(const QString& name, const ProjectFileItem& folder);
    // Asks first, then moves the entry to the trash.
    void deleteProjectItem(const ProjectFileItem& item);

Q_SIGNALS:
    void tabsChanged();
    // The sheet was replaced or its user styles changed.
    void styleSheetChanged();
    // `laterStyleFileVersion` or `styleChangesUnsaved` changed.
    void styleFileStateChanged();
    // The parsed forms, the selected index or the current form changed (a read-back or a form chosen).
    void formsChanged();
    // `selectedFormControl` changed.
    void formSelectionChanged();
    // Asks the editor on show to put `text` in place of its whole text as one undoable edit (see
    // `replaceTextAsEdit`).
    void textReplacementRequested(const QString& text, const QUuid& exchange);
    // A designer or inspector write: the editor makes `text` its own as an edit the user can undo, the
    // part that changed replaced; `joinPrevious` when the same user action wrote before (one step).
    void designedEditRequested(const QString& text, bool joinPrevious);
    // The editor is to take the keyboard (the code of a handler opened from the designer).
    void editorFocusRequested();

private:
    struct Fields {
#define TOLVARINE_APP_STATE_MEMBER(group, type, name, setter, fallback) type name = fallback;
        TOLVARINE_APP_STATE_FIELDS(TOLVARINE_APP_STATE_MEMBER)
#undef TOLVARINE_APP_STATE_MEMBER
    };
    class FormDesign;
    // The editor text as the form-code writers read it (see FormDesign::sourceOf).
    struct TextSource;

    // In-place changes always announce.
    template <typename F> void editTabs(F&& edit) {
        edit(fields.openTabs);
        Q_EMIT tabsChanged();
    }
    std::optional<std::size_t> activeTabIndex() const;
    std::optional<std::size_t> tabIndex(const QUuid& id) const;
    void keepActiveTab();
    void countForms(const QString& text);
    void makeTabCurrent(std::size_t index);
    // A console line that begins "[ERROR] " and, with a project, an Error entry of the log.
    void reportFileError(const QString& consoleText, const QString& logText, const QString& reason);
    void reportOperationError(const QString& what, const QString& name, const QString& reason);
    bool writeTab(std::size_t index);
    DiskVersions versionsOnDisk;
    // A file's text for a tab, its version remembered.
    std::optional<QString> readTabText(const QString& path, QString* error = nullptr);
    // Whether the file is large enough to be read off the window's thread (its read and decoding took
    // the window tens of milliseconds and more).
    static bool readsLater(const QString& path);
    // Reads the file on a pool thread (its version taken before the read) and hands the text, or the
    // reason it could not be read, to `done` on the window's thread; nothing once the state is gone.
    // `withSource`: the text as the form-code writers read it is made there too.
    using ReadDone = std::function<void(std::optional<QString> text, const QString& error,
                                        std::optional<FileStamp> stamp, std::shared_ptr<TextSource> source)>;
    void readTabTextLater(const QString& path, ReadDone done, bool withSource = false);
    // `reloadFromDisk` with the file read off the window's thread. The text is taken only where every
    // tab of the file still holds the text it held (unedited, no designer's write): otherwise the
    // version stays unremembered, and the next look at the disk asks again. `announce`: the console says
    // so once the text is taken.
    void reloadFromDiskLater(const QString& path, bool announce);
    std::set<QString> filesBeingRead;
    bool restoringTabs = false;                                 // while a project opens its tabs
    std::shared_ptr<bool> alive = std::make_shared<bool>(true); // false once the state goes
    // An unedited tab's file read again where it changed on disk since (or its version is unknown); true
    // when it changed and was read.
    bool rereadChangedTab(std::size_t index);
    // A save of `path` found the file changed on disk: the user takes the file's text into its tabs, has
    // `bytes` written over it, or leaves both. True when nothing of this window's is left unsaved.
    bool settleChangedOnDisk(const QString& path, const QString& name, const QByteArray& bytes);
    // `bytes` written over the file the user chose to keep the window's text over.
    bool keepMineOnDisk(const QString& path, const QString& name, const QByteArray& bytes);
    // The file of open tabs changed on disk (see `takeChangesOnDisk`). False when the user cancelled.
    bool takeChangeOnDisk(const QString& path, const QString& name, bool beforeRun);
    // The versions on disk the user chose Cancel for: asked about again only when a run or a save needs
    // an answer, so that a window coming to the front again does not ask again and again.
    std::map<QString, FileStamp> declinedVersions;
    bool checkingDisk = false;
    // The file's text into every tab of it (and the editor when it shows one), as saved.
    bool reloadFromDisk(const QString& path);
    // `source`: the text as the form-code writers read it, made off the window's thread.
    void takeTextFromDisk(const QString& path, const QString& text,
                          std::shared_ptr<TextSource> source = nullptr);
    // The folder the open and save panels start in.
    QString panelFolder() const;
    // True (and reported) when the file at `path` is gone.
    bool reportVanished(const QString& path, const QString& name);
    // Closes the tabs of the file or folder at `path` (and of the files inside it) without asking.
    void closeTabsUnder(const QString& path);
    void dropTabs(const std::function<bool(const EditorTab&)>& dropped);
    std::optional<QString> checkNewName(const QString& name, const QString& folder, const QString& what);
    void createEntry(const QString& name, const QString& folder, bool isFolder);
    LogLevel logThreshold() const;
    std::optional<QString> projectFolder() const;
    void askToImportAccounts();
    void loadStyleSheet();
    // The markers on lines of the current file (run errors, breakpoints, the pause) follow an edit of it.
    void followMovedLines(const QString& before, const QString& after, bool wholeText = false);
    void setStyleSheet(std::shared_ptr<FormStyleSheet> sheet);

    // The file tab left for the style editor or the project settings, and whether its designer (with
    // which form) was on show, so that going back to it shows it as it was.
    struct PageDeparture {
        QUuid tab;
        bool inDesigner = false;
        std::int64_t form = 0;
    };
    std::optional<PageDeparture> leftForPage;

    AppSettings* settings_;
    StatePrompts* prompts;
    AppStateOptions options;
    std::unique_ptr<EditorState> editor_;
    std::unique_ptr<OpenProject> project_;
    std::unique_ptr<WindowLayout> layout_;
    Fields fields;
    std::shared_ptr<FormStyleSheet> styleSheet_;
    std::unique_ptr<FormModelSignals> styleSheetSignals;
    std::unique_ptr<BackgroundFileWriter> styleFileWriter;
    // The code writes that failed on the writer's thread (path, reason), until the GUI reports them.
    struct FailedWrites {
        std::mutex lock;
        std::vector<std::pair<QString, FileResult>> list;
    } failedCodeWrites;
    // The designer's and the inspector's writes of the code, in order, off the GUI thread.
    std::unique_ptr<BackgroundFileWriter> codeFileWriter;
    void queueCodeWrite(const QString& path, QByteArray bytes);
    // Reports the code writes that failed and marks their tabs unsaved; for a file that changed on disk
    // since, the user is asked first.
    void takeFailedCodeWrites();
    // The console lines of the failed designer writes of each file, while its tab holds what they lacked.
    std::map<QString, std::vector<QString>> designedWriteErrors;
    // The file's text is on disk now (saved, reloaded, or its write queued anew): its failed writes' lines
    // leave the console.
    void settleDesignedWriteErrors(const QString& path);
    // A designed write found its file changed on disk: reloaded or written over as the user chose (true),
    // or left for the unsaved mark (false).
    bool settleDesignedChange(const QString& path);
    ProjectFileSave writeProjectConfig();
    // A write of "Styles.style" found it changed on disk since: the user takes the file's styles, has the
    // window's written over it, or leaves both.
    void settleStyleFileChange();
    bool askingStyleFile = false;
    // "Styles.style" could be neither read nor kept as "Styles.style.bak": saving leaves it alone.
    bool keepStyleFile = false;
    // The top-level keys of "Styles.style" that this program does not know, written back with the sheet.
    JsonOtherKeys styleFileOtherKeys;
    std::optional<std::uint64_t> laterStyleVersion;
    bool styleChangesWaiting = false;
    void setStyleFileState(std::optional<std::uint64_t> laterVersion, bool changesWaiting);
    std::unique_ptr<SearchState> search_;
    // A chosen hit's file in the editor, scrolled to its line.
    void showSearchResult(const SearchResult& result);
    // What the mail client, the chat and the runs reach of this window.
    MailClientWindow mailWindow();
    ChatWindow chatWindow();
    ProgramRunWindow programWindow();
    std::unique_ptr<ChatState> chat_;
    std::unique_ptr<MailClientState> mailClient;
    std::unique_ptr<ProgramRunState> programRun;
    struct DesignedForms {
        std::vector<std::shared_ptr<FormDefinition>> parsed;
        std::int64_t index = 0;
        std::shared_ptr<FormDefinition> current = std::make_shared<FormDefinition>();
        std::shared_ptr<FormControl> selected;
        // Changes a read-back made that are still to be announced.
        bool formsPending = false;
        bool selectionPending = false;
        // A write of the user action being handled went into the editor's undo history: later writes of
        // the same action join its step.
        bool editStepOpen = false;
    } designed;
    // Puts a written text into the open document as an edit of it (see `designedEditRequested`).
    void applyDesignedText(const QString& text);
    std::unique_ptr<FormDesign> formDesign;
    std::unique_ptr<FormModelSignals> designSignals;
    FormsOfText* formsOfText_;
    // The forms of the editor text, the caller's to keep: the read made off the GUI thread when it is of
    // this text, else read here.
    std::vector<std::shared_ptr<FormDefinition>> formsOfEditorText();
    void storeForms(std::vector<std::shared_ptr<FormDefinition>> parsed, std::int64_t index,
                    std::shared_ptr<FormDefinition> current, std::shared_ptr<FormControl> selected);
    void announceForms();
};

} // namespace tolvarine
