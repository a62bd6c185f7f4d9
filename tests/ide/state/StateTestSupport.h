#pragma once
// Shared by the IDE state tests: a private home for every per-user file, temporary project folders,
// scripted answers to the window's questions, and waiting on the event loop.

#include "TestSupport.h"
#include "ide/state/AppState.h"

#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>

namespace tolvarine::testing {

// The window's questions, answered from scripted lists; every question asked is recorded.
class ScriptedPrompts : public StatePrompts {
public:
    std::deque<SaveChoice> saveChoices;
    std::deque<ChangedFileChoice> changedFileChoices; // none left: cancel
    bool openNewer = true;
    bool importAccounts = true;
    bool confirmDeletes = true;
    bool confirmPermanentDeletes = false;
    std::optional<QString> saveLocation;
    // The answer to a personal-data question; nothing: the question stays open until withdrawn.
    std::optional<bool> personalDataAnswer = false;
    bool personalDataWithdrawn = false;
    QStringList asked;

    bool openNewerProject(const QString& message, const QString& informative) override;
    bool importProjectAccounts(const QString& projectName, const QStringList& details) override;
    SaveChoice askSaveChanges(const QString& fileName) override;
    ChangedFileChoice askChangedOnDisk(const QString& fileName) override;
    bool confirmDelete(const QString& name, bool isFolder) override;
    bool confirmPermanentDelete(const QString& name, bool isFolder, const QString& reason) override;
    std::optional<QString> chooseFileToOpen(const QString& startFolder) override;
    void alert(const QString& message, const QString& informative) override;
    std::optional<QString> chooseSaveLocation(const QString& proposedName,
                                              const QString& startFolder) override;
    QString lastStartFolder; // of the last panel
    std::function<void()> askPersonalDataAccess(const QString& projectName, PersonalData which,
                                                std::function<void(std::optional<bool>)> answered) override;
};

// A window's state with its own settings folder, prompts and the standard library, in a temporary folder.
struct Window {
    // `adjust` changes the state's options before it is made.
    explicit Window(const std::function<void(AppStateOptions&)>& adjust = {});
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    ScriptedPrompts prompts;
    std::unique_ptr<AppState> state;

    QString path(const QString& name) const { return dir.filePath(name); }
    // A project folder "<name>.tolvarine" holding the given files (relative path -> text).
    QString makeProject(const QString& name, const std::vector<std::pair<QString, QString>>& files);
    // Runs to the end and returns the console.
    QString runToEnd(bool debug = false);
};

} // namespace tolvarine::testing
