/*
 * Lays out a window's toolbar row and ties each button to the object that does its work. The
 * buttons only pass requests on; what they show comes back through `refresh`, which reads the run
 * state and the project and sets the pills and the export menu item to match. It runs at the end
 * of construction, when the runs or the project report a change, when the toolbar is shown and
 * when the palette changes.
 */
#include "app/ToolbarView.h"

#include "app/CommandBus.h"
#include "app/ShellWidgets.h"
#include "app/WindowRouter.h"
#include "ide/state/OpenProject.h"
#include "ide/state/ProgramRunState.h"
#include "ide/state/SearchState.h"
#include "ide/state/WindowLayout.h"
#include "language/debugger/DebugEngine.h"
#include "ui/Icons.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>

#include "app/panels/ProjectSearchField.h"

namespace tolvarine {

namespace {

QWidget* makeSearchField(SearchState& state, QWidget* parent) {
    return new ProjectSearchField(state, parent);
}

} // namespace

// The layout, the runs and the project are kept by reference, so they must outlive the toolbar.
// The child widgets belong to it through their parent.
ToolbarView::ToolbarView(WindowLayout& layout, ProgramRunState& runs, OpenProject& project,
                         SearchState& searchState, WindowRouter& router, QWidget* parent)
    : QWidget(parent), windowLayout(layout), runs(runs), project(project) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);

    navigator =
        makeSymbolButton(QStringLiteral("sidebar.left"), 13, QStringLiteral("Navigator (Ctrl+1)"), this);
    navigator->setFixedSize(28, 24);
    row->addWidget(navigator);
    row->addWidget(makeVerticalDivider(20, this));

    auto* runButtons = new QHBoxLayout();
    runButtons->setSpacing(4);
    auto* runPill =
        new PillButton(QStringLiteral("play.fill"), QStringLiteral("Run"), NamedColor::green, this);
    auto* debugPill =
        new PillButton(QStringLiteral("playpause.fill"), QStringLiteral("Debug"), NamedColor::orange, this);
    debugPill->setToolTip(QStringLiteral("Run & Debug from first line (Ctrl+Shift+R)"));
    auto* stopPill =
        new PillButton(QStringLiteral("stop.fill"), QStringLiteral("Stop"), NamedColor::red, this);
    stopPill->setToolTip(QStringLiteral("Stop (Ctrl+.)"));
    auto* exportPill =
        new PillButton(QStringLiteral("shippingbox"), QStringLiteral("Export"), NamedColor::purple, this);
    exportPill->setToolTip(QStringLiteral("Export App (Ctrl+Shift+E)"));
    // The members are plain QToolButton pointers, but `refresh` casts these four back to
    // PillButton with no check, so nothing else may be stored in them.
    run = runPill;
    debug = debugPill;
    stop = stopPill;
    exportApp = exportPill;
    for (QToolButton* button : {run, debug, stop, exportApp})
        runButtons->addWidget(button);
    row->addLayout(runButtons);
    row->addWidget(makeVerticalDivider(20, this));

    documentation = new QToolButton(this);
    documentation->setAutoRaise(true);
    documentation->setText(QStringLiteral("Documentation"));
    documentation->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    documentation->setFont(theme::systemFont(11, QFont::Medium));
    documentation->setIconSize(QSize(11, 11));
    documentation->setToolTip(QStringLiteral("Open Documentation"));
    row->addWidget(documentation);
    row->addStretch(1);

    search = makeSearchField(searchState, this);
    search->setFixedWidth(200);
    row->addWidget(search);
    row->addWidget(makeVerticalDivider(16, this));
    // Made after the other buttons: `changeEvent` takes a non-null `inspector` as the sign that
    // everything `refresh` touches exists.
    inspector = makeSymbolButton(QStringLiteral("sidebar.right"), 13,
                                 QStringLiteral("Inspector (Ctrl+Shift+I)"), this);
    inspector->setFixedSize(28, 24);
    row->addWidget(inspector);

    // The layout holds the state; a click only flips the value it has at that moment.
    connect(navigator, &QToolButton::clicked, this,
            [this] { this->windowLayout.setShowNavigator(!this->windowLayout.showNavigator()); });
    connect(inspector, &QToolButton::clicked, this,
            [this] { this->windowLayout.setShowInspector(!this->windowLayout.showInspector()); });
    // `this->` is needed: plain `runs` would name the constructor's parameter, which the lambda
    // does not capture.
    connect(run, &QToolButton::clicked, this, [this] { this->runs.runCommand(); });
    connect(debug, &QToolButton::clicked, this, [this] { this->runs.runAndDebugFromFirstLine(); });
    connect(stop, &QToolButton::clicked, this, [this] { this->runs.stop(); });
    // Export reaches its window the way the menu command does.
    connect(exportApp, &QToolButton::clicked, this,
            [this] { CommandBus::shared().post(Command::exportApp, window()); });
    // The router is the receiver, so the connection ends when it is destroyed and the captured
    // reference is not used afterwards.
    connect(documentation, &QToolButton::clicked, &router, [&router] { router.openDocumentation(); });
    connect(&runs, &ProgramRunState::runChanged, this, &ToolbarView::refresh);
    connect(&project, &OpenProject::projectChanged, this, &ToolbarView::refresh);
    // Sets the first states before any signal arrives and gives the documentation button its icon.
    refresh();
}

// Works out every state anew, so repeated calls do no harm. Idle with a project, Run, Debug and
// Export are on and Stop is off; idle without one, Export is off too; during a run only Stop is
// on.
void ToolbarView::refresh() {
    const bool running = runs.isRunning();
    const bool project = !this->project.projectURL().isEmpty();
    run->setEnabled(!running);
    debug->setEnabled(!running);
    stop->setEnabled(running);
    exportApp->setEnabled(!running && project);
    // Weak is the exact opposite of enabled for each of the four pills.
    static_cast<PillButton*>(run)->setWeak(running);
    static_cast<PillButton*>(debug)->setWeak(running);
    static_cast<PillButton*>(stop)->setWeak(!running);
    static_cast<PillButton*>(exportApp)->setWeak(running || !project);
    // The menu's item and its key follow the button: no export starts beside a run.
    if (auto* item =
            window()->findChild<QAction*>(QString::fromLatin1(commandInfo(Command::exportApp).notification)))
        item->setEnabled(exportApp->isEnabled());
    // Drawn again on each refresh, because the icon's colour is taken from the palette of the
    // moment.
    documentation->setIcon(
        icons::icon(QStringLiteral("book"), theme::text(TextStyle::primary, palette()), 11));
}

// While the export menu item does not exist, the lookup in `refresh` finds nothing and skips it;
// this call lets the item catch up.
void ToolbarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window's menus are made after its toolbar.
    refresh();
}

void ToolbarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Palette changes arrive while the constructor is still building the row.
    if (event->type() == QEvent::PaletteChange && inspector) {
        // These two icons are redrawn here in the new text colour, from the symbol name kept as a
        // property of the button; the documentation icon is left to `refresh`.
        for (QToolButton* button : {navigator, inspector})
            button->setIcon(icons::icon(button->property("symbol").toString(),
                                        theme::text(TextStyle::primary, palette()), 13));
        refresh();
    }
}

} // namespace tolvarine
