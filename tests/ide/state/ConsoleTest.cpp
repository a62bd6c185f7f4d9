// The window's console: a bounded text that counts what it dropped, the IDE's own lines on rows of their
// own, and a program printing without end that waits for the window instead of filling the memory.

#include "StateTestSupport.h"
#include "ide/state/ConsoleBridge.h"
#include "platform/ConsoleBounds.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace tolvarine::testing {
namespace {

// A batch of output as the window takes it.
QString takeBatch(ConsoleBridge& bridge, qsizetype most = ConsoleBridge::kBatchLimit) {
    QString batch;
    bridge.takeOutput(batch, most);
    return batch;
}

TEST(Console, KeepsTheNewestLinesAndCountsTheRest) {
    Window window([](AppStateOptions& options) { options.consoleLineLimit = 3; });
    AppState& s = *window.state;
    s.program().appendConsole(QStringLiteral("1\n2\n"));
    s.program().appendConsole(QStringLiteral("3\n4\nopen"));
    EXPECT_EQ(s.program().consoleOutput(), QStringLiteral("2\n3\n4\nopen"));
    EXPECT_EQ(s.program().consoleDroppedLines(), 1);
    s.program().appendConsole(QStringLiteral("\n5\n6\n7\n8\n"));
    EXPECT_EQ(s.program().consoleOutput(), QStringLiteral("6\n7\n8\n"));
    EXPECT_EQ(s.program().consoleDroppedLines(), 6);
    const quint64 resets = s.program().consoleResets();
    s.program().setConsoleOutput(QString());
    EXPECT_EQ(s.program().consoleDroppedLines(), 0);
    EXPECT_EQ(s.program().consoleResets(), resets + 1);
}

// Long lines without end (one of 20,000 characters in an endless loop) fill the memory however few rows
// are kept: the text keeps at most its characters, the newest whole lines, and counts the rest.
TEST(Console, KeepsAtMostItsCharactersWhateverTheLines) {
    Window window;
    AppState& s = *window.state;
    const auto limit = qsizetype(kConsoleCharacterLimit);
    const QString line = QString(19999, u'x') + QLatin1Char('\n');
    for (int i = 0; i < 1000; ++i)
        s.program().appendConsole(line);
    EXPECT_LE(s.program().consoleOutput().size(), limit);
    EXPECT_GT(s.program().consoleOutput().size(), limit - line.size());
    EXPECT_TRUE(s.program().consoleOutput().startsWith(line));
    EXPECT_EQ(s.program().consoleDroppedLines() + s.program().consoleOutput().count(QLatin1Char('\n')), 1000);
    // One line longer than all of it keeps its newest characters.
    s.program().setConsoleOutput(QString());
    s.program().appendConsole(QString(limit, u'a') + QStringLiteral("bbbb"));
    EXPECT_EQ(s.program().consoleOutput().size(), limit);
    EXPECT_TRUE(s.program().consoleOutput().endsWith(QStringLiteral("abbbb")));
}

TEST(Console, LinesOfTheIdeStartRowsOfTheirOwn) {
    const struct {
        const char* title;
        const char* before;
        const char* after;
    } cases[] = {
        {"empty console", "", "[WARN] x\n"},
        {"after an ended line", "a\n", "a\n[WARN] x\n"},
        {"after a prompt", "Name? ", "Name? \n[WARN] x\n"},
        {"after the run's banner", "\n--- Program finished (0.010s) ---",
         "\n--- Program finished (0.010s) ---\n[WARN] x\n"},
        {"after Write, whose row stays open", "[NO_NEWLINE]a\n", "[NO_NEWLINE]a\n\n[WARN] x\n"},
        {"after an unended Write", "[NO_NEWLINE]a", "[NO_NEWLINE]a\n\n[WARN] x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Window window;
        window.state->program().appendConsole(QString::fromUtf8(c.before));
        window.state->program().appendConsoleLine(QStringLiteral("[WARN] x"));
        EXPECT_EQ(window.state->program().consoleOutput().toStdString(), c.after);
    }
}

TEST(Console, AnEchoContinuesOnlyTheRowOfAPrompt) {
    Window window;
    AppState& s = *window.state;
    // An error's call stack ends without a line end; a line typed afterwards is a row of its own.
    s.program().reportExecutionError(QStringLiteral("Boom"), std::nullopt, QString(),
                                     QStringLiteral("  at Main.code:4"));
    s.program().submitConsoleInput(QStringLiteral("Print 6 * 7"));
    EXPECT_TRUE(s.program().consoleOutput().endsWith(QStringLiteral("  at Main.code:4\n> Print 6 * 7\n")))
        << s.program().consoleOutput().toStdString();
}

TEST(Console, OutputWaitsWhileTheWindowHasNotTakenEnough) {
    // A window that never takes anything on its own: the test takes for it.
    ConsoleBridge bridge([](std::function<void()>) {}, [] {}, [](const QString&) {});
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    const std::string chunk(999, 'x'); // with its line end, a thousand characters
    const int chunks = int(4 * ConsoleBridge::kPendingLimit / 1000);
    std::thread writer([&] {
        for (int i = 0; i < chunks; ++i) {
            bridge.output(chunk, &stop);
            ++written;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return bridge.pendingSize() >= ConsoleBridge::kPendingLimit; }));
    // Full: the writer waits, and what waits stays within the limit and one text.
    EXPECT_LT(written.load(), chunks);
    EXPECT_LE(bridge.pendingSize(), ConsoleBridge::kPendingLimit + 1000);
    qsizetype taken = 0;
    ASSERT_TRUE(waitUntil([&] {
        taken += takeBatch(bridge).size();
        return written.load() == chunks;
    }));
    writer.join();
    taken += takeBatch(bridge, std::numeric_limits<qsizetype>::max()).size();
    EXPECT_EQ(taken, qsizetype(chunks) * 1000);

    // Full again: a stop lets the writer go on without the window.
    written = 0;
    std::thread stopped([&] {
        for (int i = 0; i < chunks; ++i) {
            bridge.output(chunk, &stop);
            ++written;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return bridge.pendingSize() >= ConsoleBridge::kPendingLimit; }));
    stop = true;
    ASSERT_TRUE(waitUntil([&] { return written.load() == chunks; }));
    stopped.join();
}

TEST(Console, TheWindowTakesOutputInBatchesOfWholeLines) {
    int posted = 0;
    ConsoleBridge bridge([&](std::function<void()>) { ++posted; }, [] {}, [](const QString&) {});
    const std::string line(999, 'x'); // with its line end, a thousand characters
    const int lines = int(2 * ConsoleBridge::kBatchLimit / 1000) + 7;
    for (int i = 0; i < lines; ++i) bridge.output(line);
    EXPECT_EQ(posted, 1);
    qsizetype taken = 0;
    int batches = 0;
    for (QString batch = takeBatch(bridge); !batch.isEmpty(); batch = takeBatch(bridge)) {
        ++batches;
        EXPECT_LE(batch.size(), ConsoleBridge::kBatchLimit);
        EXPECT_TRUE(batch.endsWith(QLatin1Char('\n')));
        EXPECT_EQ(batch.size() % 1000, 0);
        taken += batch.size();
        // Each batch but the last queues the flush that takes the next.
        EXPECT_EQ(posted, batches + (bridge.pendingSize() > 0 ? 1 : 0));
    }
    EXPECT_EQ(taken, qsizetype(lines) * 1000);
    EXPECT_EQ(batches, 3);

    // Before a prompt or the end of the run everything goes at once, and no flush follows.
    for (int i = 0; i < lines; ++i) bridge.output(line);
    const int before = posted;
    EXPECT_EQ(takeBatch(bridge, std::numeric_limits<qsizetype>::max()).size(), qsizetype(lines) * 1000);
    EXPECT_EQ(posted, before);
    EXPECT_EQ(bridge.pendingSize(), 0);
}

TEST(Console, ALineLongerThanABatchKeepsTheCharacterItsCutFallsIn) {
    ConsoleBridge bridge([](std::function<void()>) {}, [] {}, [](const QString&) {});
    // The cut of the first batch falls between the two bytes of the "é" (and of the "€" after it).
    const std::string line = std::string(std::size_t(ConsoleBridge::kBatchLimit - 1), 'x') + "\xC3\xA9" +
                             std::string(std::size_t(ConsoleBridge::kBatchLimit - 3), 'y') + "\xE2\x82\xAC";
    bridge.output(line);
    QString shown;
    for (QString batch = takeBatch(bridge); !batch.isEmpty(); batch = takeBatch(bridge))
        shown += batch;
    EXPECT_EQ(shown, QString::fromStdString(line + "\n"));
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
}

TEST(Console, LinesPrintedBeforeAQuietStretchShowWithoutMoreOutput) {
    // Output taken a moment after the last is not left waiting for more: the program prints a burst,
    // then prints nothing while it runs on.
    Window window;
    AppState& s = *window.state;
    s.editor().setCurrentFileName(QStringLiteral("Main.code"));
    s.editor().setCurrentFileContent(
        QStringLiteral("For i = 1 To 200\n    Print \"Line \" + i\nNext\n"
                       "Var n As Integer = 0\nWhile True\n    n = n + 1\nEnd While\n"));
    s.program().run();
    EXPECT_TRUE(
        waitUntil([&] { return s.program().consoleOutput().contains(QStringLiteral("Line 200\n")); }, 30000))
        << s.program().consoleOutput().right(200).toStdString();
    EXPECT_TRUE(s.program().isRunning());
    EXPECT_EQ(s.program().consoleOutput().count(QLatin1Char('\n')), 200);
    s.program().stop();
    ASSERT_TRUE(waitUntil([&] { return !s.program().isRunning(); }));
}

TEST(Console, AFloodingProgramIsStoppedWithTheNewestLinesShown) {
    Window window([](AppStateOptions& options) { options.consoleLineLimit = 1000; });
    AppState& s = *window.state;
    s.editor().setCurrentFileName(QStringLiteral("Main.code"));
    s.editor().setCurrentFileContent(QStringLiteral(
        "Var i As Integer = 0\nWhile True\n    i = i + 1\n    Print \"Forever \" + i\nEnd While\n"));
    s.program().run();
    ASSERT_TRUE(waitUntil([&] { return s.program().consoleDroppedLines() > 20000; }, 30000));
    s.program().stop();
    ASSERT_TRUE(waitUntil([&] { return !s.program().isRunning(); }));
    const QString console = s.program().consoleOutput();
    EXPECT_LE(console.count(QLatin1Char('\n')), 1000);
    EXPECT_TRUE(console.endsWith(QStringLiteral("\n\n--- Execution stopped ---")))
        << console.right(200).toStdString();
    // The rows before the banner are the program's newest lines, in order.
    const QStringList lines = console.split(QLatin1Char('\n'));
    const qsizetype last = lines.size() - 3; // the program's last line, before the blank and the banner
    ASSERT_GT(last, 1);
    const qint64 n = lines[last].mid(8).toLongLong();
    EXPECT_EQ(lines[last - 1], QStringLiteral("Forever %1").arg(n - 1));
}

} // namespace
} // namespace tolvarine::testing
