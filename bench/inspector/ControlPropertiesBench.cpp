// The control inspector's kind-specific rows on a 5,000-line program with 200 controls. Budgets: a row's
// commit (the writer, the read-back of the forms and the panel built again) within 30 ms; a two-second
// drag of a shape's opacity slider or through the colour panel never holds the GUI thread over 50 ms; one
// commit in a list of 1,000 items within 30 ms.

#include "GuiStall.h"
#include "ide/inspector/InspectorFields.h"
#include "ide/inspector/InspectorView.h"
#include "ide/inspector/ListEntriesView.h"
#include "ide/state/AppState.h"
#include "stdlib/StandardModules.h"

#include <QColorDialog>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

// 200 controls of ten kinds, the list box "items" with `items` entries, then ordinary code to 5,000 lines.
QString program(int items) {
    QString text = QStringLiteral("Var win As Object = Form.Window(\"Big\", 4000, 3000)\n");
    static const char* kinds[] = {"Button", "Label", "TextField", "CheckBox", "ComboBox", "ProgressBar", "Slider",
                                  "Rectangle", "ListBox", "TabControl"};
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("win.Add%1(\"c%2\", %3, %4, {\"Width\": 150, \"Height\": 60})\n")
                    .arg(QString::fromLatin1(kinds[i % 10]))
                    .arg(i)
                    .arg(20 + (i % 20) * 190)
                    .arg(20 + (i / 20) * 110);
    QStringList entries;
    for (int i = 0; i < items; ++i) entries << QStringLiteral("\"Entry %1\"").arg(i);
    text += QStringLiteral("win.AddListBox(\"items\", 10, 2000, {\"Items\": [%1]})\n").arg(entries.join(QStringLiteral(", ")));
    text += QStringLiteral("win.Show()\n");
    for (int i = 0; text.count(QLatin1Char('\n')) < 5000; ++i)
        text += QStringLiteral("Print(%1) // f.AddLabel(\"no\", 1, 2)\n").arg(i);
    return text;
}

struct Designing {
    QTemporaryDir home;
    AppSettings settings{home.filePath(QStringLiteral("Tolvarine IDE"))};
    std::unique_ptr<AppState> state;
    std::unique_ptr<InspectorView> panel;
    explicit Designing(const char* selected, int items = 3) {
        AppStateOptions options;
        options.settings = &settings;
        options.registerModules = registerStandardModules;
        state = std::make_unique<AppState>(std::move(options));
        const QString path = home.filePath(QStringLiteral("Main.code"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(program(items).toUtf8());
        file.close();
        state->openFileAt(path);
        state->chooseFirstForm();
        state->editor().setEditorMode(EditorMode::form);
        state->setSelectedFormControl(state->currentForm()->control(selected));
        panel = std::make_unique<InspectorView>(*state);
        panel->setWindowInspectorTab(InspectorTab::events);
        panel->resize(280, 900);
        panel->show();
        settle();
    }
    template <class W> W* find(const QString& name) const {
        return panel->column() ? panel->column()->findChild<W*>(name) : nullptr;
    }
    // Milliseconds from the commit of `field` with `text` until the panel shows the forms read back.
    double commit(const QString& field, const QString& text) {
        return commit(find<InspectorFieldBase>(field), text);
    }
    double commit(InspectorFieldBase* edit, const QString& text) {
        if (!edit) return -1;
        QSignalSpy rebuilt(panel.get(), &InspectorView::rebuilt);
        const auto started = Clock::now();
        edit->setText(text);
        edit->commit();
        while (rebuilt.isEmpty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return msSince(started);
    }
};

void BM_StrokeCommit(benchmark::State& bench) {
    Designing d("c7"); // a rectangle
    int n = 0;
    for (auto _ : bench)
        bench.SetIterationTime(d.commit(QStringLiteral("FILL & STROKE/Stroke"), QString::number(1 + n++ % 2)) / 1000.0);
}
BENCHMARK(BM_StrokeCommit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_RangeCommit(benchmark::State& bench) {
    Designing d("c6"); // a slider
    int n = 0;
    for (auto _ : bench)
        bench.SetIterationTime(d.commit(QStringLiteral("RANGE/Value"), QString::number(10 + n++ % 2)) / 1000.0);
}
BENCHMARK(BM_RangeCommit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_ListCommitOf1000(benchmark::State& bench) {
    Designing d("items", 1000);
    int n = 0;
    for (auto _ : bench) {
        // The editor a click into the 500th row's field opens, then Return.
        auto* view = d.find<ListEntriesView>(QStringLiteral("ITEMS (1000)/Entries"));
        auto* editor = view ? qobject_cast<InspectorFieldBase*>(view->editEntry(499)) : nullptr;
        bench.SetIterationTime(d.commit(editor, QStringLiteral("Edited %1").arg(n++)) / 1000.0);
    }
}
BENCHMARK(BM_ListCommitOf1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Two seconds of dragging the opacity slider to and fro, then its release: the longest the GUI thread
// is held between two turns of its loop.
void BM_OpacityDrag(benchmark::State& bench) {
    Designing d("c7");
    double worst = 0;
    for (auto _ : bench) {
        auto* slider = d.find<QSlider>(QStringLiteral("FILL & STROKE/Opacity"));
        slider->setSliderDown(true);
        const auto started = Clock::now();
        int step = 0;
        QTimer move;
        move.setInterval(16);
        QObject::connect(&move, &QTimer::timeout, [&] { slider->setValue(std::abs(20 - step++ % 40) / 2 + 4); });
        move.start();
        const double held = runLoopUntil([&] { return msSince(started) > 2000; });
        move.stop();
        slider->setSliderDown(false);
        const double release = runLoopUntil([&] { return msSince(started) > 2300; });
        worst = std::max({worst, held, release});
        bench.SetIterationTime(std::max(held, release) / 1000.0);
    }
    bench.counters["longest_ms"] = worst;
}
BENCHMARK(BM_OpacityDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Two seconds of colours picked in the colour panel for a shape's fill: each one written and read back.
void BM_FillColourDrag(benchmark::State& bench) {
    Designing d("c7");
    double worst = 0;
    for (auto _ : bench) {
        auto* swatch = d.find<QToolButton>(QStringLiteral("FILL & STROKE/Fill"));
        swatch->click();
        settle();
        QColorDialog* dialog = d.panel->colorDialog();
        const auto started = Clock::now();
        int step = 0;
        QTimer move;
        move.setInterval(16);
        QObject::connect(&move, &QTimer::timeout,
                         [&] { dialog->setCurrentColor(QColor::fromHsv(step++ * 7 % 360, 200, 220)); });
        move.start();
        const double held = runLoopUntil([&] { return msSince(started) > 2000; });
        move.stop();
        dialog->hide();
        worst = std::max(worst, held);
        bench.SetIterationTime(held / 1000.0);
    }
    bench.counters["longest_ms"] = worst;
}
BENCHMARK(BM_FillColourDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
