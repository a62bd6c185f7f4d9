#pragma once
// Lays down a new project folder: the entry program "Main.code", the project file "Tolvarine.project"
// and the style file "Styles.style". Used by the welcome window for new and example projects.
//
// Unlike a silent write, every failure is collected and handed back so the caller can show it, and an
// existing project is never damaged: a "Main.code", project file or style file already in the folder is
// kept as it is.

#include "ide/state/ProjectConfig.h"

#include <QString>
#include <QStringList>

namespace tolvarine {

struct ProjectCreationResult {
    QString folder;
    // One sentence per failed step, in the order the steps ran.
    QStringList problems;
    // Files that were already there and were left untouched ("Main.code", ...).
    QStringList keptFiles;
    // The folder exists after the steps (so a main window can open it).
    bool folderExists = false;
    bool ok() const { return problems.isEmpty(); }
};

// The project file of a new project in `folder`: a fresh project id, this application's version and the
// current time as creator and last change, the user's full name and the computer's name, and the
// folder's name without its last extension as the program name of the settings section.
ProjectConfig initialProjectConfig(const QString& folder);

// The style file of a new project: version 1 and no styles, pretty-printed with sorted keys.
QByteArray initialStyleFile();

// Creates `folder` (with missing parents) and writes the three files into it; `program` is the text of
// "Main.code" (empty for a new project).
ProjectCreationResult createProjectFolder(const QString& folder, const QString& program);

} // namespace tolvarine
