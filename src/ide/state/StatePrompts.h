#pragma once
// The questions and panels an IDE window's state needs from a person: the window supplies them with its
// alerts and file panels; without a window every question gets the answer that loses and risks nothing.

#include "language/tree/RunHost.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tolvarine {

class StatePrompts {
public:
    enum class SaveChoice { save, dontSave, cancel };
    enum class ChangedFileChoice { reload, keepMine, cancel };

    virtual ~StatePrompts() = default;

    // "Newer Project Version" with its informative text; true for "Open Anyway", false for "Cancel".
    virtual bool openNewerProject(const QString& message, const QString& informative) {
        (void)message;
        (void)informative;
        return false;
    }
    // Whether the project's account groups (names from AppSettings::groupsToImport, with the servers they
    // name) may fill the user's empty settings; asked once per project.
    virtual bool importProjectAccounts(const QString& projectName, const QStringList& details) {
        (void)projectName;
        (void)details;
        return false;
    }
    // A tab or window with unsaved edits is about to be closed.
    virtual SaveChoice askSaveChanges(const QString& fileName) {
        (void)fileName;
        return SaveChoice::cancel;
    }
    // A save found the file changed on disk since the window read or wrote it (another program or IDE
    // saved it): "Reload" takes the file's text, "Keep Mine" writes the window's over it, Cancel leaves
    // both as they are.
    virtual ChangedFileChoice askChangedOnDisk(const QString& fileName) {
        (void)fileName;
        return ChangedFileChoice::cancel;
    }
    // Before an entry of the project goes to the trash.
    virtual bool confirmDelete(const QString& name, bool isFolder) {
        (void)name;
        (void)isFolder;
        return false;
    }
    // The entry's volume has no trash that can be used: whether it is deleted for good. The answer that
    // risks nothing, Cancel, is the default.
    virtual bool confirmPermanentDelete(const QString& name, bool isFolder, const QString& reason) {
        (void)name;
        (void)isFolder;
        (void)reason;
        return false;
    }
    // A failure the user must see even when the console is hidden (a save that did not happen).
    virtual void alert(const QString& message, const QString& informative) {
        (void)message;
        (void)informative;
    }
    // Whether programs of the project may reach the user's personal data of this kind. Does not wait:
    // `answered` gets the user's choice later on this (the GUI) thread, or nothing when there is no one
    // to ask. The function returned withdraws the question (the run was stopped); no answer follows then.
    virtual std::function<void()> askPersonalDataAccess(const QString& projectName, PersonalData which,
                                                        std::function<void(std::optional<bool>)> answered) {
        (void)projectName;
        (void)which;
        answered(std::nullopt);
        return {};
    }
    // A "Magic Code" mail asks the assistant to write code into the project. Its sender proves nothing
    // (anyone can write any From address), so the user decides, shown the sender as the mail names it
    // and the request. Does not wait: `answered` gets the choice later on this (the GUI) thread, or
    // nothing when there is no one to ask. The function returned withdraws the question (the window is
    // closing); no answer follows then.
    virtual std::function<void()> askMagicCodeMail(const QString& from, const QString& request,
                                                   std::function<void(std::optional<bool>)> answered) {
        (void)from;
        (void)request;
        answered(std::nullopt);
        return {};
    }
    // The open panel ("Open File"), showing `startFolder` first (empty: the panel's choice): the chosen
    // file, nothing when cancelled.
    virtual std::optional<QString> chooseFileToOpen(const QString& startFolder) {
        (void)startFolder;
        return std::nullopt;
    }
    // The save panel ("Save File") with the proposed name in `startFolder` (empty: the panel's choice):
    // the chosen location, nothing when cancelled.
    virtual std::optional<QString> chooseSaveLocation(const QString& proposedName,
                                                      const QString& startFolder) {
        (void)proposedName;
        (void)startFolder;
        return std::nullopt;
    }
};

} // namespace tolvarine
