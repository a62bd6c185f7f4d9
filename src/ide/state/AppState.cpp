#include "ide/state/AppState.h"

#include "host/QtRunHost.h"
#include "ide/state/ConsoleBridge.h"
#include "ide/state/DocumentManager.h"
#include "ide/state/FileStore.h"
#include "ide/state/FormModelSignals.h"
#include "ide/state/ProjectSearch.h"
#include "language/DebugEngine.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tolvarine {

namespace {

StatePrompts& headlessPrompts() {
    static StatePrompts prompts; // answers only; holds nothing
    return prompts;
}

const QString kNewFileName = QStringLiteral("Untitled.code");
const QString kNewFileText = QStringLiteral("// New File\n\n");
const QString kOpenError = QStringLiteral("[ERROR] Could not open file: ");
const QString kSaveError = QStringLiteral("[ERROR] Could not save file: ");
const QString kOpenLog = QStringLiteral("File open error: ");
const QString kSaveLog = QStringLiteral("File save error: ");

QString lastComponent(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

AppState::AppState(AppStateOptions options, QObject* parent)
    : QObject(parent), settings_(options.settings ? options.settings : &AppSettings::shared()),
      prompts(options.prompts ? options.prompts : &headlessPrompts()), options(std::move(options)),
      ownRunHost(this->options.runHost ? nullptr : std::make_unique<QtRunHost>()),
      runHost(this->options.runHost ? this->options.runHost : ownRunHost.get()),
      engine(std::make_unique<DebugEngine>()), styleSheet_(std::make_shared<FormStyleSheet>()),
      styleSheetSignals(std::make_unique<FormModelSignals>()), search(std::make_unique<ProjectSearch>(this)) {
    styleSheetSignals->watch(styleSheet_);
    connect(styleSheetSignals.get(), &FormModelSignals::stylesChanged, this, &AppState::styleSheetChanged);
}

void AppState::setStyleSheet(std::shared_ptr<FormStyleSheet> sheet) {
    styleSheet_ = std::move(sheet);
    styleSheetSignals->watch(styleSheet_);
    Q_EMIT styleSheetChanged();
}

// ---- Window state ------------------------------------------------------------------------------------

std::vector<std::int64_t> AppState::currentFileErrorLines() const {
    std::vector<std::int64_t> lines;
    for (const ConsoleError& error : fields.consoleErrors)
        if (error.fileName == fields.currentFileName) lines.push_back(error.line);
    return lines;
}

std::optional<std::int64_t> AppState::debugPausedLine() const {
    const DebugState& state = engine->state();
    if (!state.isPaused() || QString::fromStdString(state.fileName) != fields.currentFileName)
        return std::nullopt;
    return state.line;
}

std::optional<std::size_t> AppState::tabIndex(const QUuid& id) const {
    for (std::size_t i = 0; i < fields.openTabs.size(); ++i)
        if (fields.openTabs[i].id == id) return i;
    return std::nullopt;
}

std::optional<std::size_t> AppState::activeTabIndex() const {
    return fields.activeTabId ? tabIndex(*fields.activeTabId) : std::nullopt;
}

void AppState::keepActiveTab() {
    auto index = activeTabIndex();
    if (!index) return;
    editTabs([&](std::vector<EditorTab>& tabs) {
        EditorTab& tab = tabs[*index];
        // Whatever way the editor text changed, a text that differs from the tab's is an unsaved edit.
        if (tab.content != fields.currentFileContent || fields.isModified) tab.isModified = true;
        tab.content = fields.currentFileContent;
    });
}

void AppState::countForms(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("Form\\.Window\\("),
                                            QRegularExpression::CaseInsensitiveOption);
    std::int64_t count = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++count;
    setDetectedFormCount(count);
}

void AppState::makeTabCurrent(std::size_t index) {
    const EditorTab tab = fields.openTabs[index];
    setActiveTabId(tab.id);
    setCurrentFileContent(tab.content);
    setCurrentFileName(tab.fileName);
    setCurrentFileURL(tab.fileURL);
    setIsModified(tab.isModified);
    setEditorMode(EditorMode::code);
    countForms(tab.content);
}

bool AppState::writeTab(std::size_t index) {
    const EditorTab tab = fields.openTabs[index];
    FileResult written = writeFileAtomically(tab.fileURL, tab.content.toUtf8());
    if (!written.ok()) {
        reportFileError(kSaveError, kSaveLog, tab.fileName + QStringLiteral(": ") + written.error);
        prompts->alert(QStringLiteral("Could not save %1").arg(tab.fileName), written.error);
        return false;
    }
    editTabs([&](std::vector<EditorTab>& tabs) { tabs[index].isModified = false; });
    if (activeTabIndex() == index) setIsModified(false);
    return true;
}

bool AppState::saveAllTabs() {
    keepActiveTab();
    bool allWritten = true;
    for (std::size_t i = 0; i < fields.openTabs.size(); ++i) {
        const EditorTab& tab = fields.openTabs[i];
        if (!tab.fileURL.isEmpty() && tab.isModified) allWritten = writeTab(i) && allWritten;
    }
    if (allWritten && !(activeTabIndex() && fields.openTabs[*activeTabIndex()].fileURL.isEmpty()))
        setIsModified(false);
    return allWritten;
}

void AppState::editText(const QString& text) {
    setCurrentFileContent(text);
    setIsModified(true);
    if (auto index = activeTabIndex(); index && !fields.openTabs[*index].isModified)
        editTabs([&](std::vector<EditorTab>& tabs) { tabs[*index].isModified = true; });
}

bool AppState::prepareToClose() {
    keepActiveTab();
    for (std::size_t i = 0; i < fields.openTabs.size(); ++i) {
        if (!fields.openTabs[i].isModified) continue;
        switch (prompts->askSaveChanges(fields.openTabs[i].fileName)) {
        case StatePrompts::SaveChoice::cancel:
            return false;
        case StatePrompts::SaveChoice::dontSave:
            break;
        case StatePrompts::SaveChoice::save:
            if (fields.openTabs[i].fileURL.isEmpty()) {
                makeTabCurrent(i);
                if (!saveFileAs()) return false;
            } else if (!writeTab(i)) {
                return false;
            }
            break;
        }
    }
    saveProjectConfig();
    return true;
}

// ---- Console -----------------------------------------------------------------------------------------

void AppState::appendConsole(const QString& text) {
    fields.consoleOutput += text;
    Q_EMIT consoleAppended(text);
}

void AppState::reportFileError(const QString& consoleText, const QString& logText, const QString& reason) {
    appendConsole(consoleText + reason + QLatin1Char('\n'));
    writeAppLog(logText + reason, LogLevel::error, logThreshold(), projectFolder());
}

void AppState::reportOperationError(const QString& what, const QString& name, const QString& reason) {
    appendConsole(QStringLiteral("[ERROR] Could not %1 %2: %3\n").arg(what, name, reason));
}

LogLevel AppState::logThreshold() const {
    return fields.projectConfig.settings.logLevel;
}

std::optional<QString> AppState::projectFolder() const {
    if (fields.projectURL.isEmpty()) return std::nullopt;
    return fields.projectURL;
}

// ---- Files and tabs ----------------------------------------------------------------------------------

void AppState::newFile() {
    keepActiveTab();
    EditorTab tab;
    tab.fileName = kNewFileName;
    tab.content = kNewFileText;
    const QUuid id = tab.id;
    editTabs([&](std::vector<EditorTab>& tabs) { tabs.push_back(std::move(tab)); });
    setActiveTabId(id);
    setCurrentFileContent(kNewFileText);
    setCurrentFileName(kNewFileName);
    setCurrentFileURL(QString());
    setIsModified(false);
    setEditorMode(EditorMode::code);
}

void AppState::openFile() {
    if (auto chosen = prompts->chooseFileToOpen()) openFileAt(*chosen);
}

void AppState::openFileAt(const QString& path) {
    std::optional<std::size_t> existing;
    for (std::size_t i = 0; i < fields.openTabs.size() && !existing; ++i)
        if (!fields.openTabs[i].fileURL.isEmpty() && fields.openTabs[i].fileURL == path) existing = i;
    if (existing) {
        keepActiveTab();
        // A tab with unsaved edits keeps them: only an unchanged tab takes the file's text from disk.
        if (!fields.openTabs[*existing].isModified) {
            if (auto text = readTextFile(path))
                editTabs([&](std::vector<EditorTab>& tabs) { tabs[*existing].content = *text; });
        }
        makeTabCurrent(*existing);
        return;
    }
    QString error;
    auto text = readTextFile(path, &error);
    if (!text) {
        reportFileError(kOpenError, kOpenLog, lastComponent(path) + QStringLiteral(": ") + error);
        return;
    }
    keepActiveTab();
    EditorTab tab;
    tab.fileName = lastComponent(path);
    tab.content = *text;
    tab.fileURL = path;
    editTabs([&](std::vector<EditorTab>& tabs) { tabs.push_back(std::move(tab)); });
    makeTabCurrent(fields.openTabs.size() - 1);
}

void AppState::openFileNamed(const QString& name) {
    bool opened = false;
    for (const EditorTab& tab : fields.openTabs) {
        if (tab.fileName == name) {
            switchToTab(EditorTab(tab));
            opened = true;
            break;
        }
    }
    if (!opened) {
        if (fields.projectURL.isEmpty()) return;
        if (auto found = DocumentManager::findFile(name, fields.projectURL)) openFileAt(*found);
    }
    if (const ProjectFileItem* item = DocumentManager::findFileItem(name, fields.projectFiles))
        setSelectedFile(*item);
}

bool AppState::saveFile() {
    keepActiveTab();
    if (fields.currentFileURL.isEmpty()) return saveFileAs();
    FileResult written = writeFileAtomically(fields.currentFileURL, fields.currentFileContent.toUtf8());
    if (!written.ok()) {
        reportFileError(kSaveError, kSaveLog, fields.currentFileName + QStringLiteral(": ") + written.error);
        prompts->alert(QStringLiteral("Could not save %1").arg(fields.currentFileName), written.error);
        return false;
    }
    setIsModified(false);
    if (auto index = activeTabIndex(); index && fields.openTabs[*index].isModified)
        editTabs([&](std::vector<EditorTab>& tabs) { tabs[*index].isModified = false; });
    return true;
}

bool AppState::saveFileAs() {
    auto chosen = prompts->chooseSaveLocation(fields.currentFileName);
    return chosen && saveFileTo(*chosen);
}

bool AppState::saveFileTo(const QString& path) {
    FileResult written = writeFileAtomically(path, fields.currentFileContent.toUtf8());
    if (!written.ok()) {
        reportFileError(kSaveError, kSaveLog, lastComponent(path) + QStringLiteral(": ") + written.error);
        prompts->alert(QStringLiteral("Could not save %1").arg(lastComponent(path)), written.error);
        return false;
    }
    setCurrentFileURL(path);
    setCurrentFileName(lastComponent(path));
    setIsModified(false);
    if (auto index = activeTabIndex()) {
        editTabs([&](std::vector<EditorTab>& tabs) {
            EditorTab& tab = tabs[*index];
            tab.fileName = fields.currentFileName;
            tab.fileURL = path;
            tab.content = fields.currentFileContent;
            tab.isModified = false;
        });
    }
    return true;
}

void AppState::switchToTab(const EditorTab& target) {
    // Leaving a tab writes it only when it holds unsaved edits; a failure is reported and it stays so.
    keepActiveTab();
    if (auto active = activeTabIndex()) {
        const EditorTab& tab = fields.openTabs[*active];
        if (!tab.fileURL.isEmpty() && tab.isModified) writeTab(*active);
    }
    auto index = tabIndex(target.id);
    if (index && !target.fileURL.isEmpty() && !fields.openTabs[*index].isModified) {
        if (auto text = readTextFile(target.fileURL))
            editTabs([&](std::vector<EditorTab>& tabs) { tabs[*index].content = *text; });
    }
    if (index) {
        makeTabCurrent(*index);
        return;
    }
    // A stale record: it becomes current with its own text, and the active id names no tab.
    setActiveTabId(target.id);
    setCurrentFileContent(target.content);
    setCurrentFileName(target.fileName);
    setCurrentFileURL(target.fileURL);
    setIsModified(false);
    setEditorMode(EditorMode::code);
    countForms(target.content);
}

bool AppState::closeTab(const QUuid& id) {
    keepActiveTab();
    if (auto index = tabIndex(id); index && fields.openTabs[*index].isModified) {
        switch (prompts->askSaveChanges(fields.openTabs[*index].fileName)) {
        case StatePrompts::SaveChoice::cancel:
            return false;
        case StatePrompts::SaveChoice::dontSave:
            break;
        case StatePrompts::SaveChoice::save:
            if (fields.openTabs[*index].fileURL.isEmpty()) {
                if (activeTabIndex() != index) makeTabCurrent(*index);
                if (!saveFileAs()) return false;
            } else if (!writeTab(*index)) {
                return false;
            }
            break;
        }
    }
    editTabs([&](std::vector<EditorTab>& tabs) {
        std::erase_if(tabs, [&](const EditorTab& tab) { return tab.id == id; });
    });
    if (!fields.activeTabId || *fields.activeTabId != id) return true;
    if (fields.openTabs.empty()) {
        setActiveTabId(std::nullopt);
        setCurrentFileContent(QString());
        setCurrentFileName(QString());
        setCurrentFileURL(QString());
        setIsModified(false);
        setEditorMode(EditorMode::code);
        return true;
    }
    switchToTab(EditorTab(fields.openTabs.front()));
    return true;
}

} // namespace tolvarine
