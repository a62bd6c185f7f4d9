/*
 * Answers the questions of the StatePrompts interface for one widget, so that the asking code
 * needs to know only the interface. Most answers come back as the return value, while the two
 * questions that take `answered` report through that callback.
 */
#pragma once
// The questions a main window's state asks its user, as alerts and file panels of that window.

#include "ide/state/StatePrompts.h"

#include <QPointer>
#include <QWidget>

namespace tolvarine {

class WindowPrompts : public StatePrompts {
public:
    explicit WindowPrompts(QWidget* window) : window(window) {}

    bool openNewerProject(const QString& message, const QString& informative) override;
    bool importProjectAccounts(const QString& projectName, const QStringList& details) override;
    SaveChoice askSaveChanges(const QString& fileName) override;
    ChangedFileChoice askChangedOnDisk(const QString& fileName) override;
    bool confirmDelete(const QString& name, bool isFolder) override;
    bool confirmPermanentDelete(const QString& name, bool isFolder, const QString& reason) override;
    void alert(const QString& message, const QString& informative) override;
    // The optional may hold no path at all, so a caller must test it before using the string.
    std::optional<QString> chooseFileToOpen(const QString& startFolder) override;
    std::optional<QString> chooseSaveLocation(const QString& proposedName,
                                              const QString& startFolder) override;
    std::function<void()> askPersonalDataAccess(const QString& projectName, PersonalData which,
                                                std::function<void(std::optional<bool>)> answered) override;
    std::function<void()> askMagicCodeMail(const QString& from, const QString& request,
                                           std::function<void(std::optional<bool>)> answered) override;

private:
    // Not owned: a QPointer turns null when the widget is destroyed, so it must be tested before
    // each use.
    QPointer<QWidget> window;
};

} // namespace tolvarine
