// The debugger panel of a window with big values, on the offscreen platform: pauses and steps of a
// program holding an array of a million texts and a dictionary of a million small arrays; opening that
// dictionary's row; the detail of a text of one line of 50,000 to 1,000,000 characters; the pause at the
// bottom of a recursion 19,991 calls deep. "gui_block_ms" is the longest time the GUI thread went without
// running its event loop (the budget: 200 ms on a quiet machine); the time reported is from the command to
// the view showing its result.
//
// Run: build/bench/ide/debugger_views_bench --benchmark_counters_tabular=true

#include "GuiStall.h"
#include "ide/editor/DebuggerView.h"
#include "ide/editor/VariablesModel.h"
#include "ide/editor/VariablesPage.h"
#include "ide/state/AppState.h"
#include "language/debugger/DebugEngine.h"
#include "stdlib/StandardModules.h"

#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

// A window whose debugger panel is shown, with a program paused at its first Stop.
struct PausedWindow {
    QTemporaryDir home;
    AppSettings settings{home.filePath(QStringLiteral("Tolvarine IDE"))};
    std::unique_ptr<AppState> state;
    std::unique_ptr<DebuggerView> view;
    double pauseBlock = 0; // the longest stall until the pause was shown
    double pauseMs = 0;    // from the run's start until the variables were shown

    explicit PausedWindow(const QString& program, int tab = DebuggerView::variablesTab) {
        AppStateOptions options;
        options.settings = &settings;
        options.registerModules = registerStandardModules;
        state = std::make_unique<AppState>(std::move(options));
        state->editor().setCurrentFileName(QStringLiteral("Main.code"));
        state->editor().setCurrentFileContent(program);
        view = std::make_unique<DebuggerView>(engine(), QStringLiteral("Main.code"));
        view->resize(700, 400);
        view->selectTab(tab);
        view->show();
        settle();
        const auto started = Clock::now();
        state->program().runDebug(false);
        pauseBlock = runLoopUntil([&] { return engine().state().isPaused(); });
        pauseBlock = std::max(pauseBlock, runLoopUntil([&] { return rows().rowCount() > 0; }));
        settle();
        pauseMs = msSince(started);
    }
    ~PausedWindow() {
        view.reset();
        engine().stop();
        runLoopUntil([&] { return !state->program().isRunning(); });
    }
    DebugEngine& engine() { return state->program().debugEngine(); }
    VariablesModel& rows() { return view->variablesPage().model(); }
    QModelIndex row(const char* name) {
        for (int i = 0; i < rows().rowCount(); ++i) {
            const QModelIndex index = rows().index(i, 0);
            if (rows().variable(index)->name == name) return index;
        }
        return {};
    }
    // Runs a step command and waits for the next pause to be shown; the longest stall meanwhile.
    double step(const std::function<void()>& command) {
        const auto line = engine().state().line;
        command();
        return runLoopUntil([&] { return engine().state().isPaused() && engine().state().line != line; });
    }
};

const QString kBigValues = QStringLiteral("Var words As Array = Array()\n"
                                          "Var table As Dictionary = {}\n"
                                          "For i = 0 To 999999\n"
                                          "  words.Append(\"w\" + i)\n"
                                          "  table[\"k\" + i] = [i, \"v\" + i]\n"
                                          "Next\n"
                                          "Stop\n"
                                          "Var a As Integer = 1\n"
                                          "Var b As Integer = 2\n"
                                          "Var c As Integer = 3\n"
                                          "Var d As Integer = 4\n"
                                          "Print words.Count + table.Count\n");

// The pause at Stop, then four Step Overs.
void BM_DebuggerStepsWithMillionEntries(benchmark::State& state) {
    for (auto _ : state) {
        PausedWindow window(kBigValues);
        double block = window.pauseBlock;
        double steps = 0;
        for (int i = 0; i < 4; ++i) {
            const auto started = Clock::now();
            block = std::max(block, window.step([&] { window.engine().stepOver(); }));
            settle();
            steps += msSince(started);
        }
        state.SetIterationTime(steps / 4 / 1000.0);
        state.counters["gui_block_ms"] = block;
        state.counters["pause_ms"] = window.pauseMs;
    }
}
BENCHMARK(BM_DebuggerStepsWithMillionEntries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening the row of the dictionary of a million entries: its first rows, in key order.
void BM_DebuggerOpenMillionEntryDictionary(benchmark::State& state) {
    PausedWindow window(kBigValues);
    QTreeView& tree = window.view->variablesPage().tree();
    const QModelIndex table = window.row("table");
    double block = 0;
    for (auto _ : state) {
        tree.collapse(table);
        window.rows().setVariables(window.engine().variableInspector().variables());
        settle();
        const QModelIndex fresh = window.row("table");
        const auto started = Clock::now();
        block = std::max(block, worstStep([&] { tree.expand(fresh); }));
        state.SetIterationTime(msSince(started) / 1000.0);
    }
    state.counters["gui_block_ms"] = block;
    (void)table;
}
BENCHMARK(BM_DebuggerOpenMillionEntryDictionary)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A click on the row of a text of one line: the detail view with the whole text.
void BM_DebuggerLongTextDetail(benchmark::State& state) {
    PausedWindow window(QStringLiteral("Var long As String = \"x\".Repeat(%1)\nStop\nPrint long.Length\n")
                            .arg(state.range(0)));
    QTreeView& tree = window.view->variablesPage().tree();
    double block = 0;
    for (auto _ : state) {
        const QModelIndex index = window.row("long");
        const auto started = Clock::now();
        block = std::max(block, worstStep([&] { emit tree.clicked(index); }));
        state.SetIterationTime(msSince(started) / 1000.0);
    }
    state.counters["gui_block_ms"] = block;
}
BENCHMARK(BM_DebuggerLongTextDetail)
    ->Arg(50000)
    ->Arg(200000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The pause at the bottom of a recursion of 19,991 calls, its call stack shown.
void BM_DebuggerDeepRecursionPause(benchmark::State& state) {
    for (auto _ : state) {
        PausedWindow window(QStringLiteral("Function Down(n)\n"
                                           "  Var a As Integer = n\n"
                                           "  Var c As String = \"level \" + n\n"
                                           "  Var d As Array = [n]\n"
                                           "  If n = 0 Then\n"
                                           "    Stop\n"
                                           "    Return 0\n"
                                           "  End If\n"
                                           "  Var below As Integer = Down(n - 1)\n"
                                           "  Return below + 1\n"
                                           "End Function\n"
                                           "Print Down(19990)\n"),
                            DebuggerView::callStackTab);
        state.SetIterationTime(window.pauseMs / 1000.0);
        state.counters["gui_block_ms"] = window.pauseBlock;
        state.counters["frames"] = double(window.engine().callStack().size());
    }
}
BENCHMARK(BM_DebuggerDeepRecursionPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
