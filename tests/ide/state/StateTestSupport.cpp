#include "StateTestSupport.h"

#include "stdlib/StandardModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <clocale>
#include <gtest/gtest.h>
#include <thread>

namespace tolvarine::testing {

bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void writeText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

bool ScriptedPrompts::openNewerProject(const QString& message, const QString& informative) {
    asked << message + QLatin1Char('|') + informative;
    return openNewer;
}

bool ScriptedPrompts::importProjectAccounts(const QString& projectName, const QStringList& details) {
    asked << QStringLiteral("import ") + projectName + QLatin1Char('|') + details.join(QLatin1Char(';'));
    return importAccounts;
}

StatePrompts::SaveChoice ScriptedPrompts::askSaveChanges(const QString& fileName) {
    asked << QStringLiteral("save? ") + fileName;
    if (saveChoices.empty()) return SaveChoice::cancel;
    SaveChoice choice = saveChoices.front();
    saveChoices.pop_front();
    return choice;
}

bool ScriptedPrompts::confirmDelete(const QString& name, bool) {
    asked << QStringLiteral("delete? ") + name;
    return confirmDeletes;
}

void ScriptedPrompts::alert(const QString& message, const QString&) {
    asked << QStringLiteral("alert ") + message;
}

std::optional<QString> ScriptedPrompts::chooseSaveLocation(const QString& proposedName) {
    asked << QStringLiteral("save panel ") + proposedName;
    return saveLocation;
}

Window::Window() {
    settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("user/Tolvarine IDE")));
    AppStateOptions options;
    options.settings = settings.get();
    options.prompts = &prompts;
    options.registerModules = registerStandardModules;
    state = std::make_unique<AppState>(std::move(options));
}

QString Window::makeProject(const QString& name, const std::vector<std::pair<QString, QString>>& files) {
    const QString folder = dir.filePath(name + QStringLiteral(".tolvarine"));
    QDir().mkpath(folder);
    for (const auto& [file, text] : files)
        writeText(folder + QLatin1Char('/') + file, text);
    return folder;
}

QString Window::runToEnd(bool debug) {
    if (debug)
        state->runDebug(false);
    else
        state->run();
    EXPECT_TRUE(waitUntil([&] { return !state->isRunning(); }));
    return state->consoleOutput();
}

} // namespace tolvarine::testing

namespace {

// Every per-user file of the tests (settings, user defaults, the trash) lives in one temporary home.
QTemporaryDir* privateHome() {
    static QTemporaryDir home;
    return &home;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray home = QFile::encodeName(privateHome()->path());
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    // The desktop's trash of the private home, for the entries the tests delete.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Trash"));
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
