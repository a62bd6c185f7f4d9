// The runtime window under a program that prints 100,000 lines: how long until all are shown (target
// <= 2 s), and the longest time the GUI thread went without running its timers (target <= 50 ms). Also
// the time from making the window to its first paint (target <= 400 ms). Prints the figures; not a test.

#include "ide/state/AppSettings.h"
#include "packaging/RuntimeSession.h"
#include "packaging/RuntimeWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <cstdio>

using namespace tolvarine;

namespace {

class FirstPaint : public QObject {
public:
    qint64 at = -1;
    QElapsedTimer* clock = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && at < 0) at = clock->elapsed();
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir folder;
    QFile main(folder.filePath(QStringLiteral("Main.code")));
    main.open(QIODevice::WriteOnly);
    main.write("For i = 1 To 100000\n    Print \"line \" + i\nNext\n");
    main.close();

    QElapsedTimer clock;
    clock.start();
    FirstPaint paint;
    paint.clock = &clock;
    AppSettings settings(folder.filePath(QStringLiteral("settings")));
    RuntimeWindow window(folder.path(), settings);
    window.installEventFilter(&paint);
    window.session().setTerminator([](int) {});
    window.show();

    qint64 runStarted = -1, allShown = -1, lastTick = -1, longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (runStarted < 0 && window.session().isRunning()) runStarted = now;
        if (runStarted >= 0 && lastTick >= 0) longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        // The console keeps the newest 100,000 rows: all are shown when the finish line is the last.
        const RuntimeConsole& console = window.session().console();
        if (allShown < 0 && console.rowCount() > 0 &&
            console.data(console.index(console.rowCount() - 1), Qt::DisplayRole)
                .toString()
                .startsWith(QLatin1String("--- Program finished"))) {
            allShown = now;
            QTimer::singleShot(100, &app, &QApplication::quit);
        }
    });
    ticker.start();
    QTimer::singleShot(60000, &app, &QApplication::quit);
    app.exec();
    std::printf("first paint: %lld ms\n", static_cast<long long>(paint.at));
    std::printf("100,000 lines shown: %lld ms after the run started\n",
                static_cast<long long>(allShown - runStarted));
    std::printf("longest GUI stall while running: %lld ms\n", static_cast<long long>(longestGap));
    return allShown < 0 ? 1 : 0;
}
