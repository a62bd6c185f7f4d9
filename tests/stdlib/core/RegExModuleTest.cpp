// A regular expression that backtracks for ages still ends with the run's stop.
#include "ModuleRun.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using namespace std::chrono_literals;

TEST(RegExModule, TheRunsStopInterruptsAMatchThatWouldTakeAges) {
    // Nested repetition against a text that almost matches: exponential backtracking.
    for (const char* call : {"RegEx.IsMatch", "RegEx.Match", "RegEx.Split"}) {
        auto run = testing::runWithModules(
            std::string("Var t As String = \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac\"\n"
                        "Print ") +
                call + "(t, \"^(a+)+b\")\nPrint \"not reached\"\n",
            testing::stoppedAfter(200ms));
        EXPECT_EQ(run.outcome.status, RunOutcome::Status::stopped) << call;
        EXPECT_EQ(run.output, "") << call;
        EXPECT_LT(run.secondsAfterStop, 5.0) << call;
    }
}

} // namespace
} // namespace tolvarine
