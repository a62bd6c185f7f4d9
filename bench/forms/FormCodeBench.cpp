// Reading the designed forms of a large program and one designer edit with its re-read. Budgets: a
// 5,000-line file with 20 windows and 200 controls reads in 10 ms, a nudge takes 20 ms, ten times the
// text at most 12 times as long; 1 MiB of hostile text reads within a second.

#include "forms/model/FormCodeReader.h"
#include "forms/model/FormCodeWriter.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace tolvarine;

// `windows` windows of ten controls each, padded with ordinary code to about 250 lines per window.
std::string program(int windows) {
    std::string out;
    for (int w = 0; w < windows; ++w) {
        const std::string v = "win" + std::to_string(w);
        out += "Var " + v + " As Object = Form.Window(\"Window " + std::to_string(w) + "\", 640, 480)\n";
        out += v + ".Resizable = False\n" + v + ".BackgroundColor = Color.FromHex(\"#EEEEEE\")\n";
        for (int c = 0; c < 10; ++c) {
            const std::string n = "ctl" + std::to_string(w) + "_" + std::to_string(c);
            out += v + ".AddButton(\"" + n + "\", " + std::to_string(10 * c) + ", 20, {\"Text\": \"Button " +
                   std::to_string(c) + "\", \"Width\": 120, \"OnClick\": " + n + "_OnClick})\n";
            out += v + ".GetControl(\"" + n + "\").Enabled = True // ready\n";
        }
        for (int l = 0; l < 218; ++l) {
            if (l % 20 == 0)
                out += "Function Helper" + std::to_string(w) + "_" + std::to_string(l) + "(x As Integer)\n";
            else if (l % 20 == 19)
                out += "End Function\n";
            else
                out += "    total = total + x * " + std::to_string(l) +
                       " // \"step\" f.AddLabel(\"no\", 1, 2)\n";
        }
        out += v + ".Show()\n";
    }
    return out;
}

void BM_ReadForms(benchmark::State& state) {
    const std::string text = program(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FormCodeReader::parseForms(text));
    state.counters["lines"] = double(std::count(text.begin(), text.end(), '\n'));
}
BENCHMARK(BM_ReadForms)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_NudgeControl(benchmark::State& state) {
    MemoryFormDesignState design;
    design.content = program(20);
    design.tabContent = design.content;
    FormCodeWriter writer(design);
    design.formIndex = 10;
    writer.reparseForms();
    std::int64_t x = 0;
    for (auto _ : state) {
        auto control = design.form->control("ctl10_5");
        writer.updateControlPosition(*control, ++x % 500, 20);
    }
}
BENCHMARK(BM_NudgeControl)->Unit(benchmark::kMillisecond);

void BM_HostileText(benchmark::State& state) {
    std::string text = "Var f As Object = Form.Window(\"T\", 1, 2)\n";
    const std::size_t third = (1u << 20) / 3;
    text += "f.AddLabel(\"a\", 1, 2, {";
    while (text.size() < third)
        text += "\"Text\": \"x\", f.AddLabel(\"b\", 1, 2, {";
    text += "\nf.AddTable(\"t\", 1, 2, {\"Data\": ";
    text += std::string(100000, '[');
    text += "})\n";
    while (text.size() < (1u << 20))
        text += "f.GetControl(\"a\").Text = f.Opacity = 1 f.Resizable = ";
    for (auto _ : state)
        benchmark::DoNotOptimize(FormCodeReader::parseForms(text));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_HostileText)->Unit(benchmark::kMillisecond);

} // namespace
