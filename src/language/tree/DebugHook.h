#pragma once
// What the interpreter asks of a step debugger, and the one word a debug run on the bytecode tests at
// every statement to know whether the debugger wants to see it.

#include "language/values/Symbol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tolvarine {

class Environment;
class MainThreadDispatcher;

// What the step debugger offers the interpreter; the debug engine implements it. Both checkpoint and
// pauseAtStop return true to go on and false when a stop was requested; they run on the run thread.
class DebugHook {
public:
    virtual ~DebugHook() = default;
    virtual bool checkpoint(std::int64_t line, const std::string& fileName, Environment& environment,
                            const std::set<std::int64_t>& breakpointLines) = 0;
    virtual bool pauseAtStop(std::int64_t line, const std::string& fileName, Environment& environment) = 0;
    // A call of `name` on `line` of `fileName` begins; the symbols live as long as the process.
    virtual void pushFrame(Symbol name, std::int64_t line, Symbol fileName) = 0;
    virtual void popFrame() = 0;
    // The number of frames pushed and not popped yet.
    virtual std::size_t frameDepth() const = 0;
    // A call in progress that was not pushed as it began: the bytecode's calls between its own bodies
    // push nothing until something needs their frames (Machine::reportEnteredFrames).
    struct EnteredFrame {
        Symbol name;
        std::int64_t line;
        Symbol fileName;
    };
    // Puts `frames` (oldest first) into the stack at `depth`, below the frames pushed since.
    virtual void insertFrames(std::size_t depth, const std::vector<EnteredFrame>& frames) = 0;
    virtual bool isDebugging() const = 0;
    virtual std::set<std::int64_t> breakpointLines(const std::string& fileName) = 0;
    // False while checkpoint would go on at every line that is not a breakpoint (no step pending, no
    // stop asked for): the interpreter then skips checkpoint where its file has no breakpoint. Any
    // thread may read it.
    bool wantsEveryStatement() const { return (pauseWord.load(std::memory_order_acquire) & kAttention) != 0; }
    // A debug run on the bytecode decides at every statement with one test of one word: the statement's
    // mask (pauseMask of its line) against pauseWord, which holds kAttention while checkpoint must see
    // every statement, the bit of each line class (the line modulo 62) that holds a breakpoint of the
    // running file, and kAlwaysSet. Only where the test passes does the run look closer (the line's own
    // breakpoint, the attention, the stop flag), so a run with nothing armed pays that test alone.
    static constexpr std::uint64_t kAttention = std::uint64_t(1) << 63;
    // A mask of kAlwaysSet alone passes the test everywhere (a statement the tree runs, before which the
    // register variables always move to the scope).
    static constexpr std::uint64_t kAlwaysSet = std::uint64_t(1) << 62;
    static constexpr std::uint64_t lineClassBit(std::int64_t line) {
        return std::uint64_t(1) << (std::uint64_t(line) % 62);
    }
    static constexpr std::uint64_t pauseMask(std::int64_t line) { return kAttention | lineClassBit(line); }
    bool mayPause(std::uint64_t mask) const {
        return (pauseWord.load(std::memory_order_relaxed) & mask) != 0;
    }
    // Where mayPause reads, which the bytecode keeps a loop's registers apart from (its page offset).
    const void* pauseWordPlace() const { return &pauseWord; }
    // Run thread: the line classes of the breakpoint lines that now apply (the interpreter's, whenever
    // they change).
    void markBreakpointLines(const std::set<std::int64_t>& lines) {
        std::uint64_t classes = kAlwaysSet;
        for (const std::int64_t line : lines)
            classes |= lineClassBit(line);
        // The attention is the debugger's to change, from any thread: it stays as it stands.
        std::uint64_t word = pauseWord.load(std::memory_order_relaxed);
        while (!pauseWord.compare_exchange_weak(word, (word & kAttention) | classes)) {
        }
    }
    // Called by the run pipeline before the first statement with the run's stop flag, so that a stop
    // also reaches the places where a program waits outside the debugger (module sleeps, input), and
    // with the GUI thread of the run's host (nullptr: none), where the debugger shows what it shows.
    virtual void runStarting(const std::shared_ptr<std::atomic<bool>>& stopFlag,
                             MainThreadDispatcher* mainThread) {
        (void)stopFlag;
        (void)mainThread;
    }

protected:
    // See wantsEveryStatement; an implementer that never clears it sees every statement. Any thread.
    void setAttention(bool on) {
        if (on)
            pauseWord.fetch_or(kAttention, std::memory_order_acq_rel);
        else
            pauseWord.fetch_and(~kAttention, std::memory_order_acq_rel);
    }

private:
    std::atomic<std::uint64_t> pauseWord{kAttention | kAlwaysSet};
};

} // namespace tolvarine
