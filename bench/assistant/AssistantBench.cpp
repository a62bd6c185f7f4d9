// The assistant under load, on the offscreen platform: the chat panel's cost estimate while typing with a
// 1 MB console and a 5,000-line file; a question sent in a project of 5,000 ".code" files; 20,000 pieces
// of an answer streamed at full speed from a local server; one 4 MB piece streamed; the bubble of an answer
// of 100,000 code blocks; colouring a 15-line code block.
// "gui_block_ms" is the longest time the GUI thread went without running its event loop.
//
//   QT_QPA_PLATFORM=offscreen build/bin/assistant_bench

#include "GuiStall.h"
#include "LocalStreamServer.h"
#include "assistant/ChatConversation.h"
#include "assistant/ClaudeChatView.h"
#include "assistant/CodeHighlighter.h"
#include "assistant/MessageBubble.h"
#include "ide/state/AppSettings.h"
#include "ide/state/AppState.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

namespace {

using namespace tolvarine;
using namespace tolvarine::bench;

struct Window {
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("settings"))};
    std::unique_ptr<AppState> state;
    explicit Window(const QString& endpoint) {
        settings.setApiKey(QStringLiteral("sk-bench"));
        settings.setApiEndpoint(endpoint);
        AppStateOptions options;
        options.settings = &settings;
        state = std::make_unique<AppState>(options);
    }
};

QString fiveThousandLines() {
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("Var value%1 As Integer = %1 * 2 // line %1\n").arg(i);
    return text;
}

void BM_CostEstimatePerKeystroke(benchmark::State& run) {
    Window window(QStringLiteral("http://127.0.0.1:1"));
    window.state->editor().setCurrentFileName(QStringLiteral("Main.code"));
    window.state->editor().setCurrentFileContent(fiveThousandLines());
    window.state->program().setConsoleOutput(QString(1 << 20, QLatin1Char('x')));
    ClaudeChatView view(window.state->chat());
    QString typed;
    for (auto _ : run) {
        typed += QLatin1Char(typed.size() % 7 == 6 ? ' ' : 'a');
        view.inputField().setText(typed); // a keystroke: the estimate is made again
        benchmark::DoNotOptimize(view.costEstimate());
        if (typed.size() > 200) typed.clear();
    }
}
BENCHMARK(BM_CostEstimatePerKeystroke)->Unit(benchmark::kMillisecond);

void BM_SendInAProjectOf5000Files(benchmark::State& run) {
    Window window(QStringLiteral("http://127.0.0.1:1")); // nothing listens: the request fails at once
    const QString project = window.dir.filePath(QStringLiteral("Big.tolvarine"));
    for (int i = 0; i < 5000; ++i) {
        const QString folder = project + QStringLiteral("/part%1").arg(i / 100);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/File%1.code").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(3000, 'a'));
    }
    window.state->project().setProjectURL(project);
    double worst = 0;
    for (auto _ : run) {
        const auto start = Clock::now();
        sendChatMessage(window.state->chat(), QStringLiteral("Explain"), false);
        const double sending = msSince(start);
        worst = std::max({worst, sending, runLoopUntil([&] { return !window.state->chat().isChatLoading(); })});
        window.state->chat().clearChat();
    }
    run.counters["gui_block_ms"] = worst;
}
BENCHMARK(BM_SendInAProjectOf5000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Stream20000Pieces(benchmark::State& run) {
    constexpr int kPieces = 20000;
    double worst = 0;
    std::int64_t progressChanges = 0, bubblesMade = 0;
    bool complete = true;
    for (auto _ : run) {
        StreamServer server(kPieces);
        Window window(server.base());
        ChatState& chat = window.state->chat();
        ClaudeChatView view(chat);
        view.resize(600, 400);
        view.show();
        std::int64_t changes = 0;
        QObject::connect(&chat, &ChatState::chatChanged, [&] { ++changes; });
        sendChatMessage(chat, QStringLiteral("Count"), false);
        MessageBubble* answer = view.bubbles().back();
        std::int64_t rebuilt = 0;
        worst = std::max(worst, runLoopUntil([&] {
            if (!view.bubbles().empty() && view.bubbles().back() != answer && chat.isChatLoading()) ++rebuilt;
            return !chat.isChatLoading();
        }));
        progressChanges = changes;
        bubblesMade = rebuilt;
        QString expected;
        for (int i = 0; i < kPieces; ++i)
            expected += QString::number(i) + QLatin1Char(i % 12 == 11 ? '\n' : ' ');
        complete = complete && chat.chatMessages().back().content == expected;
    }
    run.counters["gui_block_ms"] = worst;
    run.counters["chat_changes"] = double(progressChanges);
    run.counters["bubbles_rebuilt_while_streaming"] = double(bubblesMade);
    run.counters["all_pieces_in_order"] = complete ? 1 : 0;
}
BENCHMARK(BM_Stream20000Pieces)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bubble of a long answer (about 110 KB of text in lines of a dozen words) made and laid out.
void BM_BubbleOfALongAnswer(benchmark::State& run) {
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QString::number(i) + QLatin1Char(i % 12 == 11 ? '\n' : ' ');
    const ChatMessage message{QUuid::createUuid(), ChatMessageRole::assistant, text};
    QWidget host;
    host.resize(600, 400);
    host.show();
    for (auto _ : run) {
        MessageBubble bubble(message, 0, nullptr, &host);
        bubble.setFixedWidth(560);
        benchmark::DoNotOptimize(bubble.sizeHint());
        benchmark::DoNotOptimize(bubble.heightForWidth(560));
    }
}
BENCHMARK(BM_BubbleOfALongAnswer)->Unit(benchmark::kMillisecond);

// One piece of almost 4 MB (the largest answer taken), text in lines of 80 characters with a code block,
// streamed into the panel: the longest time the GUI thread is held from the request to the bubble shown.
void BM_StreamOne4MBPiece(benchmark::State& run) {
    std::string text = "Here:\n```tolvarine\n";
    while (text.size() < (std::size_t(4) << 20) - 1024)
        text += std::string(79, 'x') + "\n";
    text += "```\n";
    const nlohmann::json event = {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", text}}}};
    const std::string body = "data: " + event.dump() + "\n\ndata: {\"type\":\"message_stop\"}\n\n";
    double worst = 0;
    for (auto _ : run) {
        StreamServer server(body);
        Window window(server.base());
        ChatState& chat = window.state->chat();
        ClaudeChatView view(chat);
        view.resize(600, 400);
        view.show();
        sendChatMessage(chat, QStringLiteral("Big"), false);
        worst = std::max(worst, runLoopUntil([&] { return !chat.isChatLoading(); }));
        // The finished bubble laid out and painted.
        const auto start = Clock::now();
        QCoreApplication::processEvents();
        view.grab();
        worst = std::max(worst, msSince(start));
        const ChatMessage& answer = chat.chatMessages().back();
        run.counters["answer_kb"] = double(answer.content.size()) / 1024.0;
        run.counters["complete"] = answer.kind == ChatMessageKind::turn ? 1 : 0;
    }
    run.counters["gui_block_ms"] = worst;
}
BENCHMARK(BM_StreamOne4MBPiece)->Unit(benchmark::kMillisecond)->Iterations(2);

// An answer of 100,000 small code blocks: the bubble made, laid out and painted, and the widgets it holds.
void BM_BubbleOf100000CodeBlocks(benchmark::State& run) {
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("```\nPrint %1\n```\n").arg(i);
    const ChatMessage message{QUuid::createUuid(), ChatMessageRole::assistant, text};
    QWidget host;
    host.resize(600, 400);
    host.show();
    std::int64_t widgets = 0;
    for (auto _ : run) {
        MessageBubble bubble(message, 0, nullptr, &host);
        bubble.setFixedWidth(560);
        bubble.show();
        benchmark::DoNotOptimize(bubble.heightForWidth(560));
        bubble.grab();
        widgets = bubble.findChildren<QWidget*>().size();
    }
    run.counters["widgets"] = double(widgets);
}
BENCHMARK(BM_BubbleOf100000CodeBlocks)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Highlight15Lines(benchmark::State& run) {
    const QString code = QStringLiteral(
        "// Sum of the first ten numbers\nVar total As Integer = 0\nFor i = 1 To 10\n    total = total + i\nEnd For\n"
        "Print \"Total: \" + total.ToString()\nFunction Square(n As Integer) As Integer\n    Return n * n\n"
        "End Function\nIf total > 50 Then\n    Print \"big\"\nElse\n    Print 3.14\nEnd If\nPrint Square(7)");
    for (auto _ : run)
        benchmark::DoNotOptimize(highlightRanges(code));
}
BENCHMARK(BM_Highlight15Lines)->Unit(benchmark::kMicrosecond);

} // namespace
