#include "app/BottomPanelView.h"

#include "app/ShellWidgets.h"
#include "assistant/ClaudeChatView.h"
#include "ide/editor/Capsule.h"
#include "ide/editor/ConsoleRows.h"
#include "ide/editor/ConsoleView.h"
#include "ide/editor/DebuggerView.h"
#include "ide/state/AppState.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#if __has_include("app/panels/SearchResultsView.h")
#include "app/panels/SearchResultsView.h"
#define TOLVARINE_HAS_SEARCH_RESULTS 1
#endif

namespace tolvarine {

namespace {

// tab, symbol, title
#define TOLVARINE_BOTTOM_TABS(X)                                                                             \
    X(console, "terminal", "Console")                                                                        \
    X(debugger, "ant.fill", "Debugger")                                                                      \
    X(chat, "sparkle", "AI Chat")                                                                            \
    X(search, "magnifyingglass", "Search")

struct TabInfo {
    BottomPanel panel;
    const char* symbol;
    const char* title;
};

constexpr TabInfo kTabs[] = {
#define TOLVARINE_BOTTOM_TAB_ROW(name, symbol, title) {BottomPanel::name, symbol, title},
    TOLVARINE_BOTTOM_TABS(TOLVARINE_BOTTOM_TAB_ROW)
#undef TOLVARINE_BOTTOM_TAB_ROW
};

} // namespace

BottomPanelView::BottomPanelView(AppState& state, QWidget* parent)
    : QWidget(parent), state(state),
      rows(std::make_unique<ConsoleRows>(int(state.program().consoleLineLimit()))) {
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
        connect(tab, &Capsule::clicked, this, [this, value] { this->state.setBottomPanel(value); });
        groupRow->addWidget(tab);
        tabs.push_back(tab);
    }
    row->addWidget(group);
    row->addStretch(1);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(6);
    spinner = new Spinner(header);
    running = makeLabel(QStringLiteral("Running..."), 10, QFont::Normal, TextStyle::secondary, header);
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
        QString text = this->state.program().consoleOutput();
        if (const qint64 dropped = this->state.program().consoleDroppedLines())
            text.prepend(ConsoleRows::droppedNotice(dropped, this->state.program().consoleLineLimit()) +
                         QLatin1Char('\n'));
        clipboard->setText(text);
    });
    connect(clear, &QToolButton::clicked, this, [this] {
        this->state.program().setConsoleOutput(QString());
        this->state.program().setConsoleErrors({});
    });
    connect(clearChat, &QToolButton::clicked, this, [this] { this->state.chat().clearChat(); });

    connect(&state, &AppState::layoutChanged, this, &BottomPanelView::showSelected);
    connect(&state.program(), &ProgramRunState::runChanged, this, &BottomPanelView::refreshHeader);
    connect(&state.chat(), &ChatState::chatChanged, this, &BottomPanelView::refreshHeader);
    connect(&state.program(), &ProgramRunState::consoleChanged, this, [this] {
        feedConsole();
        refreshHeader();
        if (ConsoleView* console = consoleView())
            console->setInputWaiting(this->state.program().consoleInputWaiting());
    });
    connect(&state.program(), &ProgramRunState::consoleAppended, this, [this](const QString& text) {
        rows->append(text);
        if (!copy->isEnabled()) refreshHeader(); // the first text enables the copy button
    });
    connect(&state, &AppState::editorChanged, this, [this] {
        if (DebuggerView* debugger = debuggerView())
            debugger->setCurrentFileName(this->state.currentFileName());
    });
    feedConsole();
    showSelected();
}

BottomPanelView::~BottomPanelView() {
    // The console view reads the rows: it goes first.
    delete panel;
    panel = nullptr;
}

void BottomPanelView::feedConsole() {
    if (fedResets && *fedResets == state.program().consoleResets()) return;
    rows->reset(state.program().consoleOutput(), state.program().consoleDroppedLines());
    fedResets = state.program().consoleResets();
}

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
    const int selected = static_cast<int>(state.bottomPanel());
    if (selected != shownTab) {
        shownTab = selected;
        delete panel;
        switch (state.bottomPanel()) {
        case BottomPanel::console: {
            auto* console = new ConsoleView(*rows, this);
            console->setInputWaiting(state.program().consoleInputWaiting());
            connect(console, &ConsoleView::inputSubmitted, &state.program(),
                    &ProgramRunState::submitConsoleInput);
            panel = console;
            break;
        }
        case BottomPanel::debugger: {
            auto* debugger = new DebuggerView(state.program().debugEngine(), state.currentFileName(), this);
            ProgramRunState* run = &state.program();
            debugger->setLineMapping(
                [run](const std::string& file, std::int64_t line) { return run->lineSinceRun(file, line); });
            connect(run, &ProgramRunState::runLinesMoved, debugger, &DebuggerView::showMovedLines);
            panel = debugger;
            break;
        }
        case BottomPanel::chat:
            panel = new ClaudeChatView(state.chat(), this);
            break;
        case BottomPanel::search:
#ifdef TOLVARINE_HAS_SEARCH_RESULTS
            panel = new SearchResultsView(state, this);
#else
            panel = makeEmptyPlaceholder(
                QStringLiteral("magnifyingglass"), QStringLiteral("Search"),
                QStringLiteral("Type in the search field of the toolbar and press Return."), this);
#endif
            break;
        }
        body->addWidget(panel);
    }
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const bool on = int(i) == selected;
        tabs[i]->setColors(on ? QColor(Qt::white) : theme::text(TextStyle::secondary, palette()),
                           on ? palette().color(QPalette::Highlight) : QColor(Qt::transparent));
    }
    refreshHeader();
}

void BottomPanelView::refreshHeader() {
    const bool isRunning = state.program().isRunning();
    spinner->setVisible(isRunning);
    running->setVisible(isRunning);
    const auto errors = state.program().consoleErrors().size();
    badge->setVisible(errors > 0);
    badge->setContent(QStringLiteral("exclamationmark.triangle.fill"), QString::number(errors));
    const BottomPanel selected = state.bottomPanel();
    copy->setVisible(selected == BottomPanel::console);
    clear->setVisible(selected == BottomPanel::console);
    copy->setEnabled(!state.program().consoleOutput().isEmpty());
    clearChat->setVisible(selected == BottomPanel::chat);
    clearChat->setEnabled(!state.chat().chatMessages().empty());
}

} // namespace tolvarine
