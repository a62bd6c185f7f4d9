/*
 * Builds the debugger panel and keeps it in step with a DebugEngine. Clicks go through
 * runDebuggerCommand to the engine; the engine's changes come back through the observer's signals,
 * and each slot reads the current values from the engine again. Command buttons and tabs are found
 * by position, so the tables, the enums and the order in which widgets are added must agree. Line
 * numbers pass through the optional line mapping before they are shown. The engine is held by
 * reference and must outlive the view, whose observer unregisters from it on destruction.
 */
#include "ide/editor/DebuggerView.h"

#include "ide/editor/BreakpointsPage.h"
#include "ide/editor/CallStackPage.h"
#include "ide/editor/Capsule.h"
#include "ide/editor/DebugEngineObserver.h"
#include "ide/editor/VariableDetailView.h"
#include "ide/editor/VariablesPage.h"
#include "ui/Icons.h"
#include "ui/Divider.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tolvarine {

namespace {

struct CommandRow {
    const char* symbol;
    const char* tooltip;
    const char* key;
};

// Made from the same macro list as the DebuggerCommand enum, so a command's number is also its
// index here and in the buttons vector. Adding or moving an entry in the list keeps all three in
// step.
constexpr CommandRow kCommands[] = {
#define TOLVARINE_DEBUGGER_COMMAND_ROW(name, symbol, tip, key) {symbol, tip, key},
    TOLVARINE_DEBUGGER_COMMANDS(TOLVARINE_DEBUGGER_COMMAND_ROW)
#undef TOLVARINE_DEBUGGER_COMMAND_ROW
};

struct TabRow {
    const char* title;
    const char* symbol;
};

// In the order of the Tab enum. The macro only marks the titles for translation under the class's
// context; the lookup happens with tr in the constructor.
constexpr TabRow kTabs[] = {
    {QT_TRANSLATE_NOOP("DebuggerView", "Variables"), "list.bullet.rectangle"},
    {QT_TRANSLATE_NOOP("DebuggerView", "Breakpoints"), "record.circle"},
    {QT_TRANSLATE_NOOP("DebuggerView", "Call Stack"), "square.stack.3d.up"},
};

// A bar whose background fades from top to bottom in the secondary colour.
class GradientBar : public QWidget {
public:
    GradientBar(double top, double bottom, QWidget* parent) : QWidget(parent), top(top), bottom(bottom) {}

protected:
    // The colour is read from the palette at each paint, so the bar follows a change of theme
    // without being told. The two opacities are those of the top and bottom edges.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor secondary = theme::text(TextStyle::secondary, palette());
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, theme::withOpacity(secondary, top));
        gradient.setColorAt(1, theme::withOpacity(secondary, bottom));
        painter.fillRect(rect(), gradient);
    }

private:
    double top;
    double bottom;
};

QWidget* divider(QWidget* parent, bool vertical = false) {
    return new theme::Divider(vertical ? Qt::Vertical : Qt::Horizontal, parent, vertical ? 16 : 0);
}

} // namespace

// The widgets are built first, then the signals are connected, and the first fill comes last
// because it needs the buttons and tabs in place.
DebuggerView::DebuggerView(DebugEngine& engine, const QString& currentFileName, QWidget* parent)
    : QWidget(parent), engine(engine), observer(std::make_unique<DebugEngineObserver>(engine)),
      pausedBadge_(new Capsule(this)), stateBadge_(new Capsule(this)), pages(new QStackedWidget(this)),
      variables(new VariablesPage(this)), breakpoints(new BreakpointsPage(engine, this)),
      callStack(new CallStackPage(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new GradientBar(0.09, 0.04, this);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(8, 4, 8, 4);
    toolbarLayout->setSpacing(2);
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        auto command = DebuggerCommand(i);
        auto* button = new QToolButton(toolbar);
        button->setAutoRaise(true);
        button->setFixedSize(28, 22);
        button->setToolTip(tr(kCommands[i].tooltip));
        button->setIconSize(QSize(12, 12));
        QColor color = command == DebuggerCommand::stop ? theme::named(NamedColor::red, palette())
                                                        : theme::text(TextStyle::primary, palette());
        button->setIcon(icons::icon(QString::fromLatin1(kCommands[i].symbol), color, 12));
        // The command is captured by value, as the loop variable is gone by the time of a click.
        // Inside the constructor the plain name engine means the parameter, so the lambda names
        // the member through this.
        connect(button, &QToolButton::clicked, this,
                [this, command] { runDebuggerCommand(this->engine, command); });
        // Sets Stop apart from the commands that need a paused run.
        if (command == DebuggerCommand::stop) toolbarLayout->addWidget(divider(toolbar, true));
        toolbarLayout->addWidget(button);
        buttons.push_back(button);
    }
    toolbarLayout->addStretch(1);
    QColor yellow = theme::named(NamedColor::yellow, palette());
    pausedBadge_->setColors(yellow, theme::withOpacity(yellow, 0.1));
    pausedBadge_->setFonts(theme::monospacedFont(11, QFont::Medium), 10);
    pausedBadge_->setPadding(8, 3);
    toolbarLayout->addWidget(pausedBadge_);
    layout->addWidget(toolbar);
    layout->addWidget(divider(this));

    auto* tabBar = new GradientBar(0.06, 0.02, this);
    auto* tabLayout = new QHBoxLayout(tabBar);
    tabLayout->setContentsMargins(8, 3, 8, 3);
    tabLayout->setSpacing(0);
    for (int i = 0; i < int(std::size(kTabs)); ++i) {
        auto* tab = new Capsule(tabBar);
        tab->setContent(QString::fromLatin1(kTabs[i].symbol), tr(kTabs[i].title));
        tab->setFonts(theme::systemFont(11), 10);
        tab->setPadding(8, 4);
        tab->setClickable(true);
        connect(tab, &Capsule::clicked, this, [this, i] { selectTab(i); });
        tabLayout->addWidget(tab);
        tabs.push_back(tab);
    }
    tabLayout->addStretch(1);
    stateBadge_->setFonts(theme::systemFont(10), 10);
    stateBadge_->setPadding(0, 2);
    tabLayout->addWidget(stateBadge_);
    tabLayout->addSpacing(4);
    layout->addWidget(tabBar);
    layout->addWidget(divider(this));

    // The order of adding gives the page indexes 0, 1 and 2, which selectTab takes straight from
    // the Tab enum.
    pages->addWidget(variables);
    pages->addWidget(breakpoints);
    pages->addWidget(callStack);
    layout->addWidget(pages, 1);

    connect(observer.get(), &DebugEngineObserver::stateChanged, this, &DebuggerView::updateControls);
    connect(observer.get(), &DebugEngineObserver::debuggingChanged, this, &DebuggerView::updateControls);
    // A new position affects only the line in the paused badge here; the call stack has its own
    // signal.
    connect(observer.get(), &DebugEngineObserver::positionChanged, this, &DebuggerView::updateControls);
    connect(observer.get(), &DebugEngineObserver::breakpointsChanged, breakpoints, &BreakpointsPage::refresh);
    connect(observer.get(), &DebugEngineObserver::callStackChanged, this, &DebuggerView::showCallStack);
    // The signal carries no variables, so the whole list is fetched from the inspector each time.
    connect(observer.get(), &DebugEngineObserver::variableListChanged, this,
            [this] { variables->setVariables(this->engine.variableInspector().variables()); });
    connect(variables, &VariablesPage::variableChosen, this, &DebuggerView::openVariableDetail);

    setCurrentFileName(currentFileName);
    // The observer reports changes only, so a panel opened in the middle of a run has to read the
    // present state itself.
    variables->setVariables(engine.variableInspector().variables());
    showCallStack();
    selectTab(variablesTab);
    updateControls();
}

// Defined here, where DebugEngineObserver and QFrame are complete types, because the header only
// declares them and unique_ptr needs the full type to delete them. The popup member is destroyed
// before the QWidget base, which takes it off the list of children, so it is not deleted twice.
DebuggerView::~DebuggerView() = default;

// Refreshes at once, so the lines on screen never come from the previous mapping. An empty
// function brings back the run's own numbers.
void DebuggerView::setLineMapping(LineMapping mapping) {
    lineMapping = std::move(mapping);
    showMovedLines();
}

void DebuggerView::showMovedLines() {
    showCallStack();
    updateControls();
}

std::int64_t DebuggerView::shownLine(const std::string& fileName, std::int64_t line) const {
    return lineMapping ? lineMapping(fileName, line) : line;
}

void DebuggerView::showCallStack() {
    std::vector<DebugEngine::CallFrame> frames = engine.callStack();
    for (DebugEngine::CallFrame& frame : frames)
        frame.line = shownLine(frame.fileName, frame.line);
    callStack->setFrames(frames);
}

void DebuggerView::setCurrentFileName(const QString& name) {
    breakpoints->setCurrentFileName(name);
    callStack->setCurrentFileName(name);
}

void DebuggerView::selectTab(int index) {
    selectedTab_ = index;
    // An index other than the breakpoints or call stack tab shows the variables page, so the stack
    // is never given an index without a page.
    int shown = index == breakpointsTab || index == callStackTab ? index : variablesTab;
    pages->setCurrentIndex(shown);
    QColor accent = palette().color(QPalette::Highlight);
    for (int i = 0; i < int(tabs.size()); ++i)
        tabs[std::size_t(i)]->setColors(theme::text(TextStyle::primary, palette()),
                                        i == index ? theme::withOpacity(accent, 0.15)
                                                   : QColor(Qt::transparent));
}

// Valid only once the constructor has filled the buttons, one for each command in enum order.
QToolButton& DebuggerView::commandButton(DebuggerCommand command) const {
    return *buttons[std::size_t(command)];
}

void runDebuggerCommand(DebugEngine& engine, DebuggerCommand command) {
    // Checked here as well as through the enabled state of the controls, since this function can
    // be called directly. Stop is let through in any state, because a run that is not paused must
    // be stoppable too.
    if (command != DebuggerCommand::stop && !engine.state().isPaused()) return;
    switch (command) {
    case DebuggerCommand::continueRun:
        engine.continueRun();
        break;
    case DebuggerCommand::stepOver:
        engine.stepOver();
        break;
    case DebuggerCommand::stepInto:
        engine.stepInto();
        break;
    case DebuggerCommand::stepOut:
        engine.stepOut();
        break;
    case DebuggerCommand::stop:
        engine.stop();
        break;
    }
}

std::vector<QAction*> addDebuggerShortcuts(DebugEngineObserver& observer, QWidget& window) {
    DebugEngine& engine = observer.engine();
    std::vector<QAction*> actions;
    for (std::size_t i = 0; i < std::size(kCommands); ++i) {
        // A command with an empty key, which is Stop in the present list, gets no action. The
        // command is taken from the loop index and not from the size of the actions vector, so a
        // skipped entry does not shift the ones after it.
        if (!*kCommands[i].key) continue;
        auto* action = new QAction(QString::fromLatin1(kCommands[i].tooltip), &window);
        action->setShortcut(QKeySequence(QString::fromLatin1(kCommands[i].key)));
        action->setShortcutContext(Qt::WindowShortcut);
        const auto command = DebuggerCommand(i);
        QObject::connect(action, &QAction::triggered, &window,
                         [&engine, command] { runDebuggerCommand(engine, command); });
        window.addAction(action);
        actions.push_back(action);
    }
    // Holds its own copy of the action pointers because the local vector is handed to the caller.
    // The engine is held by reference and must still exist whenever the signal fires.
    auto follow = [&engine, actions] {
        const bool paused = engine.state().isPaused();
        for (QAction* action : actions)
            action->setEnabled(paused);
    };
    // With the window as context the connection ends when the window is destroyed, and so do the
    // actions it owns.
    QObject::connect(&observer, &DebugEngineObserver::stateChanged, &window, follow);
    // Sets the starting state, as the signal comes only with the next change. A disabled action
    // does not answer its shortcut, so the keys do nothing here until the run pauses.
    follow();
    return actions;
}

// Safe to repeat, since it sets every control from the engine's current state and keeps nothing
// between calls. It serves the state, debugging and position signals as well as a moved line.
void DebuggerView::updateControls() {
    const DebugState& state = engine.state();
    bool paused = state.isPaused();
    for (DebuggerCommand command : {DebuggerCommand::continueRun, DebuggerCommand::stepOver,
                                    DebuggerCommand::stepInto, DebuggerCommand::stepOut})
        commandButton(command).setEnabled(paused);
    // Stop follows isDebugging and not the pause, so it can be enabled while the step buttons are
    // grey.
    commandButton(DebuggerCommand::stop).setEnabled(engine.isDebugging());
    pausedBadge_->setVisible(paused);
    // Filled even while the badge is hidden; the number is the mapped one, so it agrees with the
    // call stack page.
    pausedBadge_->setContent("pause.circle.fill",
                             tr("Line %1").arg(shownLine(engine.currentFileName(), engine.currentLine())));

    const QPalette& p = palette();
    switch (state.kind) {
    case DebugState::Kind::idle:
        stateBadge_->setContent("circle", tr("Ready"));
        stateBadge_->setColors(theme::text(TextStyle::secondary, p));
        break;
    case DebugState::Kind::running:
        stateBadge_->setContent("circle.fill", tr("Running"));
        stateBadge_->setColors(theme::named(NamedColor::green, p));
        break;
    case DebugState::Kind::finished:
        stateBadge_->setContent("checkmark.circle.fill", tr("Finished"));
        stateBadge_->setColors(theme::named(NamedColor::blue, p));
        break;
    case DebugState::Kind::paused:
        stateBadge_->setContent("pause.circle.fill", tr("Paused"));
        stateBadge_->setColors(theme::named(NamedColor::yellow, p));
        break;
    }
}

bool DebuggerView::isDetailShown() const {
    // Closing a popup by clicking outside only hides it and the pointer stays set, so visibility
    // has to be tested too.
    return popup && popup->isVisible();
}

void DebuggerView::openVariableDetail(const InspectedVariable& variable) {
    // Keeps a copy, so the choice survives a later refresh of the variables list.
    chosen = variable;
    // Assigning the new frame deletes the previous one along with its detail view, so there is at
    // most one popup.
    popup = std::make_unique<QFrame>(this, Qt::Popup);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup.get());
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(new VariableDetailView(variable, popup.get()));
    // Gives the frame a size from its contents before the first placing, which needs the width and
    // height.
    popup->adjustSize();
    // At the trailing edge of the variables page, level with the top of the pages; a panel near the
    // bottom of the screen has it lifted, so that none of the text is cut off (placed again once shown,
    // when the size is final).
    const auto place = [this] {
        const QPoint anchor = pages->mapToGlobal(QPoint(pages->width(), 0));
        QPoint at(anchor.x() - popup->width() - 8, anchor.y() + 4);
        if (const QScreen* screen = pages->screen()) {
            const QRect room = screen->availableGeometry();
            // QRect::bottom is the last row inside the rectangle, hence the 1. On a screen from 0
            // to 1079, a popup 300 high wanted at 904 moves up to 1080 - 300 = 780. The outer max
            // is applied last, so a popup 1200 high starts at 0 and not at -120, which keeps its
            // top in view.
            at.setY(
                std::max(room.top(), std::min(at.y(), room.bottom() + 1 - popup->frameGeometry().height())));
        }
        popup->move(at);
    };
    place();
    popup->show();
    place();
}

} // namespace tolvarine
