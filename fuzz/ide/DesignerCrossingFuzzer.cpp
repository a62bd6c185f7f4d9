// Crosses typing, the designer's writes, Undo and Redo in both modes, tab switches, saves and a second
// window in a real main window, on a plan made from the bytes (tests/support/DesignerCrossing.h), and
// stops at the first check that fails: the plan, shortened to the steps it needs, goes to standard error
// before the abort, in the written form the bounded test keeps as a case.

#include "DesignerCrossing.h"
#include "TestSupport.h"

#include <QApplication>
#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Steps a plan takes at most: one byte or more each.
constexpr int kMostSteps = 60;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tolvarine::testing::usePrivateHome();
    // Never destroyed: the program's end must not take it down after Qt's own statics. It keeps a
    // reference to the fuzzer's argument count, which lives as long.
    static const QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarine::testing;
    ByteChoices choices(data, size);
    const CrossingPlan plan = makePlan(choices, int(std::min<std::size_t>(size / 2, kMostSteps)));
    const CrossingOutcome outcome = runCrossing(plan);
    if (!outcome.failed()) return 0;
    const CrossingPlan shortest = shortenCrossing(plan, outcome);
    const CrossingOutcome again = runCrossing(shortest);
    std::fprintf(stderr, "A check failed after step %zu of this plan:\n%s\n%s\n",
                 (again.failed() ? again : outcome).step + 1, describe(shortest).c_str(),
                 (again.failed() ? again : outcome).failure.c_str());
    std::abort();
}
