// The code overview's real widgets against a window's state: the sections its text calls for, the
// statistics cells, the figures worked out away from typing, and the run-time variables after a real run
// and at a debugger pause.

#include "ide/inspector/CodeOverviewView.h"

#include "TestSupport.h"
#include "ide/inspector/InspectorView.h"
#include "ide/inspector/OverviewCells.h"
#include "ide/state/AppSettings.h"
#include "ide/state/AppState.h"
#include "language/debugger/DebugEngine.h"
#include "stdlib/StandardModules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <memory>

using namespace tolvarine;
using Section = CodeOverviewView::Section;
using Stat = CodeOverviewView::Stat;

namespace {

// Drives CodeOverviewView, and the InspectorView panel that holds it, through a real AppState and
// checks what the widgets show. Tests change the editor or run a program through the state.
// Figures for a text are worked out in the background, so tests wait with settle() before reading
// them, while the file name, path, runtime and error cells are read straight after a change.
// Run-time variables come from real runs and pauses, so those tests wait for the run or for a
// listed name. kCeiling bounds these waits; as a Qt timeout it is one minute, reached only when
// something fails.
constexpr int kCeiling = 60000;

// Several tests count on this exact text: nine lines and a final line feed make 10 lines, the Var
// and For lines make two features, Math, FileAndFolder and Form make three modules, and there is
// one path and one form with one button. A change here changes those expected figures too.
const char* const kProgram = "Var count As Integer = 3\n"
                             "Var title As String = \"Hello\"\n"
                             "Var ratio As Double = 0.5\n"
                             "Var main As Object = Form.Window(\"Main\", 400, 300)\n"
                             "main.AddButton(\"ok\", 10, 10)\n"
                             "For i = 1 To count\n"
                             "  Print Math.Abs(i)\n"
                             "Next\n"
                             "Var path As String = FileAndFolder.GetFileName(\"/tmp/data.txt\")\n";

// A window's state with its own settings, the standard library and a panel-wide overview.
struct Fixture {
    // Members are destroyed in reverse order, and this order relies on it: the view goes before
    // the state it watches, the state before the settings it was given as a raw pointer, and the
    // folder that holds the settings last.
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<AppState> state;
    std::unique_ptr<CodeOverviewView> view;

    // The text is set before the view is made, so the first figures are already those of the text,
    // and settle() lets a test start with them shown. The settings live in the temporary folder,
    // apart from the user's own.
    explicit Fixture(const QString& text = QString()) {
        settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("user/Tolvarine IDE")));
        AppStateOptions options;
        options.settings = settings.get();
        options.registerModules = registerStandardModules;
        state = std::make_unique<AppState>(std::move(options));
        state->editor().setCurrentFileName(QStringLiteral("Main.code"));
        state->editor().setCurrentFileContent(text);
        view = std::make_unique<CodeOverviewView>(state->program(), state->editor(), state->project());
        view->resize(280, 900);
        view->show();
        settle();
    }
    // A failed QVERIFY or QCOMPARE returns from the test at once, perhaps in the middle of a run
    // or at a debugger pause. Stopping the program and waiting for its end here keeps the state
    // from being destroyed under a running program.
    ~Fixture() {
        if (state->program().isRunning()) state->program().debugEngine().stop();
        testing::waitUntil([&] { return !state->program().isRunning(); }, kCeiling);
    }
    // Gives false when the ceiling passes before the figures match the text. Tests that change the
    // text later wrap the call in QVERIFY, so a stuck analysis fails there and not at some later
    // comparison.
    bool settle() { return testing::waitUntil([&] { return view->isUpToDate(); }, kCeiling); }
    // isVisibleTo asks whether the section would show if the view did, so the answer does not
    // depend on the window really being on the screen.
    bool shows(Section section) const { return view->section(section).isVisibleTo(view.get()); }
    QString cell(Stat stat) const { return view->statCell(stat).value(); }
    // Counts the children of type T with this object name at any depth. findChildren returns
    // hidden widgets as well, so those are left out and the count is what a user would see.
    template <typename T> int count(const char* name) const {
        int n = 0;
        for (T* child : view->findChildren<T*>(QString::fromLatin1(name)))
            if (child->isVisibleTo(view.get())) ++n;
        return n;
    }
};

// data() without a role reads the display role, which holds the variable's name in this model.
// Names come in row order, so the index of a name in the result is also its row in the list.
QStringList listedNames(const RuntimeVariableList& list) {
    QStringList names;
    for (int row = 0; row < list.variables().rowCount(); ++row)
        names << list.variables().index(row).data().toString();
    return names;
}

} // namespace

// QTest runs each private slot as a test of its own. Those that need a window's state make their
// own Fixture, so no text, run or switch setting passes from one test to the next.
class CodeOverviewViewTest : public QObject {
    Q_OBJECT
private slots:
    void anEmptyTextShowsOnlyTheSectionsThatAlwaysShow() {
        Fixture f;
        // An empty text still counts as one line, with no characters.
        QCOMPARE(f.cell(Stat::lines), QString("1"));
        QCOMPARE(f.cell(Stat::characters), QString("0"));
        QCOMPARE(f.cell(Stat::runtime), QString("-"));
        QCOMPARE(f.cell(Stat::errors), QString("0"));
        for (Section s : {Section::path, Section::features, Section::modules, Section::filePaths, Section::forms})
            QVERIFY(!f.shows(s));
        QVERIFY(f.shows(Section::runtime));
        QCOMPARE(f.view->fileName(), QString("Main.code"));
        QCOMPARE(f.view->projectName(), QString("Tolvarine Project"));
    }

    void theSectionsFollowWhatTheTextHolds() {
        Fixture f(kProgram);
        QCOMPARE(f.cell(Stat::lines), QString("10")); // the final line feed counts
        QVERIFY(f.shows(Section::features));
        QCOMPARE(f.count<QWidget>("featureChip"), 2); // Variables, Loops
        QCOMPARE(f.view->sectionTitle(Section::modules), QString("STANDARD LIBRARY (3)"));
        QCOMPARE(f.count<QWidget>("moduleRow"), 3); // Math, FileAndFolder, Form
        QCOMPARE(f.view->sectionTitle(Section::filePaths), QString("FILE PATHS (1)"));
        QCOMPARE(f.view->sectionTitle(Section::forms), QString("FORMS (1)"));
        auto* summary = f.view->findChild<QLabel*>(QStringLiteral("formSummary"));
        QVERIFY(summary);
        QCOMPARE(summary->text(), QString("\"Main\" 400×300"));
        QCOMPARE(f.view->findChild<QLabel*>(QStringLiteral("formControls"))->text(), QString("1 Control"));
        // Not saved yet: no PATH; once it has a place, its path shows.
        QVERIFY(!f.shows(Section::path));
        // No settle() is needed here: the path follows the editor's file at once and does not wait
        // for the figures.
        f.state->editor().setCurrentFileURL(f.dir.filePath(QStringLiteral("Main.code")));
        QVERIFY(f.shows(Section::path));
        QCOMPARE(f.view->pathText(), f.dir.filePath(QStringLiteral("Main.code")));

        // Two forms, and the features gone. The rows show with the figures, not a turn of the event loop
        // later (which a busy machine can put after a wait for the figures).
        QList<int> rowsWhenShown;
        connect(f.view.get(), &CodeOverviewView::figuresShown, this,
                [&] { rowsWhenShown << f.count<QWidget>("formRow"); });
        f.state->editor().setCurrentFileContent(
            QStringLiteral("Var a As Object = Form.Window(\"A\", 1, 2)\n"
                           "Var b As Object = Form.Window(\"B\", 3, 4)\n"));
        QVERIFY(f.settle());
        // Comparing with a list of exactly one item checks two things: the signal came once for
        // this change, and both rows were already visible at that moment.
        QCOMPARE(rowsWhenShown, QList<int>{2});
        QCOMPARE(f.view->sectionTitle(Section::forms), QString("FORMS (2)"));
        QCOMPARE(f.count<QWidget>("formRow"), 2);
        QCOMPARE(f.count<QWidget>("featureChip"), 1); // Variables only
        QVERIFY(!f.shows(Section::filePaths));
        QStringList names;
        // Hidden labels are included here, so the exact match with a and b also shows that the
        // earlier row for main is gone from the view and not merely hidden.
        for (QLabel* label : f.view->findChildren<QLabel*>(QStringLiteral("formName"))) names << label->text();
        QCOMPARE(names, (QStringList{"a", "b"}));
    }

    void runtimeAndErrorCells() {
        Fixture f;
        // Seconds are shown with three decimals, so 1.5 gives 1.500s. Neither this cell nor the
        // error count depends on the text, so both are read without settle().
        f.state->program().setExecutionTime(1.5);
        QCOMPARE(f.cell(Stat::runtime), QString("1.500s"));
        f.state->program().setExecutionTime(0.125);
        QCOMPARE(f.cell(Stat::runtime), QString("0.125s"));
        QCOMPARE(f.view->statCell(Stat::errors).tint(), NamedColor::gray);
        // Two errors turn the cell red with the count 2; an empty list has to bring back both the
        // 0 and the gray tint.
        f.state->program().setConsoleErrors({ConsoleError{QUuid::createUuid(), "a", 1, "Main.code"},
                                             ConsoleError{QUuid::createUuid(), "b", 2, "Main.code"}});
        QCOMPARE(f.cell(Stat::errors), QString("2"));
        QCOMPARE(f.view->statCell(Stat::errors).tint(), NamedColor::red);
        f.state->program().setConsoleErrors({});
        QCOMPARE(f.cell(Stat::errors), QString("0"));
        QCOMPARE(f.view->statCell(Stat::errors).tint(), NamedColor::gray);
    }

    void typingNeverWaitsAndOnlyTheNewestTextIsShown() {
        Fixture f;
        // A text whose path search runs into its time limit: setting it returns before any figure is made.
        QString hostile = QStringLiteral("Var a = 1\nx = \"/");
        // 1 << 20 is 1,048,576 letters after an opening quote that is never closed, which makes
        // the analysis long enough to be overtaken by the next change.
        hostile += QString(1 << 20, QLatin1Char('a'));
        QSignalSpy shown(f.view.get(), &CodeOverviewView::figuresShown);
        f.state->editor().setCurrentFileContent(hostile);
        QVERIFY(!f.view->isUpToDate());
        QCOMPARE(shown.count(), 0);
        QCOMPARE(f.cell(Stat::lines), QString("1")); // still the old figures
        // Once the work on it has started, type on: from then on only the newest text's figures show.
        QVERIFY(testing::waitUntil([&] { return f.view->isAnalysing() || shown.count() > 0; }, kCeiling));
        const QString newest = QStringLiteral("Var b = 2\nVar c = 3\nFor i = 1 To 2\nNext");
        std::vector<std::int64_t> shownCharacters;
        // Connected only now, so figures shown earlier for the long text are not recorded.
        connect(f.view.get(), &CodeOverviewView::figuresShown, this,
                [&] { shownCharacters.push_back(f.view->figures().characters); });
        f.state->editor().setCurrentFileContent(newest);
        QVERIFY(f.settle());
        QCOMPARE(f.cell(Stat::lines), QString("4"));
        QCOMPARE(f.view->figures().features, (std::vector<std::string>{"Variables", "Loops"}));
        // One entry is expected: 39, the length of the newest text. Figures of the overtaken text
        // shown late would add an entry of 1,048,592 before it. The text is plain ASCII without
        // CR, so its size in QChars equals the characters counted.
        QCOMPARE(shownCharacters, std::vector<std::int64_t>{std::int64_t(newest.size())});
    }

    void theRuntimeSwitchShowsTheHintBeforeAnyRun() {
        Fixture f;
        RuntimeToggle& toggle = f.view->runtimeToggle();
        QCOMPARE(toggle.label(), QString("Off"));
        QVERIFY(!f.view->showRuntimeVars());
        QVERIFY(!f.view->runtimeEmptyState().isVisibleTo(f.view.get()));
        // A real click goes through the toggle's own mouse handling, which setShowRuntimeVars
        // would bypass.
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(f.view->showRuntimeVars());
        QCOMPARE(toggle.label(), QString("On"));
        QCOMPARE(toggle.background(), QApplication::palette().color(QPalette::Highlight));
        QVERIFY(f.view->runtimeEmptyState().isVisibleTo(f.view.get()));
        QVERIFY(!f.view->runtimeList().isVisibleTo(f.view.get()));
        QCOMPARE(f.view->findChild<QLabel*>(QStringLiteral("runtimeHint"))->text(),
                 QString("Run code to see variables"));
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QCOMPARE(toggle.label(), QString("Off"));
        // Switched off, the background is close to transparent, in contrast to the palette's
        // highlight colour when on.
        QVERIFY(toggle.background().alphaF() < 0.1);
        QVERIFY(!f.view->runtimeEmptyState().isVisibleTo(f.view.get()));
    }

    void afterARunTheProgramsVariablesAreListed() {
        Fixture f(kProgram);
        f.view->setShowRuntimeVars(true);
        f.state->program().run();
        QVERIFY(testing::waitUntil([&] { return !f.state->program().isRunning(); }, kCeiling));
        // count is 3, so the loop prints Math.Abs of 1, 2 and 3. Only the start is compared, which
        // leaves room for whatever the console holds after the program's own output.
        QVERIFY(f.state->program().consoleOutput().startsWith(QStringLiteral("1\n2\n3\n")));
        RuntimeVariableList& list = f.view->runtimeList();
        // The end of the run is not taken as proof that the list is filled, so its appearance gets
        // a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(list.isVisibleTo(f.view.get()), kCeiling);
        const QStringList names = listedNames(list);
        for (const char* name : {"count", "title", "ratio", "main", "path"}) QVERIFY2(names.contains(name), name);
        QVERIFY(!f.view->runtimeEmptyState().isVisibleTo(f.view.get()));
        const int row = int(names.indexOf("title"));
        QCOMPARE(list.variables().index(row).data(RuntimeVariablesModel::ValueRole).toString(), QString("Hello"));
        QCOMPARE(list.variables().index(row).data(RuntimeVariablesModel::TypeNameRole).toString(), QString("String"));
        // Shown rows are as tall as the list, which the panel scrolls.
        QCOMPARE(list.height(), list.heightForWidth(list.width()));
        // Hidden again, and shown again with the same rows.
        f.view->toggleRuntimeVariables();
        QVERIFY(!list.isVisibleTo(f.view.get()));
        f.view->toggleRuntimeVariables();
        QCOMPARE(listedNames(list), names);
    }

    void atADebuggerPauseThePausedVariablesAreListed() {
        Fixture f(QStringLiteral("Var first As Integer = 1\nVar second As String = \"two\"\nPrint first\n"));
        f.view->setShowRuntimeVars(true);
        DebugEngine& engine = f.state->program().debugEngine();
        // No breakpoint is set in this test, so the first pause has to come from the argument
        // true.
        f.state->program().runDebug(true);
        QVERIFY(testing::waitUntil([&] { return engine.state().isPaused(); }, kCeiling));
        engine.stepOver();
        // Waiting for the name as well as the pause keeps the pause before the step from being
        // taken for the one after it.
        QVERIFY(testing::waitUntil([&] { return engine.state().isPaused() && listedNames(f.view->runtimeList()).contains("first"); },
                                   kCeiling));
        // One step has run only the first line, so second has no value yet; the next step runs its
        // line and it joins the list.
        QVERIFY(!listedNames(f.view->runtimeList()).contains("second"));
        engine.stepOver();
        QVERIFY(testing::waitUntil([&] { return listedNames(f.view->runtimeList()).contains("second"); }, kCeiling));
        engine.stop();
        QVERIFY(testing::waitUntil([&] { return !f.state->program().isRunning(); }, kCeiling));
    }

    // A run ended by Stop lists what the program held at the stop, in place of the list before it.
    void afterAStopTheVariablesAtTheStopAreListed() {
        // This first run only puts before into the list, so that the later check can tell a
        // replaced list from one that was added to.
        Fixture f(QStringLiteral("Var before As Integer = 1\n"));
        f.view->setShowRuntimeVars(true);
        f.state->program().run();
        QVERIFY(testing::waitUntil([&] { return listedNames(f.view->runtimeList()).contains("before"); },
                                   kCeiling));
        f.state->editor().setCurrentFileContent(
            QStringLiteral("Var kept As String = \"yes\"\nVar turns As Integer = 0\nPrint \"looping\"\n"
                           "While True\n  turns = turns + 1\nEnd While\n"));
        f.state->program().run();
        // The Print stands after both Var lines, so once its text is in the console, kept and
        // turns exist. Stopping sooner could end the run before they do.
        QVERIFY(testing::waitUntil(
            [&] { return f.state->program().consoleOutput().contains(QStringLiteral("looping")); },
            kCeiling));
        f.state->program().stop();
        QVERIFY(testing::waitUntil([&] { return !f.state->program().isRunning(); }, kCeiling));
        const QStringList names = listedNames(f.view->runtimeList());
        QVERIFY2(names.contains("kept") && names.contains("turns") && !names.contains("before"),
                 qPrintable(names.join(QLatin1Char(' '))));
        QVERIFY(f.view->runtimeList().isVisibleTo(f.view.get()));
    }

    // The list is the run of the file in the editor: another file shows the hint, and its own file the list.
    void anotherFilesRunIsNotListed() {
        Fixture f;
        const QString ran = f.dir.filePath(QStringLiteral("Ran.code"));
        const QString other = f.dir.filePath(QStringLiteral("Other.code"));
        for (const QString& path : {ran, other}) {
            QFile file(path);
            // The file is closed and its text written out when it leaves scope at the end of each
            // turn, before openFileAt reads it.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(path == ran ? "Var fromRan As Integer = 7\n" : "Var fromOther As Integer = 8\n");
        }
        f.view->setShowRuntimeVars(true);
        f.state->openFileAt(ran);
        f.state->openFileAt(other);
        QCOMPARE(f.state->editor().currentFileName(), QString("Other.code"));
        f.state->openFileAt(ran);
        QCOMPARE(f.state->editor().currentFileName(), QString("Ran.code"));
        f.state->program().run();
        QVERIFY(testing::waitUntil([&] { return !f.state->program().isRunning(); }, kCeiling));
        QVERIFY(testing::waitUntil([&] { return listedNames(f.view->runtimeList()).contains("fromRan"); }, kCeiling));
        // Nothing runs in Other.code, so the list has to be empty and the hint visible as soon as
        // the file is switched, without a wait.
        f.state->openFileAt(other);
        QCOMPARE(f.state->editor().currentFileName(), QString("Other.code"));
        QVERIFY(listedNames(f.view->runtimeList()).isEmpty());
        QVERIFY(f.view->runtimeEmptyState().isVisibleTo(f.view.get()));
        // Going back brings the list back without a second run, so the variables of the run have
        // to be kept while another file is open.
        f.state->openFileAt(ran);
        QVERIFY(listedNames(f.view->runtimeList()).contains("fromRan"));
        QVERIFY(!f.view->runtimeEmptyState().isVisibleTo(f.view.get()));
    }

    void besideTheStyleEditorAndTheProjectSettingsOnlyTheirOwnFileShows() {
        Fixture f;
        // The project is a folder, with Main.code inside it.
        const QString project = f.dir.filePath(QStringLiteral("Shop.tolvarine"));
        QVERIFY(QDir().mkpath(project));
        QFile main(project + QStringLiteral("/Main.code"));
        QVERIFY(main.open(QIODevice::WriteOnly));
        main.write(kProgram);
        // Closing writes the buffered text to disk; openProject would otherwise find a file that
        // may still be empty.
        main.close();
        QVERIFY(f.state->openProject(project));
        QVERIFY(f.settle());
        QCOMPARE(f.view->fileName(), QString("Main.code"));
        QVERIFY(f.shows(Section::forms));
        auto statisticsShown = [&] { return f.view->statCell(Stat::lines).isVisibleTo(f.view.get()); };
        for (const QString& page : {QStringLiteral("Styles.style"), QStringLiteral("Tolvarine.project")}) {
            ProjectFileItem item;
            item.name = page;
            // Nothing settles after this call: the page's name and path and the hidden sections
            // are expected at once.
            f.state->openProjectItem(item);
            QCOMPARE(f.view->fileName(), page);
            QCOMPARE(f.view->pathText(), project + QLatin1Char('/') + page);
            QVERIFY(f.shows(Section::path));
            // Main.code's figures, modules, forms and run are not the page's.
            QVERIFY(!statisticsShown());
            for (Section s :
                 {Section::features, Section::modules, Section::filePaths, Section::forms, Section::runtime})
                QVERIFY2(!f.shows(s), qPrintable(f.view->sectionTitle(s)));

            // Back on the code, its own name, path and figures.
            f.state->openFileAt(project + QStringLiteral("/Main.code"));
            QVERIFY(f.settle());
            QCOMPARE(f.view->fileName(), QString("Main.code"));
            QCOMPARE(f.view->pathText(), project + QStringLiteral("/Main.code"));
            QVERIFY(statisticsShown());
            QCOMPARE(f.cell(Stat::lines), QString("10"));
            QVERIFY(f.shows(Section::forms));
            QVERIFY(f.shows(Section::runtime));
        }
    }

    void thePanelShowsTheOverviewOutsideFormModeAndKeepsItsSwitch() {
        Fixture f(kProgram);
        // Removes the fixture's own overview, so the one under test is the panel's. From here on
        // f.shows(), f.cell() and f.settle() must not be called, since they use the view that is
        // gone.
        f.view.reset();
        InspectorView panel(*f.state);
        panel.resize(280, 700);
        panel.show();
        // Looks the overview up afresh on each call. A change of editor mode can remove it and
        // later bring in another, so a kept pointer could be left pointing at a destroyed widget.
        auto overview = [&] { return panel.column() ? panel.column()->findChild<CodeOverviewView*>() : nullptr; };
        QVERIFY(overview());
        QVERIFY(testing::waitUntil([&] { return overview()->isUpToDate(); }, kCeiling));
        QCOMPARE(overview()->sectionTitle(Section::forms), QString("FORMS (1)"));
        QTest::mouseClick(&overview()->runtimeToggle(), Qt::LeftButton);
        // The click lands on the overview but the panel has to know of it, because the overview
        // itself is gone while the form inspector shows.
        QVERIFY(panel.showRuntimeVars());

        // The form inspector has no overview; back in code the switch is still on.
        f.state->editor().setEditorMode(EditorMode::form);
        QVERIFY(testing::waitUntil([&] { return !overview(); }, kCeiling));
        f.state->editor().setEditorMode(EditorMode::code);
        QVERIFY(testing::waitUntil([&] { return overview() != nullptr; }, kCeiling));
        QVERIFY(overview()->showRuntimeVars());
        QCOMPARE(overview()->runtimeToggle().label(), QString("On"));
        QVERIFY(overview()->runtimeEmptyState().isVisibleTo(overview()));
        // The other modes that are not Form mode show it too.
        for (EditorMode mode : {EditorMode::projectSettings, EditorMode::styleEditor}) {
            f.state->editor().setEditorMode(mode);
            QVERIFY(
                testing::waitUntil([&] { return panel.column() && !panel.showsFormInspector(); }, kCeiling));
            QVERIFY(overview());
        }
        // The other direction: a change made on the panel has to reach the overview's toggle.
        panel.setShowRuntimeVars(false);
        QCOMPARE(overview()->runtimeToggle().label(), QString("Off"));
    }

    void longValuesTakeTwoLinesAndNamesOne() {
        RuntimeVariableDelegate delegate;
        const int width = 120;
        const QString longValue = QString(400, QLatin1Char('x'));
        const QStringList lines = delegate.valueLines(longValue, width);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].endsWith(QChar(0x2026)));
        // Each line feed starts a new line, so the third line does not fit; the ellipsis after b
        // marks what was dropped, although b itself had room.
        QCOMPARE(delegate.valueLines(QStringLiteral("a\nb\nc"), width), (QStringList{"a", QStringLiteral("b…")}));
        QCOMPARE(delegate.valueLines(QStringLiteral("short"), width), QStringList{"short"});
        // A sentence breaks at a space, which starts neither line.
        const QStringList sentence =
            delegate.valueLines(QStringLiteral("Orders of the week, sorted by customer and date"), width);
        QCOMPARE(sentence.size(), 2);
        for (const QString& line : sentence) QVERIFY2(!line.startsWith(' ') && !line.endsWith(' '), qPrintable(line));
        QVERIFY(sentence[0].startsWith("Orders of"));
        QCOMPARE(delegate.valueLineCount(QStringLiteral("Orders of the week, sorted by customer and date"), width), 2);
        QCOMPARE(delegate.valueLineCount(QStringLiteral("Orders"), width), 1);
        RuntimeVariablesModel model;
        InspectedVariable shortRow, longRow;
        shortRow.name = "a";
        shortRow.value = "1";
        shortRow.typeName = "Integer";
        // Copying the short row leaves the value as the only difference, so the greater height can
        // come only from the value's second line.
        longRow = shortRow;
        longRow.value = longValue.toStdString();
        model.setVariables({shortRow, longRow});
        QVERIFY(delegate.rowHeight(model.index(1), 280) > delegate.rowHeight(model.index(0), 280));
        QCOMPARE(model.index(0).data().toString(), QString("a"));
    }
};

int main(int argc, char** argv) {
    tolvarine::testing::usePrivateHome();
    QApplication app(argc, argv);
    // Set after QApplication, whose constructor takes over the user's locale on Unix systems. With
    // a decimal comma there, C number formatting and parsing could turn 0.5 into 0,5.
    std::setlocale(LC_NUMERIC, "C");
    CodeOverviewViewTest test;
    // qExec returns the number of failed tests, so the process ends with 0 only if none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "CodeOverviewViewTest.moc"
