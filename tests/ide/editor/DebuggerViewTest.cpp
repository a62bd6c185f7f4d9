// The debugger panel driving real debug runs: its controls follow the engine's state, the pages show
// the paused program's variables (a huge array a chunk at a time), breakpoints and call stack, and the
// detail view shows one variable.

#include "ide/editor/DebuggerView.h"

#include "host/QtRunHost.h"
#include "ide/editor/BreakpointsPage.h"
#include "ide/editor/CallStackPage.h"
#include "ide/editor/Capsule.h"
#include "ide/editor/TypeBadge.h"
#include "ide/editor/VariableDetailView.h"
#include "ide/editor/VariablesModel.h"
#include "ide/editor/VariablesPage.h"
#include "language/run/RunPipeline.h"
#include "language/tree/Interpreter.h"
#include "stdlib/StandardModules.h"

#include <QClipboard>
#include <QFrame>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeView>
#include <atomic>

using namespace tolvarine;

namespace {

const char* const kProgram = "Function Inner(n)\n"                // 1
                             "  Return n * 2\n"                   // 2
                             "End Function\n"                     // 3
                             "Function Outer(n)\n"                // 4
                             "  Return Inner(n) + 1\n"            // 5
                             "End Function\n"                     // 6
                             "Var big As Array = Array()\n"       // 7
                             "For i = 0 To 99999\n"               // 8
                             "  big.Append(i)\n"                  // 9
                             "Next\n"                             // 10
                             "Var d As Dictionary = {\"k\": 1}\n" // 11
                             "Var r As Integer = Outer(20)\n"     // 12
                             "Print r\n";                         // 13

// A debug run of a program on its own thread, ended and waited for by the destructor.
class DebugRun {
public:
    // Fills in the whole request before the thread exists, because the thread reads it without a
    // lock. The breakpoint lines are read from the engine here, so a test adds its breakpoints
    // before it makes a DebugRun. The engine is started first, so it is already in a run when the
    // program reaches its first breakpoint.
    DebugRun(DebugEngine& engine, const char* source) : engine(engine) {
        request.source = source;
        request.output = [](const std::string&) {};
        request.registerModules = registerStandardModules;
        request.debugEngine = &engine;
        request.host = &host;
        request.breakpointLines = engine.breakpointLines("Main.code");
        // Holds on to the environment the interpreter ended with, so that the destructor can still
        // hand the final variables to the engine.
        request.whenEnded = [this](Interpreter& interpreter) { finalScope = interpreter.environment; };
        engine.start(false);
        thread = std::make_unique<RunThread>([this] {
            // The outcome is written before the flag is set, so whoever sees ended as true can
            // count on a complete outcome.
            outcome = runProgram(request);
            ended = true;
        });
    }
    // If a check fails while the program is paused, the test leaves the scope early, so a run that
    // has not ended is stopped here, since joining a paused thread would hang. The wait keeps
    // handling events while the program winds down. The engine hears of the end only after the
    // join, through runEnded, which is why the tests check the panel's final state after the block
    // that holds the run.
    ~DebugRun() {
        if (!ended) engine.stop();
        QTRY_VERIFY_WITH_TIMEOUT(ended.load(), 20000);
        thread->join();
        engine.runEnded(outcome.status, finalScope.get());
        // runEnded gets a bare pointer into this scope, so the reference is given up only after
        // that call.
        finalScope = nullptr;
    }
    bool hasEnded() const { return ended; }

private:
    // Not owned. The tests declare the engine and the view outside the block of the run, so both
    // outlive it.
    DebugEngine& engine;
    QtRunHost host;
    RunRequest request;
    RunOutcome outcome;
    EnvironmentRef finalScope;
    // Set on the run's thread and polled from the test's thread, hence atomic.
    std::atomic<bool> ended{false};
    std::unique_ptr<RunThread> thread;
};

// Checks that each of the four commands is enabled exactly when paused is true, so one helper
// serves both states. Stop is not among them, and the tests check it separately.
bool enabledOnlyWhenPaused(DebuggerView& view, bool paused) {
    for (DebuggerCommand c : {DebuggerCommand::continueRun, DebuggerCommand::stepOver,
                              DebuggerCommand::stepInto, DebuggerCommand::stepOut})
        if (view.commandButton(c).isEnabled() != paused) return false;
    return true;
}

} // namespace

// Tests of the debugger panel at three depths. Two of them run kProgram through DebugRun and steer
// it with the panel's own buttons, others change the engine's breakpoints or variables directly
// with no program running, and the rest check a detail view or the badge functions alone. The
// panel is reached through its accessors, and mouse clicks are aimed at rectangles the views
// report, so tests that click into a list or tree show the window first.
class DebuggerViewTest : public QObject {
    Q_OBJECT
private slots:
    void beforeAnyRunEverythingIsOffAndTheListsAreEmpty() {
        DebugEngine engine;
        DebuggerView view(engine, "Main.code");
        QCOMPARE(view.stateBadge().text(), QString("Ready"));
        QCOMPARE(view.stateBadge().iconName(), QString("circle"));
        QVERIFY(enabledOnlyWhenPaused(view, false));
        QVERIFY(!view.commandButton(DebuggerCommand::stop).isEnabled());
        QVERIFY(view.pausedBadge().isHidden());
        QVERIFY(view.variablesPage().showsPlaceholder());
        QVERIFY(view.breakpointsPage().showsPlaceholder());
        QVERIFY(view.callStackPage().showsPlaceholder());
        // The line field is still empty, and the add button needs some text in it.
        QVERIFY(!view.breakpointsPage().addButton().isEnabled());
        QCOMPARE(view.commandButton(DebuggerCommand::stepOver).toolTip(), QString("Step Over (F6)"));
    }

    void aDebugRunPausesStepsAndFinishes() {
        DebugEngine engine;
        engine.addBreakpoint("Main.code", 2);
        DebuggerView view(engine, "Main.code");
        view.resize(640, 360);
        view.show();
        {
            // The inner block ends the run at a known point: its closing brace runs the
            // destructor, which reports the end to the engine before the Finished checks below.
            DebugRun run(engine, kProgram);
            QTRY_VERIFY_WITH_TIMEOUT(engine.state().isPaused(), 20000);
            QCOMPARE(view.stateBadge().text(), QString("Paused"));
            QVERIFY(!view.pausedBadge().isHidden());
            QCOMPARE(view.pausedBadge().text(), QString("Line 2"));
            QVERIFY(enabledOnlyWhenPaused(view, true));
            QVERIFY(view.commandButton(DebuggerCommand::stop).isEnabled());

            // Call stack: Inner called by Outer, innermost first.
            CallStackModel& frames = view.callStackPage().model();
            QCOMPARE(frames.rowCount(), 2);
            QCOMPARE(frames.index(0).data().toString(), QString("Inner"));
            QCOMPARE(frames.index(1).data().toString(), QString("Outer"));
            QCOMPARE(frames.index(0).data(CallStackModel::LineRole).toLongLong(), 5);

            // Variables: the huge array shows its first rows and counts the rest.
            VariablesModel& variables = view.variablesPage().model();
            // Looked up by name, so the test does not depend on the order of the variables.
            QModelIndex big;
            for (int i = 0; i < variables.rowCount(); ++i)
                if (variables.index(i, 0).data().toString() == "big") big = variables.index(i, 0);
            QVERIFY(big.isValid());
            QVERIFY(variables.hasChildren(big));
            QCOMPARE(variables.rowCount(big), 0); // nothing made before it is opened
            view.variablesPage().tree().expand(big);
            // One chunk of elements plus the row that counts the rest. With 99,800 of 100,000 left
            // over, a chunk is 200 elements, so they take rows 0 to 199 and the "more" row is row
            // 200.
            QCOMPARE(variables.rowCount(big), int(VariablesModel::kChunk) + 1);
            QModelIndex more = variables.index(int(VariablesModel::kChunk), 0, big);
            QVERIFY(variables.isMoreRow(more));
            QCOMPARE(more.data(VariablesModel::ValueRole).toString(), QString("99,800 more of 100,000"));
            // The array's own row shows a shortened text, not all 100,000 elements written out.
            QVERIFY(big.data(VariablesModel::ValueRole).toString().size() < 1100);
            // A click on the "more" row makes the next chunk.
            QTreeView& tree = view.variablesPage().tree();
            // Row 200 lies far below the visible part of a panel this low, and a click on a row
            // outside the viewport would miss it.
            tree.scrollTo(more);
            QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(more).center());
            // The new elements take the place of the "more" row, and a new one follows them: 400
            // elements and one row, 401 in all, with the last element at row 399.
            QCOMPARE(variables.rowCount(big), 2 * int(VariablesModel::kChunk) + 1);
            QCOMPARE(variables.index(399, 0, big).data().toString(), QString("[399]"));

            view.commandButton(DebuggerCommand::stepInto).click();
            // The engine may still report the old pause just after the click, so this first waits
            // until that pause is over. A step can also finish between two polls, and then only
            // the changed line shows that it happened. Without this wait the next one could
            // succeed on the old pause.
            QTRY_VERIFY_WITH_TIMEOUT(!engine.state().isPaused() || engine.currentLine() != 2, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(engine.state().isPaused(), 20000);
            QVERIFY(enabledOnlyWhenPaused(view, true));
            // The indexes big and more date from before this rebuild and must not be used from
            // here on.
            for (int i = 0; i < variables.rowCount(); ++i) // rebuilt: nothing is open
                QCOMPARE(variables.rowCount(variables.index(i, 0)), 0);

            // Inner is called only once, so its breakpoint is not met again and the program runs
            // to its end.
            view.commandButton(DebuggerCommand::continueRun).click();
            QTRY_VERIFY_WITH_TIMEOUT(run.hasEnded(), 20000);
        }
        QCOMPARE(view.stateBadge().text(), QString("Finished"));
        QCOMPARE(view.stateBadge().iconName(), QString("checkmark.circle.fill"));
        QVERIFY(enabledOnlyWhenPaused(view, false));
        QVERIFY(!view.commandButton(DebuggerCommand::stop).isEnabled());
        QVERIFY(view.callStackPage().showsPlaceholder());
        QVERIFY(!view.variablesPage().showsPlaceholder()); // the final variables
    }

    void stopWhilePausedEndsTheRunAndReturnsToReady() {
        DebugEngine engine;
        engine.addBreakpoint("Main.code", 13);
        DebuggerView view(engine, "Main.code");
        {
            DebugRun run(engine, kProgram);
            QTRY_VERIFY_WITH_TIMEOUT(engine.state().isPaused(), 20000);
            QVERIFY(view.callStackPage().showsPlaceholder()); // paused outside any function
            view.commandButton(DebuggerCommand::stop).click();
            QTRY_VERIFY_WITH_TIMEOUT(run.hasEnded(), 20000);
        }
        // A stopped run goes back to Ready and leaves no variables, while a finished one keeps its
        // final variables on show.
        QCOMPARE(view.stateBadge().text(), QString("Ready"));
        QVERIFY(!view.commandButton(DebuggerCommand::stop).isEnabled());
        QVERIFY(view.variablesPage().showsPlaceholder());
    }

    void breakpointLineFieldAcceptsOnlyPositiveWholeNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qlonglong>("line"); // 0: nothing is added and the field keeps its text
        QTest::newRow("plain") << "12" << 12LL;
        QTest::newRow("plus sign") << "+7" << 7LL;
        QTest::newRow("leading zeros") << "007" << 7LL;
        QTest::newRow("space before") << " 7" << 0LL;
        QTest::newRow("letters") << "7a" << 0LL;
        QTest::newRow("negative") << "-3" << 0LL;
        QTest::newRow("zero") << "0" << 0LL;
        // Too large for a signed 64-bit line number, so it is refused, not cut down to the largest
        // value, which the next-but-one check of the limit accepts as it is.
        QTest::newRow("twenty digits") << "12345678901234567890" << 0LL;
        QTest::newRow("largest") << "9223372036854775807" << 9223372036854775807LL;
        QTest::newRow("lone sign") << "+" << 0LL;
        QTest::newRow("space only") << " " << 0LL;
    }
    void breakpointLineFieldAcceptsOnlyPositiveWholeNumbers() {
        QFETCH(QString, typed);
        QFETCH(qlonglong, line);
        DebugEngine engine;
        DebuggerView view(engine, "Main.code");
        BreakpointsPage& page = view.breakpointsPage();
        page.lineField().setText(typed);
        QVERIFY(page.addButton().isEnabled()); // a field holding only spaces is not empty
        QTest::keyClick(&page.lineField(), Qt::Key_Return);
        if (line == 0) {
            QVERIFY(engine.breakpoints().empty());
            QCOMPARE(page.lineField().text(), typed);
        } else {
            QCOMPARE(engine.breakpoints().size(), 1u);
            QCOMPARE(engine.breakpoints()[0].line, line);
            QCOMPARE(engine.breakpoints()[0].fileName, std::string("Main.code"));
            QVERIFY(page.lineField().text().isEmpty());
            QVERIFY(!page.showsPlaceholder());
        }
    }

    void breakpointRowsSwitchAndRemoveAndDuplicatesAreIgnored() {
        DebugEngine engine;
        DebuggerView view(engine, "Main.code");
        view.resize(500, 300);
        view.show();
        view.selectTab(DebuggerView::breakpointsTab);
        BreakpointsPage& page = view.breakpointsPage();
        for (const char* typed : {"12", "5", "12"}) {
            page.lineField().setText(typed);
            page.addBreakpointFromInput();
            QVERIFY(page.lineField().text().isEmpty()); // a duplicate empties the field too
        }
        view.setCurrentFileName("Lib.code");
        page.lineField().setText("12");
        page.addBreakpointFromInput();
        // A breakpoint is identified by file and line together. Typing 12, 5 and 12 for Main.code
        // adds two, and 12 for Lib.code is a third. They stay in the order they were added, so 12
        // comes before 5 and Lib.code is last.
        QCOMPARE(engine.breakpoints().size(), 3u);
        QCOMPARE(engine.breakpoints()[2].fileName, std::string("Lib.code"));

        QListView& list = page.list();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QRect first = list.visualRect(list.model()->index(0, 0));
        // The switch is hit 18 pixels in from the row's left edge, and the remove button further
        // down 20 pixels in from the right. Both offsets follow the row's drawn layout and must
        // change with it.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(first.left() + 18, first.center().y()));
        QVERIFY(!engine.breakpoints()[0].isEnabled);
        QCOMPARE(engine.breakpoints()[0].line, 12); // keeps its place
        page.lineField().setText("12");
        // Back to Main.code before adding, or the entry would repeat the Lib.code breakpoint and
        // say nothing about the one switched off.
        view.setCurrentFileName("Main.code");
        page.addBreakpointFromInput();
        QVERIFY(!engine.breakpoints()[0].isEnabled); // adding it again leaves it off
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(first.left() + 18, first.center().y()));
        QVERIFY(engine.breakpoints()[0].isEnabled);
        // The first row is removed each time and the others move up, so its rectangle is asked for
        // again on every pass.
        for (int i = 0; i < 3; ++i) {
            QRect row = list.visualRect(list.model()->index(0, 0));
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                              QPoint(row.right() - 20, row.center().y()));
        }
        QVERIFY(engine.breakpoints().empty());
        QVERIFY(page.showsPlaceholder());
    }

    // The chosen tab is recognised by its tint: its background has some opacity, while the other
    // one is fully transparent.
    void tabsSwitchPagesAndTintTheChosenTab() {
        DebugEngine engine;
        DebuggerView view(engine, "Main.code");
        QCOMPARE(view.tabButton(0).background().alpha() > 0, true);
        QTest::mouseClick(&view.tabButton(1), Qt::LeftButton);
        QCOMPARE(view.selectedTab(), 1);
        QCOMPARE(view.tabButton(0).background().alpha(), 0);
        QVERIFY(view.tabButton(1).background().alpha() > 0);
        QCOMPARE(view.tabButton(1).text(), QString("Breakpoints"));
    }

    // Badges take the first two letters of the type, except Fn for Function and Nl for Nil.
    // Dictionary is the one type here whose colour differs between the list and the detail view.
    // Names are matched exactly, so "string" counts as a class name and gets the class colour.
    void typeBadgesOfTheListAndTheDetail_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("listColor");
        QTest::addColumn<int>("detailColor");
        QTest::newRow("String") << "String"
                                << "St" << int(NamedColor::green) << int(NamedColor::green);
        QTest::newRow("Integer") << "Integer"
                                 << "In" << int(NamedColor::blue) << int(NamedColor::blue);
        QTest::newRow("Dictionary") << "Dictionary"
                                    << "Di" << int(NamedColor::indigo) << int(NamedColor::teal);
        QTest::newRow("Function") << "Function"
                                  << "Fn" << int(NamedColor::pink) << int(NamedColor::pink);
        QTest::newRow("Nil") << "Nil"
                             << "Nl" << int(NamedColor::gray) << int(NamedColor::gray);
        QTest::newRow("class") << "Point"
                               << "Po" << int(NamedColor::indigo) << int(NamedColor::indigo);
        QTest::newRow("one letter class") << "P"
                                          << "P" << int(NamedColor::indigo) << int(NamedColor::indigo);
        QTest::newRow("case matters") << "string"
                                      << "st" << int(NamedColor::indigo) << int(NamedColor::indigo);
    }
    void typeBadgesOfTheListAndTheDetail() {
        QFETCH(QString, type);
        QFETCH(QString, badge);
        QFETCH(int, listColor);
        QFETCH(int, detailColor);
        QCOMPARE(variableTypeAbbreviation(type), badge);
        QCOMPARE(detailTypeAbbreviation(type), badge);
        QCOMPARE(int(variableTypeColor(type)), listColor);
        QCOMPARE(int(detailTypeColor(type)), detailColor);
    }

    void detailViewShowsTwoLevelsOfPartsOrTheWholeValue() {
        auto row = [](const QListView* list, int i) { return list->model()->index(i, 0); };
        // An array of 1, "a" and [2, 3].
        TolvarineValue nested =
            TolvarineValue::makeArray({TolvarineValue::makeInteger(2), TolvarineValue::makeInteger(3)});
        VariableDetailView array(InspectedVariable::make(
            "xs", TolvarineValue::makeArray(
                      {TolvarineValue::makeInteger(1), TolvarineValue::makeText("a"), nested})));
        QListView* list = array.elements();
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 5);
        QStringList names;
        for (int i = 0; i < 5; ++i)
            names << row(list, i).data().toString() + "@" +
                         row(list, i).data(DetailRowsModel::LevelRole).toString();
        // All parts of the first level come before those of the second, so the two elements of the
        // nested array follow "[2]" and start again at "[0]" with level 2.
        QCOMPARE(names, (QStringList{"[0]@1", "[1]@1", "[2]@1", "[0]@2", "[1]@2"}));
        QCOMPARE(row(list, 2).data(DetailRowsModel::TypeNameRole).toString(), QString("Array"));

        // Dictionary keys sorted; empty containers say so.
        Dictionary entries;
        // Set as b and then a, so that finding a in the first row cannot come from the order of
        // insertion.
        entries.set("b", TolvarineValue::makeInteger(1));
        entries.set("a", TolvarineValue::makeInteger(2));
        VariableDetailView dictionary(InspectedVariable::make("d", TolvarineValue::makeDictionary(entries)));
        QCOMPARE(row(dictionary.elements(), 0).data().toString(), QString("a"));
        QVERIFY(VariableDetailView(InspectedVariable::make("e", TolvarineValue::makeArray())).showsEmpty());
        QVERIFY(VariableDetailView(InspectedVariable::make(
                                       "o", TolvarineValue::makeObject(TolvarineInstance::make("Empty"))))
                    .showsEmpty());

        // A simple value shows its whole text, selectable, however long.
        std::string longText(5000, 'x');
        VariableDetailView text(InspectedVariable::make("s", TolvarineValue::makeText(longText)));
        QVERIFY(text.valueText());
        QCOMPARE(text.valueText()->text().size(), 5000);
        QVERIFY(text.valueText()->isReadOnly());
        QVERIFY(text.valueText()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(text.maximumHeight() <= 400);
        QCOMPARE(text.width(), 320);

        // A huge array: the first chunk, more as the list is scrolled.
        std::vector<TolvarineValue> items(100000, TolvarineValue::makeInteger(7));
        VariableDetailView huge(InspectedVariable::make("big", TolvarineValue::makeArray(std::move(items))));
        // Unlike the variables tree, this list has no "more" row: the count is exactly one chunk,
        // and the model offers the rest through canFetchMore, which a list view asks as it
        // scrolls.
        QCOMPARE(huge.elements()->model()->rowCount(), int(DetailRowsModel::kChunk));
        QVERIFY(huge.elements()->model()->canFetchMore({}));
    }

    // A text of one line of 200,000 characters is held in pieces no longer than a line of the view, so
    // the view lays out the lines it shows, not the whole line; a copy gives the text itself, whole or a
    // part of it across pieces, its own line ends kept ("\r\n" one break) and a character of two code
    // units never split.
    void aLongTextIsLaidOutByPiecesAndCopiedWhole() {
        // Four bytes in UTF-8, which become two code units in a QString, so 50,000 of them make
        // 100,000 units and a careless cut could fall inside one.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x99\x82");
        struct Case {
            QString whole;
            int blocks; // at least
            QString
                partOne; // the selection from the third character of the first block to the end of the second
        };
        const Case cases[] = {
            {QString(200000, QLatin1Char('y')), 1000, {}},
            {QStringLiteral("first\r\nsecond\n\n") + emoji.repeated(50000) + QStringLiteral("\n"), 1000,
             QStringLiteral("rst\r\nsecond")},
        };
        for (const Case& c : cases) {
            VariableDetailView view(
                InspectedVariable::make("t", TolvarineValue::makeText(c.whole.toStdString())));
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            WrappedValueText* shown = view.valueText();
            QVERIFY(shown);
            QCOMPARE(shown->text(), c.whole);
            // The bound follows from the length check below. With fewer than 100 units in a block,
            // 200,000 characters need at least 2,021 blocks and the emoji line at least 1,011.
            QVERIFY(shown->blockCount() > c.blocks);
            int longest = 0;
            for (QTextBlock block = shown->document()->begin(); block.isValid(); block = block.next()) {
                longest = std::max(longest, int(block.text().size()));
                // A block ending in a high surrogate would mean the cut had split a pair.
                QVERIFY(block.text().isEmpty() || !block.text().back().isHighSurrogate());
            }
            QVERIFY2(longest < 100, qPrintable(QString::number(longest)));
            // A piece fits its line of the view.
            QTextBlock first = shown->document()->begin();
            QCOMPARE(first.layout()->lineCount(), 1);

            // Emptied first, so the text compared below can only come from this copy.
            QApplication::clipboard()->clear();
            shown->selectAll();
            shown->copy();
            // Pieces are separate blocks of the document, and an ordinary copy would put a line
            // end between them. The copied text must have only the line ends of the value itself.
            QCOMPARE(QApplication::clipboard()->text(), c.whole);

            QTextCursor part(first);
            part.setPosition(first.position() + 2);
            // A block's length counts its separator, so one less is the end of its text.
            part.setPosition(first.next().position() + first.next().length() - 1, QTextCursor::KeepAnchor);
            shown->setTextCursor(part);
            const qsizetype piece = first.text().size();
            // With no line ends, the first two pieces are equally long, and the selection runs
            // from character 2 to the end of the second. For pieces of 50 that is 98 characters,
            // from 2 to 99. The other case names its text outright, since its "\r\n" is one step
            // in the document but two characters in the copy.
            const QString expected = c.partOne.isEmpty() ? c.whole.mid(2, 2 * piece - 2) : c.partOne;
            QCOMPARE(shown->selectedText(), expected);
            shown->copy();
            QCOMPARE(QApplication::clipboard()->text(), expected);
        }
    }

    void aClickOnAVariableOpensItsDetail() {
        DebugEngine engine;
        DebuggerView view(engine, "Main.code");
        view.resize(600, 300);
        view.show();
        EnvironmentRef scope = Environment::make();
        scope->define(Symbol::intern("x"), TolvarineValue::makeInteger(42));
        // No program runs here: the scope goes straight to the engine's inspector, and the panel
        // shows what that holds.
        engine.variableInspector().update(*scope);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTreeView& tree = view.variablesPage().tree();
        QRect first = tree.visualRect(tree.model()->index(0, 0));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(view.selectedVariable());
        QCOMPARE(view.selectedVariable()->name, std::string("x"));
        QVERIFY(view.isDetailShown());
        auto* detail = view.detailPopup()->findChild<VariableDetailView*>();
        QVERIFY(detail);
        QCOMPARE(detail->valueText()->toPlainText(), QString("42"));
        view.detailPopup()->hide();
        QVERIFY(!view.isDetailShown());
        QVERIFY(view.selectedVariable()); // dismissing keeps the choice

        // A panel at the bottom of the screen: the detail of a long text is lifted to stay on it whole.
        const QRect screen = view.screen()->availableGeometry();
        // QRect's bottom is the last row inside it, hence the added 1. On a screen covering 0 to
        // 999, a frame 300 high is moved to 700 and ends exactly at 999.
        view.move(view.x(), screen.bottom() - view.frameGeometry().height() + 1);
        scope->define(Symbol::intern("y"), TolvarineValue::makeText(std::string(20000, 'y')));
        engine.variableInspector().update(*scope);
        // The same scope now holds both variables, so y is in the second row once the tree has
        // caught up.
        QTRY_VERIFY(tree.model()->rowCount() == 2);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                          tree.visualRect(tree.model()->index(1, 0)).center());
        QVERIFY(view.isDetailShown());
        // The popup must be tall for the next check to mean something, as a low one might fit
        // without being lifted.
        QVERIFY(view.detailPopup()->height() > 200);
        QVERIFY(screen.contains(view.detailPopup()->frameGeometry()));
    }
};

// Supplies the main function with the QApplication that widgets and the clipboard need.
QTEST_MAIN(DebuggerViewTest)
#include "DebuggerViewTest.moc"
