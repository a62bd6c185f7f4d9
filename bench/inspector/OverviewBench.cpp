// The code overview under load: one refresh of the figures of a 1 MiB program (one window, or a window
// in every block, or letters beyond ASCII); a 1 MiB string literal holding slashes that never closes; one that closes without an
// extension (which the quoted-path pattern would try every split of; it is read in one pass); the
// runtime list showing 10,000 variables, and scrolling the panel through it. "gui_block_ms" is the
// longest time the GUI thread went without running its event loop.
//
//   QT_QPA_PLATFORM=offscreen build/bin/overview_bench

#include "GuiStall.h"
#include "ide/inspector/CodeFigures.h"
#include "ide/inspector/OverviewCells.h"
#include "language/values/UnicodeText.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

// A program with one designed window at the top and ordinary lines (module calls, paths, functions,
// loops) repeated to 1 MiB; or, with `formEveryBlock`, a window in every block (some two thousand).
std::string megabyteProgram(bool formEveryBlock = false) {
    const std::string form = "Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
                             "win.AddButton(\"okButton\", 40, 40, {\"Text\": \"OK\"})\n"
                             "win.AddLabel(\"status\", 40, 80)\n";
    const std::string block = "Function Total(a As Integer, b As Integer) As Integer\n"
                              "  Return Math.Max(a, b) + Math.Abs(a - b)\n"
                              "End Function\n"
                              "For i = 1 To 10\n"
                              "  If i Mod 2 = 0 Then\n"
                              "    Print $\"Item {i}: {Total(i, 3)}\"\n"
                              "  End If\n"
                              "Next\n"
                              "Var report As String = FileAndFolder.ReadText(\"/tmp/orders/report.csv\")\n"
                              "Var backup As String = Home + \"orders-backup.txt\"\n"
                              "Var data As Object = Database.Open(\"shop.sqlite\")\n";
    std::string text = form;
    while (text.size() < (1u << 20)) text += formEveryBlock ? form + block : block;
    return text;
}

std::int64_t characterCountOf(const std::string& text) {
    return characterCount(text);
}

// A program whose every block names things in other scripts: accented and Chinese names, comments and
// texts, an emoji, CR LF line ends.
std::string megabyteProgramBeyondAscii() {
    const std::string block = "Function Größe(a As Integer, b As Integer) As Integer\r\n"
                              "  Return Math.Max(a, b) + Math.Abs(a - b) // größter Wert\r\n"
                              "End Function\r\n"
                              "For i = 1 To 10\r\n"
                              "  Print $\"Élément {i}: {Größe(i, 3)} 🎉\"\r\n"
                              "Next\r\n"
                              "Var 报告 As String = FileAndFolder.ReadText(\"/tmp/订单/报告.csv\")\r\n"
                              "Var copie As String = Home + \"commandes-copie.txt\" // 备份\r\n";
    std::string text = "Var win As Object = Form.Window(\"Commandes\", 480, 320)\r\n";
    while (text.size() < (1u << 20)) text += block;
    return text;
}

// Argument 1: every block declares a window, for the form reader's share; 2: one comment at the top holds
// a letter beyond ASCII, which sends the text down the general Unicode paths; 3: letters beyond ASCII on
// every line. What a refresh after an edit costs: the patterns compiled once per run are compiled before
// the first timed one. Wall time, and the CPU time of all threads (the form reader reads beside the rest).
void BM_OverviewRefresh_1MiB(benchmark::State& state) {
    const std::string text = state.range(0) == 3   ? megabyteProgramBeyondAscii()
                             : state.range(0) == 2 ? "// Café orders\n" + megabyteProgram()
                                                   : megabyteProgram(state.range(0) == 1);
    benchmark::DoNotOptimize(analyseCode(text));
    std::size_t forms = 0;
    for (auto _ : state) {
        CodeFigures figures = analyseCode(text);
        forms = figures.forms.size();
        benchmark::DoNotOptimize(figures);
    }
    state.counters["forms"] = double(forms);
}
BENCHMARK(BM_OverviewRefresh_1MiB)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_OverviewRefresh_1MiB)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_OverviewRefresh_1MiB)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_OverviewRefresh_1MiB)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();

// Its parts, to see where the time goes.
void BM_OverviewParts_1MiB(benchmark::State& state) {
    const std::string text = megabyteProgram();
    const int part = int(state.range(0));
    for (auto _ : state) {
        switch (part) {
        case 0: benchmark::DoNotOptimize(overviewLineCount(text) + characterCountOf(text)); break;
        case 1: benchmark::DoNotOptimize(detectedFeatures(text).size() + detectedModules(text).size()); break;
        case 2: benchmark::DoNotOptimize(detectedFilePaths(text)); break;
        default: benchmark::DoNotOptimize(detectedForms(text)); break;
        }
    }
    static const char* const names[] = {"lines and characters", "features and modules", "file paths", "forms"};
    state.SetLabel(names[part]);
}
BENCHMARK(BM_OverviewParts_1MiB)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OverviewUnclosedLiteral_1MiB(benchmark::State& state) {
    std::string text = "Var p As String = \"";
    while (text.size() < (1u << 20)) text += "/a";
    for (auto _ : state) benchmark::DoNotOptimize(analyseCode(text));
}
BENCHMARK(BM_OverviewUnclosedLiteral_1MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Closed, with no extension at its end: the quoted-path pattern would try every split of it.
void BM_OverviewSlashLiteral_1MiB(benchmark::State& state) {
    std::string text = "Var p As String = \"";
    while (text.size() < (1u << 20)) text += "/a";
    text += "\"\n";
    for (auto _ : state) benchmark::DoNotOptimize(analyseCode(text));
}
BENCHMARK(BM_OverviewSlashLiteral_1MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Letters whose case folds to ASCII ("ſ", "ﬁ") before every point and plus sign: each is folded back a
// character at a time, and only a whole name goes to ICU's matcher.
void BM_OverviewFoldingLetters_1MiB(benchmark::State& state) {
    std::string text;
    while (text.size() < (1u << 20)) text += "\u017f\u017f\u017f.\ufb01le + \u017fystem.HomeDirectory + ";
    for (auto _ : state) benchmark::DoNotOptimize(analyseCode(text));
}
BENCHMARK(BM_OverviewFoldingLetters_1MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

std::vector<InspectedVariable> variables(int count) {
    static const char* const types[] = {"Integer", "String", "Double", "Boolean", "Array", "Dictionary", "Order"};
    std::vector<InspectedVariable> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        InspectedVariable& row = rows[std::size_t(i)];
        row.name = "variable" + std::to_string(i);
        row.typeName = types[i % 7];
        row.value = i % 5 == 0 ? std::string(300, 'x') : std::to_string(i * 37);
    }
    return rows;
}

// The list in a panel-sized scroll area, as the inspector holds it.
struct Panel {
    QScrollArea scroll;
    QWidget* column = new QWidget;
    RuntimeVariableList* list = new RuntimeVariableList(column);
    Panel() {
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        layout->addStretch(1);
        scroll.setWidgetResizable(true);
        scroll.setWidget(column);
        scroll.resize(280, 900);
        scroll.show();
        QCoreApplication::processEvents();
    }
};

void BM_RuntimeList_Show_10k(benchmark::State& state) {
    const std::vector<InspectedVariable> rows = variables(10000);
    for (auto _ : state) {
        state.PauseTiming();
        Panel panel;
        state.ResumeTiming();
        panel.list->setVariables(rows);
        // Shown: laid out and its visible rows painted.
        panel.scroll.widget()->layout()->activate();
        panel.scroll.viewport()->repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RuntimeList_Show_10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// Its parts: the model taking the rows, and the heights of all rows at the panel's width.
void BM_RuntimeList_Parts_10k(benchmark::State& state) {
    const std::vector<InspectedVariable> rows = variables(10000);
    RuntimeVariablesModel model;
    RuntimeVariableDelegate delegate;
    const bool heights = state.range(0) == 1;
    model.setVariables(rows);
    for (auto _ : state) {
        if (!heights) {
            model.setVariables(rows);
            continue;
        }
        int total = 0;
        for (int i = 0; i < model.rowCount(); ++i) total += delegate.rowHeight(model.row(i), 280);
        benchmark::DoNotOptimize(total);
    }
    state.SetLabel(heights ? "row heights" : "model");
}
BENCHMARK(BM_RuntimeList_Parts_10k)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RuntimeList_Scroll_10k(benchmark::State& state) {
    const std::vector<InspectedVariable> rows = variables(10000);
    Panel panel;
    panel.list->setVariables(rows);
    // Shown and laid out (a batch a turn) before the scrolling is measured.
    for (int turn = 0; turn < 100; ++turn) QCoreApplication::processEvents();
    QScrollBar* bar = panel.scroll.verticalScrollBar();
    double longest = 0;
    for (auto _ : state) {
        int step = 0;
        longest = std::max(longest, runLoopUntil([&] {
                               bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * step / 200);
                               panel.scroll.viewport()->repaint();
                               return ++step > 200;
                           }));
    }
    state.counters["gui_block_ms"] = longest;
    state.counters["scroll_height"] = double(bar->maximum());
}
BENCHMARK(BM_RuntimeList_Scroll_10k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
