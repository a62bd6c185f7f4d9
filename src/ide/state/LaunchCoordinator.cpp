#include "ide/state/LaunchCoordinator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <unistd.h>

namespace tolvarine {

namespace {
constexpr int kHandOffTimeoutMs = 2000;
// Paths of a later start, one per line; more than this is not a start of ours.
constexpr qint64 kMaxHandOffBytes = 1 << 20;
// A later start writes its paths and closes at once: a connection still open after this is none of ours.
constexpr int kHandOffDeadlineMs = 3000;
// Hand-offs read at a time; a connection beyond them is closed at once, so that connections the IDE did
// not ask for never take the descriptors and the memory its own work needs.
constexpr int kMaxOpenHandOffs = 4;
// Packages one hand-off may start: each is a process of its own.
constexpr int kMaxPackagesPerHandOff = 4;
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

LaunchCoordinator::~LaunchCoordinator() {
    stopListening();
}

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
    if (!server) return;
    // Hand-offs still being read go unread.
    for (QLocalSocket* socket : server->findChildren<QLocalSocket*>())
        socket->disconnect(this);
    server.reset();
    openHandOffs = 0;
}

bool LaunchCoordinator::listenForLaterStarts(const QString& serverName) {
    stopListening();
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
            if (openHandOffs >= kMaxOpenHandOffs) {
                socket->abort();
                delete socket;
                continue;
            }
            ++openHandOffs;
            // Read until the peer closes; the paths are taken only from a hand-off that ended in time and
            // within the size a start of ours writes.
            struct HandOff {
                QByteArray bytes;
                bool refused = false;
            };
            auto handOff = std::make_shared<HandOff>();
            auto refuse = [socket, handOff] {
                handOff->refused = true;
                socket->abort();
            };
            auto* deadline = new QTimer(socket);
            deadline->setSingleShot(true);
            connect(deadline, &QTimer::timeout, socket, refuse);
            deadline->start(kHandOffDeadlineMs);
            connect(socket, &QLocalSocket::readyRead, socket, [socket, handOff, refuse] {
                if (handOff->refused) return;
                handOff->bytes += socket->read(kMaxHandOffBytes + 1 - handOff->bytes.size());
                if (handOff->bytes.size() > kMaxHandOffBytes) refuse();
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, handOff] {
                if (!handOff->refused)
                    handOff->bytes += socket->read(kMaxHandOffBytes + 1 - handOff->bytes.size());
                // Disconnected once: the socket and its deadline go with it.
                socket->disconnect(this);
                socket->deleteLater();
                --openHandOffs;
                if (handOff->refused || handOff->bytes.size() > kMaxHandOffBytes) return;
                QStringList paths =
                    QString::fromUtf8(handOff->bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                qsizetype packages = 0;
                paths.removeIf([&packages](const QString& path) {
                    return isPackagePath(path) && ++packages > kMaxPackagesPerHandOff;
                });
                Q_EMIT laterStartArrived(paths);
                openPaths(paths);
            });
        }
    });
    return true;
}

} // namespace tolvarine
