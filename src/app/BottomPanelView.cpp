/*
 * Lays out the tabbed panel and keeps it in step with the window's state through signals. The
 * selected tab lives in the layout object: a tab click writes it there, and layoutChanged leads to
 * showSelected, which swaps the panel, recolours the tabs and ends in refreshHeader. Console text
 * has two paths into the rows: consoleAppended adds new text as it comes, while consoleChanged
 * lets feedConsole refill them when the console's reset count has moved. The rows belong to this
 * view rather than to the console panel, so output keeps gathering while another tab is shown.
 */
#include "app/BottomPanelView.h"

#include "app/ShellWidgets.h"
#include "app/panels/SearchResultsView.h"
#include "assistant/ClaudeChatView.h"
#include "ide/editor/Capsule.h"
#include "ide/editor/ConsoleRows.h"
#include "ide/editor/ConsoleView.h"
#include "ide/editor/DebugEngineObserver.h"
#include "ide/editor/DebuggerView.h"
#include "ide/state/ChatState.h"
#include "ide/state/EditorState.h"
#include "ide/state/ProgramRunState.h"
#include "ide/state/SearchState.h"
#include "ide/state/WindowLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>


namespace tolvarine {

namespace {

struct TabInfo {
    BottomPanel panel;
    const char* symbol;
    const char* title;
};

// Expanded from the shared panel list, so the list's order is also the order of the header's
// buttons.
constexpr TabInfo kTabs[] = {
#define TOLVARINE_BOTTOM_TAB_ROW(name, raw, symbol, title) {BottomPanel::name, symbol, title},
    TOLVARINE_BOTTOM_PANELS(TOLVARINE_BOTTOM_TAB_ROW)
#undef TOLVARINE_BOTTOM_TAB_ROW
};

} // namespace

// The parameters hide the members of the same name, so a lambda that captures just `this` has to
// write `this->run` to reach the member. The subjects are held by reference and must outlive the
// view.
BottomPanelView::BottomPanelView(ProgramRunState& run, ChatState& chat, WindowLayout& layout,
                                 EditorState& editor, SearchState& search, QWidget* parent)
    : QWidget(parent), run(run), chat(chat), windowLayout(layout), editor(editor), search(search),
      rows(std::make_unique<ConsoleRows>(int(run.consoleLineLimit()))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(0);
    auto* group = new QWidget(header);
    group->setObjectName(QStringLiteral("tabGroup"));
    const QColor capsule = theme::withOpacity(theme::text(TextStyle::primary, palette()), 0.06);
    group->setStyleSheet(
        QStringLiteral("#tabGroup { background: %1; border-radius: 12px; }").arg(cssColor(capsule)));
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(3, 3, 3, 3);
    groupRow->setSpacing(2);
    for (const TabInfo& info : kTabs) {
        auto* tab = new Capsule(group);
        tab->setContent(QString::fromLatin1(info.symbol), QString::fromLatin1(info.title));
        tab->setFonts(theme::systemFont(11, QFont::Medium), 10);
        tab->setPadding(10, 4);
        tab->setClickable(true);
        const BottomPanel value = info.panel;
        // A click changes the layout and nothing else; showSelected does the swap on
        // layoutChanged, so a tab chosen elsewhere takes the same path.
        connect(tab, &Capsule::clicked, this, [this, value] { this->windowLayout.setBottomPanel(value); });
        groupRow->addWidget(tab);
        tabs.emplace_back(value, tab);
    }
    row->addWidget(group);
    row->addStretch(1);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(6);
    spinner = new Spinner(header);
    running = makeLabel(QStringLiteral("Running..."), 10, QFont::Normal, TextStyle::secondary, header);
    running->setObjectName(QStringLiteral("runningText"));
    badge = new Capsule(header);
    badge->setFonts(theme::systemFont(10, QFont::DemiBold), 9);
    badge->setPadding(6, 2);
    badge->setColors(Qt::white, theme::named(NamedColor::red, palette()));
    copy = makeSymbolButton(QStringLiteral("doc.on.doc"), 11, QStringLiteral("Copy console output"), header);
    clear = makeSymbolButton(QStringLiteral("trash"), 11, QStringLiteral("Clear console"), header);
    clearChat = makeSymbolButton(QStringLiteral("trash"), 11, QStringLiteral("Clear chat"), header);
    for (QWidget* widget : std::initializer_list<QWidget*>{spinner, running, badge, copy, clear, clearChat})
        actions->addWidget(widget);
    row->addLayout(actions);
    column->addWidget(header);
    column->addWidget(makeHorizontalDivider(this));
    body = new QVBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(body, 1);

    connect(copy, &QToolButton::clicked, this, [this] {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        // What the console holds, under the line that says what it no longer holds.
        QString text = this->run.consoleOutput();
        if (const qint64 dropped = this->run.consoleDroppedLines())
            text.prepend(ConsoleRows::droppedNotice(dropped, this->run.consoleLineLimit()) +
                         QLatin1Char('\n'));
        clipboard->setText(text);
    });
    connect(clear, &QToolButton::clicked, this, [this] {
        // The errors go with the text: the badge counts consoleErrors, not lines of output, and
        // would otherwise stay.
        this->run.setConsoleOutput(QString());
        this->run.setConsoleErrors({});
    });
    connect(clearChat, &QToolButton::clicked, this, [this] { this->chat.clearChat(); });

    connect(&windowLayout, &WindowLayout::layoutChanged, this, &BottomPanelView::showSelected);
    connect(&run, &ProgramRunState::runChanged, this, &BottomPanelView::refreshHeader);
    // A paused run is not said to be running: the debugger's badge says "Paused".
    connect(new DebugEngineObserver(run.debugEngine(), this), &DebugEngineObserver::stateChanged, this,
            &BottomPanelView::refreshHeader);
    connect(&chat, &ChatState::chatChanged, this, &BottomPanelView::refreshHeader);
    connect(&run, &ProgramRunState::consoleChanged, this, [this] {
        feedConsole();
        refreshHeader();
        if (ConsoleView* console = consoleView()) console->setInputWaiting(this->run.consoleInputWaiting());
    });
    connect(&run, &ProgramRunState::consoleAppended, this, [this](const QString& text) {
        rows->append(text);
        if (!copy->isEnabled()) refreshHeader(); // the first text enables the copy button
    });
    connect(&editor, &EditorState::editorChanged, this, [this] {
        if (DebuggerView* debugger = debuggerView())
            debugger->setCurrentFileName(this->editor.currentFileName());
    });
    // Takes in output that was there before this view. It follows the creation of the header's
    // widgets, since showSelected ends by setting them all.
    feedConsole();
    showSelected();
}

// Members are destroyed before the QWidget base deletes its children, so without the explicit
// delete the rows would be gone while a console view still pointed at them.
BottomPanelView::~BottomPanelView() {
    // The console view reads the rows: it goes first.
    delete panel;
    panel = nullptr;
}

void BottomPanelView::feedConsole() {
    // Many console changes leave the text alone, and the rows already hold what was appended. With
    // a count of 3 fed, a change that still reports 3 returns here and one that reports 4 refills
    // the rows. The first call finds no count and so always fills them.
    if (fedResets && *fedResets == run.consoleResets()) return;
    rows->reset(run.consoleOutput(), run.consoleDroppedLines());
    fedResets = run.consoleResets();
}

// `panel` must have a row in kTabs, as the search result is used without a test for the end.
Capsule& BottomPanelView::tabButton(BottomPanel panel) const {
    return *std::find_if(tabs.begin(), tabs.end(), [panel](const auto& tab) { return tab.first == panel; })
                ->second;
}

// The cast gives null when another tab's panel is on show, so callers test the result before use.
ConsoleView* BottomPanelView::consoleView() const {
    return qobject_cast<ConsoleView*>(panel);
}

DebuggerView* BottomPanelView::debuggerView() const {
    return qobject_cast<DebuggerView*>(panel);
}

QWidget& BottomPanelView::errorBadge() const {
    return *badge;
}

void BottomPanelView::showSelected() {
    const BottomPanel selected = windowLayout.bottomPanel();
    // layoutChanged can come without a new tab; the panel is then kept, with whatever state its
    // widgets hold. shownTab starts empty and differs from any tab, so the first call builds a
    // panel.
    if (selected != shownTab) {
        shownTab = selected;
        // Deleting the widget also takes it out of the body layout and drops its connections, so
        // panels do not pile up there. On the first call the pointer is null and nothing happens.
        delete panel;
        switch (selected) {
        case BottomPanel::console: {
            auto* console = new ConsoleView(*rows, this);
            // The program may have begun waiting for input while another tab was shown, when
            // consoleChanged had no console view to tell.
            console->setInputWaiting(run.consoleInputWaiting());
            connect(console, &ConsoleView::inputSubmitted, &run, &ProgramRunState::submitConsoleInput);
            panel = console;
            break;
        }
        case BottomPanel::debugger: {
            auto* debugger = new DebuggerView(run.debugEngine(), editor.currentFileName(), this);
            // The mapping captures the run state itself, not this view.
            ProgramRunState* runs = &run;
            debugger->setLineMapping([runs](const std::string& file, std::int64_t line) {
                return runs->lineSinceRun(file, line);
            });
            connect(runs, &ProgramRunState::runLinesMoved, debugger, &DebuggerView::showMovedLines);
            panel = debugger;
            break;
        }
        case BottomPanel::chat:
            panel = new ClaudeChatView(chat, this);
            break;
        case BottomPanel::search:
            panel = new SearchResultsView(search, this);
            break;
        }
        body->addWidget(panel);
    }
    // Runs even when the tab is unchanged, so the colours are taken from the current palette each
    // time.
    for (const auto& [value, tab] : tabs) {
        const bool on = value == selected;
        tab->setColors(on ? QColor(Qt::white) : theme::text(TextStyle::secondary, palette()),
                           on ? palette().color(QPalette::Highlight) : QColor(Qt::transparent));
    }
    refreshHeader();
}

// Works everything out afresh from the subjects, so any signal may call it, in any order.
void BottomPanelView::refreshHeader() {
    const bool isRunning = run.isRunning() && !run.debugEngine().state().isPaused();
    spinner->setVisible(isRunning);
    running->setVisible(isRunning);
    const auto errors = run.consoleErrors().size();
    badge->setVisible(errors > 0);
    badge->setContent(QStringLiteral("exclamationmark.triangle.fill"), QString::number(errors));
    const BottomPanel selected = windowLayout.bottomPanel();
    copy->setVisible(selected == BottomPanel::console);
    clear->setVisible(selected == BottomPanel::console);
    // The append handler relies on this: a disabled button means no text was seen yet, so the
    // first append refreshes the header and later ones skip that work.
    copy->setEnabled(!run.consoleOutput().isEmpty());
    clearChat->setVisible(selected == BottomPanel::chat);
    clearChat->setEnabled(!chat.chatMessages().empty());
}

} // namespace tolvarine
