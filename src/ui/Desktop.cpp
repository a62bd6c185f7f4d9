/*
 * Shows a path in the file manager by a D-Bus call to the session bus, and opens the folder
 * through the desktop's default handler if there is no bus or the call fails.
 */
#include "ui/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tolvarine::desktop {

void revealInFileManager(const QString& path) {
    const QFileInfo info(path);
    const bool folder = info.isDir();
    // For a file this is its parent folder, as opening the file itself would start its own
    // application.
    const QUrl fallback = QUrl::fromLocalFile(folder ? info.absoluteFilePath() : info.absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(fallback);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"),
        folder ? QStringLiteral("ShowFolders") : QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // Asked without waiting: the window goes on while the file manager starts.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 3000));
    // The answer arrives after this function has returned, so the handler keeps a copy of the
    // fallback, and the watcher deletes itself when done.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [fallback](QDBusPendingCallWatcher* done) {
        if (done->isError()) QDesktopServices::openUrl(fallback);
        done->deleteLater();
    });
}

} // namespace tolvarine::desktop
