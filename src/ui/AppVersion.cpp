/*
 * Builds the version line from what the application object holds at the time of the call, with a
 * fallback for each part.
 */
#include "ui/AppVersion.h"

#include <QCoreApplication>
#include <QVariant>

namespace tolvarine {

QString versionText() {
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) version = QStringLiteral("1.0");
    const QVariant buildValue = qApp ? qApp->property("buildVersion") : QVariant();
    // Only non-empty text counts: a build stored as the number 7 still shows "(1)".
    const QString build = buildValue.typeId() == QMetaType::QString && !buildValue.toString().isEmpty()
                              ? buildValue.toString()
                              : QStringLiteral("1");
    return QStringLiteral("Version ") + version + QStringLiteral(" (") + build + QLatin1Char(')');
}

} // namespace tolvarine
