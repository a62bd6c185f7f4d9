#pragma once
// The modal prompts for the name of a new file or folder in the open project.
//
//   showNewFileAlert(appState, folder, parent) / showNewFolderAlert(appState, folder, parent)
//     Ask for a name ("Create new file" / "Create new folder", buttons "Create" and "Cancel") and create
//     the item through the window's AppState: in the project folder when `folder` is none, else inside
//     that folder entry of the tree. Cancel or a name that is empty after trimming creates nothing. A
//     file name without a point gets ".code". The state refuses names that exist or hold "/" or "..",
//     and reports every failure on the console; the prompt neither opens nor selects the new item.
//
// NewItemPrompt is the dialog itself, exposed so that tests and callers can drive it.

#include "ide/state/AppStateRecords.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tolvarine {

class AppState;

enum class NewItemKind { file, folder };

// The name the prompt hands on for the typed text: blanks at both ends removed (line breaks are not
// blanks), ".code" added to a file name without any point; none for a name that is empty then.
std::optional<QString> newItemName(const QString& typed, NewItemKind kind);

class NewItemPrompt : public QDialog {
    Q_OBJECT
public:
    // `folderName` none: the project folder is the target.
    NewItemPrompt(NewItemKind kind, const std::optional<QString>& folderName, QWidget* parent = nullptr);

    QString message() const;
    QString informativeText() const;
    QLineEdit* nameField() const { return field; }
    QPushButton* createButton() const { return create; }
    QPushButton* cancelButton() const { return cancel; }

private:
    QString messageText;
    QString informative;
    QLineEdit* field;
    QPushButton* create;
    QPushButton* cancel;
};

void showNewFileAlert(AppState& appState, const std::optional<ProjectFileItem>& folder, QWidget* parent);
void showNewFolderAlert(AppState& appState, const std::optional<ProjectFileItem>& folder, QWidget* parent);

} // namespace tolvarine
