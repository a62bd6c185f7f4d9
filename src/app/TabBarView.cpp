/*
 * Draws the open files as a row of tab items with a Code and Form switch beside it, and holds the
 * page shown when nothing is open. Clicks only call into AppState or its EditorState and leave the
 * widgets alone. The view catches up through two signals: tabsChanged discards the tab items and
 * makes new ones, while editorChanged restyles just the switch. The constructor runs the first
 * rebuild itself, so files opened earlier appear without a signal.
 */
#include "app/TabBarView.h"

#include "app/ShellWidgets.h"
#include "ide/editor/Capsule.h"
#include "ide/state/AppState.h"
#include "ui/ActionText.h"
#include "ui/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tolvarine {

namespace {

// One open file: symbol, name and close cross; the active one stands out with the accent bar at its foot.
class TabItem : public QWidget {
public:
    // Copies what it needs from the tab and keeps only the id, so later changes to the tab do not
    // reach it: a new name or active state takes a new item, which rebuild() makes.
    TabItem(AppState& state, const EditorTab& tab, bool active, QWidget* parent)
        : QWidget(parent), state(state), id(tab.id), active(active) {
        // The test driver finds a tab by this object name and the fileName property, so neither
        // can be renamed here alone.
        setObjectName(QStringLiteral("tab"));
        setProperty("fileName", tab.fileName);
        setProperty("active", active);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        row->setSpacing(4);
        auto* symbol = new QLabel(this);
        const QColor symbolColor =
            active ? theme::named(NamedColor::blue, palette()) : theme::text(TextStyle::secondary, palette());
        symbol->setPixmap(
            icons::pixmap(QStringLiteral("doc.text.fill"), symbolColor, 10, devicePixelRatioF()));
        row->addWidget(symbol);
        auto* name = new QLabel(tab.fileName, this);
        name->setFont(theme::systemFont(11));
        row->addWidget(name);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("close"));
        close->setAutoRaise(true);
        close->setToolTip(QStringLiteral("Close"));
        close->setIcon(icons::icon(QStringLiteral("xmark"), theme::text(TextStyle::secondary, palette()), 8));
        close->setIconSize(QSize(8, 8));
        close->setFixedSize(14, 14);
        // Drawn only on the active tab; the others keep its room so their width does not jump.
        if (!active) close->setIcon(QIcon());
        row->addWidget(close);
        // The handler holds its own copies of the id and the state's address and reads nothing
        // from this item, which a rebuild may already have scheduled for deletion.
        const QUuid tabId = id;
        AppState* target = &state;
        connect(close, &QToolButton::clicked, this, [target, tabId] { target->closeTab(tabId); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(active ? QPalette::Base : QPalette::Window));
        // Painted after the background, which would otherwise cover it. In an item 30 pixels high
        // the bar takes rows 28 and 29.
        if (active)
            painter.fillRect(QRect(0, height() - 2, width(), 2), palette().color(QPalette::Highlight));
    }
    // Acts on release, and only inside the item, so a press can be called off by dragging away.
    // The tab is looked up again by id; if it is no longer open, nothing happens.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        for (const EditorTab& tab : state.openTabs())
            if (tab.id == id) {
                // Return straight after the switch: it may change the list this loop is walking.
                state.switchToTab(tab);
                return;
            }
    }

private:
    AppState& state;
    QUuid id;
    bool active;
};

void styleModeButton(Capsule& button, bool selected) {
    const QPalette& palette = button.palette();
    button.setColors(selected ? QColor(Qt::white) : theme::text(TextStyle::secondary, palette),
                     selected ? palette.color(QPalette::Highlight) : QColor(Qt::transparent));
}

} // namespace

TabBarView::TabBarView(AppState& state, QWidget* parent) : QWidget(parent), state(state) {
    setFixedHeight(30);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row fills the viewport while the tabs fit and grows past it when they need more room,
    // which gives the hidden scroll bar its range.
    scroll->setWidgetResizable(true);
    row = new QWidget(scroll);
    row->setBackgroundRole(QPalette::Base);
    rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // Stays the last entry of the layout and pushes the tabs to the left; rebuild() inserts in
    // front of it.
    rowLayout->addStretch(1);
    scroll->setWidget(row);
    // Tab items do not handle the wheel, so a turn over one of them travels up to the viewport and
    // meets the filter there.
    scroll->viewport()->installEventFilter(this);
    layout->addWidget(scroll, 1);

    divider = makeVerticalDivider(16, this);
    layout->addSpacing(4);
    layout->addWidget(divider);
    layout->addSpacing(4);
    modes = new QWidget(this);
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(3, 3, 3, 3);
    modeRow->setSpacing(2);
    code = new Capsule(modes);
    code->setContent(QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("Code"));
    form = new Capsule(modes);
    form->setContent(QStringLiteral("macwindow"), QStringLiteral("Form"));
    formMenu = new Capsule(modes);
    formMenu->setContent(QStringLiteral("macwindow"), QStringLiteral("Form \u25BE"));
    for (Capsule* button : {code, form, formMenu}) {
        button->setFonts(theme::systemFont(11, QFont::Medium), 10);
        button->setPadding(10, 4);
        button->setClickable(true);
        modeRow->addWidget(button);
    }
    layout->addWidget(modes);
    layout->addSpacing(8);
    connect(code, &Capsule::clicked, this, [this] { this->state.editor().setEditorMode(EditorMode::code); });
    connect(form, &Capsule::clicked, this, [this] {
        // The form is chosen before the mode changes, as in chooseForm(), so whatever reacts to
        // the new mode meets the choice already made.
        this->state.chooseFirstForm();
        this->state.editor().setEditorMode(EditorMode::form);
    });
    connect(formMenu, &Capsule::clicked, this, &TabBarView::showFormMenu);

    connect(&state, &AppState::tabsChanged, this, &TabBarView::rebuild);
    connect(&state.editor(), &EditorState::editorChanged, this, &TabBarView::refreshModes);
    // Has to come last: it uses the row and its layout, and ends in refreshModes(), which touches
    // the divider and all three buttons.
    rebuild();
}

bool TabBarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll->viewport() && event->type() == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent*>(event)->angleDelta();
        QScrollBar* bar = scroll->horizontalScrollBar();
        // Turning the wheel down moves towards the tabs at the right, as a row of tabs does elsewhere.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        // One usual notch downwards gives -120, so the bar moves 60 to the right. A sideways delta
        // wins over a vertical one, and the bar itself keeps the value within its range.
        bar->setValue(bar->value() - step / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabBarView::rebuild() {
    // A tab may be rebuilt from inside its own click.
    for (QWidget* item : items) {
        // Deletion waits for the event loop, so the old item is hidden at once and taken out of
        // the layout. Without the removal, the positions counted from 0 below would mix new tabs
        // with old ones.
        item->hide();
        rowLayout->removeWidget(item);
        item->deleteLater();
    }
    items.clear();
    int index = 0;
    QWidget* activeItem = nullptr;
    for (const EditorTab& tab : state.openTabs()) {
        const bool active = state.activeTabId() && *state.activeTabId() == tab.id;
        auto* item = new TabItem(state, tab, active, row);
        rowLayout->insertWidget(index++, item);
        items.push_back(item);
        if (active) activeItem = item;
    }
    if (activeItem) scroll->ensureWidgetVisible(activeItem, 0, 0);
    // tabsChanged is connected to rebuild() alone, and another current file may build a different
    // number of forms.
    refreshModes();
}

// With no form the divider and the whole switch are hidden; with one, Code and Form show; with two
// or more, the menu button takes Form's place. Both form buttons are styled alike, so either is
// right when it appears.
void TabBarView::refreshModes() {
    const bool forms = state.editor().detectedFormCount() > 0;
    divider->setVisible(forms);
    modes->setVisible(forms);
    styleModeButton(*code, state.editor().editorMode() == EditorMode::code);
    styleModeButton(*form, state.editor().editorMode() == EditorMode::form);
    styleModeButton(*formMenu, state.editor().editorMode() == EditorMode::form);
    form->setVisible(state.editor().detectedFormCount() < 2);
    formMenu->setVisible(state.editor().detectedFormCount() >= 2);
}

// An entry's position is the index that chooseForm() receives, so the order of the captions must
// be kept. With index 1 selected in form mode the second entry is bold; in code mode none is.
QList<QPair<QString, bool>> TabBarView::formMenuItems() const {
    QList<QPair<QString, bool>> items;
    int index = 0;
    // The forms of the text as it stands: the menu follows the editor, the switch follows the count.
    for (const QString& caption : state.formMenuCaptions()) {
        const bool bold =
            state.editor().editorMode() == EditorMode::form && state.selectedFormIndex() == index;
        items.append({caption, bold});
        ++index;
    }
    return items;
}

void TabBarView::chooseForm(int index) {
    state.chooseForm(index);
    state.editor().setEditorMode(EditorMode::form);
}

void TabBarView::showFormMenu() {
    QMenu menu(this);
    const auto items = formMenuItems();
    for (int i = 0; i < items.size(); ++i) {
        QAction* action = menu.addAction(actionText(items[i].first));
        QFont font = action->font();
        font.setBold(items[i].second);
        action->setFont(font);
        // The index is captured by value because the loop variable is gone by the time an entry is
        // picked.
        connect(action, &QAction::triggered, this, [this, i] { chooseForm(i); });
    }
    // Blocks until the menu closes, which keeps the local menu and its actions alive while a
    // choice is handled. It opens at the button's lower left corner.
    menu.exec(formMenu->mapToGlobal(QPoint(0, formMenu->height())));
}

EditorPlaceholder::EditorPlaceholder(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    // This stretch and the equal one at the end keep the symbol and the two texts centred
    // vertically at any height.
    column->addStretch(1);
    auto* symbol = new QLabel(this);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(icons::pixmap(QStringLiteral("chevron.left.forwardslash.chevron.right"),
                                    theme::text(TextStyle::quaternary, palette()), 40, devicePixelRatioF()));
    column->addWidget(symbol);
    auto* title = makeLabel(QStringLiteral("No file open"), 15, QFont::Medium, TextStyle::tertiary, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* hint = makeLabel(QStringLiteral("Use File menu or Ctrl+N / Ctrl+O to get started"), 12,
                           QFont::Normal, TextStyle::quaternary, this);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    column->addStretch(1);
}

} // namespace tolvarine
