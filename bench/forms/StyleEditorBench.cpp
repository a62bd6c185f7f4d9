// The style editor on a sheet of 1,000 user styles. Budgets: the list shows within 50 ms; one edit of a
// number field (store, save to "Styles.style", redraw) within 20 ms, since the field stores on every
// keystroke.

#include "GuiStall.h"
#include "ide/designer/StyleEditorView.h"
#include "ide/state/AppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

// Members are built top to bottom and destroyed in reverse. The settings path lies inside home and
// the app state is given a pointer to settings, so state has to stay declared last.
struct Window {
    QTemporaryDir home;
    AppSettings settings{home.filePath(QStringLiteral("Tolvarine IDE"))};
    std::unique_ptr<AppState> state;
    explicit Window(int styles) {
        AppStateOptions options;
        options.settings = &settings;
        state = std::make_unique<AppState>(std::move(options));
        const QString project = home.filePath(QStringLiteral("Big.tolvarine"));
        QDir().mkpath(project);
        state->openProject(project);
        FormStyleMap map;
        // Sizes run through 10 to 39 and weights alternate, so neighbouring rows differ: style 500
        // gets 10 + 500 % 30 = 30 and "regular".
        for (int i = 0; i < styles; ++i) {
            FormStyleDefinition d;
            d.fontSize = 10 + i % 30;
            d.fontWeight = i % 2 ? "bold" : "regular";
            d.foregroundColor = "#336699";
            d.fontFamily = "Georgia";
            map["Style " + std::to_string(i)] = d;
        }
        state->styleSheet().setUserStyles(std::move(map));
    }
};

void BM_StyleListShows(benchmark::State& state) {
    Window window(int(state.range(0)));
    for (auto _ : state) {
        // The clock starts before the view is constructed, so building it counts; its destruction
        // comes after the time is set and doesn't.
        const auto start = std::chrono::steady_clock::now();
        StyleEditorView view(*window.state);
        view.resize(900, 700);
        view.show();
        settle();
        // repaint() paints at once instead of queuing an update, which keeps the painting inside
        // the measured span.
        view.repaint();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_StyleListShows)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NumberFieldEdit(benchmark::State& state) {
    Window window(int(state.range(0)));
    StyleEditorView view(*window.state);
    view.resize(900, 700);
    view.show();
    // This name exists only when the sheet was built with more than 500 styles, so a smaller Arg
    // needs another name here.
    view.selectStyle("Style 500");
    settle();
    QLineEdit* field = view.findChild<QLineEdit*>(QStringLiteral("fontSizeField"));
    int size = 10;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The value stays within 8 to 47 and differs from the one before: size 11 gives 19, 39
        // gives 47 and 40 gives 8. No pass sets the text already there.
        field->setText(QString::number(++size % 40 + 8));
        // setText() doesn't emit textEdited, which Qt keeps for changes by the user, so the signal
        // is raised by hand to stand for the keystroke.
        Q_EMIT field->textEdited(field->text());
        view.repaint();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_NumberFieldEdit)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
