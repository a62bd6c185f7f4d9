#include "app/TestDriver.h"

#include "app/MainWindow.h"
#include "app/ScriptDriver.h"
#include "app/WindowRouter.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace tolvarine {

namespace {

class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported) {
            reported = true;
            // After this paint has been drawn.
            QTimer::singleShot(0, this, [] {
                std::printf("first-paint-ms %lld\n",
                            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported = false;
};

} // namespace

void startStartupReportFromEnvironment(WindowRouter& router) {
    if (!qEnvironmentVariableIsSet("TOLVARINE_STARTUP_REPORT")) return;
    auto* watcher = new FirstPaint(&router);
    QObject::connect(&router, &WindowRouter::mainWindowOpened, watcher,
                     [watcher](MainWindow* window) { window->installEventFilter(watcher); });
}

void startTestDriverFromEnvironment(WindowRouter& router) {
    const QString path = qEnvironmentVariable("TOLVARINE_TEST_SCRIPT");
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read the test script %s\n", qPrintable(path));
        std::exit(2);
    }
    new ScriptDriver(router, QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')));
}

} // namespace tolvarine
