// Reading the designed forms of a large program and one designer edit with its re-read. Budgets: a
// 5,000-line file with 20 windows and 200 controls reads in 10 ms, a nudge takes 20 ms, ten times the
// text at most 12 times as long; 1 MiB of hostile text reads within a second. The inspector's writers
// (removing an entry, Shadow, Gradient, toolbar items, a signed number, the hint, unbinding a window
// handler) take 20 ms each with their re-read on the 5,000-line file; removing an entry whose list or
// dictionary spans 1 MiB takes 50 ms. A file of 2,000 small windows reads within 0.2 s, and a write into
// one of them with its read-back takes far less.

#include "forms/model/FormCodeReader.h"
#include "forms/model/FormCodeWriter.h"

#include <benchmark/benchmark.h>
#include <string>
#include <string_view>
#include <vector>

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

// Many small windows in one file, each with a few controls, a property statement and its Show.
std::string manyWindows(int windows) {
    std::string text;
    for (int w = 0; w < windows; ++w) {
        const std::string v = "w" + std::to_string(w);
        text += "Var " + v + " As Object = Form.Window(\"Window " + std::to_string(w) + "\", 300, 200)\n";
        text += v + ".AddLabel(\"title\", 10, 10, {\"Text\": \"Hello\"})\n";
        text += v + ".AddTextField(\"name\", 10, 40, {\"Placeholder\": \"Name\"})\n";
        text += v + ".AddButton(\"ok\", 10, 80, {\"Text\": \"OK\", \"OnClick\": Ok_OnClick})\n";
        text += v + ".GetControl(\"title\").Text = \"Window " + std::to_string(w) + "\"\n";
        text += v + ".BackgroundColor = Color.FromHex(\"#EEEEEE\")\n" + v + ".Show()\n";
    }
    return text;
}

// The read that the designer and the code overview make of it. Budget: 2,000 windows within 0.2 s.
void BM_ReadManyWindows(benchmark::State& state) {
    const std::string text = manyWindows(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FormCodeReader::parseForms(text));
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ReadManyWindows)->Arg(2000)->Unit(benchmark::kMillisecond);

// Moves one control of `text` at every round, as a drag writes at every step, with its read-back.
void timeMoves(benchmark::State& state, std::string text, std::int64_t formIndex, std::string_view name,
               std::int64_t y) {
    MemoryFormDesignState design;
    design.content = std::move(text);
    design.tabContent = design.content;
    FormCodeWriter writer(design);
    design.formIndex = formIndex;
    writer.reparseForms();
    std::int64_t x = 0;
    for (auto _ : state) {
        auto control = design.form->control(name);
        writer.updateControlPosition(*control, 10 + ++x % 500, y);
    }
}

// A designer's write into one window of the 2,000-window file with its read-back: the GUI thread's time per
// write. Budget: within the 0.2 s of a whole reading, and far less.
void BM_WriteIntoManyWindows(benchmark::State& state) {
    timeMoves(state, manyWindows(2000), 1000, "ok", 80);
}
BENCHMARK(BM_WriteIntoManyWindows)->Unit(benchmark::kMillisecond);

void BM_NudgeControl(benchmark::State& state) {
    timeMoves(state, program(20), 10, "ctl10_5", 20);
}
BENCHMARK(BM_NudgeControl)->Unit(benchmark::kMillisecond);

// One inspector writer on control ctl10_5 of the 5,000-line file, with its re-read. Writers that take
// something out start each round from the original text, outside the timing.
void BM_InspectorWriter(benchmark::State& state) {
    const int which = int(state.range(0));
    MemoryFormDesignState design;
    std::string original = program(20);
    original.insert(original.find('\n', original.find("Var win10 ")) + 1, "win10.OnLoad = Start\n");
    original.insert(original.find('\n', original.find("(\"ctl10_5\"")) + 1,
                    "win10.GetControl(\"ctl10_5\").Placeholder = \"old\"\n");
    design.content = original;
    design.tabContent = original;
    FormCodeWriter writer(design);
    design.formIndex = 10;
    writer.reparseForms();
    const bool restores = which == 0 || which == 6;
    std::int64_t round = 0;
    for (auto _ : state) {
        if (restores) {
            state.PauseTiming();
            design.content = original;
            design.tabContent = original;
            writer.reparseForms();
            state.ResumeTiming();
        }
        ++round;
        FormControl control = *design.form->control("ctl10_5");
        switch (which) {
        case 0:
            writer.removeControlProperty(control, "OnClick");
            break;
        case 1:
            control.shadowOffsetX = -double(round % 50);
            writer.setControlShadow(control);
            break;
        case 2:
            control.gradientFrom = round % 2 ? "#112233" : "#445566";
            writer.setControlGradient(control);
            break;
        case 3:
            writer.updateToolbarItems(control, {ToolbarItemDef::make("new", std::to_string(round), "doc", "button", ""),
                                                ToolbarItemDef::make("separator", "", "", "separator", "")});
            break;
        case 4:
            writer.setControlNumberProperty(control, "Value", -double(round % 100));
            break;
        case 5:
            writer.setControlStringProperty(control, "Placeholder", std::to_string(round));
            break;
        default:
            writer.removeFormProperty("OnLoad");
            break;
        }
    }
    state.SetLabel(std::vector<const char*>{"remove OnClick", "Shadow", "Gradient", "toolbar items", "signed Value",
                                            "Placeholder", "unbind OnLoad"}[std::size_t(which)]);
}
BENCHMARK(BM_InspectorWriter)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

// Removing an entry whose value spans 1 MiB: a toolbar's item list (0) or a nested dictionary (1), with
// brackets and braces inside quoted texts.
void BM_RemoveHugeEntry(benchmark::State& state) {
    const bool list = state.range(0) == 0;
    std::string original = "Var f As Object = Form.Window(\"T\", 1, 2)\nf.AddToolbar(\"tb\", 0, 0, {\"Text\": \"a\", ";
    original += list ? "\"Items\": [" : "\"Shadow\": {";
    for (int i = 0; original.size() < (1u << 20); ++i)
        original += list ? "{\"Name\": \"n" + std::to_string(i) + "\", \"Label\": \"}]\"}, \"Separator\", "
                         : "\"K" + std::to_string(i) + "\": {\"Note\": \"}]\", \"X\": [1, 2]}, ";
    original += list ? "\"FlexibleSpace\"]" : "\"Blur\": 4}";
    original += ", \"Style\": \"expanded\"})\nf.Show()\n";
    MemoryFormDesignState design;
    FormCodeWriter writer(design);
    for (auto _ : state) {
        state.PauseTiming();
        design.content = original;
        design.tabContent = original;
        writer.reparseForms();
        const auto control = design.form->control("tb");
        state.ResumeTiming();
        writer.removeControlProperty(*control, list ? "Items" : "Shadow");
    }
    if (design.content.size() > 200) state.SkipWithError("the entry was not removed");
    state.counters["bytes"] = double(original.size());
}
BENCHMARK(BM_RemoveHugeEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

namespace {

// A 1.5 MB comment line above the window whose control a drag moves: one drag's write with its re-read.
// Budget: about linear in the line, well under a second.
void BM_DragBelowLongLine(benchmark::State& state) {
    const std::size_t length = std::size_t(state.range(0)) * 1024;
    std::string text = "// " + std::string(length, 'x') + "\n";
    text += "Var f As Object = Form.Window(\"T\", 640, 480)\n";
    text += "f.AddButton(\"b\", 10, 20, {\"Text\": \"OK\"})\nf.Show()\n";
    MemoryFormDesignState design;
    design.content = text;
    design.tabContent = text;
    FormCodeWriter writer(design);
    writer.reparseForms();
    std::int64_t x = 0;
    for (auto _ : state) {
        auto control = design.form->control("b");
        writer.updateControlGeometry(*control, ++x % 500, 20, 120, 40);
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_DragBelowLongLine)->Arg(256)->Arg(512)->Arg(1536)->Unit(benchmark::kMillisecond);

// A window of `count` buttons.
std::string manyControls(int count) {
    std::string text = "Var f As Object = Form.Window(\"T\", 4000, 3000)\n";
    for (int i = 0; i < count; ++i)
        text += "f.AddButton(\"button" + std::to_string(i + 1) + "\", " + std::to_string(i % 3000) + ", " +
                std::to_string(i / 3000 * 40) + ", {\"Text\": \"B\"})\n";
    return text + "f.Show()\n";
}

// The read-back of a window of N controls. Budget: linear in N.
void BM_ReadManyControls(benchmark::State& state) {
    const std::string text = manyControls(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(FormCodeReader::parseForms(text));
}
BENCHMARK(BM_ReadManyControls)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// One control from the palette into a window of N controls: its Add call written after the last one,
// with the re-read. Budget: about linear in N, well under a second at 20,000.
void BM_InsertIntoManyControls(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::string original = manyControls(count);
    MemoryFormDesignState design;
    FormCodeWriter writer(design);
    for (auto _ : state) {
        state.PauseTiming();
        design.content = original;
        design.tabContent = original;
        writer.reparseForms();
        state.ResumeTiming();
        const auto control = design.form->addControl(FormControlType::Label, 100, 100);
        writer.insertControlCode(*control);
    }
    if (design.form->controls.size() != std::size_t(count) + 1) state.SkipWithError("the control was not written");
    state.counters["bytes"] = double(original.size());
}
BENCHMARK(BM_InsertIntoManyControls)->Arg(2500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
