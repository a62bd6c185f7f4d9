// The assistant's code of one 3.9-million-character line put into a shown main window, as an answer puts
// it in (AppState::replaceTextAsEdit: the editor, the state and the views that follow them), on the
// offscreen platform, with a home of its own. "gui_block_ms" is the longest the GUI thread is held: the
// step itself or a turn of the event loop after it; first over a short text, then over a short answer
// that followed a long one. Then the whole way: the same line as the code block of an answer streamed from a
// local server into the window's chat, until the answer is in, its code in the editor and checked.
//
//   build/bin/window_answer_bench

#include "GuiStall.h"
#include "LocalStreamServer.h"
#include "app/MainWindow.h"
#include "app/WindowRouter.h"
#include "assistant/ChatConversation.h"
#include "ide/state/AppSettings.h"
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

// A project folder whose Main.code holds one short line.
bool makeProject(const QString& project) {
    QDir().mkpath(project);
    QFile main(project + QStringLiteral("/Main.code"));
    return main.open(QIODevice::WriteOnly) && main.write("Print 1\n") >= 0;
}

void BM_AnswerOfALongLine(benchmark::State& run) {
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("Answer.tolvarine"));
    if (!makeProject(project)) return run.SkipWithError("no project");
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

void BM_StreamedAnswerOfALongLine(benchmark::State& run) {
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("Streamed.tolvarine"));
    if (!makeProject(project)) return run.SkipWithError("no project");
    const std::string text = "Here it is:\n```tolvarine\nVar s As String = \"" + std::string(3'900'000, 'x') +
                             "\"\nPrint s\n```\n";
    const nlohmann::json event = {{"type", "content_block_delta"},
                                  {"delta", {{"type", "text_delta"}, {"text", text}}}};
    const std::string body = "data: " + event.dump() + "\n\ndata: {\"type\":\"message_stop\"}\n\n";
    LaunchCoordinator launch;
    WindowRouter router(launch);
    MainWindow* window = router.openMain(project);
    window->show();
    worstStep([] {});
    AppState& state = window->state();
    state.windowLayout().setBottomPanel(BottomPanel::chat);
    worstStep([] {});
    double worst = 0;
    bool inserted = true;
    for (auto _ : run) {
        StreamServer server(body);
        state.settings().setApiKey(QStringLiteral("sk-bench"));
        state.settings().setApiEndpoint(server.base());
        const double sent =
            worstStep([&] { sendChatMessage(state.chat(), QStringLiteral("Long line"), false); });
        const double streamed = runLoopUntil([&] { return !state.chat().isChatLoading(); });
        // What follows the answer: the editor's colouring and layout, the checks of the code.
        const double after = worstStep([] {}, 50);
        worst = std::max({worst, sent, streamed, after});
        run.counters["send_ms"] = std::max(run.counters["send_ms"].value, sent);
        run.counters["stream_ms"] = std::max(run.counters["stream_ms"].value, streamed);
        run.counters["after_ms"] = std::max(run.counters["after_ms"].value, after);
        inserted = inserted && state.editor().currentFileContent().size() > 3'900'000;
        worstStep([&] { state.replaceTextAsEdit(QStringLiteral("Print 2\n"), QUuid::createUuid()); }, 20);
    }
    run.counters["gui_block_ms"] = worst;
    run.counters["code_in_editor"] = inserted ? 1 : 0;
    delete window;
}
BENCHMARK(BM_StreamedAnswerOfALongLine)->Unit(benchmark::kMillisecond)->Iterations(3);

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
