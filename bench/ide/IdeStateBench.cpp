// The IDE state on a large project: listing 5,000 files, the time to the first hits of a search over
// 5,000 files of 200 lines (and to its end), how many blocks a run of fib(30) posts to the GUI thread,
// and a program that prints 200,000 lines.
//
//   build/bin/ide_state_bench

#include "host/QtMainThread.h"
#include "ide/state/AppState.h"
#include "ide/state/DocumentManager.h"
#include "ide/state/ProjectSearch.h"
#include "language/debugger/DebugEngine.h"
#include "language/tree/RunHost.h"
#include "stdlib/StandardModules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <thread>

namespace {

using namespace tolvarine;

// 50 folders of 100 source files, each of 200 lines; one line in twenty holds the searched word.
const QString& largeProject() {
    // The project is written once, on the first call, and shared by the benchmarks after it. They
    // must only read it, or later ones would measure a different tree.
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir();
        QString text;
        for (int line = 0; line < 200; ++line)
            text += line % 20 == 7 ? QStringLiteral("  Print \"needle %1\"\n").arg(line)
                                   : QStringLiteral("  Var value%1 As Integer = %1 * 2\n").arg(line);
        const QByteArray bytes = text.toUtf8();
        for (int folder = 0; folder < 50; ++folder) {
            const QString path = made->filePath(QStringLiteral("module%1").arg(folder));
            QDir().mkpath(path);
            for (int file = 0; file < 100; ++file) {
                QFile out(path + QStringLiteral("/File%1.code").arg(file));
                if (out.open(QIODevice::WriteOnly)) out.write(bytes);
            }
        }
        return made;
    }();
    // Kept in a static so that the reference returned stays valid for callers.
    static const QString path = dir->path();
    return path;
}

void BM_ListProject5000(benchmark::State& state) {
    // Fetched before the loop, so writing the files on the first call isn't timed.
    const QString& folder = largeProject();
    std::size_t entries = 0;
    for (auto _ : state) {
        auto items = DocumentManager::scanFolder(folder);
        entries = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["folders"] = static_cast<double>(entries);
}
BENCHMARK(BM_ListProject5000)->Unit(benchmark::kMillisecond);

// Turns this thread's event loop until the condition holds, because results and the end of a run
// are delivered through it; a plain blocking wait would hold them back. There is no time limit, so
// the condition must come true in the end.
void waitFor(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::yield();
    }
}

void BM_SearchFirstHits5000(benchmark::State& state) {
    const QString& folder = largeProject();
    QObject context;
    ProjectSearch search(&context);
    double firstMs = 0, allMs = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        bool first = false, done = false;
        hits = 0;
        const auto started = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point firstAt{};
        // The callback writes to locals of this iteration by reference, so the iteration must not
        // end before the batch marked last has arrived. The files hold the word in lower case, so
        // the hits counter also shows whether case was ignored.
        search.start(folder, QStringLiteral("NEEDLE"), [&](std::vector<SearchResult> found, bool last, bool) {
            // Empty batches are passed over; only the first one with a hit sets the time.
            if (!found.empty() && !first) {
                first = true;
                firstAt = std::chrono::steady_clock::now();
            }
            hits += found.size();
            done = last;
        });
        waitFor([&] { return done; });
        const auto ended = std::chrono::steady_clock::now();
        firstMs = std::chrono::duration<double, std::milli>(firstAt - started).count();
        allMs = std::chrono::duration<double, std::milli>(ended - started).count();
        // Only the time to the first hit is reported as the iteration's time; the whole search
        // goes to all_ms, and the counters keep the values of the last iteration.
        state.SetIterationTime(firstMs / 1000.0);
    }
    state.counters["first_ms"] = firstMs;
    state.counters["all_ms"] = allMs;
    state.counters["hits"] = static_cast<double>(hits);
}
// The count is fixed because the library otherwise picks it from the reported time, and a short
// time to the first hit would ask for a great many full searches.
BENCHMARK(BM_SearchFirstHits5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchCancel(benchmark::State& state) {
    const QString& folder = largeProject();
    QObject context;
    ProjectSearch search(&context);
    for (auto _ : state) {
        // The callback captures nothing, so a batch delivered late can't touch a local that is
        // gone.
        search.start(folder, QStringLiteral("needle"), [](std::vector<SearchResult>, bool, bool) {});
        // Gives the search a head start so that there is work to cancel; the sleep ends before the
        // clock starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto started = std::chrono::steady_clock::now();
        search.cancel();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}
BENCHMARK(BM_SearchCancel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Counts what the debugger and the modules post to the GUI thread during a run.
class CountingDispatcher final : public MainThreadDispatcher {
public:
    bool isMainThread() const override { return qt.isMainThread(); }
    void post(std::function<void()> block) override {
        // Counted when handed over, before the block runs, so a block still waiting in the queue
        // is included.
        ++posted;
        qt.post(std::move(block));
    }
    void runAndWait(std::function<void()> block) override {
        ++posted;
        qt.runAndWait(std::move(block));
    }
    void postAfter(int milliseconds, std::function<void()> block) override {
        // A delayed block counts once, at the request and not when its delay ends.
        ++posted;
        qt.postAfter(milliseconds, std::move(block));
    }
    // Atomic because blocks can be posted from other threads while the benchmark's thread reads
    // the count.
    std::atomic<long> posted{0};

private:
    QtMainThreadDispatcher qt;
};

// The window's host, with the counting dispatcher as its GUI thread.
class CountingHost final : public RunHost {
public:
    MainThreadDispatcher* mainThread() override { return &dispatcher; }
    CountingDispatcher dispatcher;
};

void BM_RunFib30GuiBlocks(benchmark::State& state) {
    // The host, the home folder and the settings are declared before the window, which is given
    // pointers to the host and settings, so they outlive it.
    CountingHost host;
    CountingDispatcher* dispatcher = &host.dispatcher;
    AppStateOptions options;
    options.runHost = &host;
    options.registerModules = registerStandardModules;
    QTemporaryDir home;
    AppSettings settings(home.path());
    options.settings = &settings;
    AppState window(options);
    window.editor().setCurrentFileName(QStringLiteral("Main.code"));
    window.editor().setCurrentFileContent(
        QStringLiteral("Function Fib(n)\n  If n < 2 Then\n    Return n\n  End If\n"
                       "  Return Fib(n - 1) + Fib(n - 2)\nEnd Function\nPrint Fib(30)\n"));
    long blocks = 0;
    for (auto _ : state) {
        // The difference between two readings leaves out what was posted while the window was set
        // up and by earlier runs.
        const long before = dispatcher->posted.load();
        window.program().run();
        waitFor([&] { return !window.program().isRunning(); });
        blocks = dispatcher->posted.load() - before;
    }
    state.counters["gui_blocks"] = static_cast<double>(blocks);
    // Fib(30) is 832040, so a 1 here shows that the blocks were counted on a run that really
    // computed it and not on one that stopped early.
    state.counters["console_ok"] = window.program().consoleOutput().startsWith(QStringLiteral("832040\n")) ? 1 : 0;
}
BENCHMARK(BM_RunFib30GuiBlocks)->Unit(benchmark::kMillisecond)->Iterations(3);

// A program that prints 200,000 lines: the console takes them in batches, so the run ends in about the
// time the interpreter needs.
void BM_RunPrint200k(benchmark::State& state) {
    QTemporaryDir home;
    AppSettings settings(home.path());
    AppStateOptions options;
    options.registerModules = registerStandardModules;
    options.settings = &settings;
    AppState window(options);
    window.editor().setCurrentFileContent(QStringLiteral("For i = 1 To 200000\n  Print i\nNext\n"));
    long appends = 0;
    // Counts signals, not lines: 200 of them for 200,000 lines would mean batches of 1,000 on
    // average.
    QObject::connect(&window.program(), &ProgramRunState::consoleAppended, [&](const QString&) { ++appends; });
    for (auto _ : state) {
        appends = 0;
        window.program().run();
        waitFor([&] { return !window.program().isRunning(); });
    }
    state.counters["console_appends"] = static_cast<double>(appends);
    // Taken from the console's text and not from the signals, so it checks the output
    // independently of the batching.
    state.counters["lines"] = static_cast<double>(window.program().consoleOutput().count(QLatin1Char('\n')));
}
BENCHMARK(BM_RunPrint200k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Must follow the application object, whose constructor on Unix takes the locale from the
    // environment. Without this, C number functions could read and write a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
