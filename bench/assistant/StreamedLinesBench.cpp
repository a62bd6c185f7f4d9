// A chat bubble taking lines that are costly to lay out, on the offscreen platform: 190 lines of one
// letter under 9,999 combining accents (each within the characters a line shows, its one cluster not),
// streamed in pieces of 4,000 characters, then the finished bubble made. "gui_block_ms" is the longest
// time one piece (or the finished bubble) holds the GUI thread: taken in, laid out and painted.
//
//   QT_QPA_PLATFORM=offscreen build/bin/streamed_lines_bench

#include "GuiStall.h"
#include "assistant/MessageBubble.h"

#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

void BM_StreamAccentedLines(benchmark::State& run) {
    const QString line = QStringLiteral("e") + QString(9999, QChar(0x0301)) + QLatin1Char('\n');
    QString text;
    for (int i = 0; i < 190; ++i)
        text += line;
    QWidget host;
    host.resize(600, 400);
    host.show();
    double worstPiece = 0, finished = 0;
    for (auto _ : run) {
        MessageBubble arriving(ChatMessage{QUuid::createUuid(), ChatMessageRole::assistant, {}}, 1, nullptr,
                               &host);
        arriving.setFixedWidth(560);
        arriving.show();
        for (qsizetype at = 0; at < text.size(); at += 4000) {
            const auto start = Clock::now();
            arriving.appendStreamText(QStringView(text).mid(at, 4000));
            QCoreApplication::processEvents();
            arriving.grab();
            worstPiece = std::max(worstPiece, msSince(start));
        }
        const auto start = Clock::now();
        MessageBubble done(ChatMessage{QUuid::createUuid(), ChatMessageRole::assistant, text}, 0, nullptr,
                           &host);
        done.setFixedWidth(560);
        done.show();
        done.grab();
        finished = std::max(finished, msSince(start));
    }
    run.counters["gui_block_ms"] = std::max(worstPiece, finished);
    run.counters["piece_ms"] = worstPiece;
    run.counters["finished_ms"] = finished;
}
BENCHMARK(BM_StreamAccentedLines)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
