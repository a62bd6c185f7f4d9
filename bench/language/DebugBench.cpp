// The debugger's cost on a run that it never pauses: a loop-heavy program with the engine attached (no
// breakpoint, no step: a debug run, on the bytecode with a pause point before every statement) against
// the same program without it; the budget is 1.2 times the plain run, as for the IDE's debug runs against
// tolvarine-host (bench/app/ide_run.py with TOLVARINE_IDE_BREAKPOINT=unreached).
// And the frames of a recursive program: Fib(25) makes about 250,000 calls, and publishing its call
// stack to a busy main thread must post a few blocks, not one per call ("posts" against "calls").
// And stepping through a loop, on the tree and on the engine of a debug run. Every program runs on a run
// thread while the benchmark's thread waits (or plays the GUI thread), so the figures are wall-clock times. Compare medians: --benchmark_repetitions=10.

#include "QueuedMainThread.h"
#include "language/debugger/DebugEngine.h"
#include "language/run/RunPipeline.h"
#include "language/values/MainThread.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

namespace {

using namespace tolvarine;

const char* const kLoopProgram = "Var total As Integer = 0\n"
                                 "Var text As String = \"\"\n"
                                 "For i = 1 To 1000000\n"
                                 "  total = total + i Mod 7\n"
                                 "  If total > 100000 Then\n"
                                 "    total = 0\n"
                                 "  End If\n"
                                 "Next\n"
                                 "Var k As Integer = 0\n"
                                 "While k < 500000\n"
                                 "  k = k + 1\n"
                                 "End While\n"
                                 "Print total + k\n";

const char* const kFibProgram = "Function Fib(n)\n"
                                "  If n < 2 Then Return n\n"
                                "  Return Fib(n - 1) + Fib(n - 2)\n"
                                "End Function\n"
                                "Print Fib(25)\n";

RunOutcome runOnRunThread(RunRequest& request) {
    RunOutcome outcome;
    RunThread thread([&] { outcome = runProgram(request); });
    thread.join();
    return outcome;
}

// The request run on a run thread while this thread plays the GUI thread, `busy` after every block.
RunOutcome runPlayingTheGuiThread(QueuedMainThread& mainThread, RunRequest& request,
                                  std::chrono::microseconds busy) {
    RunOutcome outcome;
    std::atomic<bool> ended{false};
    RunThread thread([&] {
        outcome = runProgram(request);
        ended = true;
        mainThread.post([] {});
    });
    mainThread.runUntil([&] { return ended.load(); }, std::chrono::minutes(10), busy);
    thread.join();
    mainThread.drain();
    return outcome;
}

void BM_LoopWithoutDebugger(benchmark::State& state) {
    for (auto _ : state) {
        RunRequest request;
        request.source = kLoopProgram;
        benchmark::DoNotOptimize(runOnRunThread(request));
    }
}
BENCHMARK(BM_LoopWithoutDebugger)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_LoopUnderDebugger(benchmark::State& state) {
    DebugEngine engine;
    for (auto _ : state) {
        RunRequest request;
        request.source = kLoopProgram;
        request.debugEngine = &engine;
        request.breakpointLines = engine.breakpointLines("Main.code");
        engine.start(false);
        RunOutcome outcome = runOnRunThread(request);
        engine.runEnded(outcome.status, nullptr);
    }
}
BENCHMARK(BM_LoopUnderDebugger)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_RecursionUnderDebugger(benchmark::State& state) {
    // This thread plays the GUI thread, a little busy after every block it runs; the publisher's
    // delayed blocks wait their time, as on an event loop.
    QueuedMainThread mainThread;
    mainThread.keepDelays();
    DebugEngine engine;
    std::size_t posts = 0;
    for (auto _ : state) {
        engine.start(false);
        std::size_t before = mainThread.postedCount();
        RunRequest request;
        request.source = kFibProgram;
        request.debugEngine = &engine;
        request.host = mainThread.host();
        RunOutcome outcome = runPlayingTheGuiThread(mainThread, request, std::chrono::microseconds(200));
        posts += mainThread.postedCount() - before - 1;
        engine.runEnded(outcome.status, nullptr);
    }
    state.counters["calls"] =
        benchmark::Counter(242785.0 * double(state.iterations()), benchmark::Counter::kAvgIterations);
    state.counters["posts"] = benchmark::Counter(double(posts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RecursionUnderDebugger)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecursionWithoutDebugger(benchmark::State& state) {
    for (auto _ : state) {
        RunRequest request;
        request.source = kFibProgram;
        benchmark::DoNotOptimize(runOnRunThread(request));
    }
}
BENCHMARK(BM_RecursionWithoutDebugger)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stepping: Step Over answered at every pause through a loop of 1,000 passes (two pauses a pass), the GUI
// thread's part of each pause (the call stack, the variable list) included. Argument 0: the tree, the
// reference; 1: the engine the run pipeline gives a debug run. The budget: 1 no slower than 0.
const char* const kSteppedLoop = "Var total As Integer = 0\n"
                                 "For i = 1 To 1000\n"
                                 "  total = total + i\n"
                                 "  Var left As Integer = total Mod 7\n"
                                 "Next\n"
                                 "Print total\n";

void BM_SteppingThroughALoop(benchmark::State& state) {
    QueuedMainThread mainThread;
    DebugEngine engine;
    // On the GUI thread, at every pause: Step Over, as a click on the debugger's button gives it.
    struct Stepper final : DebugEngine::Listener {
        DebugEngine* engine = nullptr;
        std::size_t pauses = 0;
        void debugEngineChanged(const DebugEngine& changed, unsigned changes) override {
            if (!(changes & DebugEngine::stateChanged) || !changed.state().isPaused()) return;
            ++pauses;
            engine->stepOver();
        }
    } stepper;
    stepper.engine = &engine;
    engine.addListener(&stepper);
    for (auto _ : state) {
        engine.start(true);
        RunRequest request;
        request.source = kSteppedLoop;
        request.debugEngine = &engine;
        request.host = mainThread.host();
        request.engine = state.range(0) == 0 ? RunRequest::Engine::tree : RunRequest::Engine::fromEnvironment;
        RunOutcome outcome = runPlayingTheGuiThread(mainThread, request, {});
        engine.runEnded(outcome.status, nullptr);
    }
    engine.removeListener(&stepper);
    state.counters["pauses"] =
        benchmark::Counter(double(stepper.pauses), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SteppingThroughALoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
