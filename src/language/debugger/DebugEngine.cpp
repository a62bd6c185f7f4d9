#include "language/debugger/DebugEngine.h"

#include "language/values/MainThread.h"

#include <algorithm>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tolvarine {

namespace {
// How often a running program's call stack is shown at most: a few times a second is what eyes follow.
constexpr std::int64_t kPublishIntervalMs = 50;

// ThreadSanitizer does not follow fences (GCC warns of each one under it). There each fence is
// a sequentially consistent read-modify-write of one shared atomic instead: any two of those are ordered
// one way or the other, which gives each pair of fences here the order it needs, in a form the sanitizer
// follows.
void threadFence([[maybe_unused]] std::memory_order order) {
#if defined(__SANITIZE_THREAD__)
    static std::atomic<int> fenceLine{0};
    fenceLine.fetch_add(0, std::memory_order_seq_cst);
#else
    std::atomic_thread_fence(order);
#endif
}

// The frames need a store-then-load order between the run thread (on every call) and the publisher
// (a few times a second). A full fence on every call costs more than the rest of the call's
// bookkeeping, so the publisher pays instead: membarrier runs a full barrier on every thread of the
// process, and the run thread only keeps the compiler from reordering. Without membarrier both
// sides fence.
bool asymmetricBarriers() {
    static const bool registered =
        syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return registered;
}

void lightBarrier() {
    if (asymmetricBarriers()) [[likely]]
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        threadFence(std::memory_order_seq_cst);
}

void heavyBarrier() {
    if (!asymmetricBarriers() || syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        threadFence(std::memory_order_seq_cst);
}
} // namespace

DebugEngine::DebugEngine()
    : semaphore(std::make_shared<Semaphore>(0)), self(std::make_shared<DebugEngine*>(this)) {
    asymmetricBarriers(); // registers before any run thread exists
    updateAttention();
}

DebugEngine::~DebugEngine() = default;

void DebugEngine::addListener(Listener* listener) {
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void DebugEngine::removeListener(Listener* listener) {
    std::erase(listeners, listener);
}

void DebugEngine::notify(unsigned changes) {
    if (changes == 0) return;
    // A listener may remove itself (or another) while being told.
    std::vector<Listener*> told = listeners;
    for (Listener* listener : told)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->debugEngineChanged(*this, changes);
}

// ---- Run lifecycle ----------------------------------------------------------------------------------

void DebugEngine::start(bool fromFirstLine) {
    {
        std::lock_guard held(lock);
        clearCounters(fromFirstLine ? StepMode::stepInto : StepMode::run);
        // Signals left over from the last run must not release a pause of this one.
        semaphore = std::make_shared<Semaphore>(0);
        pauseWaiting_ = false;
        runStopFlag.reset();
    }
    currentFileName_.clear();
    clearPicture(DebugState::running(), true);
}

void DebugEngine::finish() {
    {
        std::lock_guard held(lock);
        shouldStop_ = false;
        updateAttention();
    }
    unsigned changes = publishFrames() | stateChanged | debuggingChanged;
    debugging.store(false, std::memory_order_release);
    state_ = DebugState::finished();
    notify(changes);
}

void DebugEngine::reset() {
    {
        std::lock_guard held(lock);
        clearCounters(StepMode::run);
    }
    clearPicture(DebugState::idle(), false);
}

void DebugEngine::clearCounters(StepMode mode) {
    // A publishing block still queued from the last run does nothing: this run queues its own.
    ++publishTicket;
    publishQueued.store(false, std::memory_order_relaxed);
    shouldStop_ = false;
    callDepth_.store(0, std::memory_order_relaxed);
    stepMode_ = mode;
    pauseDepth_ = 0;
    updateAttention();
}

void DebugEngine::clearPicture(DebugState newState, bool nowDebugging) {
    debugging.store(nowDebugging, std::memory_order_release);
    state_ = std::move(newState);
    callStack_.clear();
    callStackSerials.clear();
    currentLine_ = 0;
    inspector.clear();
    notify(stateChanged | callStackChanged | positionChanged | debuggingChanged);
}

void DebugEngine::runEnded(RunOutcome::Status status, const Environment* finalScope) {
    switch (status) {
    case RunOutcome::Status::finished:
        if (finalScope) inspector.updateAfterRun(*finalScope);
        finish();
        break;
    case RunOutcome::Status::failed:
        finish();
        break;
    case RunOutcome::Status::stopped:
        reset();
        break;
    }
}

// ---- Commands ---------------------------------------------------------------------------------------

void DebugEngine::stop() {
    std::shared_ptr<Semaphore> wake;
    std::shared_ptr<std::atomic<bool>> flag;
    {
        std::lock_guard held(lock);
        shouldStop_ = true;
        updateAttention();
        wake = semaphore;
        flag = runStopFlag;
    }
    // The run's own flag reaches the places where a program waits outside the engine: module
    // functions that sleep or wait for a service, and the host's console input.
    if (flag) flag->store(true);
    wake->release();
}

void DebugEngine::resume(StepMode mode, bool fromCurrentDepth) {
    std::shared_ptr<Semaphore> wake;
    {
        std::lock_guard held(lock);
        stepMode_ = mode;
        if (fromCurrentDepth) pauseDepth_ = callDepth_.load(std::memory_order_relaxed);
        updateAttention();
        if (!pauseWaiting_) return; // running: the new mode takes effect at the next statement
        pauseWaiting_ = false;
        wake = semaphore;
    }
    wake->release();
}

void DebugEngine::continueRun() {
    resume(StepMode::run, false);
}

void DebugEngine::stepOver() {
    resume(StepMode::stepOver, true);
}

void DebugEngine::stepInto() {
    resume(StepMode::stepInto, false);
}

void DebugEngine::stepOut() {
    resume(StepMode::stepOut, true);
}

StepMode DebugEngine::stepMode() const {
    std::lock_guard held(lock);
    return stepMode_;
}

std::int64_t DebugEngine::callDepth() const {
    return callDepth_.load(std::memory_order_acquire);
}

std::int64_t DebugEngine::pauseDepth() const {
    std::lock_guard held(lock);
    return pauseDepth_;
}

bool DebugEngine::shouldStop() const {
    std::lock_guard held(lock);
    return shouldStop_;
}

void DebugEngine::updateAttention() {
    // The attention (stepMode != run or shouldStop) is the one thing checkpoint reads when nothing is
    // pending, and what tells the interpreter to call it at every statement: a debug run on the bytecode
    // sees it in the word it tests before each statement, so a step or a stop reaches the next one.
    setAttention(stepMode_ != StepMode::run || shouldStop_);
}

// ---- Breakpoints ------------------------------------------------------------------------------------

void DebugEngine::addBreakpoint(const std::string& fileName, std::int64_t line) {
    for (const Breakpoint& b : breakpoints_)
        if (b.fileName == fileName && b.line == line) return;
    std::vector<Breakpoint> changed = breakpoints_;
    changed.push_back(Breakpoint{Uuid::make(), fileName, line, true, std::nullopt});
    setBreakpoints(std::move(changed));
}

void DebugEngine::setBreakpoints(std::vector<Breakpoint> newBreakpoints) {
    breakpoints_ = std::move(newBreakpoints);
    runLinesChanged();
    notify(breakpointsChanged);
}

void DebugEngine::setRunLines(RunLines newRunLines) {
    runLines = std::move(newRunLines);
    runLinesChanged();
}

void DebugEngine::runLinesChanged() {
    std::vector<std::pair<std::string, std::int64_t>> enabled;
    for (const Breakpoint& b : breakpoints_) {
        if (!b.isEnabled) continue;
        const std::optional<std::int64_t> line = runLines ? runLines(b.fileName, b.line) : b.line;
        if (line) enabled.emplace_back(b.fileName, *line);
    }
    std::lock_guard held(lock);
    enabledBreakpoints = std::move(enabled);
}

std::set<std::int64_t> DebugEngine::breakpointLines(const std::string& fileName) {
    std::set<std::int64_t> lines;
    std::lock_guard held(lock);
    for (const auto& [file, line] : enabledBreakpoints)
        if (file == fileName) lines.insert(line);
    return lines;
}

// ---- Run thread -------------------------------------------------------------------------------------

void DebugEngine::runStarting(const std::shared_ptr<std::atomic<bool>>& stopFlag,
                              MainThreadDispatcher* hostMainThread) {
    std::lock_guard held(lock);
    runStopFlag = stopFlag;
    mainThread = hostMainThread;
    if (shouldStop_ && stopFlag) stopFlag->store(true);
}

bool DebugEngine::checkpoint(std::int64_t line, const std::string& fileName, Environment& environment,
                             const std::set<std::int64_t>& breakpointLines) {
    // Runs before every statement: with no step pending and no stop asked for, one atomic read and a
    // look at the breakpoint lines are all it costs.
    if (!wantsEveryStatement()) [[likely]] {
        if (breakpointLines.empty() || !breakpointLines.contains(line)) return true;
        return pause(line, fileName, environment);
    }
    bool stopping;
    StepMode mode;
    std::int64_t depth, stepDepth;
    {
        std::lock_guard held(lock);
        stopping = shouldStop_;
        mode = stepMode_;
        depth = callDepth_.load(std::memory_order_relaxed);
        stepDepth = pauseDepth_;
    }
    if (stopping) return false;
    bool pauseHere = mode == StepMode::stepInto || (mode == StepMode::stepOver && depth <= stepDepth) ||
                     (mode == StepMode::stepOut && depth < stepDepth) || breakpointLines.contains(line);
    if (!pauseHere) return true;
    return pause(line, fileName, environment);
}

bool DebugEngine::pauseAtStop(std::int64_t line, const std::string& fileName, Environment& environment) {
    {
        std::lock_guard held(lock);
        if (shouldStop_) return false;
    }
    return pause(line, fileName, environment);
}

bool DebugEngine::pause(std::int64_t line, const std::string& fileName, Environment& environment) {
    std::shared_ptr<Semaphore> waitOn;
    {
        std::lock_guard held(lock);
        waitOn = semaphore;
        pauseWaiting_ = true;
    }
    // The variables are copied here, where the program's values belong, and the window only shows the
    // copies: however much the program holds, a pause or a step does not hold the window.
    std::vector<InspectedVariable> rows = VariableInspector::rowsOf(environment);
    runOnMainAndWait(mainThread, [&] {
        unsigned changes = publishFrames() | stateChanged;
        if (currentLine_ != line || currentFileName_ != fileName) changes |= positionChanged;
        currentLine_ = line;
        currentFileName_ = fileName;
        state_ = DebugState::paused(line, fileName);
        inspector.show(std::move(rows));
        notify(changes);
    });
    waitOn->acquire();
    {
        std::lock_guard held(lock);
        if (shouldStop_) return false; // the pause stays shown until the host resets
    }
    postToMain(mainThread, [alive = std::weak_ptr<DebugEngine*>(self)] {
        std::shared_ptr<DebugEngine*> engine = alive.lock();
        // A run that ended meanwhile (finish or reset came first) keeps its final state.
        if (!engine || !(*engine)->state_.isPaused()) return;
        (*engine)->state_ = DebugState::running();
        (*engine)->notify(stateChanged);
    });
    return true;
}

void DebugEngine::pushFrame(Symbol name, std::int64_t line, Symbol fileName) {
    // Runs on every call of a program under the debugger: no lock, no allocation once the depth was
    // reached before, no fence the processor has to wait for (see publishFrames).
    const auto depth = static_cast<std::size_t>(callDepth_.load(std::memory_order_relaxed));
    if (depth == runFrameChunks.size() * kFramesPerChunk) [[unlikely]] {
        std::lock_guard held(lock);
        runFrameChunks.push_back(std::make_unique<RunFrame[]>(kFramesPerChunk));
    }
    writeRunFrame(depth, name.identity(), line, fileName.identity());
    callDepth_.store(static_cast<std::int64_t>(depth) + 1, std::memory_order_release);
    framesChanged();
}

void DebugEngine::writeRunFrame(std::size_t i, const void* name, std::int64_t line, const void* fileName) {
    RunFrame& frame = runFrame(i);
    frame.serial.store(0, std::memory_order_relaxed);
    threadFence(std::memory_order_release);
    frame.name.store(name, std::memory_order_relaxed);
    frame.line.store(line, std::memory_order_relaxed);
    frame.fileName.store(fileName, std::memory_order_relaxed);
    frame.serial.store(nextSerial++, std::memory_order_release);
}

void DebugEngine::insertFrames(std::size_t depth, const std::vector<EnteredFrame>& frames) {
    const auto before = static_cast<std::size_t>(callDepth_.load(std::memory_order_relaxed));
    if (frames.empty() || depth > before) return;
    const std::size_t after = before + frames.size();
    {
        std::lock_guard held(lock);
        while (after > runFrameChunks.size() * kFramesPerChunk)
            runFrameChunks.push_back(std::make_unique<RunFrame[]>(kFramesPerChunk));
    }
    // The frames above `depth` move up first, top down, each under a new serial: a copy taken meanwhile
    // finds a changed serial and is taken again.
    for (std::size_t i = before; i-- > depth;) {
        const RunFrame& from = runFrame(i);
        writeRunFrame(i + frames.size(), from.name.load(std::memory_order_relaxed),
                      from.line.load(std::memory_order_relaxed),
                      from.fileName.load(std::memory_order_relaxed));
    }
    for (std::size_t k = 0; k < frames.size(); ++k)
        writeRunFrame(depth + k, frames[k].name.identity(), frames[k].line, frames[k].fileName.identity());
    callDepth_.store(static_cast<std::int64_t>(after), std::memory_order_release);
    framesChanged();
}

void DebugEngine::popFrame() {
    // The popped slot keeps its frame until a push writes it (with a new serial).
    const std::int64_t depth = callDepth_.load(std::memory_order_relaxed);
    if (depth > 0) callDepth_.store(depth - 1, std::memory_order_release);
    framesChanged();
}

void DebugEngine::framesChanged() {
    // The depth was stored before publishQueued is read here, and the queued block clears publishQueued
    // before it reads the depth: with the barrier pair between, either the queued block sees this
    // change or this change queues a block.
    lightBarrier();
    if (publishQueued.load(std::memory_order_relaxed)) [[likely]]
        return;
    std::unique_lock held(lock);
    schedulePublish(held);
}

void DebugEngine::schedulePublish(std::unique_lock<std::mutex>& held) {
    // A recursive program pushes and pops frames far faster than the main thread could show them:
    // while one publishing block waits in the main queue, later changes ride along with it.
    // The stack is shown at most once per publishing interval, so a long recursive run sends the main
    // thread a few blocks a second instead of one for every block it manages to run.
    if (publishQueued.load(std::memory_order_relaxed)) return;
    publishQueued.store(true, std::memory_order_relaxed);
    const std::uint64_t ticket = ++publishTicket;
    const auto sincePublished = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - lastPublished);
    const int wait = static_cast<int>(std::max<std::int64_t>(0, kPublishIntervalMs - sincePublished.count()));
    held.unlock();
    postToMainAfter(mainThread, wait, [alive = std::weak_ptr<DebugEngine*>(self), ticket] {
        if (std::shared_ptr<DebugEngine*> engine = alive.lock())
            (*engine)->notify((*engine)->publishQueuedFrames(ticket));
    });
}

bool DebugEngine::copyRunFrames(std::vector<FrameCopy>& frames) const {
    // A slot read twice with the same nonzero serial held that frame all along; when every slot
    // did, they all held together between the two passes.
    const auto depth = static_cast<std::size_t>(callDepth_.load(std::memory_order_acquire));
    frames.clear();
    for (std::size_t i = 0; i < depth; ++i) {
        const RunFrame& slot = runFrame(i);
        frames.push_back(FrameCopy{slot.serial.load(std::memory_order_acquire),
                                   slot.name.load(std::memory_order_relaxed),
                                   slot.line.load(std::memory_order_relaxed),
                                   slot.fileName.load(std::memory_order_relaxed)});
    }
    threadFence(std::memory_order_acquire);
    for (std::size_t i = 0; i < depth; ++i)
        if (frames[i].serial == 0 || runFrame(i).serial.load(std::memory_order_relaxed) != frames[i].serial)
            return false;
    // Popped slots keep their frames; a pop and a push again would have changed a serial.
    const auto depthAfter = static_cast<std::size_t>(callDepth_.load(std::memory_order_relaxed));
    if (depthAfter < depth) frames.resize(depthAfter);
    return true;
}

unsigned DebugEngine::publishQueuedFrames(std::uint64_t ticket) {
    std::lock_guard held(lock);
    if (ticket != publishTicket) return 0;
    // Cleared before the frames are read: a change after this point queues a new block.
    publishQueued.store(false, std::memory_order_relaxed);
    return publishFramesLocked();
}

unsigned DebugEngine::publishFrames() {
    // The queued block, if one waits, stays the one that counts: clearing publishQueued here would
    // let the run thread queue a second one, and every pause would add one more for the rest of the run.
    std::lock_guard held(lock);
    return publishFramesLocked();
}

unsigned DebugEngine::publishFramesLocked() {
    lastPublished = std::chrono::steady_clock::now();
    heavyBarrier();
    std::vector<FrameCopy> frames;
    bool copied = false;
    for (int attempt = 0; attempt < 4 && !copied; ++attempt)
        copied = copyRunFrames(frames);
    if (!copied) return 0;
    std::size_t keep = 0;
    while (keep < callStackSerials.size() && keep < frames.size() && callStackSerials[keep] == frames[keep].serial)
        ++keep;
    if (keep == callStackSerials.size() && keep == frames.size()) return 0;
    callStack_.resize(keep);
    callStackSerials.resize(keep);
    for (std::size_t i = keep; i < frames.size(); ++i) {
        const FrameCopy& frame = frames[i];
        callStack_.push_back(CallFrame{Uuid::make(), Symbol::fromIdentity(frame.name).str(), frame.line,
                                       Symbol::fromIdentity(frame.fileName).str()});
        callStackSerials.push_back(frame.serial);
    }
    return callStackChanged;
}

} // namespace tolvarine
