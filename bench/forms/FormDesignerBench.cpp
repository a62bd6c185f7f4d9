// The form designer's canvas with 500 controls at zoom 2, and keyboard moves on a 5,000-line source.
// Budgets: one frame of a drag (the model step, the snap over the gesture's name map, the repaint of what
// changed) within 8 ms; a full repaint of the visible stage within 16 ms; the grid costs the same on a
// 4000 × 3000 form as on a 480 × 360 one; at 30 arrow keys a second no key and no coalesced write
// holds the GUI thread over 16 ms, and the code ends at the final position.

#include "ide/designer/DesignCanvas.h"
#include "ide/designer/FormEditorView.h"
#include "forms/model/FormCodeWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace tolvarine;

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A form with `controls` controls on a grid of cells, and `filler` further lines of code after it.
std::string source(int controls, int filler, int width = 4000, int height = 3000) {
    std::string text = "Var win As Object = Form.Window(\"Big\", " + std::to_string(width) + ", " +
                       std::to_string(height) + ")\n";
    static const char* kinds[] = {"Button", "Label", "TextField", "CheckBox", "ComboBox", "ProgressBar", "Slider",
                                  "Rectangle", "ListBox", "TabControl"};
    for (int i = 0; i < controls; ++i) {
        const int x = 20 + (i % 20) * 190;
        const int y = 20 + (i / 20) * 110;
        text += "win.Add" + std::string(kinds[i % 10]) + "(\"c" + std::to_string(i) + "\", " + std::to_string(x) +
                ", " + std::to_string(y) + ", {\"Width\": 150, \"Height\": 60})\n";
    }
    text += "win.Show()\n";
    for (int i = 0; i < filler; ++i) text += "Print(" + std::to_string(i) + ")\n";
    return text;
}

struct Designer {
    MemoryFormDesignState state;
    std::unique_ptr<FormEditorView> view;
    explicit Designer(const std::string& text, int zoomSteps) {
        state.content = text;
        state.tabContent = text;
        FormCodeWriter(state).reparseForms();
        view = std::make_unique<FormEditorView>(state);
        view->resize(1280, 800);
        view->show();
        for (int i = 0; i < zoomSteps; ++i) view->zoomIn();
        settle();
    }
    DesignCanvas& canvas() { return view->canvas(); }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, canvas().mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held, Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &event);
    }
};

void BM_DragFrame(benchmark::State& bench) {
    Designer d(source(500, 0), 4);
    const auto control = d.state.form->control("c21");
    const QPointF from = d.canvas().cellRect(*control).center();
    d.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    double worst = 0;
    int step = 0;
    for (auto _ : bench) {
        QElapsedTimer timer;
        timer.start();
        d.mouse(QEvent::MouseMove, from + QPointF(3 + step % 40, 2 + step % 25), Qt::LeftButton);
        d.canvas().repaint(d.canvas().visibleRegion());
        QCoreApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds);
        bench.SetIterationTime(seconds);
        ++step;
    }
    d.mouse(QEvent::MouseButtonRelease, from, Qt::NoButton);
    bench.counters["worst_ms"] = worst * 1000;
}
BENCHMARK(BM_DragFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// A full repaint of what the stage shows; the argument is the form's width (its height three quarters).
void BM_FullRepaint(benchmark::State& bench) {
    const int width = int(bench.range(0));
    const int controls = int(bench.range(1));
    Designer d(source(controls, 0, width, width * 3 / 4), 4);
    for (auto _ : bench) {
        QElapsedTimer timer;
        timer.start();
        d.canvas().repaint();
        bench.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FullRepaint)
    ->Args({4000, 500})
    ->Args({480, 0})
    ->Args({4000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 30 arrow keys a second for one second on a 5,000-line source, the code written at most every 100 ms.
void BM_NudgeAt30KeysPerSecond(benchmark::State& bench) {
    double worst = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        Designer d(source(200, 4800), 0);
        d.view->selectControl(d.state.form->control("c25"));
        const double startX = d.state.selected->x;
        d.canvas().setFocus();
        bench.ResumeTiming();
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
            QApplication::sendEvent(&d.canvas(), &key);
            QCoreApplication::processEvents();
            worst = std::max(worst, double(timer.nsecsElapsed()) / 1e6);
            // The 100 ms timer's write, every third key at 30 keys a second.
            if (i % 3 == 2) {
                timer.restart();
                d.view->flushNudge();
                QCoreApplication::processEvents();
                worst = std::max(worst, double(timer.nsecsElapsed()) / 1e6);
            }
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(&d.canvas(), &release);
        settle();
        const std::string expected = "\"c25\", " + std::to_string(int(startX) + 30) + ", ";
        if (d.state.content.find(expected) == std::string::npos) bench.SkipWithError("the code missed the final position");
    }
    bench.counters["worst_ms"] = worst;
}
BENCHMARK(BM_NudgeAt30KeysPerSecond)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
