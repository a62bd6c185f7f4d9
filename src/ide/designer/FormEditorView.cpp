/*
 * Lays out the form designer and carries its commands from toolbar, palette and keys to the model
 * and then to the code. Most edits change the shared model at once and queue a write through
 * writeLater, which runs after the current event and ends in reload. Since a write can replace the
 * form's objects, queued lambdas look their control up again with current() before they touch the
 * code. Arrow-key moves are gathered in nudged and sent on by a timer or by the key's release.
 * Grid, snap, zoom and events mode belong to the view alone and are announced by viewStateChanged.
 */
#include "ide/designer/FormEditorView.h"

#include "ide/designer/ControlPalette.h"
#include "ide/designer/DesignCanvas.h"
#include "ide/designer/DesignCanvasGeometry.h"
#include "forms/model/FormCodeWriter.h"
#include "forms/model/WindowVariable.h"
#include "ui/Divider.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvarine {

namespace {

// How often a held arrow key's moves reach the code.
constexpr int kNudgeWriteInterval = 100;

// The length is passed along with the pointer, so the text need not end in a null character.
const QString kNoVariableReason =
    QString::fromUtf8(kNoWindowVariableReason.data(), qsizetype(kNoWindowVariableReason.size()));

// The toolbar's dividers between its groups, 16 points high.
QWidget* verticalDivider(QWidget* parent) {
    return new theme::Divider(Qt::Vertical, parent, 16);
}

// Cuts the fraction off towards zero: 12.9 becomes 12 and -0.5 becomes 0. Every position and size
// written into the code goes through here, while the model keeps the fractions.
std::int64_t whole(double value) {
    return static_cast<std::int64_t>(std::trunc(value));
}

} // namespace

// Builds the widgets from top to bottom, connects them, and calls reload last. That order matters:
// reload reaches the toolbar's labels and buttons, the notice, the palette and the canvas through
// their pointers without checking them.
FormEditorView::FormEditorView(FormDesignState& state, QWidget* parent) : QWidget(parent), state(state) {
    setObjectName(QStringLiteral("formEditorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolbar());
    column->addWidget(theme::makeDivider(this));
    readNotice_ = new QLabel(this);
    readNotice_->setObjectName(QStringLiteral("designerReadNotice"));
    readNotice_->setTextFormat(Qt::PlainText);
    readNotice_->setWordWrap(true);
    readNotice_->setContentsMargins(12, 6, 12, 6);
    readNotice_->setFont(theme::systemFont(12, QFont::Medium));
    readNotice_->hide();
    column->addWidget(readNotice_);

    split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    palette_ = new ControlPalette(split);
    palette_->setMinimumWidth(160);
    palette_->setMaximumWidth(220);
    split->addWidget(palette_);

    stage_ = new QScrollArea(split);
    stage_->setObjectName(QStringLiteral("designStage"));
    stage_->setFrameShape(QFrame::NoFrame);
    // The canvas keeps its own size instead of being stretched to the viewport. It is centred
    // while it is smaller than the stage, and scroll bars appear once it is larger.
    stage_->setWidgetResizable(false);
    stage_->setAlignment(Qt::AlignCenter);
    stage_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stage_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The grey is fixed, whatever the application's palette. It is set on the viewport as well,
    // because that is the widget behind the canvas that fills the background.
    QPalette stagePalette = stage_->palette();
    stagePalette.setColor(QPalette::Window, QColor(224, 224, 224));
    stage_->setPalette(stagePalette);
    stage_->viewport()->setAutoFillBackground(true);
    stage_->viewport()->setBackgroundRole(QPalette::Window);
    stage_->viewport()->setPalette(stagePalette);
    canvas_ = new DesignCanvas(*this);
    stage_->setWidget(canvas_);
    split->addWidget(stage_);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 800});
    column->addWidget(split, 1);

    connect(palette_, &ControlPalette::kindChosen, this, &FormEditorView::addControlFromPalette);
    // Only these two fields matter to the toolbar: it shows the title, and refreshToolbar works
    // out again whether controls can be added.
    connect(canvas_, &DesignCanvas::formFieldChanged, this, [this](FormDefinitionField field) {
        if (field == FormDefinitionField::title || field == FormDefinitionField::sourceVarName) refreshToolbar();
    });
    nudgeTimer.setInterval(kNudgeWriteInterval);
    connect(&nudgeTimer, &QTimer::timeout, this, &FormEditorView::flushNudge);
    reload();
}

// Writes directly instead of calling flushNudge, because a call queued on this object is dropped
// once the object is destroyed. No reload follows, as there is no view left to show the form.
FormEditorView::~FormEditorView() {
    // A keyboard move the code has not followed yet is written before the view goes.
    if (const auto target = std::exchange(nudged, nullptr))
        if (const auto control = current(target))
            FormCodeWriter(state).updateControlPosition(*control, whole(target->x), whole(target->y));
}

// Adds a button at the end of the bar's layout, so the layout must be set before the first call.
// The icon is not made here: the symbol name is kept as a property, from which refreshSymbols
// paints it.
QToolButton* FormEditorView::addToolButton(QWidget* bar, const QString& name, const QString& symbol,
                                           const QString& help, bool toggle) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCheckable(toggle);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setProperty("symbol", symbol);
    button->setIconSize(QSize(14, 14));
    // A click on the toolbar leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    bar->layout()->addWidget(button);
    return button;
}

// Fills the row from left to right. The object names given here are the keys by which toolButton
// and the refresh methods find the widgets later, so a renamed button must be renamed there too.
QWidget* FormEditorView::makeToolbar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("formDesignerToolbar"));
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(8);

    auto* symbol = new QLabel(bar);
    symbol->setObjectName(QStringLiteral("designerSymbol"));
    row->addWidget(symbol);
    auto* heading = new QLabel(QStringLiteral("FORM DESIGNER"), bar);
    heading->setFont(theme::systemFont(11, QFont::DemiBold));
    theme::setTextStyle(*heading, TextStyle::secondary);
    row->addWidget(heading);
    row->addWidget(verticalDivider(bar));
    titleLabel = new QLabel(bar);
    titleLabel->setObjectName(QStringLiteral("formTitle"));
    titleLabel->setFont(theme::systemFont(12, QFont::Medium));
    titleLabel->setTextFormat(Qt::PlainText);
    row->addWidget(titleLabel, 0);
    row->addStretch(1);

    auto* gridButton = addToolButton(bar, QStringLiteral("showGridButton"), QStringLiteral("grid"),
                                     QStringLiteral("Show grid"), true);
    // Set before the signal is connected, so showing the starting state does not call the setter.
    // The snap button below follows the same order.
    gridButton->setChecked(grid);
    connect(gridButton, &QToolButton::toggled, this, &FormEditorView::setShowGrid);
    auto* snapButton = addToolButton(bar, QStringLiteral("snapToGridButton"),
                                     QStringLiteral("arrow.up.left.and.down.right.and.arrow.up.right.and.down.left"),
                                     QStringLiteral("Snap to grid"), true);
    snapButton->setChecked(snap);
    connect(snapButton, &QToolButton::toggled, this, &FormEditorView::setSnapToGrid);
    row->addWidget(verticalDivider(bar));
    auto* out = addToolButton(bar, QStringLiteral("zoomOutButton"), QStringLiteral("minus.magnifyingglass"),
                              QStringLiteral("Zoom out"), false);
    connect(out, &QToolButton::clicked, this, &FormEditorView::zoomOut);
    zoomLabel_ = new QLabel(bar);
    zoomLabel_->setObjectName(QStringLiteral("zoomLabel"));
    zoomLabel_->setFont(theme::monospacedFont(11));
    zoomLabel_->setFixedWidth(40);
    zoomLabel_->setAlignment(Qt::AlignCenter);
    row->addWidget(zoomLabel_);
    auto* in = addToolButton(bar, QStringLiteral("zoomInButton"), QStringLiteral("plus.magnifyingglass"),
                             QStringLiteral("Zoom in"), false);
    connect(in, &QToolButton::clicked, this, &FormEditorView::zoomIn);
    row->addWidget(verticalDivider(bar));
    auto* front = addToolButton(bar, QStringLiteral("bringToFrontButton"),
                                QStringLiteral("square.3.layers.3d.top.filled"), QStringLiteral("Bring to Front"), false);
    connect(front, &QToolButton::clicked, this, &FormEditorView::bringToFront);
    auto* back = addToolButton(bar, QStringLiteral("sendToBackButton"),
                               QStringLiteral("square.3.layers.3d.bottom.filled"), QStringLiteral("Send to Back"), false);
    connect(back, &QToolButton::clicked, this, &FormEditorView::sendToBack);
    row->addWidget(verticalDivider(bar));
    auto* events = addToolButton(bar, QStringLiteral("eventsModeButton"), QStringLiteral("bolt.fill"),
                                 QStringLiteral("Events mode"), true);
    connect(events, &QToolButton::toggled, this, &FormEditorView::setShowEventsMode);
    row->addWidget(verticalDivider(bar));
    auto* remove = addToolButton(bar, QStringLiteral("deleteButton"), QStringLiteral("trash"),
                                 QStringLiteral("Delete selected element"), false);
    connect(remove, &QToolButton::clicked, this, &FormEditorView::deleteSelectedControl);
    auto* duplicate = addToolButton(bar, QStringLiteral("duplicateButton"), QStringLiteral("plus.square.on.square"),
                                    QStringLiteral("Duplicate"), false);
    connect(duplicate, &QToolButton::clicked, this, &FormEditorView::duplicateSelectedControl);
    return bar;
}

// Searches all descendants of the view and gives null for an unknown name. The callers in the view
// use the result unchecked, so they may ask only for names that makeToolbar sets.
QToolButton* FormEditorView::toolButton(const QString& objectName) const {
    return findChild<QToolButton*>(objectName);
}

// Repaints each icon from the current palette and pixel ratio. The pixmaps have their colour baked
// in, so a change of colour shows only after another call.
void FormEditorView::refreshSymbols() {
    const QPalette& pal = palette();
    const QColor secondary = theme::text(TextStyle::secondary, pal);
    const qreal ratio = devicePixelRatioF();
    if (auto* symbol = findChild<QLabel*>(QStringLiteral("designerSymbol")))
        symbol->setPixmap(icons::pixmap(u"square.grid.3x3", secondary, 13, ratio));
    // The search also reaches tool buttons outside the toolbar; those without a symbol property
    // are left as they are.
    for (QToolButton* button : findChildren<QToolButton*>()) {
        const QString name = button->property("symbol").toString();
        if (name.isEmpty()) continue;
        QColor colour = theme::text(TextStyle::primary, pal);
        // The bolt doubles as an indicator: yellow while events mode is on, secondary grey text
        // colour while it is off.
        if (name == QLatin1String("bolt.fill"))
            colour = eventsMode ? theme::named(NamedColor::yellow, pal) : secondary;
        QIcon icon;
        icon.addPixmap(icons::pixmap(name, colour, 14, ratio), QIcon::Normal);
        icon.addPixmap(icons::pixmap(name, theme::withOpacity(colour, 0.35), 14, ratio), QIcon::Disabled);
        button->setIcon(icon);
    }
}

// Brings the labels, the enabled states, the palette and the icons in line with the current form
// and selection. It only reads the state, so it can be called after any change.
void FormEditorView::refreshToolbar() {
    const auto currentForm = form();
    titleLabel->setText(currentForm ? QString::fromStdString(currentForm->title) : QString());
    zoomLabel_->setText(QString::fromStdString(designer::zoomLabel(zoomValue)));
    const bool selected = selectedControl() != nullptr;
    for (const char* name : {"bringToFrontButton", "sendToBackButton", "deleteButton"})
        toolButton(QLatin1String(name))->setEnabled(selected);
    const bool adding = canAddControls();
    QToolButton* duplicate = toolButton(QStringLiteral("duplicateButton"));
    duplicate->setEnabled(selected && adding);
    // The reason appears only when it is the real obstacle: a control is selected but the form has
    // no variable. With nothing selected the plain name stays, even if adding is impossible too.
    duplicate->setToolTip(adding || !selected ? QStringLiteral("Duplicate") : kNoVariableReason);
    palette_->setAddingEnabled(adding, kNoVariableReason);
    refreshSymbols();
}

// The function is kept rather than its result, so styleSheet() asks for the sheet anew at each
// call.
void FormEditorView::setStyleSheetSource(std::function<const FormStyleSheet*()> source) {
    styleSource = std::move(source);
    canvas_->update();
}

void FormEditorView::setShowGrid(bool on) {
    // setChecked below emits toggled, which calls this method again. Because grid is already set
    // by then, the inner call returns here and viewStateChanged goes out once. The snap and events
    // setters rely on the same order.
    if (grid == on) return;
    grid = on;
    toolButton(QStringLiteral("showGridButton"))->setChecked(on);
    canvas_->update();
    Q_EMIT viewStateChanged();
}

void FormEditorView::setSnapToGrid(bool on) {
    if (snap == on) return;
    snap = on;
    toolButton(QStringLiteral("snapToGridButton"))->setChecked(on);
    Q_EMIT viewStateChanged();
}

void FormEditorView::setShowEventsMode(bool on) {
    if (eventsMode == on) return;
    eventsMode = on;
    toolButton(QStringLiteral("eventsModeButton"))->setChecked(on);
    refreshSymbols();
    // Events mode asks the canvas for a new layout, as zooming does, where the grid switch only
    // needs a repaint.
    canvas_->refreshLayout();
    Q_EMIT viewStateChanged();
}

bool FormEditorView::canAddControls() const {
    const auto currentForm = form();
    return currentForm && isKeptInVariable(*currentForm);
}

// Takes null to clear the selection. Objects are compared, not ids, so the counterpart of the same
// control in a form read back counts as a new selection.
void FormEditorView::selectControl(std::shared_ptr<FormControl> control) {
    if (state.selectedFormControl() == control) return;
    state.setSelectedFormControl(std::move(control));
    // The selection is one value: the inspector and the badges read it as soon as the canvas changed it,
    // not at the next write.
    state.formsReadBack();
    refreshToolbar();
    canvas_->update();
}

void FormEditorView::reload() {
    const auto currentForm = form();
    if (currentForm != shown) {
        shown = currentForm;
    }
    // Handed over even when it is the same object, since commands such as restack change a form in
    // place.
    canvas_->setForm(currentForm);
    refreshToolbar();
    refreshReadNotice();
}

// Shows or hides the error line for the current file's text. The text last examined is kept, so
// repeated reloads of an unchanged file do not search it for errors again.
void FormEditorView::refreshReadNotice() {
    const std::string& source = state.currentFileContent();
    // An empty text is never taken as already examined: noticeSource starts out empty, and the
    // first call for an empty file must still set the visibility.
    if (source == noticeSource && !noticeSource.empty()) return;
    noticeSource = source;
    const auto line = FormCodeReader::errorLine(source);
    readNotice_->setVisible(line.has_value());
    if (!line) return;
    readNotice_->setText(QStringLiteral("This file has an error on line %1: the designer shows what it can read.")
                             .arg(*line));
    QPalette p = readNotice_->palette();
    const QColor orange = theme::named(NamedColor::orange, palette());
    p.setColor(QPalette::WindowText, orange);
    QColor tint = orange;
    // An alpha of 30 out of 255, about 12 percent, gives a pale background in the same orange as
    // the text.
    tint.setAlpha(30);
    p.setColor(QPalette::Window, tint);
    readNotice_->setPalette(p);
    readNotice_->setAutoFillBackground(true);
}

// Looks for the very object first and falls back on the form's counterpart for it. Callers must
// expect null: without a control, without a form, or when the form has nothing that corresponds.
std::shared_ptr<FormControl> FormEditorView::current(const std::shared_ptr<FormControl>& control) const {
    const auto currentForm = form();
    if (!control || !currentForm) return nullptr;
    const auto& list = currentForm->controls;
    if (std::find(list.begin(), list.end(), control) != list.end()) return control;
    return currentForm->counterpart(*control);
}

// Queued calls run in the order they were posted, which deleteSelectedControl depends on. They are
// dropped if the view is destroyed first. What `write` needs later must be captured by value,
// since the caller has returned by the time it runs.
void FormEditorView::writeLater(std::function<void()> write) {
    QMetaObject::invokeMethod(
        this,
        [this, write = std::move(write)] {
            write();
            // Comes after the write, which may have replaced the form, so the canvas does not keep
            // showing the old one.
            reload();
        },
        Qt::QueuedConnection);
}

// ---- commands

void FormEditorView::zoomOut() {
    zoomValue = designer::zoomedOut(zoomValue);
    canvas_->refreshLayout();
    refreshToolbar();
    Q_EMIT viewStateChanged();
}

void FormEditorView::zoomIn() {
    zoomValue = designer::zoomedIn(zoomValue);
    canvas_->refreshLayout();
    refreshToolbar();
    Q_EMIT viewStateChanged();
}

void FormEditorView::bringToFront() {
    restack(FormCodeWriter::StackEnd::front);
}

void FormEditorView::sendToBack() {
    restack(FormCodeWriter::StackEnd::back);
}

// Moves the selected control to one end of the form's list, where the last entry is the front and
// the first is the back.
void FormEditorView::restack(FormCodeWriter::StackEnd end) {
    const auto selected = selectedControl();
    const auto currentForm = form();
    if (!selected || !currentForm) return;
    // If the form does not hold this id, nothing is inserted, so a control from another form
    // cannot slip in.
    if (!currentForm->removeControl(selected->id)) return;
    // The size is read after the removal, so it is the index just past the end: of 5 controls 4
    // remain, and the control goes in at 4. For the back it goes in at 0.
    currentForm->insertControl(end == FormCodeWriter::StackEnd::front ? currentForm->controls.size() : 0, selected);
    writeLater([this, selected, end] {
        if (const auto control = current(selected)) FormCodeWriter(state).moveControlCode(*control, end);
    });
}

void FormEditorView::deleteSelectedControl() {
    const auto selected = selectedControl();
    if (!selected) return;
    // Queues a pending keyboard move ahead of the deletion. Left in nudged, the move would be sent
    // after the control's code was gone.
    flushNudge();
    clearSelection();
    writeLater([this, selected] {
        if (const auto control = current(selected)) FormCodeWriter(state).deleteControlCode(*control);
    });
}

void FormEditorView::duplicateSelectedControl() {
    const auto selected = selectedControl();
    const auto currentForm = form();
    if (!selected || !currentForm || !canAddControls()) return;
    const auto copy = currentForm->duplicateControl(*selected);
    selectControl(copy);
    writeLater([this, copy] {
        // Written only if the copy itself is still in the current form. If the form was read back
        // in the meantime, current() gives another object or null, and nothing is inserted.
        if (current(copy) == copy) FormCodeWriter(state).insertControlCode(*copy);
    });
}

void FormEditorView::addControlFromPalette(FormControlType type) {
    const auto currentForm = form();
    if (!currentForm || !canAddControls()) return;
    const FormSize size = defaultSize(type);
    // Centres the new control: on a form 400 wide, a control 100 wide starts at 200 - 50 = 150.
    const auto control = currentForm->addControl(type, currentForm->formWidth * 0.5 - size.width * 0.5,
                                                 currentForm->formHeight * 0.5 - size.height * 0.5);
    selectControl(control);
    // The click left the palette in use; with the focus on the canvas, the new control can be
    // handled by keys straight away.
    canvas_->setFocus(Qt::OtherFocusReason);
    writeLater([this, control] {
        if (current(control) == control) FormCodeWriter(state).insertControlCode(*control);
    });
}

// Positions stop at 0 on the left and top, so a control at x = 3 moved by -5 lands on 0. There is
// no limit to the right or below.
void FormEditorView::moveSelectedControl(double dx, double dy) {
    const auto selected = selectedControl();
    if (!selected) return;
    // nudged holds a single control, so the move of another one is sent off before it is
    // overwritten.
    if (nudged && nudged != selected) flushNudge();
    selected->set<&FormControl::x>(std::max(selected->x + dx, 0.0));
    selected->set<&FormControl::y>(std::max(selected->y + dy, 0.0));
    nudged = selected;
    // A running timer is not restarted. Key repeats arriving faster than the interval would
    // otherwise push the write back until the key was released.
    if (!nudgeTimer.isActive()) nudgeTimer.start();
}

// Does nothing when no move is pending, so the timer and the key's release may both call it. The
// timer stays stopped until the next move starts it.
void FormEditorView::flushNudge() {
    nudgeTimer.stop();
    const auto target = std::exchange(nudged, nullptr);
    if (!target) return;
    // Taken now rather than in the lambda, so the write carries the position at this moment even
    // if the object moves on or is replaced.
    const std::int64_t x = whole(target->x);
    const std::int64_t y = whole(target->y);
    writeLater([this, target, x, y] {
        if (const auto control = current(target)) FormCodeWriter(state).updateControlPosition(*control, x, y);
    });
}

void FormEditorView::arrowKeyReleased() {
    flushNudge();
}

// Returns true only if the key moved something. With no selection it returns false, leaving the
// key to the caller. Shift makes the step 5 units instead of 1, so Shift+Left moves by -5.
bool FormEditorView::handleArrowKey(QKeyEvent& event) {
    double dx = 0, dy = 0;
    switch (event.key()) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return false;
    }
    if (!selectedControl()) return false;
    const double step = (event.modifiers() & Qt::ShiftModifier) ? 5 : 1;
    moveSelectedControl(dx * step, dy * step);
    return true;
}

// Backspace counts as well as Delete. As with the arrows, false means the key was not used.
bool FormEditorView::handleDeleteKey(QKeyEvent& event) {
    if (event.key() != Qt::Key_Delete && event.key() != Qt::Key_Backspace) return false;
    if (!selectedControl()) return false;
    deleteSelectedControl();
    return true;
}

// Reads the position when the gesture ends and finds the control again when the write runs; if it
// has no counterpart by then, nothing is written.
void FormEditorView::commitPosition(std::shared_ptr<FormControl> control) {
    const std::int64_t x = whole(control->x);
    const std::int64_t y = whole(control->y);
    writeLater([this, control, x, y] {
        if (const auto target = current(control)) FormCodeWriter(state).updateControlPosition(*target, x, y);
    });
}

// Works like commitPosition but writes the size too, for gestures that change both.
void FormEditorView::commitGeometry(std::shared_ptr<FormControl> control) {
    const std::int64_t x = whole(control->x), y = whole(control->y);
    const std::int64_t width = whole(control->width), height = whole(control->height);
    writeLater([this, control, x, y, width, height] {
        if (auto target = current(control)) FormCodeWriter(state).updateControlGeometry(*target, x, y, width, height);
    });
}

// Captures a copy of the name, because the caller's string may be gone when the call runs. The
// reload afterwards covers any change made to the code on the way.
void FormEditorView::goToHandler(const std::string& handler) {
    writeLater([this, handler] { FormCodeWriter(state).goToEventHandler(handler); });
}

} // namespace tolvarine
