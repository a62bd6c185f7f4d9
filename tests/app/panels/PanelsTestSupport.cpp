#include "PanelsTestSupport.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <clocale>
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
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
}

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

bool ConfirmingPrompts::confirmDelete(const QString& name, bool) {
    asked << QStringLiteral("delete? ") + name;
    return true;
}

Window::Window() {
    settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("user/Tolvarine IDE")));
    AppStateOptions options;
    options.settings = settings.get();
    options.prompts = &prompts;
    state = std::make_unique<AppState>(std::move(options));
}

QString Window::makeProject(const QString& name, const std::vector<std::pair<QString, QString>>& files) {
    const QString folder = dir.filePath(name + QStringLiteral(".tolvarine"));
    QDir().mkpath(folder);
    for (const auto& [file, text] : files) {
        if (file.endsWith(QLatin1Char('/')))
            QDir().mkpath(folder + QLatin1Char('/') + file);
        else
            writeText(folder + QLatin1Char('/') + file, text);
    }
    return folder;
}

void answerNextDialog(const std::function<void(QWidget* dialog)>& answer) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, poll] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            answer(dialog);
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
}

int runPanelTests(int argc, char** argv, const std::vector<QObject*>& tests) {
    static QTemporaryDir home;
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/data");
    qputenv("XDG_CONFIG_HOME", path + "/config");
    qputenv("XDG_CACHE_HOME", path + "/cache");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    theme::apply(app, false);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Trash"));
    int failed = 0;
    for (QObject* test : tests)
        failed += QTest::qExec(test, argc, argv);
    return failed;
}

} // namespace tolvarine::testing
