/*
 * Lays out the panel once in buildStatic and afterwards changes only texts, tints, rows and
 * visibility. Signals from the editor, the run state, the project and the debug engine lead to
 * small handlers that reread the state they show. The text takes a longer way: editorFieldsChanged
 * restarts a timer, startAnalysis hands a copy to a pool thread, and analysisFinished passes the
 * result to showFigures on the GUI thread. Generation numbers tie a result to the text it came
 * from. Runtime variables go separately through showRuntimeSection, which lists them only while
 * showRuntimeVars_ is on.
 */
#include "ide/inspector/CodeOverviewView.h"

#include "ide/editor/DebugEngineObserver.h"
#include "ide/inspector/FlowLayout.h"
#include "ide/inspector/InspectorRows.h"
#include "ide/inspector/OverviewCells.h"
#include "ide/state/EditorState.h"
#include "ide/state/OpenProject.h"
#include "ide/state/ProgramRunState.h"
#include "language/debugger/DebugEngine.h"
#include "ui/Divider.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <QVBoxLayout>
#include <memory>

namespace tolvarine {

namespace {

constexpr int kInset = inspector_metrics::kMargin;

// The one divider, inset from both sides of the panel.
QWidget* insetDivider(QWidget* parent) {
    auto* line = new theme::Divider(Qt::Horizontal, parent);
    line->setInset(kInset);
    return line;
}

// The layout is installed on `box` by its constructor, so the box owns it. Margins and spacing are
// zeroed because the rows bring their own insets.
QVBoxLayout* column(QWidget* box) {
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// takeAt hands the item over to the caller, so both the item and its widget must be deleted here.
// The widget goes at once and not on a later event loop turn, so old rows are gone before new ones
// are added.
void clearRows(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// A layout shows a widget added to a shown parent only on the event loop's next turn: a row shows with
// the figures it belongs to, not a turn after them.
void addShown(QLayout& layout, QWidget* row) {
    layout.addWidget(row);
    // Comes after addWidget, since a widget shown without a parent would open as a window of its
    // own. In a section box that is still hidden this opens nothing yet: the row appears together
    // with the box.
    row->show();
}

// Three decimals, so 1.23456 gives "1.235s". Zero and negative times give "-", while a run of
// 0.0002 seconds still counts as a time and reads "0.000s".
QString runtimeText(double seconds) {
    return seconds > 0 ? QString::asprintf("%.3fs", seconds) : QStringLiteral("-");
}

} // namespace

// The order matters. buildStatic must come first because the handlers write to its labels and
// cells, and the handlers are then called by hand once, as no signal has announced the state that
// already exists. The first analysis starts last, and its result arrives through the event loop,
// after the constructor has returned.
CodeOverviewView::CodeOverviewView(ProgramRunState& program, EditorState& editor, OpenProject& project,
                                   QWidget* parent)
    : QWidget(parent), program(program), editor(editor), project(project),
      engineObserver(new DebugEngineObserver(program.debugEngine(), this)) {
    setObjectName(QStringLiteral("codeOverview"));
    buildStatic();

    // Single shot, so one pause in typing gives one analysis. Starting it again while it runs sets
    // the full delay anew.
    analysisTimer.setSingleShot(true);
    analysisTimer.setInterval(kAnalysisDelayMs);
    connect(&analysisTimer, &QTimer::timeout, this, &CodeOverviewView::startAnalysis);
    connect(&watcher, &QFutureWatcher<CodeFigures>::finished, this, &CodeOverviewView::analysisFinished);

    connect(&editor, &EditorState::editorChanged, this, &CodeOverviewView::editorFieldsChanged);
    connect(&program, &ProgramRunState::runChanged, this, &CodeOverviewView::runFieldsChanged);
    connect(&program, &ProgramRunState::consoleChanged, this, &CodeOverviewView::consoleFieldsChanged);
    connect(&project, &OpenProject::projectChanged, this, &CodeOverviewView::projectFieldsChanged);
    connect(engineObserver, &DebugEngineObserver::variableListChanged, this,
            &CodeOverviewView::variablesChanged);

    // Taken before editorFieldsChanged is called, so that call finds the text unchanged and does
    // not start the typing timer. With generation 1 against a shownGeneration of 0, isUpToDate
    // stays false until the first result is on show.
    currentText = editor.currentFileContent();
    textGeneration = 1;
    editorFieldsChanged();
    runFieldsChanged();
    consoleFieldsChanged();
    projectFieldsChanged();
    // Passes the view's own initial figures with a forced rebuild, which sets the cells and
    // section titles and hides the sections without entries until the first result comes.
    showFigures(shown, true);
    showRuntimeSection();
    // The file's figures at once, without the typing pause.
    startAnalysis();
}

CodeOverviewView::~CodeOverviewView() {
    // A figure still being worked out finishes on its own copy of the text and is dropped.
    watcher.disconnect(this);
}

// Must run once only, before anything reads the widgets. Whatever is shown or hidden as a unit
// gets a box of its own: statisticsBox, pathBox and codeBox directly in the panel, the feature,
// list and runtime sections inside codeBox.
void CodeOverviewView::buildStatic() {
    QVBoxLayout* layout = column(this);

    // The file and its project.
    auto* fileRow = new QWidget(this);
    auto* fileLayout = new QHBoxLayout(fileRow);
    fileLayout->setContentsMargins(kInset, kInset, kInset, kInset);
    fileLayout->setSpacing(10);
    fileLayout->addWidget(ThemedLabel::symbol(QStringLiteral("doc.text.fill"), 28, NamedColor::blue, 0, fileRow));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    fileNameLabel = new ThemedLabel(QString(), theme::systemFont(13, QFont::DemiBold), TextStyle::primary, fileRow);
    projectLabel = new ThemedLabel(QString(), theme::systemFont(11), TextStyle::secondary, fileRow);
    // Plain text keeps a name containing "<b>" from being read as markup. The ignored width lets
    // the panel be narrower than a long name, which is then elided.
    for (ThemedLabel* label : {fileNameLabel, projectLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setElided(true);
        names->addWidget(label);
    }
    fileLayout->addLayout(names, 1);
    layout->addWidget(fileRow);
    layout->addWidget(insetDivider(this));

    // Statistics: Lines and Characters, then Runtime and Errors.
    statisticsBox = new QWidget(this);
    QVBoxLayout* statisticsColumn = column(statisticsBox);
    statisticsColumn->addWidget(makeSectionHeader(QStringLiteral("STATISTICS"), statisticsBox));
    auto* grid = new QWidget(statisticsBox);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(kInset, 0, kInset, kInset);
    gridLayout->setVerticalSpacing(8);
    gridLayout->setHorizontalSpacing(8);
    // Each cell sits at the number of its Stat, which is how statCell finds it again. The array
    // and the enum must therefore change together.
    cells[int(Stat::lines)] = new StatCell(QStringLiteral("text.alignleft"), NamedColor::blue, QStringLiteral("Lines"), grid);
    cells[int(Stat::characters)] =
        new StatCell(QStringLiteral("character"), NamedColor::purple, QStringLiteral("Characters"), grid);
    cells[int(Stat::runtime)] = new StatCell(QStringLiteral("clock"), NamedColor::green, QStringLiteral("Runtime"), grid);
    cells[int(Stat::errors)] =
        new StatCell(QStringLiteral("exclamationmark.triangle"), NamedColor::gray, QStringLiteral("Errors"), grid);
    // Fills the grid row by row: index 1, Characters, goes to row 0 column 1, and index 2,
    // Runtime, to row 1 column 0. Reordering Stat would move the cells too.
    for (int i = 0; i < 4; ++i) gridLayout->addWidget(cells[i], i / 2, i % 2);
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);
    statisticsColumn->addWidget(grid);
    // The divider belongs to the box and not to the panel, so it disappears with the statistics on
    // a settings page.
    statisticsColumn->addWidget(insetDivider(statisticsBox));
    layout->addWidget(statisticsBox);

    // The file's place on disk, for a saved file.
    pathBox = new QWidget(this);
    QVBoxLayout* pathColumn = column(pathBox);
    pathColumn->addWidget(makeSectionHeader(QStringLiteral("PATH"), pathBox));
    auto* pathRow = new QWidget(pathBox);
    auto* pathLayout = new QHBoxLayout(pathRow);
    pathLayout->setContentsMargins(kInset, 0, kInset, kInset);
    pathLayout->setSpacing(6);
    auto* folder = ThemedLabel::symbol(QStringLiteral("folder"), 10, TextStyle::secondary, 0, pathRow);
    auto* path = new ThemedLabel(QString(), theme::monospacedFont(11), TextStyle::secondary, pathRow);
    folder->setFixedHeight(QFontMetrics(path->font()).height()); // centred on the first line
    pathLayout->addWidget(folder, 0, Qt::AlignTop);
    path->setTextFormat(Qt::PlainText);
    path->setWordWrap(true);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    path->setCursor(Qt::IBeamCursor);
    path->setSizePolicy(wrappingPolicy());
    pathLabel = path;
    pathLayout->addWidget(path, 1);
    pathColumn->addWidget(pathRow);
    // Added to the panel and not to codeBox, so that a settings page, which hides codeBox, can
    // still show its path.
    layout->addWidget(pathBox);

    // What the code holds and did, which a settings page's file has nothing of.
    codeBox = new QWidget(this);
    QVBoxLayout* codeColumn = column(codeBox);

    // Feature chips, wrapping to the panel's width.
    featuresBox = new QWidget(codeBox);
    QVBoxLayout* featureColumn = column(featuresBox);
    featureColumn->addWidget(makeSectionHeader(QStringLiteral("FEATURES"), featuresBox));
    auto* chipBox = new QWidget(featuresBox);
    chips = new FlowLayout(chipBox, 4);
    chips->setContentsMargins(kInset, 0, kInset, 8);
    featureColumn->addWidget(chipBox);
    codeColumn->addWidget(featuresBox);

    // codeBox must exist by now, as makeListSection uses it as the parent. The order of the loop
    // below is the order on the panel.
    modules = makeListSection(Section::modules, QStringLiteral("STANDARD LIBRARY"));
    filePaths = makeListSection(Section::filePaths, QStringLiteral("FILE PATHS"));
    forms = makeListSection(Section::forms, QStringLiteral("FORMS"));
    for (const SectionParts* parts : {&modules, &filePaths, &forms})
        codeColumn->addWidget(parts->box);

    // RUNTIME, always: its switch, then the variables or the hint to run.
    runtimeBox = new QWidget(codeBox);
    QVBoxLayout* runtimeColumn = column(runtimeBox);
    runtimeColumn->addWidget(insetDivider(runtimeBox));
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, kInset, 0);
    headerRow->setSpacing(0);
    headerRow->addWidget(makeSectionHeader(QStringLiteral("RUNTIME"), runtimeBox));
    headerRow->addStretch(1);
    toggle = new RuntimeToggle(runtimeBox);
    headerRow->addWidget(toggle, 0, Qt::AlignBottom);
    headerRow->addSpacing(0);
    runtimeColumn->addLayout(headerRow);
    runtimeColumn->addSpacing(4);
    // The list and the empty state occupy the same place in turn: showRuntimeSection shows one of
    // the two while the switch is on and neither while it is off.
    variableList = new RuntimeVariableList(runtimeBox);
    runtimeColumn->addWidget(variableList);
    emptyState = new QWidget(runtimeBox);
    emptyState->setObjectName(QStringLiteral("runtimeEmptyState"));
    auto* emptyLayout = new QHBoxLayout(emptyState);
    emptyLayout->setContentsMargins(kInset, 8, kInset, 8);
    emptyLayout->setSpacing(6);
    emptyLayout->addWidget(ThemedLabel::symbol(QStringLiteral("play.circle"), 11, TextStyle::tertiary, 0, emptyState));
    auto* hint = new ThemedLabel(QStringLiteral("Run code to see variables"), theme::systemFont(11),
                                 TextStyle::tertiary, emptyState);
    hint->setObjectName(QStringLiteral("runtimeHint"));
    emptyLayout->addWidget(hint);
    emptyLayout->addStretch(1);
    runtimeColumn->addWidget(emptyState);
    runtimeColumn->addSpacing(4);
    codeColumn->addWidget(runtimeBox);
    layout->addWidget(codeBox);
    // Takes up the spare height, so the sections stay together at the top when others are hidden.
    layout->addStretch(1);

    // Listens to clicked and not to toggled: setChecked in showRuntimeSection emits toggled but
    // not clicked, so setting the button from the flag cannot come back here and flip the flag
    // again.
    connect(toggle, &QAbstractButton::clicked, this, [this] { toggleRuntimeVariables(); });
}

// The bare title is kept as the "baseTitle" property because showFigures replaces the label's text
// with title and count. "FORMS" with two entries becomes "FORMS (2)", and the next count is again
// put after "FORMS", not after the old number. The rows layout starts empty and is filled by
// showFigures.
CodeOverviewView::SectionParts CodeOverviewView::makeListSection(Section which, const QString& title) {
    SectionParts parts;
    parts.box = new QWidget(codeBox);
    parts.box->setProperty("overviewSection", int(which));
    QVBoxLayout* layout = column(parts.box);
    layout->addWidget(insetDivider(parts.box));
    parts.title = makeSectionHeader(title, parts.box);
    parts.title->setProperty("baseTitle", title);
    layout->addWidget(parts.title);
    parts.rows = new QVBoxLayout;
    parts.rows->setSpacing(0);
    layout->addLayout(parts.rows);
    layout->addSpacing(4);
    return parts;
}

// ---- Following the window's state ---------------------------------------------------------------------

void CodeOverviewView::editorFieldsChanged() {
    fileNameLabel->setText(editor.currentFileName());
    showPath();
    // The style editor and the project settings name their own file: the code's figures, its run and
    // its path are not theirs to show.
    const bool codeShown = !showsSettingsPage();
    statisticsBox->setVisible(codeShown);
    codeBox->setVisible(codeShown);
    // Moving to another file can change whether the latest run was this file's. The list is read
    // again only when that answer differs from the one it was last filled with, and not on each
    // edit.
    if (showRuntimeVars_ && program.currentFileRan() != runtimeShowsRun) showRuntimeSection();
    const QString& text = editor.currentFileContent();
    // The signal also comes for changes other than the text, so only a real difference raises the
    // generation and restarts the pause. If generation 4 is being analysed and a key is pressed,
    // the text becomes generation 5 and the result for 4 will be dropped.
    if (text.size() != currentText.size() || text != currentText) {
        currentText = text;
        ++textGeneration;
        analysisTimer.start(); // again from the start while typing goes on
    }
}

// The stopped run's inspector is compared by address with the one last listed, so a mere change of
// the execution time does not refill the list. Changes to the debugger's own variables arrive
// through variablesChanged instead.
void CodeOverviewView::runFieldsChanged() {
    statCell(Stat::runtime).setValue(runtimeText(program.executionTime()));
    if (showRuntimeVars_ && shownStoppedRun != program.stoppedRunVariables()) showRuntimeSection();
}

// Counts the console's errors afresh each time, so clearing the console brings the cell back to 0
// and gray. A single error is enough for red.
void CodeOverviewView::consoleFieldsChanged() {
    const std::size_t errors = program.consoleErrors().size();
    StatCell& cell = statCell(Stat::errors);
    cell.setValue(QString::number(errors));
    cell.setTint(errors > 0 ? NamedColor::red : NamedColor::gray);
}

void CodeOverviewView::projectFieldsChanged() {
    projectLabel->setText(project.projectName());
    // An ordinary file's path comes from the editor alone. Only a settings page's path is built
    // from the project's folder and has to follow it.
    if (showsSettingsPage()) showPath();
}

bool CodeOverviewView::showsSettingsPage() const {
    const EditorMode mode = editor.editorMode();
    return mode == EditorMode::styleEditor || mode == EditorMode::projectSettings;
}

// With the project at "/work/demo" and a page named "a.json", a settings page shows
// "/work/demo/a.json". Without a project folder the text is empty, and an empty text hides the
// whole PATH section, as it does for an ordinary file without a URL.
void CodeOverviewView::showPath() {
    // A settings page's file lies in the project's folder, under the name the page shows.
    const QString url = !showsSettingsPage() ? editor.currentFileURL()
                        : project.projectURL().isEmpty()
                            ? QString()
                            : project.projectURL() + QLatin1Char('/') + editor.currentFileName();
    pathLabel->setText(url);
    pathBox->setVisible(!url.isEmpty());
}

void CodeOverviewView::variablesChanged() {
    if (showRuntimeVars_) showRuntimeSection();
}

// ---- The text's figures -------------------------------------------------------------------------------

bool CodeOverviewView::isUpToDate() const {
    // Compares generation numbers, which is cheaper than comparing texts. While an analysis runs
    // for the current text the numbers still differ, so this turns true only once its figures are
    // on show.
    return shownGeneration == textGeneration && !analysisTimer.isActive();
}

// Called by the timer, by the constructor and by analysisFinished. One analysis runs at a time: a
// call during another stops the timer and returns, and analysisFinished sees from the generations
// that it has to start again.
void CodeOverviewView::startAnalysis() {
    analysisTimer.stop();
    if (analysing) return; // the newest text follows when the running one is done
    analysing = true;
    // Remembers which text the pool thread gets, as currentText and textGeneration may move on
    // before the result is back.
    runningGeneration = textGeneration;
    // QPromise can only be moved, while the shared pointer can be copied into the task. It also
    // keeps the promise alive until the task ends, even if the view is destroyed first.
    auto promise = std::make_shared<QPromise<CodeFigures>>();
    watcher.setFuture(promise->future());
    promise->start();
    // The text is shared, not copied, until the pool thread makes its own UTF-8 copy.
    QThreadPool::globalInstance()->start([promise, text = currentText] {
        promise->addResult(analyseCode(text.toStdString()));
        promise->finish();
    });
}

// Suppose generation 3 was analysed and the text is now 4. If the timer is still running, nothing
// is done here, as its timeout will start the next analysis. If it has already fired,
// startAnalysis returned early at that moment, and this is the place that makes up for it. When
// the generations agree, the result is shown.
void CodeOverviewView::analysisFinished() {
    analysing = false;
    const QFuture<CodeFigures> future = watcher.future();
    // The count is checked before result() is called, since a future can finish without holding
    // one, for example when it was cancelled.
    if (runningGeneration == textGeneration && future.resultCount() > 0) {
        shownGeneration = runningGeneration;
        showFigures(future.result(), false);
    } else if (runningGeneration != textGeneration && !analysisTimer.isActive()) {
        // The text changed while this one was worked on, and typing has paused since.
        startAnalysis();
    }
}

// `shown` must keep the previous figures until the end, because each group is compared with it to
// decide whether its widgets are made again. Typing that changes only the line count thus leaves
// chips and rows alone. rebuildAll overrides the comparison, which finds no difference when
// `shown` itself is passed in.
void CodeOverviewView::showFigures(const CodeFigures& figures, bool rebuildAll) {
    statCell(Stat::lines).setValue(QString::number(figures.lines));
    statCell(Stat::characters).setValue(QString::number(figures.characters));

    if (rebuildAll || figures.features != shown.features) {
        chips->clear();
        for (const std::string& label : figures.features)
            addShown(*chips, featureChip(QString::fromStdString(label), chips->parentWidget()));
    }
    featuresBox->setVisible(!figures.features.empty());

    // The title and visibility are set on each call, but the rows are deleted and remade only when
    // the entries changed or a full rebuild is asked for. A count of 0 hides the box with its
    // title and divider.
    auto fillSection = [&](SectionParts& parts, std::size_t count, bool changed, auto&& makeRows) {
        parts.title->setText(QStringLiteral("%1 (%2)").arg(parts.title->property("baseTitle").toString()).arg(count));
        if (rebuildAll || changed) {
            clearRows(*parts.rows);
            makeRows(parts.box);
        }
        parts.box->setVisible(count > 0);
    };
    fillSection(modules, figures.modules.size(), figures.modules != shown.modules, [&](QWidget* box) {
        for (const StdlibModule& module : figures.modules) addShown(*modules.rows, moduleRow(module, box));
    });
    fillSection(filePaths, figures.filePaths.size(), figures.filePaths != shown.filePaths, [&](QWidget* box) {
        for (const std::string& path : figures.filePaths)
            addShown(*filePaths.rows, filePathRow(QString::fromStdString(path), box));
    });
    fillSection(forms, figures.forms.size(), figures.forms != shown.forms, [&](QWidget* box) {
        for (const DetectedForm& form : figures.forms) addShown(*forms.rows, formRow(form, box));
    });
    // The constructor and changeEvent pass `shown` itself, which needs no copying. The assignment
    // comes before the signal, so a slot that calls figures() gets the new ones.
    if (&figures != &shown) shown = figures;
    Q_EMIT figuresShown();
}

// ---- Runtime ------------------------------------------------------------------------------------------

void CodeOverviewView::setShowRuntimeVars(bool on) {
    // Ends the round trip when the switch is tied to another object in both directions: the echo
    // of a change arrives with the value already set and goes no further.
    if (on == showRuntimeVars_) return;
    showRuntimeVars_ = on;
    showRuntimeSection();
    Q_EMIT showRuntimeVarsChanged(on);
}

void CodeOverviewView::toggleRuntimeVariables() {
    setShowRuntimeVars(!showRuntimeVars_);
}

// Sets the button, the list and the hint from showRuntimeVars_ and the program's state, so it can
// be called at any time and again. While the switch is off, the remembered run state is left as it
// was: its readers test the switch first, and switching on comes through here.
void CodeOverviewView::showRuntimeSection() {
    toggle->setChecked(showRuntimeVars_);
    if (!showRuntimeVars_) {
        variableList->hide();
        emptyState->hide();
        // Hidden rows are not kept: the list is read afresh when it is shown.
        variableList->setVariables({});
        return;
    }
    // Another file's run is not this file's: its variables stay with it. A stopped run's are kept apart
    // from the debugger's, which a stop empties.
    runtimeShowsRun = program.currentFileRan();
    shownStoppedRun = program.stoppedRunVariables();
    // An empty list that outlives the call, so the choice below can bind a reference in all three
    // cases and copies no variables to make it.
    static const std::vector<InspectedVariable> none;
    const VariableInspector* stopped = program.stoppedRunVariables();
    const std::vector<InspectedVariable>& variables =
        !runtimeShowsRun ? none
        : stopped        ? stopped->variables()
                         : program.debugEngine().variableInspector().variables();
    variableList->setVariables(variables);
    variableList->setVisible(!variables.empty());
    emptyState->setVisible(variables.empty());
}

// ---- Look-ups for the panel and its tests -------------------------------------------------------------

StatCell& CodeOverviewView::statCell(Stat stat) const {
    return *cells[int(stat)];
}

// Runtime leaves the switch for the return at the end, so all paths return a box. Without a
// default case, compilers can warn when a new Section is not handled.
QWidget& CodeOverviewView::section(Section which) const {
    switch (which) {
    case Section::path:
        return *pathBox;
    case Section::features:
        return *featuresBox;
    case Section::modules:
        return *modules.box;
    case Section::filePaths:
        return *filePaths.box;
    case Section::forms:
        return *forms.box;
    case Section::runtime:
        break;
    }
    return *runtimeBox;
}

// The three list sections return the label's present text with its count, such as "FORMS (2)"; the
// others have fixed titles.
QString CodeOverviewView::sectionTitle(Section which) const {
    switch (which) {
    case Section::modules:
        return modules.title->text();
    case Section::filePaths:
        return filePaths.title->text();
    case Section::forms:
        return forms.title->text();
    case Section::path:
        return QStringLiteral("PATH");
    case Section::features:
        return QStringLiteral("FEATURES");
    case Section::runtime:
        break;
    }
    return QStringLiteral("RUNTIME");
}

// This and the two look-ups below read the labels, so they give what is on show and not what the
// editor or project holds at the moment.
QString CodeOverviewView::fileName() const {
    return fileNameLabel->text();
}

QString CodeOverviewView::projectName() const {
    return projectLabel->text();
}

QString CodeOverviewView::pathText() const {
    return pathLabel->text();
}

// Remakes the chips and rows from the figures already held, so a change of appearance needs no new
// analysis. It still emits figuresShown.
void CodeOverviewView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The chips take their colours when made: make them again in the new appearance.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && !restyling) {
        // Creating and showing widgets can bring further palette events to this view. The flag
        // keeps such an event from starting a second rebuild inside the first, which would delete
        // rows still being added.
        restyling = true;
        showFigures(shown, true);
        restyling = false;
    }
}

} // namespace tolvarine
