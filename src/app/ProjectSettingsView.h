#pragma once
// The "Project Settings" page of a main window: the program name, the log level and the assistant's log
// switch of the open project, edited on a copy loaded when the page is shown and written by "Save
// Settings"; and, read-only, the identity and history the project file records.

#include "ide/state/LogWriter.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvarine {

class AppState;
class WindowRouter;

class ProjectSettingsView : public QWidget {
    Q_OBJECT
public:
    ProjectSettingsView(AppState& state, WindowRouter& router, QWidget* parent = nullptr);

    QLineEdit& programNameField() const { return *programName; }
    QComboBox& logLevelPicker() const { return *logLevel; }
    QCheckBox& claudeLogToggle() const { return *claudeLog; }
    QPushButton& saveButton() const { return *save; }
    QWidget& savedBadge() const { return *saved; }
    // The value shown in the info row `label` ("Project ID", ...).
    QString infoValue(const QString& label) const;

    void loadProjectSettings();
    void saveProjectSettings();

private:
    void refreshInfo();

    AppState& state;
    QLabel* subtitle;
    QLineEdit* programName;
    QComboBox* logLevel;
    QCheckBox* claudeLog;
    QPushButton* save;
    QWidget* saved;
    std::vector<std::pair<QString, QLabel*>> info;
};

} // namespace tolvarine
