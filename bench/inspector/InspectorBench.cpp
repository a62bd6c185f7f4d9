// The inspector on a 5,000-line program whose window has 200 controls, one of them selected. Budgets: a
// committed edit (the writer, the read-back of the forms and the panel built again) within 30 ms; while
// the opacity slider or a colour is dragged, no turn of the GUI thread's loop waits over 50 ms (the
// "longest_block_ms" counter).

#include "GuiStall.h"
#include "ide/inspector/InspectorRows.h"
#include "ide/inspector/InspectorView.h"
#include "ide/state/AppState.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QSlider>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

// Runs a fixed twenty passes, so events posted while one pass is handled get their turn in a later
// one. It does not wait on a condition, as runLoopUntil does.
void settle() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The buttons form a grid of 20 columns and 10 rows: button100 lands at x = 10, y = 10 + 5 * 40 =
// 210, and button199 at 1055, 370, inside the 1200 by 900 window.
QString bigProgram() {
    QString text = QStringLiteral("Var win As Object = Form.Window(\"Big\", 1200, 900)\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("win.AddButton(\"button%1\", %2, %3, {\"Text\": \"Button %1\"})\n")
                    .arg(i)
                    .arg(10 + (i % 20) * 55)
                    .arg(10 + (i / 20) * 40);
    text += QStringLiteral("win.Show()\n");
    // One window line, 200 buttons and the Show call. Keep this in step with the text above, since
    // the loop below counts lines instead of scanning for them.
    int lines = 202;
    for (int f = 0; lines < 5000; ++f) {
        text += QStringLiteral("Function Work%1(n As Integer)\n").arg(f);
        for (int j = 0; j < 8; ++j) text += QStringLiteral("    Var v%1 As Integer = n * %1 + %2\n").arg(j).arg(f);
        text += QStringLiteral("    Return n\nEnd Function\n");
        // Function, eight Vars, Return and End Function. Starting from 202, the loop stops after
        // 437 functions, at 5,009 lines.
        lines += 11;
    }
    return text;
}

// Member order matters: settings takes its path from home, state keeps a pointer to settings, and
// panel is built on state. Destruction runs the other way, so the panel goes first and the folder
// last.
struct Designing {
    QTemporaryDir home;
    AppSettings settings{home.filePath(QStringLiteral("Tolvarine IDE"))};
    std::unique_ptr<AppState> state;
    std::unique_ptr<InspectorView> panel;
    Designing() {
        AppStateOptions options;
        options.settings = &settings;
        state = std::make_unique<AppState>(std::move(options));
        const QString project = home.filePath(QStringLiteral("Big.tolvarine"));
        QDir().mkpath(project);
        QFile file(project + QStringLiteral("/Main.code"));
        file.open(QIODevice::WriteOnly);
        file.write(bigProgram().toUtf8());
        // Closing flushes the program to disk before the project and the file are opened from it.
        file.close();
        state->openProject(project);
        state->openFileAt(project + QStringLiteral("/Main.code"));
        state->chooseFirstForm();
        state->editor().setEditorMode(EditorMode::form);
        // Needs the form chosen above, as the control is looked up by name in the current form.
        state->setSelectedFormControl(state->currentForm()->control("button100"));
        panel = std::make_unique<InspectorView>(*state);
        panel->resize(280, 900);
        panel->show();
        settle();
    }
    // Searches the panel's present column at each call. A commit builds the panel again, so the
    // benchmarks fetch their widget anew in every iteration and keep no pointer across them.
    template <typename T> T* child(const QString& name) { return panel->column()->findChild<T*>(name); }
};

void BM_CommittedEdit(benchmark::State& bench) {
    Designing d;
    int n = 0;
    for (auto _ : bench) {
        auto* field = d.child<QLineEdit>(QStringLiteral("WINDOW/Title"));
        // The number grows with each pass, so every commit carries a title that differs from the
        // one before.
        field->setText(QStringLiteral("Title %1").arg(++n));
        bool rebuilt = false;
        // Connected after setText and before Return is sent, so the flag answers to the commit,
        // even if the signal comes during sendEvent.
        const auto connection = QObject::connect(d.panel.get(), &InspectorView::rebuilt, [&] { rebuilt = true; });
        const auto start = Clock::now();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        while (!rebuilt) QCoreApplication::processEvents();
        bench.SetIterationTime(msSince(start) / 1000);
        // The lambda refers to a flag local to this iteration, while the panel outlives it.
        QObject::disconnect(connection);
    }
    // Compares the form read back with the last title sent: "Title 30" after 30 iterations.
    if (d.state->currentForm()->title != "Title " + std::to_string(n)) bench.SkipWithError("the title was not written");
}
BENCHMARK(BM_CommittedEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_OpacityDrag(benchmark::State& bench) {
    Designing d;
    double longest = 0;
    for (auto _ : bench) {
        auto* slider = d.child<QSlider>(QStringLiteral("APPEARANCE/Opacity"));
        slider->setSliderDown(true);
        int step = 0;
        // The condition itself does the dragging: each call moves the slider one step, from 990
        // down to 400, and the 61st call ends the loop.
        longest = std::max(longest, runLoopUntil([&] {
                               if (step >= 60) return true;
                               slider->setValue(1000 - (++step) * 10);
                               return false;
                           }));
        slider->setSliderDown(false); // the one write
        // The generated program has no "Opacity" in it, so on the first pass the word's arrival in
        // the source shows that the release was written.
        longest = std::max(longest, runLoopUntil([&] {
                               return d.state->editor().currentFileContent().contains("Opacity");
                           }));
        settle();
    }
    bench.counters["longest_block_ms"] = longest;
}
// The reported time spans the whole drag and the write; the figure to hold against the budget is
// the counter.
BENCHMARK(BM_OpacityDrag)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ColourDrag(benchmark::State& bench) {
    Designing d;
    double longest = 0;
    for (auto _ : bench) {
        auto* swatch = d.child<InspectorColorSwatch>(QStringLiteral("APPEARANCE/BG Color"));
        swatch->click();
        QColorDialog* dialog = d.panel->colorDialog();
        settle(); // the dialog shown and drawn: the drag is measured, not the opening
        int step = 0;
        // Every colour the dialog reports while dragged is one write.
        longest = std::max(longest, runLoopUntil([&] {
                               // Thirty steps keep the channels within 0 to 255: red climbs from 8
                               // to 240 while green falls from 247 to 15, so each step sets a new
                               // colour.
                               if (step >= 30) return true;
                               ++step;
                               dialog->setCurrentColor(QColor(step * 8, 255 - step * 8, 128));
                               return false;
                           }));
        dialog->hide();
    }
    bench.counters["longest_block_ms"] = longest;
}
BENCHMARK(BM_ColourDrag)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
