// The assistant's code of one 3.9-million-character line put into a shown main window, as an answer puts
// it in (AppState::replaceTextAsEdit: the editor, the state and the views that follow them), on the
// offscreen platform, with a home of its own. "gui_block_ms" is the longest the GUI thread is held: the
// step itself or a turn of the event loop after it; first over a short text, then over a short answer
// that followed a long one.
//
//   build/bin/window_answer_bench

#include "GuiStall.h"
#include "app/MainWindow.h"
#include "app/WindowRouter.h"
#include "ide/state/AppState.h"
#include "ide/state/LaunchCoordinator.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

void BM_AnswerOfALongLine(benchmark::State& run) {
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("Answer.tolvarine"));
    QDir().mkpath(project);
    QFile main(project + QStringLiteral("/Main.code"));
    if (!main.open(QIODevice::WriteOnly) || main.write("Print 1\n") < 0)
        return run.SkipWithError("no project");
    main.close();
    const QString answer = QStringLiteral("Var s As String = \"") + QString(3'900'000, QLatin1Char('x')) +
                           QStringLiteral("\"\nPrint s\n");
    LaunchCoordinator launch;
    WindowRouter router(launch);
    MainWindow* window = router.openMain(project);
    window->show();
    worstStep([] {});
    AppState& state = window->state();
    double first = 0, again = 0;
    for (auto _ : run) {
        first = std::max(first, worstStep([&] { state.replaceTextAsEdit(answer, QUuid::createUuid()); }));
        worstStep([&] { state.replaceTextAsEdit(QStringLiteral("Print 2\n"), QUuid::createUuid()); });
        again = std::max(again, worstStep([&] { state.replaceTextAsEdit(answer, QUuid::createUuid()); }));
        worstStep([&] { state.replaceTextAsEdit(QStringLiteral("Print 2\n"), QUuid::createUuid()); });
    }
    run.counters["gui_block_ms"] = std::max(first, again);
    run.counters["first_ms"] = first;
    run.counters["again_ms"] = again;
    delete window;
}
BENCHMARK(BM_AnswerOfALongLine)->Unit(benchmark::kMillisecond)->Iterations(1);

// Nothing of the user's (settings, mail, the instance key) is read or written: a private home, set before
// the shared benchmark main makes the application.
const struct PrivateHome {
    QTemporaryDir home;
    PrivateHome() {
        const QByteArray path = QFile::encodeName(home.path());
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            qputenv(name, path);
        qputenv("TOLVARINE_INSTANCE", "");
        QStandardPaths::setTestModeEnabled(true);
    }
} privateHome;

} // namespace
