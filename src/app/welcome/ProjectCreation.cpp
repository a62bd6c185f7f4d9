#include "app/welcome/ProjectCreation.h"

#include "forms/model/FormStyleSheet.h"
#include "ide/state/FileStore.h"
#include "ide/state/LogWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <unistd.h>

namespace tolvarine {

namespace {

constexpr const char* kMainFileName = "Main.code";
constexpr const char* kStyleFileName = "Styles.style";

// The "full name" of the account (the first field of its comment), else its login name.
QString fullUserName() {
    if (const passwd* entry = getpwuid(getuid())) {
        const QString comment = QString::fromLocal8Bit(entry->pw_gecos ? entry->pw_gecos : "");
        const QString name = comment.section(QLatin1Char(','), 0, 0).trimmed();
        if (!name.isEmpty()) return name;
        if (entry->pw_name) return QString::fromLocal8Bit(entry->pw_name);
    }
    return qEnvironmentVariable("USER");
}

QString computerName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

} // namespace

ProjectConfig initialProjectConfig(const QString& folder) {
    ProjectConfig config;
    auto& internal = config.tolvarine;
    // Gathered in this order: id, version, time, version, time, user, computer, program name.
    internal.projectId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    internal.createdWith = appVersion().toStdString();
    internal.createdAt = LogWriter::timestamp().toStdString();
    internal.lastOpenedWith = appVersion().toStdString();
    internal.lastModifiedAt = LogWriter::timestamp().toStdString();
    internal.lastModifiedByUser = fullUserName().toStdString();
    internal.lastModifiedByComputer = computerName().toStdString();
    internal.programName.clear();
    internal.state = ProjectState{};
    internal.exportSettings = ExportSettings{};
    // "my.demo.tolvarine" gives "my.demo": only the last extension goes.
    const QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    config.settings.programName = (dot > 0 ? name.left(dot) : name).toStdString();
    return config;
}

QByteArray initialStyleFile() {
    return QByteArray::fromStdString(styleFileText(StyleFileFormat{}));
}

ProjectCreationResult createProjectFolder(const QString& folder, const QString& program) {
    ProjectCreationResult result;
    result.folder = QDir::cleanPath(folder);
    const QDir dir(result.folder);
    if (!QDir().mkpath(result.folder))
        result.problems << QStringLiteral("Could not create the folder \"%1\".").arg(result.folder);
    result.folderExists = QFileInfo(result.folder).isDir();
    if (!result.folderExists) return result; // nothing below can succeed without the folder

    auto writeNew = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        if (QFileInfo::exists(path)) {
            result.keptFiles << QLatin1String(name);
            return;
        }
        const FileResult written = writeFileAtomically(path, bytes);
        if (!written.ok())
            result.problems
                << QStringLiteral("Could not write \"%1\": %2").arg(QLatin1String(name), written.error);
    };

    writeNew(kMainFileName, program.toUtf8());

    if (QFileInfo::exists(dir.filePath(QLatin1String(kProjectFileName)))) {
        result.keptFiles << QLatin1String(kProjectFileName);
    } else {
        const QString error = initialProjectConfig(result.folder).save(result.folder).error;
        if (!error.isEmpty())
            result.problems
                << QStringLiteral("Could not write \"%1\": %2").arg(QLatin1String(kProjectFileName), error);
    }

    writeNew(kStyleFileName, initialStyleFile());
    return result;
}

} // namespace tolvarine
