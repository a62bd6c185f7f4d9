#pragma once
// The step debugger: breakpoints, pauses at breakpoints, Stop and steps, resume and stop on request,
// the displayed call stack and the variable list. One engine belongs to an IDE window and serves every
// run started there. The run thread calls the DebugHook operations; everything else, and every change
// of a shown field, happens on the main thread, which views observe through Listener. The engine must
// outlive every run it serves; blocks it posted that run after it is gone do nothing.

#include "language/debugger/VariableInspector.h"
#include "language/run/RunPipeline.h"
#include "language/tree/DebugHook.h"
#include "platform/Uuid.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

enum class StepMode : std::uint8_t { run, stepOver, stepInto, stepOut };

struct DebugState {
    enum class Kind : std::uint8_t { paused, idle, running, finished };
    Kind kind = Kind::idle;
    // Where the program waits; only for `paused`.
    std::int64_t line = 0;
    std::string fileName;

    static DebugState paused(std::int64_t line, std::string fileName) {
        return {Kind::paused, line, std::move(fileName)};
    }
    static DebugState idle() { return {}; }
    static DebugState running() { return {Kind::running, 0, {}}; }
    static DebugState finished() { return {Kind::finished, 0, {}}; }
    bool isPaused() const { return kind == Kind::paused; }
    friend bool operator==(const DebugState&, const DebugState&) = default;
};

struct Breakpoint {
    Uuid id;
    std::string fileName; // as "Main.code"
    std::int64_t line = 0;
    bool isEnabled = true;
    // Kept for the views; every enabled breakpoint pauses, whatever its condition says.
    std::optional<std::string> condition;
    friend bool operator==(const Breakpoint&, const Breakpoint&) = default;
};

class DebugEngine final : public DebugHook {
public:
    // A call in progress as the debugger shows it: the called name, the line of the call and the file
    // that was running at the call.
    struct CallFrame {
        Uuid id;
        std::string name;
        std::int64_t line = 0;
        std::string fileName;
        friend bool operator==(const CallFrame&, const CallFrame&) = default;
    };

    // Which shown fields changed.
    enum Change : unsigned {
        stateChanged = 1u << 0,
        breakpointsChanged = 1u << 1,
        callStackChanged = 1u << 2,
        positionChanged = 1u << 3, // currentLine or currentFileName
        debuggingChanged = 1u << 4,
    };
    class Listener {
    public:
        virtual ~Listener() = default;
        // Main thread; `changes` is a set of Change bits.
        virtual void debugEngineChanged(const DebugEngine& engine, unsigned changes) = 0;
    };

    DebugEngine();
    ~DebugEngine() override;
    DebugEngine(const DebugEngine&) = delete;
    DebugEngine& operator=(const DebugEngine&) = delete;

    // ---- Shown fields (main thread) -------------------------------------------------------------------
    const DebugState& state() const { return state_; }
    const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
    // Oldest first. It follows the run with a lag while the program runs; at a pause it is exact.
    const std::vector<CallFrame>& callStack() const { return callStack_; }
    VariableInspector& variableInspector() { return inspector; }
    const VariableInspector& variableInspector() const { return inspector; }
    std::int64_t currentLine() const { return currentLine_; }
    const std::string& currentFileName() const { return currentFileName_; }
    bool isDebugging() const override { return debugging.load(std::memory_order_acquire); }

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    // ---- Run lifecycle (main thread) ------------------------------------------------------------------
    // Before the run thread starts. With `fromFirstLine` the program pauses before its first statement.
    void start(bool fromFirstLine);
    // After a run ended normally or with an error: the last picture (frames, position, variables) stays.
    void finish();
    // After a run ended by a stop.
    void reset();
    // The host's end of a run in one call, once the run's thread is over: a normal end shows the
    // variables of `finalScope` (the scope that was current when the run ended; may be null) and
    // finishes, an error finishes, a stop resets.
    void runEnded(RunOutcome::Status status, const Environment* finalScope);

    // ---- Commands (main thread) -----------------------------------------------------------------------
    // Ends the run: a paused one at once, a running one before its next statement. It also sets the
    // run's stop flag, which module functions that wait and the host's console input watch.
    void stop();
    // Resume a paused run (a command given while the run is not paused is kept for its next pause).
    void continueRun();
    void stepOver();
    void stepInto();
    void stepOut();

    // ---- Breakpoints ----------------------------------------------------------------------------------
    // Main thread. A breakpoint already on that line of that file, enabled or not, stays as it is.
    void addBreakpoint(const std::string& fileName, std::int64_t line);
    // Main thread: the views' edits (enable, disable, remove, conditions).
    void setBreakpoints(std::vector<Breakpoint> breakpoints);
    // Any thread (the host before a run, Import and calls into a file on the run thread): lines of the
    // enabled breakpoints of exactly that file, numbered as the text the run read (see setRunLines).
    std::set<std::int64_t> breakpointLines(const std::string& fileName) override;
    // Where a line of a file as the window numbers it now stands in the text the run under way read;
    // none for a line that an edit since the run began made. A file edited during a pause keeps the
    // running program on its own text, so its breakpoints must pause there on the statements they mark.
    using RunLines =
        std::function<std::optional<std::int64_t>(const std::string& fileName, std::int64_t line)>;
    // Main thread; none: every line stands where it is.
    void setRunLines(RunLines runLines);
    // Main thread: what setRunLines answers changed (an edit moved lines of a file during a run).
    void runLinesChanged();

    // ---- Run thread -----------------------------------------------------------------------------------
    void runStarting(const std::shared_ptr<std::atomic<bool>>& stopFlag,
                     MainThreadDispatcher* mainThread) override;
    bool checkpoint(std::int64_t line, const std::string& fileName, Environment& environment,
                    const std::set<std::int64_t>& breakpointLines) override;
    bool pauseAtStop(std::int64_t line, const std::string& fileName, Environment& environment) override;
    void pushFrame(Symbol name, std::int64_t line, Symbol fileName) override;
    // The same with names to intern (hosts and tests).
    void pushFrame(std::string_view name, std::int64_t line, std::string_view fileName) {
        pushFrame(Symbol::intern(name), line, Symbol::intern(fileName));
    }
    void popFrame() override;
    std::size_t frameDepth() const override {
        return static_cast<std::size_t>(callDepth_.load(std::memory_order_relaxed));
    }
    void insertFrames(std::size_t depth, const std::vector<EnteredFrame>& frames) override;

    // What the run thread last counted (for hosts and tests; takes the lock).
    StepMode stepMode() const;
    std::int64_t callDepth() const;
    std::int64_t pauseDepth() const;
    bool shouldStop() const;

private:
    using Semaphore = std::counting_semaphore<>;
    // A frame as the run thread keeps it; `serial` tells a published frame from a new one (0 while the
    // run thread writes the slot). Slots are reused and names are symbols (Symbol::identity), so a
    // call allocates nothing and takes no lock; publishFrames reads the slots without stopping the run
    // thread.
    struct RunFrame {
        std::atomic<std::uint64_t> serial{0};
        std::atomic<const void*> name{nullptr};
        std::atomic<std::int64_t> line{0};
        std::atomic<const void*> fileName{nullptr};
    };
    struct FrameCopy {
        std::uint64_t serial;
        const void* name;
        std::int64_t line;
        const void* fileName;
    };

    // Run thread: slot `i` holds the frame, under a new serial.
    void writeRunFrame(std::size_t i, const void* name, std::int64_t line, const void* fileName);
    bool pause(std::int64_t line, const std::string& fileName, Environment& environment);
    void resume(StepMode mode, bool fromCurrentDepth);
    // Under `lock`: the counters of a run that has not begun.
    void clearCounters(StepMode mode);
    // The shown fields of a run that has not begun (start) or was stopped (reset).
    void clearPicture(DebugState newState, bool nowDebugging);
    // Main thread, under `lock`: the run thread's frames as they stood at one moment; false when the
    // run thread kept changing them meanwhile (its change then queues a new publishing block).
    bool copyRunFrames(std::vector<FrameCopy>& frames) const;
    // Under `lock`: whether checkpoint must look closer than the breakpoint lines.
    void updateAttention();
    // Run thread, after changing the frames: queues a publishing block unless one waits.
    void framesChanged();
    // Run thread, under `lock`, after changing the frames: one publishing block at a time is enough.
    void schedulePublish(std::unique_lock<std::mutex>& held);
    // Main thread: makes `callStack` the run thread's frames, keeping the ids of frames still there.
    unsigned publishFrames();
    // The same from the publishing block `ticket`, which clears publishQueued; an outdated block does
    // nothing.
    unsigned publishQueuedFrames(std::uint64_t ticket);
    // Under `lock`.
    unsigned publishFramesLocked();
    void notify(unsigned changes);

    // Shown fields.
    DebugState state_;
    std::vector<Breakpoint> breakpoints_;
    std::vector<CallFrame> callStack_;
    std::vector<std::uint64_t> callStackSerials;
    VariableInspector inspector;
    std::int64_t currentLine_ = 0;
    std::string currentFileName_;
    std::atomic<bool> debugging{false}; // isDebugging; read by the run thread too
    std::vector<Listener*> listeners;

    // Guarded by `lock`.
    mutable std::mutex lock;
    std::shared_ptr<Semaphore> semaphore;
    StepMode stepMode_ = StepMode::run;
    std::int64_t pauseDepth_ = 0;
    bool shouldStop_ = false;
    // True while the run thread waits in a pause: only then does a step or continue release it, so a
    // command given while the program runs cannot pass over the pause it asks for.
    bool pauseWaiting_ = false;
    std::shared_ptr<std::atomic<bool>> runStopFlag;
    // The GUI thread of the running program's host, where pauses and frames are shown.
    MainThreadDispatcher* mainThread = nullptr;
    // The first callDepth_ slots are the calls in progress; the rest wait for reuse. Only the run
    // thread writes them; it adds slots under `lock` (publishFrames reads under it).
    // Slots in chunks that never move: finding one is a shift and a mask.
    static constexpr std::size_t kFramesPerChunk = 256;
    std::vector<std::unique_ptr<RunFrame[]>> runFrameChunks;
    RunFrame& runFrame(std::size_t i) const {
        return runFrameChunks[i / kFramesPerChunk][i % kFramesPerChunk];
    }
    std::uint64_t nextSerial = 1;
    std::chrono::steady_clock::time_point lastPublished; // of the call stack, on the main thread
    // The run thread's copy, in the run's numbering.
    std::vector<std::pair<std::string, std::int64_t>> enabledBreakpoints;
    RunLines runLines; // main thread

    // The frames in progress. Written by the run thread only (and by the main thread before and after
    // a run); others read it.
    std::atomic<std::int64_t> callDepth_{0};
    // A publishing block waits in the main queue: frame changes until it runs ride along with it.
    std::atomic<bool> publishQueued{false};
    // Guarded by `lock`: the number of the publishing block that counts (see publishQueuedFrames).
    std::uint64_t publishTicket = 0;
    // Blocks posted to the main thread do nothing once the engine is gone.
    std::shared_ptr<DebugEngine*> self;
};

} // namespace tolvarine
