// The form model: adding a control to a large form (its name generated against every name in the form)
// and building the model of a large form from code. Budgets: an addition to a form of 5,000 controls
// within 1 ms; the models of a 500-control form add at most 5 ms to reading it.

#include "forms/model/FormCodeReader.h"
#include "forms/model/FormModel.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

using namespace tolvarine;

void BM_AddControlToLargeForm(benchmark::State& state) {
    FormDefinition form;
    for (int i = 0; i < state.range(0); ++i)
        form.addControl(FormControlType(i % kFormControlTypeCount), i % 400, i % 300);
    // A form read from code: its counters start empty, so the new name passes over every one in use.
    form.controlCounters.clear();
    for (auto _ : state) {
        benchmark::DoNotOptimize(form.addControl(FormControlType::Button, 10, 10));
        form.controls.pop_back();
        form.controlCounters.clear();
    }
}
BENCHMARK(BM_AddControlToLargeForm)->Arg(5000)->Unit(benchmark::kMicrosecond);

std::string formOf(int controls) {
    std::string out = "Var f As Object = Form.Window(\"Big\", 1200, 900)\n";
    for (int c = 0; c < controls; ++c) {
        const FormControlType kind = FormControlType(c % kFormControlTypeCount);
        out += "f.Add" + std::string(rawValue(kind)) + "(\"c" + std::to_string(c) + "\", " +
               std::to_string(c % 90) + ", " + std::to_string(c / 90 * 10) + ", {\"Text\": \"Item " +
               std::to_string(c) + "\"})\n";
    }
    return out + "f.Show()\n";
}

void BM_ReadLargeForm(benchmark::State& state) {
    const std::string text = formOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FormCodeReader::parseForms(text));
}
BENCHMARK(BM_ReadLargeForm)->Arg(500)->Unit(benchmark::kMillisecond);

// The model's share of that read: one control object per Add call with its kind's defaults.
void BM_BuildControlModels(benchmark::State& state) {
    for (auto _ : state) {
        FormDefinition form;
        for (int c = 0; c < state.range(0); ++c)
            form.controls.push_back(std::make_shared<FormControl>(
                FormControlType(c % kFormControlTypeCount), "c" + std::to_string(c), c % 90, c / 90 * 10));
        benchmark::DoNotOptimize(form);
    }
}
BENCHMARK(BM_BuildControlModels)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
