#pragma once
// The export of a project with the pieces that need Qt: the default icon drawn from the app name, a
// custom icon turned into PNG, the time stamp, and the file manager's icon for the written package.

#include "packaging/PackageExporter.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace tolvarine {

// Gives the file at `path` the icon the file manager shows. The desktop shows a ".tApp" file with its
// MIME type's icon, so the IDE's own setter does nothing; tests record the call.
using FileIconSetter = std::function<void(const QString& path, const QImage& icon)>;

namespace TAppExporter {

// 256 x 256: a rounded square with a violet gradient and the name's first two characters, upper-cased.
QImage defaultIcon(const QString& name);

// The package's file name for an app name: "<name>.tApp", every character that cannot stand in a file
// name (on this system or another the file may travel to: / \ : * ? " < > | and control characters)
// made "-", spaces trimmed, a leading dot made "-" so the file is never hidden, shortened to at most 255
// bytes in all (whole characters), "App" for an empty name.
QString packageFileName(const QString& appName);

// The destination with ".tApp" appended when it does not end so already.
QString withPackageSuffix(const QString& destination);

struct ExportValues {
    QString projectFolder;
    QString destination;
    QString appName;
    QString version;
    QString author;
    // None: the default icon.
    std::optional<QImage> customIcon;
    std::string passphrase;
};

// Any thread. Nothing on success; the file icon is set only when the package was written.
std::optional<ExportError> exportApp(const ExportValues& values, const FileIconSetter& setIcon);

} // namespace TAppExporter
} // namespace tolvarine
