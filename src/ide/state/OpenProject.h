#pragma once
// The project open in a main window: its folder, name, tree of files, the entry selected in the navigator
// and the project file's record. The navigator, the toolbar and the code overview take this and nothing
// else of the window; the window (AppState) owns it and does what changes the project on disk. GUI thread,
// like the window.

#include "ide/state/AppStateRecords.h"
#include "ide/state/ProjectConfig.h"
#include "ide/state/StateFields.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace tolvarine {

class AppState;

// The project record has no equality: every assignment of it announces.
inline bool fieldEquals(const ProjectConfig&, const ProjectConfig&) {
    return false;
}

// X(type, field, setter, default)
#define TOLVARINE_PROJECT_FIELDS(X)                                                                          \
    X(std::vector<ProjectFileItem>, projectFiles, setProjectFiles, {})                                       \
    X(QString, projectURL, setProjectURL, QString()) /* empty: no project */                                 \
    X(QString, projectName, setProjectName, QStringLiteral("Tolvarine Project"))                             \
    X(std::optional<ProjectFileItem>, selectedFile, setSelectedFile, std::nullopt)                           \
    X(ProjectConfig, projectConfig, setProjectConfig, ProjectConfig())                                       \
    /* The project file could not be read (or its opening was cancelled): it is never written. */            \
    X(bool, projectConfigReadOnly, setProjectConfigReadOnly, false)

class OpenProject : public QObject {
    Q_OBJECT
public:
#define TOLVARINE_PROJECT_ACCESSORS(type, name, setter, fallback)                                            \
    TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, projectChanged)
    TOLVARINE_PROJECT_FIELDS(TOLVARINE_PROJECT_ACCESSORS)
#undef TOLVARINE_PROJECT_ACCESSORS

Q_SIGNALS:
    void projectChanged();
    // The project record was read again from its file in place of the window's (Reload): the views that
    // edit a copy of it take the file's values, so that nothing the user dropped is written again.
    void projectConfigReloaded();

private:
    // The window stamps the project record in place before it writes it.
    friend class AppState;
    struct Fields {
#define TOLVARINE_PROJECT_MEMBER(type, name, setter, fallback) type name = fallback;
        TOLVARINE_PROJECT_FIELDS(TOLVARINE_PROJECT_MEMBER)
#undef TOLVARINE_PROJECT_MEMBER
    };
    Fields fields;
};

} // namespace tolvarine
