#include "ide/state/AppState.h"

#include "ide/state/AppStateForms.h"
#include "ide/state/DocumentManager.h"
#include "ide/state/FileStore.h"
#include "ide/state/FormModelSignals.h"
#include "ide/state/FormsOfText.h"
#include "ide/state/LineEnds.h"
#include "language/debugger/DebugEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaMethod>
#include <QScopeGuard>
#include <QThreadPool>
#include <QTimer>

namespace tolvarine {

namespace {

// The console's one line for a tab that took in the text another program saved.
QString reloadedText(const QString& name) {
    return QStringLiteral("\"%1\" was changed on disk by another program and has been reloaded.").arg(name);
}

// Where an edit turned `before` into `after`, in whole lines: the number of lines both begin with and the
// number both end with (together at most the shorter text's lines), and each text's line count.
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
      editor_(std::make_unique<EditorState>()), project_(std::make_unique<OpenProject>()),
      layout_(std::make_unique<WindowLayout>()), styleSheet_(std::make_shared<FormStyleSheet>()),
      styleSheetSignals(std::make_unique<FormModelSignals>()),
      search_(std::make_unique<SearchState>(
          *project_, *layout_, *settings_, [this](const SearchResult& result) { showSearchResult(result); })),
      chat_(std::make_unique<ChatState>(chatWindow(), *settings_)),
      mailClient(std::make_unique<MailClientState>(mailWindow(), *settings_)),
      programRun(std::make_unique<ProgramRunState>(programWindow(), *mailClient, *settings_, *prompts,
                                                   this->options.registerModules, this->options.runHost,
                                                   this->options.consoleLineLimit)),
      formDesign(std::make_unique<FormDesign>(*this)), designSignals(std::make_unique<FormModelSignals>()),
      formsOfText_(new FormsOfText(this)) {
    connect(project_.get(), &OpenProject::projectChanged, mailClient.get(), &MailClientState::projectChanged);
    connect(editor_.get(), &EditorState::editorChanged, chat_.get(), &ChatState::contextChanged);
    connect(programRun.get(), &ProgramRunState::consoleChanged, chat_.get(), &ChatState::contextChanged);
    connect(programRun.get(), &ProgramRunState::consoleAppended, chat_.get(), &ChatState::contextChanged);
    designSignals->watch(designed.current);
    styleSheetSignals->watch(styleSheet_);
    connect(styleSheetSignals.get(), &FormModelSignals::stylesChanged, this, &AppState::styleSheetChanged);
    // The style editor hears of the sheet through StyleSheetState's listeners.
    connect(this, &AppState::styleSheetChanged, this, [this] { announceStyleSheetChange(); });
    connect(this, &AppState::styleFileStateChanged, this, [this] { announceStyleFileState(); });
    const QString settingsProblem = settings_->takeLoadProblem();
    if (!settingsProblem.isEmpty()) programRun->appendConsole(settingsProblem);
    // The windows of the text are counted again once typing has paused (the code overview's pause), so
    // that the Form button follows what was typed without a count at every key.
    auto* formCount = new QTimer(this);
    formCount->setSingleShot(true);
    formCount->setInterval(150);
    auto counted = std::make_shared<QString>();
    connect(editor_.get(), &EditorState::editorChanged, formCount, [this, formCount, counted] {
        const QString& text = editor_->fields.currentFileContent;
        if (text.constData() == counted->constData() && text.size() == counted->size()) return;
        if (text != *counted) formCount->start();
    });
    connect(formCount, &QTimer::timeout, this, [this, counted] {
        *counted = editor_->fields.currentFileContent;
        countForms(*counted);
    });
    connect(settings_, &AppSettings::unreadableFileReplaced, this, [this](const QString& copy) {
        programRun->appendConsoleLine(
            QStringLiteral("[WARN] The settings file %1, which could not be read, was replaced; what "
                           "it held is kept in %2.")
                .arg(settings_->settingsFile(), copy));
    });
}

void AppState::setStyleSheet(std::shared_ptr<FormStyleSheet> sheet) {
    styleSheet_ = std::move(sheet);
    forgetStyleEdits();
    styleSheetSignals->watch(styleSheet_);
    Q_EMIT styleSheetChanged();
}

// ---- Window state ------------------------------------------------------------------------------------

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
        if (tab.content != editor_->fields.currentFileContent || editor_->fields.isModified)
            tab.isModified = true;
        tab.content = editor_->fields.currentFileContent;
    });
}

void AppState::countForms(const QString& text) {
    const std::int64_t count = FormsOfText::windowCount(text);
    editor_->setDetectedFormCount(count);
    // The Form menu and the designer take the forms from this read rather than read them on this thread.
    if (count > 0) formsOfText_->read(editor_->fields.currentFileContent);
}

void AppState::makeTabCurrent(std::size_t index) {
    const EditorTab tab = fields.openTabs[index];
    // Back from the style editor or the project settings to the file left for them: its designer
    // again when that was on show.
    const EditorMode mode = editor_->fields.editorMode;
    const bool backToDesigner = (mode == EditorMode::styleEditor || mode == EditorMode::projectSettings) &&
                                leftForPage && leftForPage->tab == tab.id && leftForPage->inDesigner;
    const std::int64_t form = backToDesigner ? leftForPage->form : 0;
    leftForPage.reset();
    setActiveTabId(tab.id);
    editor_->setCurrentFileContent(tab.content);
    editor_->setCurrentFileName(tab.fileName);
    editor_->setCurrentFileURL(tab.fileURL);
    editor_->setIsModified(tab.isModified);
    editor_->setEditorMode(EditorMode::code);
    countForms(tab.content);
    if (!backToDesigner || editor_->fields.detectedFormCount == 0) return;
    if (form >= 0 && std::size_t(form) < formsOfEditorText().size())
        chooseForm(form);
    else
        chooseFirstForm();
    editor_->setEditorMode(EditorMode::form);
}

bool AppState::writeTab(std::size_t index) {
    const EditorTab tab = fields.openTabs[index];
    if (reportVanished(tab.fileURL, tab.fileName)) return false;
    const QByteArray bytes = fileBytes(tab.fileURL, tab.content);
    FileResult written = writeFileAtomically(tab.fileURL, bytes, 0666, &versionsOnDisk);
    if (written.changedOnDisk) return settleChangedOnDisk(tab.fileURL, tab.fileName, bytes);
    if (!written.ok()) {
        reportFileError(kSaveError, kSaveLog, tab.fileName + QStringLiteral(": ") + written.error);
        prompts->alert(QStringLiteral("Could not save %1").arg(tab.fileName), written.error);
        return false;
    }
    editTabs([&](std::vector<EditorTab>& tabs) { tabs[index].isModified = false; });
    if (activeTabIndex() == index) editor_->setIsModified(false);
    settleDesignedWriteErrors(tab.fileURL);
    return true;
}

std::optional<QString> AppState::readTabText(const QString& path, QString* error) {
    // The version is taken as the file is opened: a save after it makes the next save ask, never pass
    // unseen.
    std::optional<FileStamp> stamp;
    std::optional<QString> text = readTextFile(path, error, &stamp);
    if (text) versionsOnDisk.remember(path, stamp);
    return text;
}

bool AppState::rereadChangedTab(std::size_t index) {
    const QString path = fields.openTabs[index].fileURL;
    // A visit to a file that did not change reads nothing: the read and decoding of megabytes held the
    // window at each switch to it.
    awaitQueuedWrites(path);
    const bool changed = versionsOnDisk.changedOnDisk(path);
    if (!changed && versionsOnDisk.remembers(path)) return false;
    if (changed && readsLater(path)) {
        reloadFromDiskLater(path, true);
        return false;
    }
    const std::optional<QString> text = readTabText(path);
    if (!text) return false;
    editTabs([&](std::vector<EditorTab>& tabs) { tabs[index].content = *text; });
    return changed;
}

bool AppState::settleChangedOnDisk(const QString& path, const QString& name, const QByteArray& bytes) {
    switch (prompts->askChangedOnDisk(name)) {
    case StatePrompts::ChangedFileChoice::reload:
        return reloadFromDisk(path);
    case StatePrompts::ChangedFileChoice::keepMine:
        return keepMineOnDisk(path, name, bytes);
    case StatePrompts::ChangedFileChoice::cancel:
        break;
    }
    if (const std::optional<FileStamp> stamp = fileStamp(path))
        declinedVersions.insert_or_assign(path, *stamp);
    reportFileError(kSaveError, kSaveLog, name + QStringLiteral(": ") + QString::fromLatin1(kChangedOnDiskText) +
                                              QStringLiteral(" Your text is kept here, unsaved."));
    return false;
}

bool AppState::keepMineOnDisk(const QString& path, const QString& name, const QByteArray& bytes) {
    versionsOnDisk.remember(path, fileStamp(path));
    const FileResult written = writeFileAtomically(path, bytes, 0666, &versionsOnDisk);
    if (written.ok()) {
        for (std::size_t i = 0; i < fields.openTabs.size(); ++i)
            if (fields.openTabs[i].fileURL == path && fields.openTabs[i].isModified)
                editTabs([&](std::vector<EditorTab>& tabs) { tabs[i].isModified = false; });
        if (editor_->fields.currentFileURL == path) editor_->setIsModified(false);
        return true;
    }
    reportFileError(kSaveError, kSaveLog, name + QStringLiteral(": ") + written.error);
    prompts->alert(QStringLiteral("Could not save %1").arg(name), written.error);
    return false;
}

bool AppState::takeChangesOnDisk(bool beforeRun) {
    // A window that comes to the front again when the question closes asks nothing more.
    if (checkingDisk) return !beforeRun;
    checkingDisk = true;
    const auto done = qScopeGuard([this] { checkingDisk = false; });
    keepActiveTab();
    std::set<QString> seen;
    for (std::size_t i = 0; i < fields.openTabs.size(); ++i) {
        const EditorTab tab = fields.openTabs[i];
        if (tab.fileURL.isEmpty() || !seen.insert(tab.fileURL).second) continue;
        if (!takeChangeOnDisk(tab.fileURL, tab.fileName, beforeRun)) return false;
    }
    return true;
}

bool AppState::takeChangeOnDisk(const QString& path, const QString& name, bool beforeRun) {
    // The designer's own write under way is no change of another program's.
    awaitQueuedWrites(path);
    if (!versionsOnDisk.changedOnDisk(path)) return true;
    const auto edited =
        std::any_of(fields.openTabs.begin(), fields.openTabs.end(),
                    [&](const EditorTab& tab) { return tab.fileURL == path && tab.isModified; });
    if (!edited) {
        // A run takes the text it runs now; otherwise a file of megabytes comes in once read.
        if (!beforeRun && readsLater(path))
            reloadFromDiskLater(path, true);
        else if (reloadFromDisk(path))
            programRun->appendConsoleLine(reloadedText(name));
        return true;
    }
    const std::optional<FileStamp> stamp = fileStamp(path);
    if (const auto declined = declinedVersions.find(path);
        !beforeRun && stamp && declined != declinedVersions.end() && declined->second == *stamp)
        return true;
    QString text;
    for (const EditorTab& tab : fields.openTabs)
        if (tab.fileURL == path && tab.isModified) {
            text = tab.content;
            break;
        }
    switch (prompts->askChangedOnDisk(name)) {
    case StatePrompts::ChangedFileChoice::reload:
        reloadFromDisk(path);
        return true;
    case StatePrompts::ChangedFileChoice::keepMine:
        keepMineOnDisk(path, name, fileBytes(path, text));
        return true;
    case StatePrompts::ChangedFileChoice::cancel:
        break;
    }
    if (stamp) declinedVersions.insert_or_assign(path, *stamp);
    return false;
}

bool AppState::reloadFromDisk(const QString& path) {
    QString error;
    const std::optional<QString> text = readTabText(path, &error);
    if (!text) {
        reportFileError(kOpenError, kOpenLog, lastComponent(path) + QStringLiteral(": ") + error);
        return false;
    }
    takeTextFromDisk(path, *text);
    return true;
}

void AppState::takeTextFromDisk(const QString& path, const QString& text,
                                std::shared_ptr<TextSource> source) {
    // Kept for the text before the editor takes it: the writers' read of it below is then no conversion.
    if (source && editor_->fields.currentFileURL == path) formDesign->takeSource(text, std::move(*source));
    for (std::size_t i = 0; i < fields.openTabs.size(); ++i)
        if (fields.openTabs[i].fileURL == path)
            editTabs([&](std::vector<EditorTab>& tabs) {
                tabs[i].content = text;
                tabs[i].isModified = false;
            });
    if (editor_->fields.currentFileURL == path) {
        editor_->setCurrentFileContent(text);
        editor_->setIsModified(false);
        countForms(text);
        // The designer's forms were read from the text that is gone: its next edit goes on this one.
        reparseForms();
    }
    settleDesignedWriteErrors(path);
}

bool AppState::readsLater(const QString& path) {
    constexpr qint64 kReadLaterBytes = 1 << 20;
    const QFileInfo info(path);
    return info.isFile() && info.size() >= kReadLaterBytes;
}

void AppState::readTabTextLater(const QString& path, ReadDone done, bool withSource) {
    filesBeingRead.insert(path);
    QThreadPool::globalInstance()->start(
        [path, done = std::move(done), alive = alive, this, withSource]() mutable {
            // The version is taken as the file is opened, as `readTabText` takes it.
            std::optional<FileStamp> stamp;
            QString error;
            std::optional<QString> text = readTextFile(path, &error, &stamp);
            std::shared_ptr<TextSource> source;
            if (text && withSource) source = std::make_shared<TextSource>(FormDesign::sourceOf(*text));
            // Handed over on the window's thread, where `alive` is written.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [path, done = std::move(done), alive, this, text = std::move(text), error, stamp, source] {
                    if (!*alive) return;
                    filesBeingRead.erase(path);
                    done(text, error, stamp, source);
                },
                Qt::QueuedConnection);
        });
}

void AppState::reloadFromDiskLater(const QString& path, bool announce) {
    if (filesBeingRead.contains(path)) return;
    std::vector<std::pair<QUuid, QString>> held;
    for (const EditorTab& tab : fields.openTabs)
        if (tab.fileURL == path) held.emplace_back(tab.id, tab.content);
    readTabTextLater(
        path,
        [this, path, held, announce](std::optional<QString> text, const QString& error,
                                     std::optional<FileStamp> stamp, std::shared_ptr<TextSource> source) {
            if (!text) {
                reportFileError(kOpenError, kOpenLog, lastComponent(path) + QStringLiteral(": ") + error);
                return;
            }
            for (const EditorTab& tab : fields.openTabs) {
                if (tab.fileURL != path) continue;
                const auto was =
                    std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == tab.id; });
                // A tab edited (or written by the designer) meanwhile keeps its text.
                if (tab.isModified || was == held.end() || was->second != tab.content) return;
            }
            versionsOnDisk.remember(path, stamp);
            takeTextFromDisk(path, *text, std::move(source));
            if (announce) programRun->appendConsoleLine(reloadedText(lastComponent(path)));
        },
        true);
}

bool AppState::reportVanished(const QString& path, const QString& name) {
    // A file deleted or moved away is not written back where the navigator no longer shows it.
    if (QFileInfo(path).exists()) return false;
    const QString reason = QStringLiteral("the file no longer exists. Use Save As to keep the text.");
    reportFileError(kSaveError, kSaveLog, name + QStringLiteral(": ") + reason);
    prompts->alert(QStringLiteral("Could not save %1").arg(name), reason);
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
        editor_->setIsModified(false);
    return allWritten;
}

void AppState::editText(const QString& edited, bool wholeText) {
    // The editor's document holds no carriage returns: the text keeps the file's own line ends, so that
    // a save or a designer's write after typing changes no line the typing did not.
    const QString text = withLineEndsOf(editor_->fields.currentFileContent, edited);
    followMovedLines(editor_->fields.currentFileContent, text, wholeText);
    editor_->setCurrentFileContent(text);
    editor_->setIsModified(true);
    if (auto index = activeTabIndex(); index && !fields.openTabs[*index].isModified)
        editTabs([&](std::vector<EditorTab>& tabs) { tabs[*index].isModified = true; });
}

void AppState::followMovedLines(const QString& before, const QString& after, bool wholeText) {
    const std::string file = editor_->fields.currentFileName.toStdString();
    const auto ofThisFile = [&](const ConsoleError& error) {
        return error.fileName == editor_->fields.currentFileName;
    };
    const std::vector<ConsoleError>& shown = programRun->consoleErrors();
    DebugEngine& engine = programRun->debugEngine();
    const std::vector<Breakpoint>& breakpoints = engine.breakpoints();
    const bool errorsHere = std::any_of(shown.begin(), shown.end(), ofThisFile);
    const bool breakpointsHere = std::any_of(breakpoints.begin(), breakpoints.end(),
                                             [&](const Breakpoint& b) { return b.fileName == file; });
    if (!errorsHere && !breakpointsHere && !programRun->followsEdits(editor_->fields.currentFileName)) return;
    const ChangedLines c = changedLines(asDocumentHolds(before), asDocumentHolds(after));
    // An error marker follows its line when lines above it come or go, and goes when its own line is
    // edited (an Undo of that edit does not bring it back). A parse error names where the parser gave up,
    // which an edit anywhere above may have caused: it goes with any change at or above its line.
    if (errorsHere) {
        std::vector<ConsoleError> errors = shown;
        bool changed = false;
        std::erase_if(errors, [&](ConsoleError& error) {
            if (!ofThisFile(error) || error.line <= c.head) return false;
            if (error.line > c.before - c.tail && !error.message.startsWith(QLatin1String("Parse Error ("))) {
                changed = changed || c.after != c.before;
                error.line += c.after - c.before;
                return false;
            }
            changed = true;
            return true;
        });
        if (changed) programRun->setConsoleErrors(std::move(errors));
    }
    // First, so that the breakpoints moved below are taken into the run's numbering through this edit.
    programRun->linesMoved(editor_->fields.currentFileName, c);
    // A breakpoint stays on its statement, typed or designed; one that lands on a line that already holds
    // one goes.
    if (breakpointsHere) {
        std::vector<std::int64_t> matched;
        if (wholeText) matched = matchedLines(asDocumentHolds(before), asDocumentHolds(after));
        std::vector<Breakpoint> moved;
        bool changed = false;
        for (Breakpoint b : breakpoints) {
            if (b.fileName == file) {
                // A replaced text keeps a breakpoint only on its statement; one past the end is left where
                // it was.
                const bool known = b.line >= 1 && std::size_t(b.line) < matched.size();
                if (wholeText && known && matched[std::size_t(b.line)] == 0) {
                    changed = true;
                    continue;
                }
                const std::int64_t line =
                    wholeText && known ? matched[std::size_t(b.line)] : lineAfterChange(b.line, c);
                changed = changed || line != b.line;
                b.line = line;
                if (std::any_of(moved.begin(), moved.end(), [&](const Breakpoint& kept) {
                        return kept.fileName == file && kept.line == line;
                    })) {
                    changed = true;
                    continue;
                }
            }
            moved.push_back(std::move(b));
        }
        if (changed)
            engine.setBreakpoints(std::move(moved));
        else
            engine.runLinesChanged();
    }
}

void AppState::replaceTextAsEdit(const QString& text, const QUuid& exchange) {
    if (isSignalConnected(QMetaMethod::fromSignal(&AppState::textReplacementRequested)))
        Q_EMIT textReplacementRequested(text, exchange);
    else
        editText(text, true);
}

bool AppState::prepareToClose() {
    // A designer write still under way is waited for: one that failed leaves its tab unsaved, to be asked.
    flushFileWrites();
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

void AppState::reportFileError(const QString& consoleText, const QString& logText, const QString& reason) {
    programRun->appendConsoleLine(consoleText + reason);
    writeAppLog(logText + reason, LogLevel::error, logThreshold(), projectFolder());
}

void AppState::reportOperationError(const QString& what, const QString& name, const QString& reason) {
    programRun->appendConsoleLine(QStringLiteral("[ERROR] Could not %1 %2: %3").arg(what, name, reason));
}

LogLevel AppState::logThreshold() const {
    return project_->fields.projectConfig.settings.logLevel;
}

std::optional<QString> AppState::projectFolder() const {
    if (project_->fields.projectURL.isEmpty()) return std::nullopt;
    return project_->fields.projectURL;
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
    editor_->setCurrentFileContent(kNewFileText);
    editor_->setCurrentFileName(kNewFileName);
    editor_->setCurrentFileURL(QString());
    editor_->setIsModified(false);
    editor_->setEditorMode(EditorMode::code);
}

QString AppState::panelFolder() const {
    // Where the user works: the project, else the folder of the file in the editor.
    if (!project_->fields.projectURL.isEmpty()) return project_->fields.projectURL;
    if (!editor_->fields.currentFileURL.isEmpty())
        return QFileInfo(editor_->fields.currentFileURL).absolutePath();
    return QString();
}

void AppState::openFile() {
    if (auto chosen = prompts->chooseFileToOpen(panelFolder())) openFileAt(*chosen);
}

void AppState::openFileAt(const QString& path) {
    std::optional<std::size_t> existing;
    for (std::size_t i = 0; i < fields.openTabs.size() && !existing; ++i)
        if (!fields.openTabs[i].fileURL.isEmpty() && fields.openTabs[i].fileURL == path) existing = i;
    if (existing) {
        keepActiveTab();
        // A tab with unsaved edits keeps them: only an unchanged tab takes the file's text from disk.
        if (!fields.openTabs[*existing].isModified) rereadChangedTab(*existing);
        makeTabCurrent(*existing);
        return;
    }
    const auto opened = [this, path](std::optional<QString> text, const QString& error, bool shown) {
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
        if (shown) makeTabCurrent(fields.openTabs.size() - 1);
    };
    // The tabs a project opens with are read at once, in their order, before the window is used.
    if (!restoringTabs && readsLater(path)) {
        if (filesBeingRead.contains(path)) return;
        const std::optional<QUuid> activeBefore = fields.activeTabId;
        readTabTextLater(path, [this, path, opened,
                                activeBefore](std::optional<QString> text, const QString& error,
                                              std::optional<FileStamp> stamp, std::shared_ptr<TextSource>) {
            // A tab of the file made meanwhile (Save As there) is the file's tab.
            for (std::size_t i = 0; i < fields.openTabs.size(); ++i)
                if (fields.openTabs[i].fileURL == path) return;
            if (text) versionsOnDisk.remember(path, stamp);
            // Another tab the user went to meanwhile stays in front.
            opened(std::move(text), error, fields.activeTabId == activeBefore);
        });
        return;
    }
    QString error;
    std::optional<QString> text = readTabText(path, &error);
    opened(std::move(text), error, true);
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
        if (project_->fields.projectURL.isEmpty()) return;
        if (auto found = DocumentManager::findFile(name, project_->fields.projectURL)) openFileAt(*found);
    }
    if (const ProjectFileItem* item = DocumentManager::findFileItem(name, project_->fields.projectFiles))
        project_->setSelectedFile(*item);
}

bool AppState::saveFile() {
    keepActiveTab();
    if (editor_->fields.currentFileURL.isEmpty()) return saveFileAs();
    if (reportVanished(editor_->fields.currentFileURL, editor_->fields.currentFileName)) return false;
    const QByteArray bytes = fileBytes(editor_->fields.currentFileURL, editor_->fields.currentFileContent);
    FileResult written = writeFileAtomically(editor_->fields.currentFileURL, bytes, 0666, &versionsOnDisk);
    if (written.changedOnDisk)
        return settleChangedOnDisk(editor_->fields.currentFileURL, editor_->fields.currentFileName, bytes);
    if (!written.ok()) {
        reportFileError(kSaveError, kSaveLog,
                        editor_->fields.currentFileName + QStringLiteral(": ") + written.error);
        prompts->alert(QStringLiteral("Could not save %1").arg(editor_->fields.currentFileName),
                       written.error);
        return false;
    }
    editor_->setIsModified(false);
    if (auto index = activeTabIndex(); index && fields.openTabs[*index].isModified)
        editTabs([&](std::vector<EditorTab>& tabs) { tabs[*index].isModified = false; });
    settleDesignedWriteErrors(editor_->fields.currentFileURL);
    return true;
}

bool AppState::saveFileAs() {
    auto chosen = prompts->chooseSaveLocation(editor_->fields.currentFileName, panelFolder());
    return chosen && saveFileTo(*chosen);
}

bool AppState::saveFileTo(const QString& path) {
    // The panel asked before a file there is replaced.
    versionsOnDisk.remember(path, fileStamp(path));
    // A copy keeps the byte-order mark of the file it copies (its line ends are in the text already).
    const QString markFrom = editor_->fields.currentFileURL.isEmpty() ? path : editor_->fields.currentFileURL;
    FileResult written = writeFileAtomically(path, fileBytes(markFrom, editor_->fields.currentFileContent),
                                             0666, &versionsOnDisk);
    if (!written.ok()) {
        reportFileError(kSaveError, kSaveLog, lastComponent(path) + QStringLiteral(": ") + written.error);
        prompts->alert(QStringLiteral("Could not save %1").arg(lastComponent(path)), written.error);
        return false;
    }
    editor_->setCurrentFileURL(path);
    editor_->setCurrentFileName(lastComponent(path));
    editor_->setIsModified(false);
    if (auto index = activeTabIndex()) {
        editTabs([&](std::vector<EditorTab>& tabs) {
            EditorTab& tab = tabs[*index];
            tab.fileName = editor_->fields.currentFileName;
            tab.fileURL = path;
            tab.content = editor_->fields.currentFileContent;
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
        if (rereadChangedTab(*index)) programRun->appendConsoleLine(reloadedText(target.fileName));
    } else if (index && !target.fileURL.isEmpty() && !checkingDisk) {
        // Its edits stay unless the user takes the other text; Cancel switches with them.
        checkingDisk = true;
        takeChangeOnDisk(target.fileURL, target.fileName, false);
        checkingDisk = false;
        index = tabIndex(target.id);
    }
    if (index) {
        makeTabCurrent(*index);
        return;
    }
    // A stale record: it becomes current with its own text, and the active id names no tab.
    setActiveTabId(target.id);
    editor_->setCurrentFileContent(target.content);
    editor_->setCurrentFileName(target.fileName);
    editor_->setCurrentFileURL(target.fileURL);
    editor_->setIsModified(false);
    editor_->setEditorMode(EditorMode::code);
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
    dropTabs([&](const EditorTab& tab) { return tab.id == id; });
    return true;
}

void AppState::closeTabsUnder(const QString& path) {
    const QString inside = path + QLatin1Char('/');
    keepActiveTab();
    dropTabs([&](const EditorTab& tab) {
        return !tab.fileURL.isEmpty() && (tab.fileURL == path || tab.fileURL.startsWith(inside));
    });
}

void AppState::dropTabs(const std::function<bool(const EditorTab&)>& dropped) {
    const std::optional<std::size_t> active = activeTabIndex();
    const bool activeDropped = active && dropped(fields.openTabs[*active]);
    const std::size_t before = fields.openTabs.size();
    std::vector<EditorTab> kept;
    for (const EditorTab& tab : fields.openTabs)
        if (!dropped(tab)) kept.push_back(tab);
    if (kept.size() == before) return;
    editTabs([&](std::vector<EditorTab>& tabs) { tabs = std::move(kept); });
    if (!activeDropped) return;
    if (fields.openTabs.empty()) {
        setActiveTabId(std::nullopt);
        editor_->setCurrentFileContent(QString());
        editor_->setCurrentFileName(QString());
        editor_->setCurrentFileURL(QString());
        editor_->setIsModified(false);
        editor_->setEditorMode(EditorMode::code);
        return;
    }
    switchToTab(EditorTab(fields.openTabs.front()));
}

} // namespace tolvarine
