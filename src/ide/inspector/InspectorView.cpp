#include "ide/inspector/InspectorView.h"

#include "ide/inspector/CodeOverview.h"
#include "ide/inspector/FormInspector.h"
#include "ide/inspector/InspectorRows.h"
#include "ide/inspector/PinEditor.h"
#include "ide/state/AppState.h"
#include "ide/state/FormModelSignals.h"
#include "ui/Theme.h"
#include "ui/WheelGuard.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QColorDialog>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace tolvarine {

QString rawValue(InspectorTab tab) {
    return tab == InspectorTab::properties ? QStringLiteral("Properties") : QStringLiteral("Events");
}

std::optional<InspectorTab> inspectorTabFromRawValue(const QString& text) {
    if (text == QLatin1String("Properties")) return InspectorTab::properties;
    if (text == QLatin1String("Events")) return InspectorTab::events;
    return std::nullopt;
}

namespace {

// How long the colour dialog is quiet before the column follows the colours written meanwhile.
constexpr int kColorPause = 150;

// Fields of the model whose change adds or removes rows: the column is built again for them.
bool structural(FormControlField field) {
    using F = FormControlField;
    return field == F::name || field == F::type || field == F::tabParent || field == F::eventHandlers ||
           field == F::buttonAction;
}

bool structural(FormDefinitionField field) {
    using F = FormDefinitionField;
    return field == F::controls || field == F::windowEventHandlers || field == F::name;
}

} // namespace

InspectorView::InspectorView(AppState& appState, QWidget* parent)
    : QWidget(parent), state(appState), codeWriters(std::make_unique<CodeWriters>(appState.formDesignState())) {
    setObjectName(QStringLiteral("inspector"));
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A column narrower than its rows (a small screen) scrolls to them rather than cutting them off.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setBackgroundRole(QPalette::Base);
    scroll->viewport()->setBackgroundRole(QPalette::Base);
    layout->addWidget(scroll);

    connect(&state, &AppState::formsChanged, this, &InspectorView::scheduleRebuild);
    connect(&state, &AppState::formSelectionChanged, this, &InspectorView::scheduleRebuild);
    connect(&state, &AppState::styleSheetChanged, this, [this] {
        if (showsFormInspector()) scheduleRebuild();
    });
    connect(&state.editor(), &EditorState::editorChanged, this, [this] {
        if (showsFormInspector() != lastFace) scheduleRebuild();
    });
    FormModelSignals& signals = state.designedFormSignals();
    connect(&signals, &FormModelSignals::formChanged, this, [this](FormDefinitionField field) {
        if (!showsFormInspector()) return;
        if (structural(field) || (current && current->rebuildsFor(field)))
            scheduleRebuild();
        else
            scheduleRefresh();
    });
    connect(&signals, &FormModelSignals::controlChanged, this, [this](FormControlField field) {
        if (!showsFormInspector()) return;
        if (structural(field) || (current && current->rebuildsFor(field)))
            scheduleRebuild();
        else
            scheduleRefresh();
    });
    rebuildNow();
}

FormDesignState& InspectorView::formDesign() const {
    return state.formDesignState();
}

OpenProject& InspectorView::project() const {
    return state.project();
}

EditorState& InspectorView::editor() const {
    return state.editor();
}

StyleSheetState& InspectorView::styleSheet() const {
    return state;
}

InspectorView::~InspectorView() {
    if (current) current->detach();
}

void InspectorView::setWriters(InspectorWriters* writers) {
    stand_in = writers;
}

void InspectorView::setInspectorTab(InspectorTab tab) {
    if (tab == controlTab) return;
    controlTab = tab;
    scheduleRebuild();
}

void InspectorView::setWindowInspectorTab(InspectorTab tab) {
    if (tab == windowTab) return;
    windowTab = tab;
    scheduleRebuild();
}

void InspectorView::setShowRuntimeVars(bool on) {
    if (on == runtimeVars) return;
    runtimeVars = on;
    Q_EMIT showRuntimeVarsChanged(on);
}

bool InspectorView::showsFormInspector() const {
    return state.editor().editorMode() == EditorMode::form;
}

void InspectorView::post(std::function<void()> write) {
    QTimer::singleShot(0, this, std::move(write));
}

std::shared_ptr<FormControl> InspectorView::liveControl(const std::shared_ptr<FormControl>& control) const {
    const auto& form = state.currentForm();
    if (!control || !form) return nullptr;
    const auto& controls = form->controls;
    if (std::find(controls.begin(), controls.end(), control) != controls.end()) return control;
    return form->counterpart(*control);
}

void InspectorView::chooseColor(const QColor& initial, std::function<void(const QColor&)> preview,
                                std::function<void(const QColor&)> commit, std::function<void()> putBack) {
    if (!dialog) {
        dialog = new QColorDialog(this);
        dialog->setObjectName(QStringLiteral("inspectorColorDialog"));
        dialog->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
        dialog->setWindowTitle(QStringLiteral("Colors"));
        dialog->installEventFilter(this);
        connect(dialog, &QDialog::accepted, this, [this] {
            // The one write of the dialog: the colour shown when OK was pressed, also one picked in the same
            // turn of the event loop and not shown yet.
            dialogPreview = nullptr;
            dialogPutBack = nullptr;
            const auto commit = std::exchange(dialogCommit, nullptr);
            const bool picked = std::exchange(dialogPicked, false) || colorPending;
            if (picked && commit) commit(dialog->currentColor());
        });
        connect(dialog, &QDialog::rejected, this, &InspectorView::dropColorChoice);
        connect(dialog, &QColorDialog::currentColorChanged, this, [this](const QColor& colour) {
            // One report per colour: alpha is not written, so a change of alpha alone reports nothing.
            const QColor opaque = QColor(colour.red(), colour.green(), colour.blue());
            if (opaque == lastReported) return;
            lastReported = opaque;
            colorReported.start();
            // While the colour is dragged the dialog reports faster than the rows follow: each turn of
            // the loop shows the newest colour once.
            pendingColor = colour;
            if (colorPending) return;
            colorPending = true;
            QTimer::singleShot(0, this, [this] {
                colorPending = false;
                if (!dialogPreview) return;
                dialogPicked = true;
                dialogPreview(pendingColor);
            });
        });
    }
    // A dialog still open for another row gives that row its colour back first.
    if (dialog->isVisible()) dropColorChoice();
    {
        const QSignalBlocker quiet(dialog);
        dialog->setCurrentColor(initial);
    }
    lastReported = QColor(initial.red(), initial.green(), initial.blue());
    dialogPreview = std::move(preview);
    dialogCommit = std::move(commit);
    dialogPutBack = std::move(putBack);
    dialogPicked = false;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void InspectorView::dropColorChoice() {
    // Cancel, Escape or the dialog's close button: the row shows its colour again and nothing is written.
    dialogPreview = nullptr;
    dialogCommit = nullptr;
    const auto putBack = std::exchange(dialogPutBack, nullptr);
    if (std::exchange(dialogPicked, false) && putBack) putBack();
}

void InspectorView::scheduleRebuild() {
    if (rebuildPending) return;
    rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending) rebuildNow();
    });
}

void InspectorView::scheduleRefresh() {
    if (refreshPending) return;
    refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending) refreshValues();
    });
}

void InspectorView::refreshValues() {
    refreshPending = false;
    if (current) current->refresh();
}

bool InspectorView::eventFilter(QObject* watched, QEvent* event) {
    // The colour dialog closed: a column held back while colours came is built now.
    if (watched == dialog && event->type() == QEvent::Hide && rebuildPending)
        QTimer::singleShot(0, this, [this] {
            if (rebuildPending) rebuildNow();
        });
    return QWidget::eventFilter(watched, event);
}

void InspectorView::rebuildNow() {
    // A slider held under the pointer is never replaced: the column is built once it is let go.
    if (content)
        for (QAbstractSlider* slider : content->findChildren<QAbstractSlider*>())
            if (slider->isSliderDown()) {
                rebuildPending = true;
                QTimer::singleShot(30, this, [this] {
                    if (rebuildPending) rebuildNow();
                });
                return;
            }
    // Nor is it built at every colour of a drag through the colour dialog: each colour is written and
    // shown by its swatch, and the column follows once the colours pause.
    if (dialog && dialog->isVisible() && colorReported.isValid() && colorReported.elapsed() < kColorPause) {
        rebuildPending = true;
        QTimer::singleShot(kColorPause, this, [this] {
            if (rebuildPending) rebuildNow();
        });
        return;
    }
    rebuildPending = false;
    refreshPending = false;
    const bool form = showsFormInspector();
    // The overview follows the state by itself: only a change of face replaces it.
    if (!form && !lastFace && content && overview) return;

    // What the user was in: the field with focus, its caret, and the scroll position.
    QString focusName;
    int caret = -1;
    std::optional<PinEdge> keyEdge;
    bool focusInside = false;
    if (QWidget* focused = QApplication::focusWidget(); focused && content && content->isAncestorOf(focused)) {
        focusInside = true;
        focusName = focused->objectName();
        if (auto* line = qobject_cast<QLineEdit*>(focused)) caret = line->cursorPosition();
        if (auto* pin = qobject_cast<PinEditor*>(focused)) keyEdge = pin->keyEdge();
    }
    const int scrolled = lastFace == form ? scroll->verticalScrollBar()->value() : 0;

    if (current) current->detach();
    current.reset();
    // Hiding the focused row would hand the keys to the next widget of the window (the project search,
    // say): the panel holds them while its rows are replaced.
    if (focusInside) scroll->setFocus(Qt::OtherFocusReason);
    if (QWidget* old = scroll->takeWidget()) {
        // Kept as the panel's child until it goes, so that a window closed before then takes it along
        // while the state its views observe still stands.
        old->setParent(this);
        old->hide();
        old->deleteLater();
    }
    overview = nullptr;

    content = new QWidget();
    content->setObjectName(QStringLiteral("inspectorColumn"));
    content->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    current = std::make_unique<InspectorColumn>(*this, content, layout);
    lastFace = form;
    build(*current);
    layout->addStretch(1);
    if (!wheelGuard) wheelGuard = new WheelGuard(*scroll);
    wheelGuard->watch(*content);
    scroll->setWidget(content);

    layout->activate();
    scroll->verticalScrollBar()->setValue(scrolled);
    if (!focusName.isEmpty()) {
        if (auto* again = content->findChild<QWidget*>(focusName)) {
            again->setFocus(Qt::OtherFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(again); line && caret >= 0)
                line->setCursorPosition(std::min<int>(caret, int(line->text().size())));
            if (auto* pin = qobject_cast<PinEditor*>(again); pin && keyEdge) pin->setKeyEdge(*keyEdge);
        }
    }
    Q_EMIT rebuilt();
}

void InspectorView::build(InspectorColumn& column) {
    if (!showsFormInspector()) {
        overview = makeCodeOverview(*this, state.program(), state.editor(), state.project(), column.host());
        column.layout().addWidget(overview, 1);
        return;
    }
    buildFormInspector(column);
}

void InspectorView::buildFormInspector(InspectorColumn& column) {
    addWindowSection(column);
    if (const auto& control = state.selectedFormControl()) addControlSection(column, control);
}

void InspectorView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Icons are drawn in the appearance's colours: a new appearance draws them again.
    if (event->type() == QEvent::PaletteChange) {
        overview = nullptr;
        scheduleRebuild();
    }
}

} // namespace tolvarine
