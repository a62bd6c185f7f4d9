#pragma once
// Shared by the panel tests: a window's state with a private settings folder in a temporary folder,
// prompts that confirm deletes, project folders made from a list of files, a menu's texts, and a main
// that keeps every per-user file (user defaults, the trash) in a private home.

#include "TestSupport.h"
#include "ide/state/AppState.h"

#include <QMenu>
#include <QObject>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>

namespace tolvarine::testing {

class ConfirmingPrompts : public StatePrompts {
public:
    QStringList asked;
    std::deque<ChangedFileChoice> changedFileChoices; // none left: cancel
    bool confirmDelete(const QString& name, bool isFolder) override;
    ChangedFileChoice askChangedOnDisk(const QString& fileName) override;
};

struct PanelsWindow {
    PanelsWindow();
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    ConfirmingPrompts prompts;
    std::unique_ptr<AppState> state;

    // A project folder "<name>.tolvarine" holding the given files (relative path -> text); a path ending
    // in "/" makes an empty folder.
    QString makeProject(const QString& name, const std::vector<std::pair<QString, QString>>& files);
};

// The texts of a menu's entries, "-" for a separator.
QStringList menuTexts(QMenu& menu);

// Answers the next modal dialog: `answer` gets it once it is shown.
void answerNextDialog(const std::function<void(QWidget* dialog)>& answer);

// Runs the test objects in a QApplication with a private home.
int runPanelTests(int argc, char** argv, const std::vector<QObject*>& tests);

} // namespace tolvarine::testing
