/*
 * Helpers that pump the Qt event loop, read and write small text files, and point per-user folders
 * at a temporary home. The file helpers report failure by their return value, and writeFiles
 * builds on writeText. usePrivateHome changes the environment of the whole process.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>
#include <chrono>
#include <thread>

namespace tolvarine::testing {

bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // `done` is asked before the clock, so a condition that already holds succeeds even with a
        // limit of 0.
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the sleep keeps the loop from
        // spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void settle() {
    // Handling one event can post others, hence several rounds; the fixed count ends the loop even
    // if events keep posting more.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

bool writeText(const QString& path, const QString& text) {
    // The result is not checked here: without the folder, the open below fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        qCritical().noquote() << "could not write" << path << file.errorString();
        return false;
    }
    return true;
}

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

bool writeFiles(const QString& folder, const std::vector<std::pair<QString, QString>>& files) {
    bool written = QDir().mkpath(folder);
    for (const auto& [file, text] : files) {
        if (file.endsWith(QLatin1Char('/')))
            written = QDir().mkpath(folder + QLatin1Char('/') + file) && written;
        else
            written = writeText(folder + QLatin1Char('/') + file, text) && written;
    }
    return written;
}

void usePrivateHome() {
    // Static, because the folder is deleted with this object.
    static QTemporaryDir home;
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    QStandardPaths::setTestModeEnabled(true);
    // The desktop's trash of the private home, for the entries the tests delete.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Trash"));
}

QString withoutElapsedTime(QString console) {
    // Needs exactly three decimals: "(12.345s)" matches, "(1.5s)" stays.
    static const QRegularExpression elapsed(QStringLiteral("\\(\\d+\\.\\d{3}s\\)"));
    return console.replace(elapsed, QStringLiteral("(T)"));
}

} // namespace tolvarine::testing
