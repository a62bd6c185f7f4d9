#include "ide/state/LaunchCoordinator.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace tolvarine {

namespace {
constexpr int kHandOffTimeoutMs = 2000;
// Paths of a later start, one per line; more than this is not a start of ours.
constexpr qint64 kMaxHandOffBytes = 1 << 20;
} // namespace

LaunchCoordinator& LaunchCoordinator::shared() {
    static LaunchCoordinator* instance = new LaunchCoordinator(); // lives to the end of the process
    return *instance;
}

LaunchCoordinator::LaunchCoordinator(QObject* parent) : QObject(parent) {}

LaunchCoordinator::~LaunchCoordinator() = default;

void LaunchCoordinator::setRuntimeURL(const QString& url) {
    if (runtimeURL_ == url) return;
    runtimeURL_ = url;
    Q_EMIT changed();
}

void LaunchCoordinator::setIsRuntimeMode(bool value) {
    if (isRuntimeMode_ == value) return;
    isRuntimeMode_ = value;
    Q_EMIT changed();
}

void LaunchCoordinator::setProjectToOpenInIDE(const QString& url) {
    if (projectToOpenInIDE_ == url) return;
    projectToOpenInIDE_ = url;
    Q_EMIT changed();
}

void LaunchCoordinator::openPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix();
        if (suffix == QLatin1String("tApp")) {
            if (launched) {
                Q_EMIT openTAppRequested(path);
            } else {
                setRuntimeURL(path);
                setIsRuntimeMode(true);
            }
        } else if (suffix == QLatin1String("tolvarine")) {
            if (launched)
                Q_EMIT openProjectRequested(path);
            else
                setProjectToOpenInIDE(path);
        }
    }
}

void LaunchCoordinator::finishLaunching() {
    launched = true;
}

bool LaunchCoordinator::handToRunningInstance(const QString& serverName, const QStringList& paths) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kHandOffTimeoutMs)) return false;
    QStringList absolute;
    for (const QString& path : paths)
        absolute << QFileInfo(path).absoluteFilePath();
    socket.write(absolute.join(QLatin1Char('\n')).toUtf8());
    socket.flush();
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kHandOffTimeoutMs);
    return true;
}

bool LaunchCoordinator::listenForLaterStarts(const QString& serverName) {
    server = std::make_unique<QLocalServer>();
    // Only this user's later starts may hand over paths.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName)) {
        // A server left behind by a crashed start blocks the name.
        QLocalServer::removeServer(serverName);
        if (!server->listen(serverName)) return false;
    }
    connect(server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                *buffer += socket->readAll();
                if (buffer->size() > kMaxHandOffBytes) socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                socket->deleteLater();
                if (buffer->size() > kMaxHandOffBytes) return;
                const QStringList paths = QString::fromUtf8(*buffer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                Q_EMIT laterStartArrived(paths);
                openPaths(paths);
            });
        }
    });
    return true;
}

} // namespace tolvarine
