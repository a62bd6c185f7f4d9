#include "ide/state/LaunchCoordinator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace tolvarine {

namespace {
constexpr int kHandOffTimeoutMs = 2000;
// Paths of a later start, one per line; more than this is not a start of ours.
constexpr qint64 kMaxHandOffBytes = 1 << 20;
} // namespace

InstanceKey InstanceKey::current() {
    InstanceKey key;
    key.user = qEnvironmentVariable("USER");
    if (key.user.isEmpty()) key.user = QString::number(::getuid());
    key.display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (key.display.isEmpty()) key.display = qEnvironmentVariable("DISPLAY");
    key.runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return key;
}

QString InstanceKey::socketPath() const {
    if (runtimeFolder.isEmpty() || !QDir::isAbsolutePath(runtimeFolder)) return QString();
    QString shown = display.isEmpty() ? QStringLiteral("none") : display;
    // "host:0.1" is screen 1 of display "host:0": one IDE serves every screen of a display.
    if (const qsizetype colon = shown.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        if (const qsizetype dot = shown.indexOf(QLatin1Char('.'), colon); dot >= 0) shown.truncate(dot);
    }
    QString name = QStringLiteral("tolvarine-ide-") + user + QLatin1Char('-') + shown;
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('.') &&
            c != QLatin1Char('_'))
            c = QLatin1Char('_');
    QString path = QDir(runtimeFolder).filePath(name + QStringLiteral(".socket"));
    // A socket path has room for 107 bytes: a longer one is named by a digest of the key instead.
    if (QFile::encodeName(path).size() > 100) {
        const QByteArray digest =
            QCryptographicHash::hash((user + QLatin1Char('\n') + shown).toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(16);
        path = QDir(runtimeFolder)
                   .filePath(QStringLiteral("tolvarine-ide-") + QLatin1String(digest) +
                             QStringLiteral(".socket"));
    }
    return path;
}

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

bool LaunchCoordinator::isPackagePath(const QString& path) {
    return QFileInfo(path).suffix() == QLatin1String("tApp");
}

void LaunchCoordinator::openPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        const QString suffix = QFileInfo(path).suffix();
        if (isPackagePath(path)) {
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

void LaunchCoordinator::stopListening() {
    server.reset();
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
