// The forms designed in a window: the read-back of the editor text, the designed form and its selected
// control, and the window as the form-code writers see it.

#include "ide/state/AppStateForms.h"

#include "forms/model/FormCodeReader.h"
#include "ide/state/FileStore.h"
#include "ide/state/FormModelSignals.h"
#include "ide/state/FormsOfText.h"
#include "language/syntax/Parser.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <algorithm>
#include <utility>

namespace tolvarine {

// ---- The writers' view of the window ---------------------------------------------------------------

AppState::TextSource AppState::FormDesign::sourceOf(const QString& text) {
    TextSource source{text.toStdString()};
    std::string& utf8 = source.utf8;
    source.carriageReturnsOnly = utf8.find('\r') != std::string::npos && utf8.find('\n') == std::string::npos;
    if (source.carriageReturnsOnly) std::replace(utf8.begin(), utf8.end(), '\r', '\n');
    return source;
}

void AppState::FormDesign::takeSource(const QString& text, TextSource source) const {
    cachedFrom = text;
    cached = std::move(source);
}

const std::string& AppState::FormDesign::currentFileContent() const {
    const QString& text = state.editor_->fields.currentFileContent;
    // A copy shares the text's buffer until either changes, so equal pointers mean the same text.
    if (cachedFrom.constData() != text.constData() || cachedFrom.size() != text.size())
        takeSource(text, sourceOf(text));
    return cached.utf8;
}

void AppState::FormDesign::setCurrentFileContent(const std::string& text) {
    // The active tab takes the editor text first, as when the window leaves it: edits made in the editor
    // mark it modified.
    if (const auto index = state.activeTabIndex()) {
        EditorTab& tab = state.fields.openTabs[*index];
        const bool modified = tab.isModified || state.editor_->fields.isModified ||
                              tab.content != state.editor_->fields.currentFileContent;
        tab.content = state.editor_->fields.currentFileContent;
        if (modified != tab.isModified)
            state.editTabs([&](std::vector<EditorTab>& tabs) { tabs[*index].isModified = modified; });
    }
    written = false;
    currentFileContent(); // whether the text the writers worked on ends its lines with CR alone
    if (!cached.carriageReturnsOnly) {
        state.applyDesignedText(QString::fromStdString(text));
        return;
    }
    std::string own = text;
    std::replace(own.begin(), own.end(), '\n', '\r');
    state.applyDesignedText(QString::fromStdString(own));
}

std::optional<std::string> AppState::FormDesign::activeTabContent() const {
    const auto index = state.activeTabIndex();
    if (!index) return std::nullopt;
    std::string text = state.fields.openTabs[*index].content.toStdString();
    // As the writers see the editor text: LF where the file ends its lines with CR alone.
    if (text.find('\r') != std::string::npos && text.find('\n') == std::string::npos)
        std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

void AppState::FormDesign::setActiveTabContent(const std::string& text) {
    const auto index = state.activeTabIndex();
    if (!index) return;
    currentFileContent();
    std::string own = text;
    if (cached.carriageReturnsOnly) std::replace(own.begin(), own.end(), '\n', '\r');
    // The tab bar shows no text: only a change of the modified mark is announced.
    state.fields.openTabs[*index].content = QString::fromStdString(own);
}

bool AppState::FormDesign::saveActiveTab(std::string&) {
    const auto index = state.activeTabIndex();
    if (!index) return true;
    const EditorTab& tab = state.fields.openTabs[*index];
    if (tab.fileURL.isEmpty()) return true;
    // The disk is waited for on the writer's thread; a failure comes back as a console line and the tab
    // marked unsaved again.
    state.queueCodeWrite(tab.fileURL, fileBytes(tab.fileURL, tab.content));
    written = true;
    if (tab.isModified)
        state.editTabs([&](std::vector<EditorTab>& tabs) { tabs[*index].isModified = false; });
    return true;
}

void AppState::FormDesign::setModified(bool modified) {
    // A text already in its file leaves nothing unsaved.
    if (modified && written) {
        state.editor().setIsModified(false);
        return;
    }
    state.editor().setIsModified(modified);
    const auto index = state.activeTabIndex();
    if (index && state.fields.openTabs[*index].isModified != modified)
        state.editTabs([&](std::vector<EditorTab>& tabs) { tabs[*index].isModified = modified; });
}

void AppState::FormDesign::reportError(const std::string& line, const std::string&) {
    state.programRun->appendConsoleLine(QString::fromStdString(line));
}

void AppState::FormDesign::setScrollToLine(std::optional<std::int64_t> line) {
    if (!line) return state.editor().setScrollToLine(std::nullopt);
    const std::int64_t lines = state.editor_->fields.currentFileContent.count(QLatin1Char('\n')) + 1;
    state.editor().setScrollToLine(std::min(*line + 1, lines));
    Q_EMIT state.editorFocusRequested();
}

std::vector<std::shared_ptr<FormDefinition>> AppState::FormDesign::readForms() {
    if (auto forms = state.formsOfText_->take(state.editor_->fields.currentFileContent)) {
        offerReading(state.formsOfText_->takeReading(), true);
        return std::move(*forms);
    }
    // The first write after a text was read on the pool reads only around its edit, as every later one.
    offerReading(state.formsOfText_->takeReading());
    return FormDesignState::readForms();
}

void AppState::FormDesign::setParsedForms(std::vector<std::shared_ptr<FormDefinition>> forms) {
    if (forms == state.designed.parsed) return;
    state.designed.parsed = std::move(forms);
    state.designed.formsPending = true;
}

void AppState::FormDesign::setSelectedFormIndex(std::int64_t index) {
    if (index == state.designed.index) return;
    state.designed.index = index;
    state.designed.formsPending = true;
}

void AppState::FormDesign::setCurrentForm(std::shared_ptr<FormDefinition> form) {
    if (!form) form = std::make_shared<FormDefinition>();
    if (form == state.designed.current) return;
    state.designed.current = std::move(form);
    state.designed.formsPending = true;
}

void AppState::FormDesign::setSelectedFormControl(std::shared_ptr<FormControl> control) {
    if (control == state.designed.selected) return;
    state.designed.selected = std::move(control);
    state.designed.selectionPending = true;
}

// ---- The designed forms ----------------------------------------------------------------------------

void AppState::queueCodeWrite(const QString& path, QByteArray bytes) {
    if (!codeFileWriter)
        codeFileWriter = std::make_unique<BackgroundFileWriter>(
            [this](const QString& failedPath, const FileResult& result) {
                {
                    std::lock_guard guard(failedCodeWrites.lock);
                    failedCodeWrites.list.emplace_back(failedPath, result);
                }
                QMetaObject::invokeMethod(this, [this] { takeFailedCodeWrites(); }, Qt::QueuedConnection);
            },
            options.designedWriteStarting, &versionsOnDisk);
    codeFileWriter->write(path, std::move(bytes));
}

void AppState::takeFailedCodeWrites() {
    std::vector<std::pair<QString, FileResult>> failed;
    {
        std::lock_guard guard(failedCodeWrites.lock);
        failed.swap(failedCodeWrites.list);
    }
    std::set<QString> asked;
    for (const auto& [path, result] : failed) {
        // Another program or IDE saved the file since: asked once, not written over unseen.
        if (result.changedOnDisk && !asked.insert(path).second) continue;
        if (result.changedOnDisk && settleDesignedChange(path)) continue;
        const QString& error = result.error;
        // What the file lacks is still in its tab: marked unsaved, it is asked for at the window's close.
        QString name = QFileInfo(path).fileName();
        for (std::size_t i = 0; i < fields.openTabs.size(); ++i) {
            if (fields.openTabs[i].fileURL != path) continue;
            name = fields.openTabs[i].fileName;
            if (!fields.openTabs[i].isModified)
                editTabs([&](std::vector<EditorTab>& tabs) { tabs[i].isModified = true; });
            if (activeTabIndex() == i) editor_->setIsModified(true);
        }
        const QString line =
            QStringLiteral("[ERROR] The designed form could not be saved: %1: %2").arg(name, error);
        programRun->appendConsoleLine(line);
        designedWriteErrors[path].push_back(line);
    }
}

void AppState::settleDesignedWriteErrors(const QString& path) {
    const auto found = designedWriteErrors.find(path);
    if (found == designedWriteErrors.end()) return;
    for (const QString& line : found->second)
        programRun->removeConsoleLine(line);
    designedWriteErrors.erase(found);
}

bool AppState::settleDesignedChange(const QString& path) {
    for (const EditorTab& tab : fields.openTabs)
        if (tab.fileURL == path) {
            switch (prompts->askChangedOnDisk(tab.fileName)) {
            case StatePrompts::ChangedFileChoice::reload:
                return reloadFromDisk(path);
            case StatePrompts::ChangedFileChoice::keepMine:
                versionsOnDisk.remember(path, fileStamp(path));
                queueCodeWrite(path, fileBytes(path, tab.content));
                // A failure of this write is named anew.
                settleDesignedWriteErrors(path);
                return true;
            case StatePrompts::ChangedFileChoice::cancel:
                return false;
            }
        }
    return false;
}

void AppState::flushFileWrites() {
    flushStyleSheet();
    if (codeFileWriter) codeFileWriter->flush();
    takeFailedCodeWrites();
}

void AppState::applyDesignedText(const QString& text) {
    if (text == editor_->fields.currentFileContent) return;
    if (!isSignalConnected(QMetaMethod::fromSignal(&AppState::designedEditRequested))) {
        followMovedLines(editor_->fields.currentFileContent, text);
        editor_->setCurrentFileContent(text);
        return;
    }
    // Every write of one user action (a drag's end, an inspector commit, a handler with its binding) is
    // made while that action's event is handled: the step stays open until the event loop turns.
    const bool join = std::exchange(designed.editStepOpen, true);
    if (!join) QMetaObject::invokeMethod(this, [this] { designed.editStepOpen = false; }, Qt::QueuedConnection);
    Q_EMIT designedEditRequested(text, join);
    // The editor reports its text back through editText; a text it cannot hold as it stands (line ends
    // it turns) still becomes the window's.
    if (editor_->fields.currentFileContent != text) editor_->setCurrentFileContent(text);
}

FormDesignState& AppState::formDesignState() const {
    return *formDesign;
}

FormCodeWriter AppState::formWriter() const {
    return FormCodeWriter(*formDesign);
}

void AppState::announceForms() {
    const bool forms = std::exchange(designed.formsPending, false);
    const bool selection = std::exchange(designed.selectionPending, false);
    if (forms) designSignals->watch(designed.current);
    if (selection) designSignals->watch(designed.selected);
    if (forms) Q_EMIT formsChanged();
    if (selection) Q_EMIT formSelectionChanged();
}

void AppState::storeForms(std::vector<std::shared_ptr<FormDefinition>> parsed, std::int64_t index,
                          std::shared_ptr<FormDefinition> current, std::shared_ptr<FormControl> selected) {
    formDesign->setParsedForms(std::move(parsed));
    formDesign->setSelectedFormIndex(index);
    formDesign->setCurrentForm(std::move(current));
    formDesign->setSelectedFormControl(std::move(selected));
    announceForms();
}

void AppState::setSelectedFormControl(std::shared_ptr<FormControl> control) {
    formDesign->setSelectedFormControl(std::move(control));
    announceForms();
}

std::vector<std::shared_ptr<FormDefinition>> AppState::formsOfEditorText() {
    if (auto forms = formsOfText_->take(editor_->fields.currentFileContent)) return std::move(*forms);
    return FormsOfText::readForms(editor_->fields.currentFileContent);
}

QStringList AppState::formMenuCaptions() {
    return formsOfText_->captions(editor_->fields.currentFileContent);
}

void AppState::chooseFirstForm() {
    auto forms = formsOfEditorText();
    if (forms.empty()) {
        // A window statement that keeps no variable: shown, with nothing to add (no variable to add on),
        // rather than the window of another file.
        const std::string text = editor_->fields.currentFileContent.toStdString();
        if (auto unbound = FormCodeReader::firstWindowWithoutVariable(text))
            storeForms({}, 0, unbound, nullptr);
        return;
    }
    auto first = forms.front();
    storeForms({first}, 0, first, nullptr);
}

void AppState::chooseForm(std::int64_t index) {
    auto forms = formsOfEditorText();
    if (index < 0 || index >= std::int64_t(forms.size())) return;
    auto chosen = forms[std::size_t(index)];
    storeForms(std::move(forms), index, std::move(chosen), nullptr);
}

void AppState::applyEditedSource(const QString& text) {
    formWriter().applyEditedSource(text.toStdString());
}

void AppState::applyDesignerUndo() {
    const QString text = editor_->fields.currentFileContent;
    applyEditedSource(text);
    const auto index = activeTabIndex();
    if (!index || fields.openTabs[*index].fileURL.isEmpty()) return;
    try {
        Parser::parseSource(text.toStdString());
    } catch (const ParseError& error) {
        programRun->appendConsoleLine(QStringLiteral("[WARN] %1 was saved with an error in line %2: %3")
                                          .arg(editor_->fields.currentFileName)
                                          .arg(error.line)
                                          .arg(QString::fromStdString(error.message)));
    } catch (const std::exception& error) {
        programRun->appendConsoleLine(
            QStringLiteral("[WARN] %1 was saved with an error: %2")
                .arg(editor_->fields.currentFileName, QString::fromUtf8(error.what())));
    }
}

void AppState::reparseForms() {
    formWriter().reparseForms();
}

QString AppState::formCaption(const FormDefinition& form) {
    return FormsOfText::caption(form);
}

} // namespace tolvarine
