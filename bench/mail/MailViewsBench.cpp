// The mail views (Google Benchmark): the column filled from a store of 50,000 messages as a project
// opens, one frame of scrolling the inbox, a reader window for a 5 MB message (its Source tab fills
// when first shown) and the Mail tab of a message over 1 MB. Run a Release build on the offscreen
// platform for the figures.

#include "GuiStall.h"
#include "ide/state/AppState.h"
#include "mail/core/MailStore.h"
#include "ide/mail/MailInboxView.h"
#include "ide/mail/MailListView.h"
#include "ide/mail/MailReaderWindow.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace tolvarine;
using namespace tolvarine::bench;

namespace {

constexpr int kStored = 50000;

MailMessage message(std::int64_t uid, std::size_t bodySize) {
    MailMessage made;
    made.uid = uid;
    made.from = "Sender " + std::to_string(uid % 97) + " <sender" + std::to_string(uid % 97) + "@example.org>";
    made.to = "me@example.org";
    made.subject = "Message number " + std::to_string(uid) + " about the weekly numbers";
    made.date = "Mon, 15 Jan 2024 09:05:00 +0000";
    // A text in lines of a mail's usual width.
    std::string line = "The quick brown fox jumps over the lazy dog, and the numbers of the week follow.\n";
    while (made.body.size() + line.size() <= bodySize) made.body += line;
    made.rawHeaders = "From: " + made.from + "\r\nSubject: " + made.subject;
    made.rawMessage = made.rawHeaders + "\r\n\r\n" + made.body;
    made.messageId = "<" + std::to_string(uid) + "@example.org>";
    made.contentType = "text/plain";
    return made;
}

// One window with a store of 50,000 received messages, made once.
struct StoredWindow {
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppState> state;
    StoredWindow() {
        settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("user/Tolvarine IDE")));
        settings->setImapHost(QStringLiteral("127.0.0.1"));
        AppStateOptions options;
        options.settings = settings.get();
        state = std::make_unique<AppState>(std::move(options));
        state->project().setProjectURL(dir.filePath(QStringLiteral("Demo.tolvarine")));
        std::vector<MailMessage> all;
        for (std::int64_t uid = 1; uid <= kStored; ++uid) all.push_back(message(uid, 400));
        if (std::optional<MailStoreConnection> connection = state->mail().mailStore().openGlobalStore())
            (void)MailStore::upsertIncoming(*connection, all);
    }
};

StoredWindow& stored() {
    static StoredWindow window;
    return window;
}

void settle() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// Opening a project: the stored inbox loads and the column shows its first rows.
void BM_ColumnFillFromStore(benchmark::State& state) {
    StoredWindow& window = stored();
    MailInboxView column(window.state->mail());
    column.resize(300, 800);
    column.show();
    settle();
    for (auto _ : state) {
        window.state->mail().setInboxMessages({});
        column.repaint();
        const auto started = Clock::now();
        window.state->mail().loadStoredInbox();
        column.repaint();
        state.SetIterationTime(msSince(started) / 1000.0);
    }
    state.counters["rows"] = column.inboxList().model()->rowCount();
}
BENCHMARK(BM_ColumnFillFromStore)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One frame of scrolling through the 50,000 rows, a wheel step at a time.
void BM_InboxScrollFrame(benchmark::State& state) {
    StoredWindow& window = stored();
    window.state->mail().loadStoredInbox();
    MailInboxView column(window.state->mail());
    column.resize(300, 800);
    column.show();
    settle();
    MailListView& list = column.inboxList();
    QScrollBar& bar = *list.verticalScrollBar();
    double slowest = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        bar.setValue(bar.value() + 120 >= bar.maximum() ? 0 : bar.value() + 120);
        list.viewport()->repaint();
        const double frame = msSince(started);
        slowest = std::max(slowest, frame);
        state.SetIterationTime(frame / 1000.0);
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(BM_InboxScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(500);

// Process CPU time, which a loaded machine stretches far less than the wall clock.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// A reader opened for the message until it is usable: shown, painted, and its event loop turning again.
// Gives the wall and CPU times of that (averaged over the runs), and the longest the GUI thread then goes without turning its
// loop in the next `watchMs` (work the document leaves for later must not hold the window either).
struct ReaderOpening {
    MailReaderWindow* reader = nullptr;
    double wallMs = 0;
    double cpu = 0;
    double laterStallMs = 0;
};

ReaderOpening openReader(const MailMessage& message, double watchMs) {
    // The record as a row's "Open" button holds it, shared with the windows it opens.
    const auto shared = std::make_shared<const MailMessage>(message);
    ReaderOpening opening;
    const double cpuStart = cpuMs();
    const auto started = Clock::now();
    opening.reader = openMailReaderWindow(shared);
    opening.reader->repaint();
    QApplication::processEvents();
    opening.wallMs = msSince(started);
    opening.cpu = cpuMs() - cpuStart;
    const auto watched = Clock::now();
    opening.laterStallMs = runLoopUntil([&] { return msSince(watched) >= watchMs; });
    return opening;
}

// A reader for a 5 MB message, shown and painted; the Source tab fills when it is first shown. The
// argument says where the 5 MB are: 0 in an attachment (a small text), 1 in the text itself.
void BM_ReaderOpen5MB(benchmark::State& state) {
    const bool bigText = state.range(0) == 1;
    MailMessage big = message(7, bigText ? 5'000'000 : 2000);
    if (!bigText) {
        big.rawMessage += "\r\n--b\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        for (int line = 0; line < 65000; ++line) big.rawMessage += std::string(76, 'Q') + "\r\n";
        big.attachmentCount = 1;
    }
    double cpu = 0;
    double stall = 0;
    double source = 0;
    double sourceCpu = 0;
    for (auto _ : state) {
        const ReaderOpening opening = openReader(big, 300);
        state.SetIterationTime(opening.wallMs / 1000.0);
        cpu += opening.cpu;
        stall = std::max(stall, opening.laterStallMs);
        const double cpuStart = cpuMs();
        const auto tab = Clock::now();
        opening.reader->switchTab(MailReaderWindow::sourceTab);
        opening.reader->repaint();
        QApplication::processEvents();
        source += msSince(tab);
        sourceCpu += cpuMs() - cpuStart;
        opening.reader->close();
        settle();
    }
    state.counters["open_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["later_stall_ms"] = stall;
    state.counters["source_tab_ms"] = benchmark::Counter(source, benchmark::Counter::kAvgIterations);
    state.counters["source_tab_cpu_ms"] = benchmark::Counter(sourceCpu, benchmark::Counter::kAvgIterations);
    state.counters["raw_bytes"] = double(big.rawMessage.size());
}
BENCHMARK(BM_ReaderOpen5MB)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The Mail tab of a message over 1 MB, from opening its reader until it is shown and usable (formatted
// within 1 s, or plainly with a note saying why). The argument says what the 1.5 MB are: 0 a plain
// text, 1 an HTML document (with the plain text a sender puts beside it).
void BM_MailTabOver1MB(benchmark::State& state) {
    const bool html = state.range(0) == 1;
    MailMessage large = message(8, 1'500'000);
    if (html) {
        large.html = "<html><body>";
        std::string paragraph = "<p>The quick brown fox jumps over the <b>lazy dog</b>, and the numbers of the "
                                "<a href=\"https://example.org/week\">week</a> follow.</p>\n";
        while (large.html.size() + paragraph.size() <= 1'500'000) large.html += paragraph;
        large.html += "</body></html>";
        large.contentType = "text/html";
    }
    double cpu = 0;
    double stall = 0;
    bool noted = false;
    for (auto _ : state) {
        const ReaderOpening opening = openReader(large, 300);
        state.SetIterationTime(opening.wallMs / 1000.0);
        cpu += opening.cpu;
        stall = std::max(stall, opening.laterStallMs);
        noted = opening.reader->mailView().toPlainText().startsWith(QStringLiteral("This message is too large"));
        opening.reader->close();
        settle();
    }
    state.counters["open_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["later_stall_ms"] = stall;
    state.counters["shown_plain"] = noted ? 1 : 0;
}
BENCHMARK(BM_MailTabOver1MB)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
