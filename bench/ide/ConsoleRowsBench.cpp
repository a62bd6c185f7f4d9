// The console panel taking rows that are costly to lay out, on the offscreen platform: rows of 3,000
// family emoji joined into one cluster, and rows of a letter under 9,999 combining accents.
// "gui_block_ms" is the longest time the GUI thread is held taking the rows in, laying them out and
// painting them.
//
//   QT_QPA_PLATFORM=offscreen build/bench/ide/console_rows_bench

#include "GuiStall.h"
#include "ShownConsole.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

QString costlyRow(std::int64_t kind) {
    if (kind == 1) return QStringLiteral("e") + QString(9999, QChar(0x0301));
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    QString line = family;
    for (int i = 1; i < 3000; ++i)
        line += QChar(0x200D) + family;
    return line;
}

// Argument 0: joined family emoji; 1: a letter under accents. Twenty rows printed at once.
void BM_ConsoleCostlyRows(benchmark::State& state) {
    const QString row = costlyRow(state.range(0));
    QString rowsText;
    for (int i = 0; i < 20; ++i)
        rowsText += row + QLatin1Char('\n');
    double worst = 0;
    for (auto _ : state) {
        ShownConsole console;
        settle();
        const auto started = Clock::now();
        console.rows.append(rowsText);
        console.rows.flush();
        settle();
        console.view.grab();
        worst = std::max(worst, msSince(started));
        state.SetIterationTime(msSince(started) / 1000.0);
    }
    state.counters["gui_block_ms"] = worst;
}
BENCHMARK(BM_ConsoleCostlyRows)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
