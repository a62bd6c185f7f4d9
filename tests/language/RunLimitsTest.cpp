// Runs that meet the limits of the machine or of their input: memory running out inside a statement, and
// a main file that is not UTF-8 text.
#include "ProgramToItsEnd.h"
#include "language/run/RunPipeline.h"
#include "language/tree/Interpreter.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvarine;
using tolvarine::testing::FinishedRun;
using tolvarine::testing::runToItsEnd;

namespace {

#if !defined(__SANITIZE_ADDRESS__)
// The address space this process has mapped, in bytes (for the address-space limit, which the address
// sanitizer's shadow memory leaves no room for).
std::size_t mappedBytes() {
    std::size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * std::size_t(::sysconf(_SC_PAGESIZE));
}
#endif

} // namespace

TEST(RunLimitsTest, AMainFileThatIsNotUtf8IsRefusedLikeAnImport) {
    FinishedRun r = runToItsEnd("Print \"before\"\nPrint \"caf\xE9\"\n");
    EXPECT_EQ(r.outcome.status, RunOutcome::Status::failed);
    EXPECT_EQ(r.outcome.errorText, "File Error: Cannot read 'Main.code' as UTF-8 text");
    EXPECT_EQ(r.output, "");
}

// In a child process whose address space is limited to a little more than it has, so the program's large
// texts cannot all be made. The error is caught by Try, the program goes on, and the run ends normally.
TEST(RunLimitsTest, AFailedAllocationIsACatchableOutOfMemoryErrorAtItsLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps terabytes of shadow memory: no address-space limit fits";
#else
    const std::string program = "Var parts As Array = []\n"
                                "Try\n"
                                "  For i = 1 To 10\n"
                                "    parts.Append(\"ab\".Repeat(100000000))\n"
                                "  Next\n"
                                "Catch e\n"
                                "  Print e\n"
                                "End Try\n"
                                "Print parts.Count < 10\n"
                                "parts = []\n"
                                "Print \"ab\".Repeat(1000).Length\n";
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        const rlim_t limit = mappedBytes() + (rlim_t(384) << 20);
        const rlimit space{limit, limit};
        if (::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(2);
        FinishedRun r = runToItsEnd(program);
        std::string report =
            r.output +
            (r.outcome.status == RunOutcome::Status::finished ? "finished\n" : r.outcome.errorText);
        if (::write(pipeEnds[1], report.data(), report.size()) != ssize_t(report.size())) ::_exit(3);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, "Runtime Error (line 4): Out of memory\nTrue\n2000\nfinished\n");
#endif
}

// A stop asked for while Sort runs ends the sort, and the run, at once: the array is left as it was. The
// program asks for the stop itself, in the statement that sorts, so the stop always falls inside Sort.
TEST(RunLimitsTest, TheStopEndsASortUnderWayAndLeavesTheArrayAsItWas) {
    // The loop's body that fills the array, and its first element.
    const std::pair<const char*, const char*> cases[] = {
        {"a.Append(\"w\" + ((i * 7919) Mod 200000))", "w7919"}, // texts
        {"a.Append((i * 7919) Mod 200000)", "7919"},             // packed integers
        {"a.Append(((i * 7919) Mod 200000) + 0.5)", "7919.5"},   // packed doubles
        {"If i Mod 2 = 0 Then\n    a.Append(0.5)\n  Else\n    a.Append((i * 7919) Mod 200000)\n  End If",
         "7919"}, // integers and doubles
    };
    for (const auto& [element, first] : cases) {
        for (const RunRequest::Engine engine : {RunRequest::Engine::tree, RunRequest::Engine::bytecode}) {
            RunRequest request;
            request.engine = engine;
            request.registerModules = [](Interpreter& interpreter) {
                interpreter.globals->define(Symbol::intern("StopHere"),
                                            TolvarineValue::makeCallable("StopHere", 0, [](Arguments, Interpreter& in) {
                                                in.stopFlag()->store(true);
                                                return TolvarineValue::makeInteger(0);
                                            }));
            };
            std::string kept;
            request.whenEnded = [&kept](Interpreter& interpreter) {
                const TolvarineValue* a = interpreter.globals->lookup(Symbol::intern("a"));
                if (a && a->isArray() && a->arrayCount() > 0) kept = a->arrayElement(0).description();
            };
            FinishedRun r = runToItsEnd(std::string("Var a As Array = []\nFor i = 1 To 200000\n  ") + element +
                                            "\nNext\nVar n As Integer = StopHere() + a.Sort().Count\nPrint n\n",
                                        request);
            EXPECT_EQ(r.outcome.status, RunOutcome::Status::stopped) << element << r.outcome.errorText;
            EXPECT_EQ(r.output, "") << element;
            EXPECT_EQ(kept, first) << element;
        }
    }
}
