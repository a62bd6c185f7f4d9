// The window as its parts see it (what the mail client, the chat and the runs reach of it), and the
// window's end, which stops them.

#include "ide/state/AppState.h"
#include "ide/state/AppStateForms.h"
#include "ide/state/FileStore.h"
#include "ide/state/FormModelSignals.h"
#include "ide/state/FormsOfText.h"
#include "ide/state/LogWriter.h"

#include <QTimer>
#include <algorithm>

namespace tolvarine {

namespace {

// Hands the mail client, the chat and the program runs their access to the window as sets of
// callbacks, and takes the window down at its end. Each callback captures the window and reads its
// fields when it is called, so a part sees the state of that moment and must not call once the
// window is gone. Text from the chat goes through putCodeInTab, which finds its tab by id, edits
// the live editor when that tab is active and then stores the changed tab list; it returns false
// only when the named tab no longer exists.
bool putCodeInTab(AppState& state, const QString& code, const std::optional<QUuid>& tabId, bool writeThrough,
                  const QUuid& exchange) {
    // A copy: changes to it reach the window only through setOpenTabs at the end.
    std::vector<EditorTab> tabs = state.openTabs();
    auto tab = tabs.end();
    if (tabId) {
        tab = std::find_if(tabs.begin(), tabs.end(), [&](const EditorTab& t) { return t.id == *tabId; });
        if (tab == tabs.end()) return false;
    }
    // Decided before the text changes and the list is fetched again. Only a tab that has a path
    // and no unsaved edits is written through, so edits the user has not saved do not reach the
    // disk this way.
    const bool written = tab != tabs.end() && writeThrough && !tab->isModified && !tab->fileURL.isEmpty();
    const bool active = tab == tabs.end() || state.activeTabId() == tab->id;
    if (active) {
        if (state.editor().editorMode() != EditorMode::code) state.editor().setEditorMode(EditorMode::code);
        state.replaceTextAsEdit(code, exchange);
        state.editor().setDetectedFormCount(FormsOfText::windowCount(code));
        if (tab == tabs.end()) return true;
        // The edit above goes through the window and can change its tab list, so the list is
        // copied again and the tab looked up anew. Storing the earlier copy would undo such
        // changes.
        tabs = state.openTabs();
        tab = std::find_if(tabs.begin(), tabs.end(), [&](const EditorTab& t) { return t.id == *tabId; });
        if (tab == tabs.end()) return true;
    }
    // A tab in the background takes the text as it stands; the user sees it when coming back to it.
    tab->content = code;
    tab->isModified = true;
    // The tab counts as modified until the write has succeeded, so a failed write leaves the new
    // text in the tab as an unsaved change.
    if (written && writeFileAtomically(tab->fileURL, code.toUtf8(), 0666, &state.diskVersions()).ok())
        tab->isModified = false;
    // Read before the list is moved away, because tab points into it.
    const bool modified = tab->isModified;
    state.setOpenTabs(std::move(tabs));
    if (active) state.editor().setIsModified(modified);
    return true;
}

} // namespace

MailClientWindow AppState::mailWindow() {
    MailClientWindow window;
    window.projectFolder = [this] { return projectFolder(); };
    window.logThreshold = [this] { return logThreshold(); };
    window.reportFileError = [this](const QString& consoleText, const QString& logText,
                                    const QString& reason) { reportFileError(consoleText, logText, reason); };
    window.openGeneratedFile = [this](const QString& path) -> std::optional<QUuid> {
        // The tree is refreshed first so that it includes the new file. An id is returned only
        // when the active tab really shows this path; otherwise the caller gets nothing.
        rescanProject();
        openFileAt(path);
        if (std::optional<std::size_t> active = activeTabIndex();
            active && fields.openTabs[*active].fileURL == path)
            return fields.openTabs[*active].id;
        return std::nullopt;
    };
    window.appendConsoleLine = [this](const QString& line) { programRun->appendConsoleLine(line); };
    if (options.mailQuestion)
        window.askQuestion = [this](const QString& question, const QUuid& tabId) {
            options.mailQuestion(*chat_, question, tabId);
        };
    window.confirmMagicCode = [this](const QString& from, const QString& request,
                                     std::function<void(std::optional<bool>)> answered) {
        return prompts->askMagicCodeMail(from, request, std::move(answered));
    };
    return window;
}

ChatWindow AppState::chatWindow() {
    ChatWindow window;
    window.projectFolder = [this] { return projectFolder(); };
    // The return type is spelled out because a lambda would otherwise return a copy of the
    // settings.
    window.projectSettings = [this]() -> const ProjectSettings& {
        return project_->fields.projectConfig.settings;
    };
    window.context = [this] {
        return ChatContext{editor_->fields.currentFileContent, editor_->fields.currentFileName,
                           programRun->consoleOutput()};
    };
    window.activeTabId = [this] { return fields.activeTabId; };
    window.replaceTabText = [this](const QString& code, const std::optional<QUuid>& tabId, bool writeThrough,
                                   const QUuid& exchange) {
        return putCodeInTab(*this, code, tabId, writeThrough, exchange);
    };
    window.dropFileErrors = [this] { programRun->dropCurrentFileErrors(); };
    window.markFileError = [this](const QString& description, std::int64_t line) {
        programRun->markCurrentFileError(description, line);
        editor_->setScrollToLine(line);
    };
    return window;
}

ProgramRunWindow AppState::programWindow() {
    ProgramRunWindow window;
    window.documentText = [this]() -> const QString& { return editor_->fields.currentFileContent; };
    window.documentName = [this]() -> const QString& { return editor_->fields.currentFileName; };
    window.documentPath = [this]() -> const QString& { return editor_->fields.currentFileURL; };
    window.documentTab = [this] { return fields.activeTabId; };
    window.projectFolder = [this] { return projectFolder(); };
    window.projectName = [this] { return project_->fields.projectName; };
    window.logThreshold = [this] { return logThreshold(); };
    window.styleFileText = [this] { return styleFileText(); };
    window.saveAllTabs = [this] {
        // When the changes on disk are not settled, no tab is saved and the caller learns it from
        // false.
        if (!takeChangesOnDisk(true)) return false;
        saveAllTabs();
        return true;
    };
    window.showDebugger = [this] { layout_->setBottomPanel(BottomPanel::debugger); };
    window.showConsole = [this] { layout_->setBottomPanel(BottomPanel::console); };
    window.showError = [this](const QString& fileName, std::optional<std::int64_t> line) {
        bool switched = false;
        if (fileName != editor_->fields.currentFileName && !fileName.isEmpty()) {
            openFileNamed(fileName);
            switched = true;
        }
        if (!line) return;
        // Through none, so that the same line twice still scrolls.
        editor_->setScrollToLine(std::nullopt);
        if (switched) {
            const std::int64_t target = *line;
            // A file just opened gets 150 ms before the scroll, while the file already shown
            // scrolls at once. The window is the timer's context, so the call is dropped if the
            // window goes first.
            QTimer::singleShot(150, this, [this, target] { editor_->setScrollToLine(target); });
        } else {
            editor_->setScrollToLine(*line);
        }
    };
    return window;
}

AppState::~AppState() {
    *alive = false; // reads under way hand their text to no one
    programRun->windowClosing();
    // Mail transfers are abandoned; their workers end within moments and apply nothing.
    mailClient->stopMail();
    // Goes before programRun, because the mail client's console lines pass through it.
    mailClient.reset();
    // The last edits of the designer and the style editor reach the disk before the window goes.
    codeFileWriter.reset();
    styleFileWriter.reset();
    search_.reset();
    // Closing the window stops its program, and waits for it.
    programRun.reset();
}

} // namespace tolvarine
