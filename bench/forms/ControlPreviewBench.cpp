// The designer's control previews: one full repaint of 500 controls (25 of every kind) at zoom 2, the
// case the canvas must draw within a frame (16 ms) together with its grid and handles; and the repaint of
// one control, what a drag frame costs per moved control. Pictures of unchanged previews are kept, so
// the first repaint (the cache filling) is measured apart from the steady ones.

#include "ide/designer/ControlPreview.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <clocale>
#include <memory>
#include <vector>

namespace {

using namespace tolvarine;

std::vector<std::unique_ptr<FormControl>> form() {
    std::vector<std::unique_ptr<FormControl>> controls;
    for (int i = 0; i < 500; ++i) {
        const FormControlType kind = FormControlType(i % kFormControlTypeCount);
        auto c = std::make_unique<FormControl>(kind, "c" + std::to_string(i), (i * 37) % 1700, (i * 53) % 1300);
        if (kind == FormControlType::Rectangle) c->shadowEnabled = true;
        controls.push_back(std::move(c));
    }
    return controls;
}

void paintAll(benchmark::State& state) {
    const auto controls = form();
    FormStyleSheet sheet;
    QImage image(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    const bool dark = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        image.fill(controlPreviewSurface(dark));
        state.ResumeTiming();
        QPainter painter(&image);
        for (const auto& c : controls) {
            ControlPreviewOptions options;
            options.zoom = 2;
            options.dark = dark;
            options.origin = QPointF(40 + c->x * 2, 68 + c->y * 2);
            paintControlPreview(painter, *c, &sheet, options);
        }
    }
}
BENCHMARK(paintAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Every preview drawn afresh: a zoom change or a re-read that changed every control.
void paintAllAfresh(benchmark::State& state) {
    const auto controls = form();
    FormStyleSheet sheet;
    QImage image(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    double zoom = 2;
    for (auto _ : state) {
        zoom = zoom == 2 ? 1.999 : 2; // a new key for every control
        QPainter painter(&image);
        for (const auto& c : controls) {
            ControlPreviewOptions options;
            options.zoom = zoom;
            options.origin = QPointF(40 + c->x * 2, 68 + c->y * 2);
            paintControlPreview(painter, *c, &sheet, options);
        }
    }
}
BENCHMARK(paintAllAfresh)->Unit(benchmark::kMillisecond);

void paintOne(benchmark::State& state) {
    const auto controls = form();
    FormStyleSheet sheet;
    QImage image(1000, 800, QImage::Format_ARGB32_Premultiplied);
    const FormControl& c = *controls[std::size_t(state.range(0))];
    for (auto _ : state) {
        QPainter painter(&image);
        ControlPreviewOptions options;
        options.zoom = 2;
        options.origin = QPointF(40, 40);
        paintControlPreview(painter, c, &sheet, options);
    }
}
BENCHMARK(paintOne)->DenseRange(0, kFormControlTypeCount - 1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    theme::apply(app, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
