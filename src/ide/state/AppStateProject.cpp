// A window's project: opening and saving it, its tree, its files and folders, and opening a search hit.

#include "ide/state/AppState.h"
#include "ide/state/DesktopTrash.h"
#include "ide/state/DocumentManager.h"
#include "ide/state/FileStore.h"
#include "ide/state/JsonFields.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTimer>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

namespace {

// Opens a project folder in the window and moves its settings, styles, tree and tabs between
// memory and disk. Opening reads the project file, lets the user turn down a newer project before
// anything is stamped or written, then loads mail, styles and the tree, and last restores the
// tabs, which are looked up in that tree. The versions of the project and style files that were
// read are remembered in versionsOnDisk; a save that finds another version on disk asks whether to
// reload, keep the window's version or cancel. Style saves run in a background writer whose
// results return to the window by queued calls.
const QString kProjectFile = QString::fromLatin1(kProjectFileName);
const QString kStyleFile = QStringLiteral("Styles.style");
const QString kMainFile = QStringLiteral("Main.code");


// Changes only the config in memory; the callers write it afterwards, and openProject leaves that
// out when the config is read-only.
void stamp(ProjectInternal& internal) {
    internal.lastModifiedAt = LogWriter::timestamp().toStdString();
    internal.lastModifiedByUser = userFullName();
    internal.lastModifiedByComputer = QSysInfo::machineHostName().toStdString();
}

} // namespace

// Looks up the effective user and takes the first comma-separated part of the gecos field, so
// "Full Name,Room 5" gives "Full Name". An empty part falls back to the login name, and a failed
// lookup gives an empty string.
std::string userFullName() {
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. The
    // strings of the entry live in buffer and are copied before the return.
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return {};
    std::string gecos = found->pw_gecos ? found->pw_gecos : "";
    gecos = gecos.substr(0, gecos.find(','));
    return gecos.empty() ? std::string(found->pw_name ? found->pw_name : "") : gecos;
}

// Returns false only when the user declines a newer project. A project file that cannot be read
// still opens, with defaults and read-only settings.
bool AppState::openProject(const QString& folder) {
    const QString location = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    project_->setProjectURL(location);
    // Cleaning the path removed a trailing slash, which would have left this name empty. The name
    // loses what follows its last dot: "shop.v2.proj" becomes "shop.v2".
    project_->setProjectName(QFileInfo(location).completeBaseName());
    // An earlier project in this window may have left the flag set.
    project_->setProjectConfigReadOnly(false);
    // The temporaries of saves that a crash, a kill or a power cut ended: no running IDE holds them.
    removeStaleTemporaries(location);

    ProjectConfig config;
    const QString configPath = location + QLatin1Char('/') + kProjectFile;
    // exists() follows links and is false for a dangling one. The second test sends such a link
    // down the reading path, where the failure makes the settings read-only, instead of taking the
    // folder for one without a project file.
    if (QFileInfo::exists(configPath) || QFileInfo(configPath).isSymLink()) {
        // A project file that exists but cannot be read is never replaced by defaults: the project opens
        // with them, and its file stays as it is.
        QString error;
        std::optional<ProjectConfig> read;
        // Taken as the file is opened: a save after it makes the next save ask, never pass unseen.
        std::optional<FileStamp> stamp;
        if (const std::optional<QByteArray> bytes = readRegularFile(configPath, &error, &stamp))
            read = ProjectConfig::fromJson(*bytes, &error);
        if (read) {
            config = std::move(*read);
            versionsOnDisk.remember(configPath, stamp);
        } else {
            project_->setProjectConfigReadOnly(true);
            reportOperationError(QStringLiteral("read project file"), kProjectFile,
                                 error + QStringLiteral(" The project settings will not be saved."));
        }
    }
    // askToImportAccounts stores its answer under this id, so one must exist before it runs.
    if (config.tolvarine.projectId.empty())
        config.tolvarine.projectId =
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    if (config.settings.programName.empty())
        config.settings.programName = project_->projectName().toStdString();
    config.acceptFilledDefaults();
    for (const std::string& key : config.mistyped)
        programRun->appendConsole(
            QStringLiteral("[WARN] The value of \"%1\" in %2 has the wrong type; the default is "
                           "used and the file keeps its value until the setting is changed.\n")
                .arg(QString::fromStdString(key), kProjectFile));
    project_->setProjectConfig(config);

    // Asked once the config is in memory but before it is stamped or written, so cancelling leaves
    // the project file as it was. Versions 2 and up bring up the question; lower ones open without
    // it.
    if (config.tolvarine.interpreterVersion >= 2) {
        const QString informative =
            QStringLiteral(
                "This project was created with a newer version of Tolvarine (interpreter version %1). "
                "Your IDE supports interpreter version %2.\n\nSome language features may not work "
                "correctly. Please update the Tolvarine IDE.")
                .arg(config.tolvarine.interpreterVersion)
                .arg(kInterpreterVersion);
        if (!prompts->openNewerProject(QStringLiteral("Newer Project Version"), informative)) {
            // Nothing of this project is written after a cancelled opening, not even when the window goes.
            project_->setProjectConfigReadOnly(true);
            return false;
        }
    }

    // These fields are changed in place, past the setters, so the change signal is emitted by hand
    // once all are set.
    project_->fields.projectConfig.tolvarine.interpreterVersion = kInterpreterVersion;
    project_->fields.projectConfig.tolvarine.lastOpenedWith = appVersion().toStdString();
    stamp(project_->fields.projectConfig.tolvarine);
    Q_EMIT project_->projectChanged();
    // Not saveProjectConfig: that would rebuild the stored tab list from the tabs open now and
    // lose the list that is restored below.
    if (!project_->fields.projectConfigReadOnly) writeProjectConfig();

    askToImportAccounts();
    mailClient->loadStoredMail(project_->fields.projectURL);
    loadStyleSheet();
    // After loadStyleSheet, which may have just created the style file, so that the tree shows it,
    // and before the tabs are restored, since their names are looked up in this tree.
    rescanProject();

    // A copy, because saveProjectConfig clears and refills the live tab list; a save during the
    // restore cannot disturb the loop.
    const ProjectState saved = project_->fields.projectConfig.tolvarine.state;
    restoringTabs = true;
    const auto restored = qScopeGuard([this] { restoringTabs = false; });
    if (!saved.openTabs.empty()) {
        // Names that are no longer in the tree are skipped. Each item is passed on as a copy,
        // since the pointer leads into projectFiles, which a rescan replaces.
        for (const std::string& name : saved.openTabs)
            if (const ProjectFileItem* item = DocumentManager::findFileItem(QString::fromStdString(name),
                                                                            project_->fields.projectFiles))
                openProjectItem(ProjectFileItem(*item));
        // Opened after the others so that it ends up as the current one.
        if (!saved.activeTab.empty())
            if (const ProjectFileItem* item = DocumentManager::findFileItem(
                    QString::fromStdString(saved.activeTab), project_->fields.projectFiles))
                openProjectItem(ProjectFileItem(*item));
    } else {
        // With no stored tabs, Main.code is preferred wherever it stands in the list, then the
        // first name ending in ".code"; given Alpha.code and Main.code, Main.code opens. Only the
        // entries of projectFiles itself are looked at, and with no match nothing is opened.
        const ProjectFileItem* first = nullptr;
        for (const ProjectFileItem& item : project_->fields.projectFiles)
            if (item.name == kMainFile) {
                first = &item;
                break;
            }
        if (!first)
            for (const ProjectFileItem& item : project_->fields.projectFiles)
                if (item.name.endsWith(QLatin1String(".code"))) {
                    first = &item;
                    break;
                }
        if (first) openProjectItem(ProjectFileItem(*first));
    }
    return true;
}

void AppState::askToImportAccounts() {
    const ProjectSettings& project = project_->fields.projectConfig.settings;
    const QStringList groups = settings_->groupsToImport(project);
    if (groups.isEmpty()) return;
    // The project names servers to which the user's password would be sent: ask once per project.
    auto defaults = settings_->userDefaults();
    const QString key = QStringLiteral("projectAccountsAsked/") +
                        QString::fromStdString(project_->fields.projectConfig.tolvarine.projectId);
    // A refusal is stored as false, which is still a valid value, so either answer keeps the
    // question from coming back for this project id.
    if (defaults->value(key).isValid()) return;
    QStringList details;
    for (const QString& group : groups) {
        if (group == QLatin1String("assistant"))
            details << QStringLiteral("the AI assistant's API key (model %1)")
                           .arg(QString::fromStdString(project.apiModel));
        else if (group == QLatin1String("smtp"))
            details << QStringLiteral("the outgoing mail account on %1")
                           .arg(QString::fromStdString(project.smtpHost));
        else
            details << QStringLiteral("the incoming mail account on %1")
                           .arg(QString::fromStdString(project.imapHost));
    }
    // The user's own settings file that could not be read is replaced by the import: said before it is.
    if (const std::optional<QString> copy = settings_->unreadableFileCopy())
        details << (copy->isEmpty()
                        ? QStringLiteral("Your settings file %1 could not be read, and no copy of it can be kept: it "
                                         "stays as it is and the accounts are not stored.")
                              .arg(settings_->settingsFile())
                        : QStringLiteral("Your settings file %1 could not be read: it is replaced, and what it held "
                                         "stays in %2.")
                              .arg(settings_->settingsFile(), *copy));
    const bool accepted = prompts->importProjectAccounts(project_->fields.projectName, details);
    // Stored before the import runs, so a failed import is reported once and the question is not
    // put again at the next opening.
    defaults->setValue(key, accepted);
    defaults->sync();
    if (!accepted) return;
    const QString error = settings_->importFromProject(project);
    if (error.isEmpty()) return;
    programRun->appendConsoleLine(QStringLiteral("[ERROR] Could not save the settings: ") + error);
    prompts->alert(QStringLiteral("Could not save the settings"), error);
}

void AppState::loadStyleSheet() {
    // Saves still queued must land first, or the read below would miss them.
    flushStyleSheet();
    const QString path = project_->fields.projectURL + QLatin1Char('/') + kStyleFile;
    // What is known of an earlier style file is forgotten here; the branches below set it again
    // for this one.
    keepStyleFile = false;
    styleFileOtherKeys.clear();
    std::optional<std::uint64_t> laterVersion;
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as present and is not replaced by a
    // default file. The result of the write is not needed: the second lstat shows whether there is
    // a file to read.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        writeFileAtomically(path, QByteArray::fromStdString(tolvarine::styleFileText(StyleFileFormat{})));
    // Stays without user styles unless the file is read and decoded; whichever branch runs, it is
    // handed to the window at the end.
    auto sheet = std::make_shared<FormStyleSheet>();
    QString readError;
    std::optional<QByteArray> read;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // Not there and not writable: nothing is lost by saving later.
    } else if (std::optional<FileStamp> stamp; !(read = readRegularFile(path, &readError, &stamp))) {
        // Opened without blocking and only when regular: a FIFO under its name never hangs the window.
        keepStyleFile = true;
        reportOperationError(QStringLiteral("read"), kStyleFile,
                             readError + QStringLiteral(" The project opens without its text styles, and the "
                                                        "file is left as it is."));
    } else {
        versionsOnDisk.remember(path, stamp);
        const QByteArray& bytes = *read;
        // The reason for the nesting test, which comes before the parser; readStyleFile gets the
        // same string for its own reason.
        std::string why = "The file is nested too deeply";
        const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
        if (std::optional<StyleFileFormat> decoded =
                json_fields::nestsWithin(text, json_fields::kDeepestNesting) ? readStyleFile(text, &why)
                                                                             : std::nullopt) {
            sheet->setUserStyles(std::move(decoded->styles));
            // styleFileText writes these keys back, so a save keeps them.
            styleFileOtherKeys = std::move(decoded->otherKeys);
            // The styles of a later version are still used, but with laterVersion set
            // saveStyleSheet holds its writes back until rewriteLaterStyleFile is called.
            if (decoded->version > kStyleFileVersion) laterVersion = decoded->version;
        } else {
            // The styles are dropped as the file cannot say what they are, but its bytes are kept before
            // the style editor's first save replaces them.
            const KeptCopy kept = keepCopyBeside(path, bytes);
            const QString backup = QFileInfo(kept.path).fileName();
            // Without a copy, the file holds the only version of these bytes, and the flag makes
            // saveStyleSheet refuse to overwrite it. With a copy kept, saving goes on as usual.
            keepStyleFile = !kept.ok();
            reportOperationError(
                QStringLiteral("read"), kStyleFile,
                QString::fromStdString(why) +
                    (kept.ok() ? QStringLiteral(". It was kept as %1; the project opens without its text "
                                                "styles.")
                                     .arg(backup)
                               : QStringLiteral(". It could not be kept as %1 (%2), so the project opens "
                                                "without its text styles and the file is left as it is.")
                                     .arg(backup, kept.error)));
        }
    }
    setStyleFileState(laterVersion, false);
    setStyleSheet(std::move(sheet));
}

std::string AppState::styleFileText() const {
    // The qualified name reaches the free function; unqualified, the call would find this member
    // instead.
    return tolvarine::styleFileText(StyleFileFormat{kStyleFileVersion, styleSheet_->userStyles(), styleFileOtherKeys});
}

void AppState::setStyleFileState(std::optional<std::uint64_t> laterVersion, bool changesWaiting) {
    // Repeated saves against a later file set the same pair again and again; only a real change
    // emits the signal.
    if (laterVersion == laterStyleVersion && changesWaiting == styleChangesWaiting) return;
    laterStyleVersion = laterVersion;
    styleChangesWaiting = changesWaiting;
    Q_EMIT styleFileStateChanged();
}

// Keeps a copy of the later program's file and then lets this one write its own. True means that
// the save was handed on, not that it has reached the disk; false means that there was nothing to
// rewrite or that no copy could be kept.
bool AppState::rewriteLaterStyleFile() {
    if (project_->fields.projectURL.isEmpty() || !laterStyleVersion) return false;
    const QString path = project_->fields.projectURL + QLatin1Char('/') + kStyleFile;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        // What the later program wrote stays whole beside the file this one writes.
        QString error;
        const std::optional<QByteArray> bytes = readRegularFile(path, &error);
        // A failed read is turned into a failed copy, so that one report covers both cases.
        const KeptCopy kept = bytes ? keepCopyBeside(path, *bytes) : KeptCopy{path + QStringLiteral(".bak"), error};
        if (!kept.ok()) {
            reportOperationError(QStringLiteral("save"), kStyleFile,
                                 QStringLiteral("it could not be kept as %1 (%2), so it is left as it is and "
                                                "the style changes stay unsaved.")
                                     .arg(QFileInfo(kept.path).fileName(), kept.error));
            return false;
        }
    }
    // Must come before the save: while a later version is set, saveStyleSheet only marks the
    // changes as waiting and returns.
    setStyleFileState(std::nullopt, false);
    saveStyleSheet();
    return true;
}

void AppState::saveStyleSheet() {
    if (project_->fields.projectURL.isEmpty()) return;
    if (laterStyleVersion) {
        // Written by a later program: nothing is written over it before the user agrees.
        setStyleFileState(laterStyleVersion, true);
        return;
    }
    if (keepStyleFile) {
        reportOperationError(QStringLiteral("save"), kStyleFile,
                             QStringLiteral("the file could not be read or kept when the project opened, so "
                                            "it is left as it is."));
        return;
    }
    // Made at the first save and reused. Its callback does not touch the window directly but
    // queues a copy of the result to it, so prompts and reports run in the window's own event
    // loop.
    if (!styleFileWriter)
        styleFileWriter = std::make_unique<BackgroundFileWriter>(
            [this](const QString&, const FileResult& result) {
                QMetaObject::invokeMethod(
                    this,
                    [this, result] {
                        if (result.changedOnDisk)
                            settleStyleFileChange();
                        else
                            reportOperationError(QStringLiteral("save"), kStyleFile, result.error);
                    },
                    Qt::QueuedConnection);
            },
            BackgroundFileWriter::Starting{}, &versionsOnDisk);
    // The text is built here, so the queued write carries the styles as they are at this call.
    styleFileWriter->write(project_->fields.projectURL + QLatin1Char('/') + kStyleFile,
                           QByteArray::fromStdString(styleFileText()));
}

void AppState::settleStyleFileChange() {
    // The writes queued meanwhile failed the same way: one question answers them all.
    if (askingStyleFile || project_->fields.projectURL.isEmpty()) return;
    // Set before the flush and the prompt, so that failures delivered while the question is open
    // return at the test above. The guard clears it on each way out.
    askingStyleFile = true;
    const auto done = qScopeGuard([this] { askingStyleFile = false; });
    flushStyleSheet();
    const QString path = project_->fields.projectURL + QLatin1Char('/') + kStyleFile;
    switch (prompts->askChangedOnDisk(kStyleFile)) {
    case StatePrompts::ChangedFileChoice::reload:
        loadStyleSheet();
        announceStyleFileReload();
        return;
    case StatePrompts::ChangedFileChoice::keepMine:
        // Takes the file as it is now, after the answer, as the known version, so the save that
        // follows is accepted. A change made after this point leads to the question again.
        versionsOnDisk.remember(path, fileStamp(path));
        saveStyleSheet();
        return;
    case StatePrompts::ChangedFileChoice::cancel:
        break;
    }
    reportOperationError(QStringLiteral("save"), kStyleFile,
                         QString::fromLatin1(kChangedOnDiskText) +
                             QStringLiteral(" The style changes are kept here, unsaved."));
}

void AppState::flushStyleSheet() {
    if (styleFileWriter) styleFileWriter->flush();
}

void AppState::openProjectItem(const ProjectFileItem& item) {
    if (item.isFolder) return;
    project_->setSelectedFile(item);
    // Records the tab and form the user leaves for a settings or style page. Going from one page
    // to the other finds neither code nor form mode, so the first departure stays recorded.
    if ((item.name == kProjectFile || item.name == kStyleFile) && fields.activeTabId &&
        (editor_->fields.editorMode == EditorMode::code || editor_->fields.editorMode == EditorMode::form))
        leftForPage = PageDeparture{*fields.activeTabId, editor_->fields.editorMode == EditorMode::form,
                                    selectedFormIndex()};
    if (item.name == kProjectFile) {
        editor_->setEditorMode(EditorMode::projectSettings);
        // The pages have no tab of their own; through this name saveProjectConfig can store the
        // page as the active one.
        editor_->setCurrentFileName(item.name);
        return;
    }
    if (item.name == kStyleFile) {
        editor_->setEditorMode(EditorMode::styleEditor);
        editor_->setCurrentFileName(item.name);
        return;
    }
    if (!item.fileURL.isEmpty()) {
        openFileAt(item.fileURL);
        return;
    }
    // An item without a path can only be matched to an open tab by its name.
    for (std::size_t i = 0; i < fields.openTabs.size(); ++i) {
        if (fields.openTabs[i].fileName != item.name) continue;
        keepActiveTab();
        // Only a tab with a path and no unsaved edits is read again from disk, so the user's edits
        // are not replaced.
        if (!fields.openTabs[i].fileURL.isEmpty() && !fields.openTabs[i].isModified) rereadChangedTab(i);
        makeTabCurrent(i);
        return;
    }
    keepActiveTab();
    EditorTab tab;
    tab.fileName = item.name;
    tab.content = item.content;
    editTabs([&](std::vector<EditorTab>& tabs) { tabs.push_back(std::move(tab)); });
    makeTabCurrent(fields.openTabs.size() - 1);
}

ProjectFileSave AppState::saveProjectConfig() {
    // Checked before the state is touched: a read-only config is neither written nor given a new
    // tab list or stamp.
    if (project_->fields.projectURL.isEmpty() || project_->fields.projectConfigReadOnly)
        return ProjectFileSave::notWritten;
    ProjectState& state = project_->fields.projectConfig.tolvarine.state;
    state.openTabs.clear();
    for (const EditorTab& tab : fields.openTabs)
        state.openTabs.push_back(tab.fileName.toStdString());
    state.activeTab = editor_->fields.currentFileName.toStdString();
    stamp(project_->fields.projectConfig.tolvarine);
    Q_EMIT project_->projectChanged();
    return writeProjectConfig();
}

// Saves the config as it stands in memory. The result tells apart a file written, a file not
// written, and a config replaced by the one on disk because the user chose to reload.
ProjectFileSave AppState::writeProjectConfig() {
    const FileResult written =
        project_->fields.projectConfig.save(project_->fields.projectURL, &versionsOnDisk);
    if (!written.changedOnDisk) {
        if (written.ok()) return ProjectFileSave::written;
        reportOperationError(QStringLiteral("save project file"), kProjectFile, written.error);
        return ProjectFileSave::notWritten;
    }
    // Another IDE or program saved the project file since this window read or wrote it.
    const QString path = project_->fields.projectURL + QLatin1Char('/') + kProjectFile;
    switch (prompts->askChangedOnDisk(kProjectFile)) {
    case StatePrompts::ChangedFileChoice::reload: {
        QString error;
        std::optional<FileStamp> stamp;
        std::optional<ProjectConfig> read;
        if (const std::optional<QByteArray> bytes = readRegularFile(path, &error, &stamp))
            read = ProjectConfig::fromJson(*bytes, &error);
        // Until the new file has been read and parsed, the config in memory and the remembered
        // version both stay, so after a failed reload the next save asks again.
        if (!read) {
            reportOperationError(QStringLiteral("read project file"), kProjectFile, error);
            return ProjectFileSave::notWritten;
        }
        read->acceptFilledDefaults();
        versionsOnDisk.remember(path, stamp);
        project_->setProjectConfig(std::move(*read));
        Q_EMIT project_->projectConfigReloaded();
        return ProjectFileSave::reloaded;
    }
    case StatePrompts::ChangedFileChoice::keepMine: {
        versionsOnDisk.remember(path, fileStamp(path));
        // Tried once more against the version just remembered. A second failure is reported and
        // not asked about, which keeps this from looping.
        const FileResult again =
            project_->fields.projectConfig.save(project_->fields.projectURL, &versionsOnDisk);
        if (again.ok()) return ProjectFileSave::written;
        reportOperationError(QStringLiteral("save project file"), kProjectFile, again.error);
        return ProjectFileSave::notWritten;
    }
    case StatePrompts::ChangedFileChoice::cancel:
        break;
    }
    reportOperationError(QStringLiteral("save project file"), kProjectFile,
                         QString::fromLatin1(kChangedOnDiskText) +
                             QStringLiteral(" Your settings are kept here, unsaved."));
    return ProjectFileSave::notWritten;
}

void AppState::openProjectSettings() {
    editor_->setEditorMode(EditorMode::projectSettings);
}

// ---- Files and folders -------------------------------------------------------------------------------

void AppState::rescanProject() {
    if (!project_->fields.projectURL.isEmpty())
        project_->setProjectFiles(DocumentManager::scanFolder(project_->fields.projectURL));
}

// Returns the full path for a usable name; otherwise it reports the reason under the operation
// named by what and returns nothing, so callers just stop.
std::optional<QString> AppState::checkNewName(const QString& name, const QString& folder,
                                              const QString& what) {
    QString reason;
    // Two dots are refused anywhere in the name, so "a..b" is turned down as well as "..".
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
        name.contains(QLatin1String("..")))
        reason = QStringLiteral("names may not be empty or contain \"/\" or \"..\".");
    else {
        struct stat info {};
        const QString path = folder + QLatin1Char('/') + name;
        // lstat also finds a dangling link, so a name held by one counts as taken.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            reason = QStringLiteral("a file or folder of that name already exists.");
        else
            return path;
    }
    reportOperationError(what, name, reason);
    return std::nullopt;
}

void AppState::createEntry(const QString& name, const QString& folder, bool isFolder) {
    const QString what = isFolder ? QStringLiteral("create folder") : QStringLiteral("create file");
    auto path = checkNewName(name, folder, what);
    if (!path) return;
    if (isFolder) {
        // The process's umask takes its bits away from 0777. errno is read directly after the
        // failed call.
        if (::mkdir(QFile::encodeName(*path).constData(), 0777) != 0)
            reportOperationError(what, name, systemErrorText(errno));
    } else {
        // A new file starts with its own name as a comment and an empty line: Main.code begins
        // with "// Main.code".
        FileResult written =
            writeFileAtomically(*path, (QStringLiteral("// ") + name + QStringLiteral("\n\n")).toUtf8());
        if (!written.ok()) reportOperationError(what, name, written.error);
    }
    // Done after a failure too, so the tree shows what is really on disk.
    rescanProject();
}

void AppState::createFileInProject(const QString& name) {
    if (project_->fields.projectURL.isEmpty()) {
        programRun->appendConsoleLine(
            QStringLiteral("[ERROR] No project open. Please create or open a project first."));
        return;
    }
    createEntry(name, project_->fields.projectURL, false);
}

void AppState::createFolderInProject(const QString& name) {
    if (project_->fields.projectURL.isEmpty()) {
        programRun->appendConsoleLine(
            QStringLiteral("[ERROR] No project open. Please create or open a project first."));
        return;
    }
    createEntry(name, project_->fields.projectURL, true);
}

void AppState::createFile(const QString& name, const ProjectFileItem& folder) {
    if (folder.fileURL.isEmpty()) {
        programRun->appendConsoleLine(QStringLiteral("[ERROR] Folder has no path on disk."));
        return;
    }
    // A name without a dot gets the extension: "report" becomes "report.code", while "notes.txt"
    // stays. createFileInProject takes its name unchanged.
    createEntry(name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".code"), folder.fileURL,
                false);
}

void AppState::createFolder(const QString& name, const ProjectFileItem& folder) {
    if (folder.fileURL.isEmpty()) {
        programRun->appendConsoleLine(QStringLiteral("[ERROR] Folder has no path on disk."));
        return;
    }
    createEntry(name, folder.fileURL, true);
}

void AppState::deleteProjectItem(const ProjectFileItem& item) {
    if (item.fileURL.isEmpty() || !prompts->confirmDelete(item.name, item.isFolder)) return;
    // A queued write never brings back what the trash took.
    awaitQueuedWrites(item.fileURL);
    const TrashOutcome trashed = moveToDesktopTrash(item.fileURL);
    std::optional<QString> error;
    switch (trashed.kind) {
    case TrashOutcome::Kind::moved:
        break;
    case TrashOutcome::Kind::noTrash:
        // Deleting for good needs a second consent. Declining leaves the item and its tabs as they
        // are.
        if (!prompts->confirmPermanentDelete(item.name, item.isFolder, trashed.error)) return;
        error = DocumentManager::deletePermanently(item.fileURL);
        break;
    case TrashOutcome::Kind::failed:
        // A trash that exists but fails is only reported; it does not lead to permanent deletion.
        error = trashed.error;
        break;
    }
    // The tabs close only when the item is really gone, so a failed deletion leaves them open.
    if (error)
        reportOperationError(QStringLiteral("delete"), item.name, *error);
    else
        closeTabsUnder(item.fileURL);
    rescanProject();
}

// ---- Search ------------------------------------------------------------------------------------------

void AppState::showSearchResult(const SearchResult& result) {
    // Worked out before openFileAt, which can change the current file: 50 ms when the hit is in
    // the file already shown, 150 ms when another one has to open first.
    const int delay =
        result.fileURL == editor_->fields.currentFileURL && !editor_->fields.currentFileURL.isEmpty() ? 50
                                                                                                      : 150;
    openFileAt(result.fileURL);
    // Cleared now, so that the timer's value counts as a change even when the same hit is chosen
    // twice.
    editor_->setScrollToLine(std::nullopt);
    const std::int64_t line = result.line;
    QTimer::singleShot(delay, this, [this, line] { editor_->setScrollToLine(line); });
}

} // namespace tolvarine
