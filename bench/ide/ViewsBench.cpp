// The window's views under load, on the offscreen platform: opening a 10,000-line file in the code
// editor and typing into it; opening a file of one line of a million characters; a program printing 1,000,000 lines into the console panel; a pause in a
// program holding a 100,000-element array with the debugger panel shown; the project tree rebuilt on a
// project of 5,000 files; the search results panel taking a search that stops at its 10,000 hits.
// "gui_block_ms" is the longest time the GUI thread went without running its event loop.
//
//   QT_QPA_PLATFORM=offscreen build/bin/ide_views_bench

#include "GuiStall.h"
#include "ShownConsole.h"
#include "app/panels/ProjectNavigatorView.h"
#include "app/panels/SearchResultsView.h"
#include "ide/editor/DebuggerView.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/editor/VariablesModel.h"
#include "ide/editor/VariablesPage.h"
#include "ide/state/AppState.h"
#include "language/debugger/DebugEngine.h"
#include "stdlib/StandardModules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

struct Window {
    QTemporaryDir home;
    AppSettings settings{home.filePath(QStringLiteral("Tolvarine IDE"))};
    std::unique_ptr<AppState> state;
    Window() {
        AppStateOptions options;
        options.settings = &settings;
        options.registerModules = registerStandardModules;
        state = std::make_unique<AppState>(std::move(options));
    }
};

QString tenThousandLines() {
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += i % 10 == 0
                    ? QStringLiteral("// Section %1\n").arg(i)
                    : QStringLiteral("Var value%1 As Integer = Square(%1) + \"text\".Length\n").arg(i);
    return text;
}

// Milliseconds from handing the text to a shown editor until it has been laid out and drawn.
double msToOpen(const QString& text) {
    TolvarineEditorView editor;
    editor.resize(1000, 700);
    editor.show();
    settle();
    const auto started = Clock::now();
    editor.setPlainText(text);
    settle();
    editor.repaint();
    return msSince(started);
}

void BM_EditorOpen10kLines(benchmark::State& state) {
    const QString text = tenThousandLines();
    for (auto _ : state)
        state.SetIterationTime(msToOpen(text) / 1000.0);
}
BENCHMARK(BM_EditorOpen10kLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One typed character in the middle of the file: the text, its colouring, the gutter and the minimap.
void BM_EditorKeystroke10kLines(benchmark::State& state) {
    TolvarineEditorView editor;
    editor.resize(1000, 700);
    editor.show();
    editor.setPlainText(tenThousandLines());
    QTextCursor cursor(editor.document()->findBlockByNumber(5000));
    editor.setTextCursor(cursor);
    editor.centerCursor();
    settle();
    double longest = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        editor.textCursor().insertText(QStringLiteral("x"));
        settle();
        const double ms = msSince(started);
        longest = std::max(longest, ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_EditorKeystroke10kLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A file of one line of a million characters: opened, coloured, wrapped, with its gutter and minimap drawn.
// Argument 0: one word without blanks; 1: short words; 2: one text literal; 3: sums of numbers.
QString oneLongLine(std::int64_t kind, int length) {
    QString text;
    text.reserve(length + 16);
    switch (kind) {
    case 0:
        text = QString(length, QLatin1Char('x'));
        break;
    case 1:
        while (text.size() < length)
            text += QStringLiteral("ab ");
        break;
    case 2:
        text = QStringLiteral("Print \"") + QString(length, QLatin1Char('y')) + QStringLiteral("\"");
        break;
    default:
        text = QStringLiteral("Var a = 1");
        while (text.size() < length)
            text += QStringLiteral(" + 1");
        break;
    }
    return text + QLatin1Char('\n');
}

void BM_EditorOpenOneMillionCharacterLine(benchmark::State& state) {
    const QString text = oneLongLine(state.range(0), 1000000);
    for (auto _ : state)
        state.SetIterationTime(msToOpen(text) / 1000.0);
}
BENCHMARK(BM_EditorOpenOneMillionCharacterLine)
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ConsoleMillionLines(benchmark::State& state) {
    Window window;
    window.state->editor().setCurrentFileContent(QStringLiteral("For i = 1 To 1000000\n  Print i\nNext\n"));
    ProgramRunState& program = window.state->program();
    ShownConsole console;
    QObject::connect(&program, &ProgramRunState::consoleAppended, &console.rows, &ConsoleRows::append);
    QObject::connect(&program, &ProgramRunState::consoleChanged, &console.rows,
                     [&] { console.rows.reset(program.consoleOutput()); });
    double block = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        program.run();
        block = runLoopUntil([&] { return !program.isRunning(); });
        console.rows.flush();
        state.SetIterationTime(msSince(started) / 1000.0);
    }
    state.counters["gui_block_ms"] = block;
    state.counters["rows"] = console.rows.rowCount();
}
BENCHMARK(BM_ConsoleMillionLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DebuggerPauseWith100kArray(benchmark::State& state) {
    Window window;
    window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
    window.state->editor().setCurrentFileContent(
        QStringLiteral("Var big As Array = Array()\nFor i = 0 To 99999\n"
                       "  big.Append(i)\nNext\nStop\nPrint big.Count\n"));
    ProgramRunState& program = window.state->program();
    DebuggerView view(program.debugEngine(), QStringLiteral("Main.code"));
    view.resize(700, 400);
    view.show();
    DebugEngine& engine = program.debugEngine();
    double block = 0, shown = 0;
    for (auto _ : state) {
        program.runDebug(false);
        block = runLoopUntil([&] { return engine.state().isPaused(); });
        const auto paused = Clock::now();
        block = std::max(block, runLoopUntil([&] { return view.variablesPage().model().rowCount() > 0; }));
        settle();
        shown = msSince(paused);
        state.SetIterationTime(shown / 1000.0);
        engine.continueRun();
        runLoopUntil([&] { return !program.isRunning(); });
    }
    state.counters["gui_block_ms"] = block;
}
BENCHMARK(BM_DebuggerPauseWith100kArray)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// 50 folders of 100 source files, each of 200 lines; one line in twenty holds the searched word.
const QString& largeProject() {
    static QTemporaryDir dir;
    static const QString path = [] {
        QString text;
        for (int line = 0; line < 200; ++line)
            text += line % 20 == 7 ? QStringLiteral("  Print \"needle %1\"\n").arg(line)
                                   : QStringLiteral("  Var value%1 As Integer = %1 * 2\n").arg(line);
        const QByteArray bytes = text.toUtf8();
        for (int folder = 0; folder < 50; ++folder) {
            const QString sub = dir.filePath(QStringLiteral("module%1").arg(folder));
            QDir().mkpath(sub);
            for (int file = 0; file < 100; ++file) {
                QFile out(sub + QStringLiteral("/File%1.code").arg(file));
                if (out.open(QIODevice::WriteOnly)) out.write(bytes);
            }
        }
        return dir.path();
    }();
    return path;
}

// A rescan of the project as after creating or deleting an entry, with the navigator showing the tree.
void BM_NavigatorRescan5000Files(benchmark::State& state) {
    Window window;
    window.state->openProject(largeProject());
    ProjectNavigatorView view(*window.state);
    view.resize(280, 800);
    view.show();
    settle();
    for (auto _ : state) {
        const auto started = Clock::now();
        window.state->rescanProject();
        settle();
        state.SetIterationTime(msSince(started) / 1000.0);
    }
}
BENCHMARK(BM_NavigatorRescan5000Files)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchResultsPanelCapped(benchmark::State& state) {
    Window window;
    window.state->openProject(largeProject());
    SearchResultsView view(window.state->search());
    view.resize(800, 400);
    view.show();
    double block = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        window.state->search().setSearchQuery(QStringLiteral("needle"));
        window.state->search().searchProject(QStringLiteral("needle"));
        block = runLoopUntil([&] { return !window.state->search().isSearching(); });
        settle();
        state.SetIterationTime(msSince(started) / 1000.0);
    }
    state.counters["gui_block_ms"] = block;
    state.counters["cards"] = view.model().rowCount();
}
BENCHMARK(BM_SearchResultsPanelCapped)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
