// The paths that cross in a form file, crossed at random in a real main window (see DesignerCrossing.h):
// typing, the designer's writes, Undo and Redo in both modes, tab switches, saves and a second window, on
// files with every kind of line end and a byte-order mark. The plans that once failed are kept as cases;
// a longer run is the fuzz target fuzz/ide/DesignerCrossingFuzzer.cpp.

#include "DesignerCrossing.h"

#include "TestSupport.h"

#include <QApplication>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace tolvarine::testing;

namespace {

// The sanitizers make each step many times slower: fewer plans there, the same first seeds.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kPlans = 8;
#else
constexpr std::uint64_t kPlans = 30;
#endif
constexpr int kSteps = 30;

// The steps of each plan: kSteps, or TOLVARINE_CROSSING_STEPS for a longer local run.
int stepCount() {
    const int steps = qEnvironmentVariableIntValue("TOLVARINE_CROSSING_STEPS");
    return steps > 0 ? steps : kSteps;
}

// The seeds to run: 1 .. kPlans, or TOLVARINE_CROSSING_SEEDS="first-last" for a longer local run.
std::pair<std::uint64_t, std::uint64_t> seedRange() {
    std::pair<std::uint64_t, std::uint64_t> range{1, kPlans};
    if (const char* text = std::getenv("TOLVARINE_CROSSING_SEEDS")) {
        unsigned long long first = 0, last = 0;
        if (std::sscanf(text, "%llu-%llu", &first, &last) == 2 && first >= 1 && first <= last)
            range = {first, last};
    }
    return range;
}

QByteArray report(const CrossingPlan& plan, const CrossingOutcome& outcome) {
    return QByteArray::fromStdString("after step " + std::to_string(outcome.step + 1) + " of \"" +
                                     describe(plan) + "\": " + outcome.failure);
}

} // namespace

class DesignerCrossingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void planComesFromItsSeedOrBytesAloneAndReadsBack() {
        SeededChoices a(7), b(7), c(8);
        const CrossingPlan first = makePlan(a, 20);
        QCOMPARE(describe(makePlan(b, 20)), describe(first));
        QVERIFY(describe(makePlan(c, 20)) != describe(first));
        const auto back = planFromText(describe(first));
        QVERIFY(back);
        QCOMPARE(describe(*back), describe(first));
        QVERIFY(!planFromText("dos: undo"));
    }

    // Plans that once failed, shortened to the steps they need.
    void keptCases_data() {
        QTest::addColumn<QString>("plan");
        QTest::newRow("a control added after a call continued past a comment line goes after the call")
            << QStringLiteral("lf: delete 4; type 0 13; add 0");
        QTest::newRow("undo after typing keeps CR LF")
            << QStringLiteral("crlf: type 0 1; form 0; drag 1 10 10; undo");
        QTest::newRow("the designer's Undo stops at the typing")
            << QStringLiteral("lf: form 0; add 0; code; type 0 3; form 0; undo; undo; code; undo; undo");
        QTest::newRow("history kept across a tab switch")
            << QStringLiteral("bom-crlf: type 1 2; switch; switch; undo; form 0; drag 0 5 5; switch; switch; "
                              "form 0; undo; redo; roundtrip");
        QTest::newRow("lone CR ends through a save")
            << QStringLiteral("cr: type 4 5; save; form 1; add 1; undo; redo; code; roundtrip");
        QTest::newRow("the window's line typed away: no designer to write with")
            << QStringLiteral("crlf: switch; delete 1; type 5 0; rename 4");
        QTest::newRow("Redo is not offered for a designer step the typing dropped")
            << QStringLiteral("lf: resize 7 -1 -13; undo; switch; switch; type 2 0; undo; row 2 7; redo");
        QTest::newRow("a round trip in the designer over a code Undo not saved")
            << QStringLiteral("crlf: add 0; delete 0; code; undo; row 2 7; roundtrip");
        QTest::newRow("Ctrl+Z and Edit > Undo on the style editor and Project Settings leave the code")
            << QStringLiteral(
                   "lf: type 0 1; styles; undo; undo; redo; settings; undo; redo; save; code; undo");
        QTest::newRow("a page over the designer: its write stays through Undo and the save before a run")
            << QStringLiteral(
                   "bom-crlf: form 0; add 1; styles; undo; save; settings; undo; save; form 0; undo");
    }
    void keptCases() {
        QFETCH(QString, plan);
        const auto parsed = planFromText(plan.toStdString());
        QVERIFY(parsed);
        const CrossingOutcome outcome = runCrossing(*parsed);
        QVERIFY2(!outcome.failed(), report(*parsed, outcome).constData());
    }

    // Plans that once failed only because a designer write changed the body of a handler it kept.
    void keptHandlerCases_data() {
        QTest::addColumn<QString>("plan");
        QTest::newRow("deleting a control keeps the handler's statement on it")
            << QStringLiteral("lf: add 3; delete 4");
        QTest::newRow("a picked background colour leaves the handler's colour")
            << QStringLiteral("crlf: row 1 1");
        QTest::newRow("Resizable switched on leaves the handler's Resizable")
            << QStringLiteral("lf: row 2 0");
    }
    void keptHandlerCases() {
        QFETCH(QString, plan);
        const auto parsed = planFromText(plan.toStdString());
        QVERIFY(parsed);
        QVERIFY2(!runCrossing(*parsed, false).failed(), "fails for another reason than handler bodies");
        const CrossingOutcome outcome = runCrossing(*parsed);
        QVERIFY2(!outcome.failed(), report(*parsed, outcome).constData());
    }

    void seededPlans() {
        const auto [first, last] = seedRange();
        for (std::uint64_t seed = first; seed <= last; ++seed) {
            SeededChoices choices(seed);
            const CrossingPlan plan = makePlan(choices, stepCount());
            const CrossingOutcome outcome = runCrossing(plan);
            if (!outcome.failed()) continue;
            const CrossingPlan shortest = shortenCrossing(plan, outcome);
            const CrossingOutcome again = runCrossing(shortest);
            QFAIL(QByteArray("seed " + QByteArray::number(qulonglong(seed)) +
                             ", shortened: " + report(shortest, again.failed() ? again : outcome))
                      .constData());
        }
    }
};

int main(int argc, char** argv) {
    usePrivateHome();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    DesignerCrossingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DesignerCrossingTest.moc"
