/*
 * Moves a file or folder into the desktop trash by renaming it, so the trash has to lie on the
 * same volume as the entry. The home trash is taken when the devices match; otherwise the volume's
 * shared trash is tried, then the user's own folder at the volume's top. Each trash pairs an entry
 * under "files" with a record of the same name under "info". The outcome keeps "this trash cannot
 * be used" (noTrash) apart from "the move failed", and only the former leads on from the shared
 * trash to the next one.
 */
#include "ide/state/DesktopTrash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvarine {

namespace {

// Uses lstat, so a link is described itself and a dangling one still counts as present. None
// stands for every failure, not just a missing entry.
std::optional<struct stat> entryStatus(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return std::nullopt;
    return status;
}

// The device of the folder, or of its nearest parent that exists.
std::optional<dev_t> deviceOfNearest(QString path) {
    while (true) {
        if (auto status = entryStatus(path)) return status->st_dev;
        const QString parent = QFileInfo(path).path();
        // The root is its own parent, which ends the climb.
        if (parent == path || parent.isEmpty()) return std::nullopt;
        path = parent;
    }
}

// A folder of our own, made when missing; never a link.
bool ownFolder(const QString& path) {
    // An existing entry passes here and is judged below, where a link, a plain file or another
    // user's folder is refused. Only one level is made, so the parent must exist.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) return false;
    auto status = entryStatus(path);
    return status && S_ISDIR(status->st_mode) && status->st_uid == ::getuid();
}

bool prepareTrash(const QString& trash) {
    return ownFolder(trash) && ownFolder(trash + QStringLiteral("/files")) &&
           ownFolder(trash + QStringLiteral("/info"));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Moves `path` into the prepared `trash`; `recordedPath` is what the record's Path line holds.
TrashOutcome moveInto(const QString& trash, const QString& path, const QString& recordedPath) {
    const QString name = QFileInfo(path).fileName();
    // Encoding keeps slashes but turns "my file" into "my%20file"; a line end in a name cannot
    // split the record. The date is local time.
    const QByteArray record =
        "[Trash Info]\nPath=" + QUrl::toPercentEncoding(recordedPath, "/") + "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toUtf8() + "\n";
    for (int attempt = 1; attempt < 10000; ++attempt) {
        // A second "a.txt" becomes "a.txt.2".
        const QString candidate = attempt == 1 ? name : QStringLiteral("%1.%2").arg(name).arg(attempt);
        const QString info = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        const QString target = trash + QStringLiteral("/files/") + candidate;
        // The record is made first and exclusively: it claims the name.
        const int fd =
            ::open(QFile::encodeName(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Another entry holds this name, so the next number is tried; other errors mean the
            // trash itself is unusable.
            if (errno == EEXIST) continue;
            return {TrashOutcome::Kind::noTrash, systemError(errno), {}};
        }
        // A short write counts as a failure, and close is checked because a write error may
        // surface only there.
        const bool written = ::write(fd, record.constData(), std::size_t(record.size())) == record.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(QFile::encodeName(info).constData());
            return {TrashOutcome::Kind::noTrash, QStringLiteral("The trash could not be written."), {}};
        }
        // An entry can lie here without a record. Rename could silently replace it, so the claim
        // is given up and the next name tried.
        if (entryStatus(target)) {
            ::unlink(QFile::encodeName(info).constData());
            continue;
        }
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
            // Kept before unlink, which may overwrite errno.
            const int error = errno;
            ::unlink(QFile::encodeName(info).constData());
            // EXDEV means the trash turned out to be on another file system, so another trash may
            // still serve.
            return {error == EXDEV ? TrashOutcome::Kind::noTrash : TrashOutcome::Kind::failed,
                    systemError(error),
                    {}};
        }
        return {TrashOutcome::Kind::moved, {}, target};
    }
    return {TrashOutcome::Kind::failed, QStringLiteral("The trash holds too many entries of this name."), {}};
}

QString defaultDataHome() {
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored, as an empty one is.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured)) return configured;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// The top folder of the volume `path` lies on.
QString volumeTop(const QString& path, dev_t device) {
    // Climbs while the parent is on the same device: for /media/disk/a/b.txt with the volume
    // mounted at /media/disk, it stops there because /media differs.
    QString current = QFileInfo(path).absolutePath();
    while (current != QStringLiteral("/")) {
        const QString parent = QFileInfo(current).path();
        auto status = entryStatus(parent);
        if (!status || status->st_dev != device) break;
        current = parent;
    }
    return current;
}

} // namespace

TrashOutcome moveToDesktopTrash(const QString& given, const QString& dataHome) {
    // Made absolute without resolving links, so a link is trashed rather than its target.
    const QString path = QFileInfo(given).absoluteFilePath();
    auto status = entryStatus(path);
    if (!status) return {TrashOutcome::Kind::failed, QStringLiteral("No such file or folder."), {}};
    const dev_t device = status->st_dev;

    const QString home = dataHome.isEmpty() ? defaultDataHome() : dataHome;
    const QString homeTrash = home + QStringLiteral("/Trash");
    // The trash may not exist yet, so its nearest existing parent decides the device.
    if (deviceOfNearest(homeTrash) == device) {
        // The home trash serves its own volume, and only it does.
        if (!QDir().mkpath(home) || !prepareTrash(homeTrash))
            return {TrashOutcome::Kind::noTrash, QStringLiteral("The trash folder could not be made."), {}};
        return moveInto(homeTrash, path, path);
    }

    const QString top = volumeTop(path, device);
    // Volume trashes record the path from the volume's top: with the top /media/disk (11
    // characters), cutting 12 leaves "a/b.txt". The root already ends in its slash, so only 1 is
    // cut there.
    const QString relative = path.mid(top == QStringLiteral("/") ? 1 : top.size() + 1);
    const QString uid = QString::number(::getuid());
    // An administrator's shared ".Trash" is used only when it is a sticky folder and not a link.
    const QString shared = top + QStringLiteral("/.Trash");
    // The sticky bit keeps users from removing each other's folders in it.
    if (auto sharedStatus = entryStatus(shared);
        sharedStatus && S_ISDIR(sharedStatus->st_mode) && (sharedStatus->st_mode & S_ISVTX)) {
        const QString trash = shared + QLatin1Char('/') + uid;
        if (prepareTrash(trash)) {
            TrashOutcome outcome = moveInto(trash, path, relative);
            // Only noTrash falls through to the user's own folder; a move or a failed move is
            // final.
            if (outcome.kind != TrashOutcome::Kind::noTrash) return outcome;
        }
    }
    const QString own = top + QStringLiteral("/.Trash-") + uid;
    if (!prepareTrash(own))
        return {
            TrashOutcome::Kind::noTrash, QStringLiteral("This volume has no trash that can be used."), {}};
    return moveInto(own, path, relative);
}

} // namespace tolvarine
