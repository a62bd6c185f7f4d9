// The code editor taking lines that are costly to lay out, on the offscreen platform: an assistant's
// answer of one code line of 3.9 million characters, and one of 190 lines of a letter under 9,999
// combining accents, each put in as the assistant puts code in (the whole text replaced as one edit) and
// opened as a file (a new document made at once and shown, and one made on a pool thread as a tab makes a
// big file's); then a keystroke on the line and a scroll to the text's end.
// "gui_block_ms" is the longest time the GUI thread is held by one step: the change, a turn of the event
// loop after it, or a paint.
//
//   QT_QPA_PLATFORM=offscreen build/bin/editor_long_line_bench

#include "GuiStall.h"
#include "ide/editor/TolvarineEditorView.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

QString costlyText(std::int64_t kind) {
    if (kind == 0)
        return QStringLiteral("Var s As String = \"") + QString(3'900'000, QLatin1Char('x')) +
               QStringLiteral("\"\nPrint s\n");
    const QString line = QStringLiteral("e") + QString(9999, QChar(0x0301)) + QLatin1Char('\n');
    QString text;
    for (int i = 0; i < 190; ++i)
        text += line;
    return text;
}

// The longest of the step itself, the turns of the event loop after it and a paint of the editor.
double worstStep(TolvarineEditorView& editor, const std::function<void()>& step) {
    const double worst = bench::worstStep(step);
    const auto started = Clock::now();
    editor.viewport()->grab();
    return std::max(worst, msSince(started));
}

void pressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &release);
}

// Argument 0: the 3.9-million-character line; 1: the accented lines.
void BM_EditorCostlyLines(benchmark::State& state) {
    const QString text = costlyText(state.range(0));
    double inserted = 0, opened = 0, madeLater = 0, typed = 0, scrolled = 0;
    for (auto _ : state) {
        TolvarineEditorView editor;
        editor.resize(900, 600);
        editor.setPlainText(QStringLiteral("Print \"Hello\"\n"));
        editor.show();
        editor.setFocus();
        worstStep(editor, [] {});
        inserted = worstStep(editor, [&] { editor.replaceText(text); });
        QTextDocument* file = nullptr;
        opened = worstStep(editor, [&] {
            file = editor.makeDocument(text, &editor);
            editor.showDocument(file);
        });
        // As a tab opens a big file: made on a pool thread, each turn of the event loop timed until it
        // is shown, then the turns and the paint after.
        QTextDocument* later = nullptr;
        editor.makeDocumentLater(text, &editor, [&](QTextDocument* made) {
            later = made;
            editor.showDocument(made);
        });
        madeLater = 0;
        while (!later) {
            const auto started = Clock::now();
            QCoreApplication::processEvents();
            madeLater = std::max(madeLater, msSince(started));
        }
        madeLater = std::max(madeLater, worstStep(editor, [] {}));
        typed = worstStep(editor, [&] {
            editor.moveCursor(QTextCursor::Start);
            pressKey(editor, Qt::Key_End, Qt::NoModifier);
            pressKey(editor, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        });
        scrolled = worstStep(editor, [&] {
            pressKey(editor, Qt::Key_End, Qt::ControlModifier);
            editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
        });
    }
    state.counters["gui_block_ms"] = std::max({inserted, opened, madeLater, typed, scrolled});
    state.counters["insert_ms"] = inserted;
    state.counters["open_ms"] = opened;
    state.counters["open_later_ms"] = madeLater;
    state.counters["type_ms"] = typed;
    state.counters["scroll_ms"] = scrolled;
}
BENCHMARK(BM_EditorCostlyLines)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
