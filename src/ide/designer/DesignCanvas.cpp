/*
 * Shows a form in the designer and turns mouse and key input into edits of it. The canvas listens
 * to the form and to its controls, so an edit made elsewhere leads to a repaint or a new layout,
 * while a drag repaints just the area it touched. Control cells, badges and handles are worked out
 * anew from the form, the zoom and the active tabs each time, and painting and hit-testing share
 * those calculations so that a click lands on what is seen. A drag runs from press through moves
 * to `endGesture`, writing to the control as it goes and reporting to the view at the end.
 */
#include "ide/designer/DesignCanvas.h"

#include "ide/designer/ControlPreview.h"
#include "ide/designer/FormEditorView.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tolvarine {

using namespace designer;

namespace {

// The canvas pane's light grey (white level 0.88), in either appearance.
const QColor kStageColor(224, 224, 224);
// In screen pixels and not scaled by the zoom, like the badges themselves; used both between a
// control and its first badge and between neighbouring badges.
constexpr double kBadgeGap = 4;

// A rectangle of form units on the screen, in the designed window's content at `zoom`.
QRectF onScreen(const CanvasRect& r, const QRectF& content, double zoom) {
    // With the content's left edge at 100 and zoom 2, a rectangle at x 10 and 30 wide starts at
    // 120 and is 60 wide.
    return QRectF(content.left() + r.x * zoom, content.top() + r.y * zoom, r.width * zoom, r.height * zoom);
}

QRectF toQt(const CanvasRect& r) {
    return QRectF(r.x, r.y, r.width, r.height);
}

CanvasRect fromQt(const QRectF& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

// `badges` measures with this font and `paintBadge` draws with it; they must agree or the
// handler's name would not fit its badge.
QFont badgeFont() {
    return theme::monospacedFont(9);
}

} // namespace

DesignCanvas::DesignCanvas(FormEditorView& view, QWidget* parent) : QWidget(parent), view(view) {
    setObjectName(QStringLiteral("designCanvas"));
    // Arrow and delete keys reach the canvas only while it has the focus, which a click or the Tab
    // key can give it.
    setFocusPolicy(Qt::StrongFocus);
    // Qt then does not clear the background first, so `paintEvent` has to cover every pixel it is
    // asked for; its first fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events arrive only while a button is held, which is all the drags need.
    setMouseTracking(false);
}

// The form and its controls are shared and may outlive the canvas, so they must not keep a pointer
// to it as a listener.
DesignCanvas::~DesignCanvas() {
    unwatch();
}

// Goes through `watched` and not the form's present list, because controls may have left the form
// since they were registered. `form` itself stays set; the caller replaces it.
void DesignCanvas::unwatch() {
    if (form) form->removeListener(this);
    for (const auto& control : watched) control->removeListener(this);
    watched.clear();
}

// Brings the registrations in line with the form's present controls. Dropping the old ones first
// keeps a control that stays in the list from being registered twice. `watched` holds shared
// pointers, so a control deleted from the form is still alive when its listener is removed here.
void DesignCanvas::watchControls() {
    for (const auto& control : watched) control->removeListener(this);
    watched.clear();
    if (!form) return;
    watched = form->controls;
    for (const auto& control : watched) control->addListener(this);
}

void DesignCanvas::setForm(std::shared_ptr<FormDefinition> next) {
    // The same form again means only that its list or layout may differ; a running drag is kept.
    if (next == form) {
        watchControls();
        refreshLayout();
        return;
    }
    // A drag on the old form is dropped without being committed, since its control and lookup
    // belong to that form.
    gesture = Gesture::none;
    gestureControl.reset();
    gestureLookup.reset();
    resizing = false;
    guides.clear();
    // Must come before `form` is replaced, because it unregisters from the form that `form` still
    // points to.
    unwatch();
    form = std::move(next);
    if (form) form->addListener(this);
    watchControls();
    refreshLayout();
}

// Fits the widget to the stage and the badges, then repaints. Without a form the canvas is 500 by
// 400. A 500 pixel wide stage with a badge ending at 530.2 gives a width of 531, rounded up so
// that the badge's last partial pixel is kept.
void DesignCanvas::refreshLayout() {
    const double zoom = view.zoom();
    const StageSize stage = form ? stageSize(form->formWidth, form->formHeight, zoom) : StageSize{500, 400};
    // Badges stand beside their controls, past the window's right edge for a control at that edge: the
    // canvas grows to hold them whole.
    QRectF extent(0, 0, stage.width, stage.height);
    for (const Badge& badge : badges())
        extent |= badge.rect;
    const QSize size(int(std::ceil(extent.right())), int(std::ceil(extent.bottom())));
    if (this->size() != size) setFixedSize(size);
    update();
}

// The signal goes out before the canvas adapts, so its receivers run while `watched` may still
// hold the previous controls. A new form size moves the centred window and so needs a new layout;
// other fields need just a repaint.
void DesignCanvas::formDefinitionChanged(FormDefinition&, FormDefinitionField field) {
    Q_EMIT formFieldChanged(field);
    if (field == FormDefinitionField::controls) watchControls();
    if (field == FormDefinitionField::formWidth || field == FormDefinitionField::formHeight) {
        refreshLayout();
        return;
    }
    update();
}

void DesignCanvas::formControlChanged(FormControl&, FormControlField field) {
    // A running gesture repaints only what it moves.
    if (gesture != Gesture::none) return;
    // The drag-start fields are bookkeeping for a gesture and change nothing that is drawn.
    switch (field) {
    case FormControlField::dragStartX:
    case FormControlField::dragStartY:
    case FormControlField::dragStartWidth:
    case FormControlField::dragStartHeight:
        return;
    default:
        // A badge follows its control, and the canvas's size the badges.
        if (view.showEventsMode())
            refreshLayout();
        else
            update();
    }
}

// Centres the window on the stage. Rounding down puts it on whole pixels: a stage of 601 and a
// surface of 500 leave 50.5 on each side, and the origin becomes 50.
QPointF DesignCanvas::surfaceOrigin() const {
    if (!form) return {};
    const double zoom = view.zoom();
    const StageSize surface = surfaceSize(form->formWidth, form->formHeight, zoom);
    const StageSize stage = stageSize(form->formWidth, form->formHeight, zoom);
    return {std::floor((stage.width - surface.width) / 2), std::floor((stage.height - surface.height) / 2)};
}

DesignSurface::Frames DesignCanvas::frames() const {
    if (!form) return {};
    return DesignSurface::frames(surfaceOrigin(), form->formWidth, form->formHeight, view.zoom());
}

// The control's rectangle in canvas pixels, or a null one when there is no form or the control is
// on a page not shown; callers test for that with `isNull`. During a drag the position comes from
// the lookup made when the drag began. At zoom 1.5, with the content starting at 40, a control at
// 20 begins at 70.
QRectF DesignCanvas::cellRect(const FormControl& control) const {
    if (!form || !isShownInDesigner(control, activeTabs)) return {};
    const double zoom = view.zoom();
    const CanvasPoint at = gestureLookup ? canvasPosition(control, *gestureLookup) : canvasPosition(control, *form);
    const QRectF content = frames().content;
    return QRectF(content.left() + at.x * zoom, content.top() + at.y * zoom, control.width * zoom,
                  control.height * zoom);
}

QRectF DesignCanvas::handleRect(ResizeHandle handle) const {
    const auto selected = view.selectedControl();
    if (!selected) return {};
    const QRectF cell = cellRect(*selected);
    if (cell.isNull()) return {};
    return toQt(designer::handleRect(fromQt(cell), handle));
}

// The strip may run past the control's edge, so each item is cut to the cell; an item wholly
// outside comes back empty and takes no click. A null cell or an index out of range gives an empty
// rectangle too.
QRectF DesignCanvas::tabHeaderItemRect(const FormControl& tabControl, int index) const {
    const QRectF cell = cellRect(tabControl);
    if (cell.isNull() || index < 0) return {};
    const std::vector<QRectF> items = tabHeaderRects(tabControl, previewOptions(tabControl, cell.topLeft()));
    if (index >= int(items.size())) return {};
    return items[std::size_t(index)].intersected(cell);
}

// Asks `controlAt` first, so a control lying in front of the strip keeps the click for itself.
std::optional<std::pair<std::shared_ptr<FormControl>, int>> DesignCanvas::tabHeaderAt(QPointF point) const {
    const auto hit = controlAt(point);
    if (!hit || hit->type != FormControlType::TabControl) return std::nullopt;
    for (int i = 0; i < int(hit->tabs.size()); ++i)
        if (tabHeaderItemRect(*hit, i).contains(point)) return std::make_pair(hit, i);
    return std::nullopt;
}

// Which page is shown is the canvas's own state, not a field of the form, so no listener call
// follows and the repaint is requested here.
void DesignCanvas::activateDesignerTab(const std::string& tabControlName, std::int64_t index) {
    activeTabs[tabControlName] = index;
    update();
}

// Rebuilt on each call and empty outside events mode. Layout, painting and clicks all use this
// list, which keeps them in step without a cache to refresh.
std::vector<DesignCanvas::Badge> DesignCanvas::badges() const {
    std::vector<Badge> result;
    if (!form || !view.showEventsMode()) return result;
    const QFontMetricsF metrics(badgeFont());
    const double height = std::max(8.0, metrics.height()) + 4;
    for (const auto& control : form->controls) {
        if (control->eventHandlers.empty() || !isShownInDesigner(*control, activeTabs)) continue;
        const QRectF cell = cellRect(*control);
        // The first badge stands beside the control's top right corner, wherever the control stands, and
        // each further one beside the one before, in the handlers' order by event name, so every badge
        // shows and takes its own clicks.
        QPointF corner(cell.right() + kBadgeGap, cell.top());
        for (const auto& [event, handler] : control->eventHandlers) {
            // Left padding 6, symbol 8, gap 2, the text, right padding 6. A name 50 pixels wide
            // makes a badge of 72, and the next one starts 76 further right. `paintBadge` relies
            // on the same numbers.
            const double width = 6 + 8 + 2 + metrics.horizontalAdvance(QString::fromStdString(handler)) + 6;
            result.push_back({control, handler, QRectF(corner, QSizeF(width, height))});
            corner.rx() += width + kBadgeGap;
        }
    }
    return result;
}

// A badge records its handler but not its event, so the event is first turned into its handler
// name and the badge is looked up by that. Empty when the event has no handler or the control
// shows no badge.
QRectF DesignCanvas::badgeRect(const FormControl& control, const std::string& event) const {
    const auto found = control.eventHandlers.find(event);
    if (found == control.eventHandlers.end()) return {};
    for (const Badge& badge : badges())
        if (badge.control.get() == &control && badge.handler == found->second) return badge.rect;
    return {};
}

std::shared_ptr<FormControl> DesignCanvas::controlAt(QPointF point) const {
    if (!form) return nullptr;
    const ControlLookup lookup(*form);
    const QRectF content = frames().content;
    const double zoom = view.zoom();
    // Controls are painted in list order, so the last is in front; walking backwards finds the
    // topmost one under the point. A control cut off at that point is passed over and the search
    // goes on to those behind it.
    for (auto it = form->controls.rbegin(); it != form->controls.rend(); ++it) {
        const QRectF cell = cellRect(**it);
        if (cell.isNull() || !cell.contains(point)) continue;
        // What the page cuts off is not there to take a click.
        if (const auto page = pageClip(**it, lookup))
            if (!onScreen(*page, content, zoom).contains(point)) continue;
        return *it;
    }
    return nullptr;
}

// ---- painting

ControlPreviewOptions DesignCanvas::previewOptions(const FormControl& control, QPointF origin) const {
    ControlPreviewOptions options;
    options.zoom = view.zoom();
    options.dark = theme::isDark(view.palette());
    options.origin = origin;
    // The active page is kept by the tab control's name; for other kinds the option is ignored and
    // stays 0.
    if (control.type == FormControlType::TabControl)
        options.activeTab = int(activeDesignerTab(activeTabs, control.name));
    return options;
}

void DesignCanvas::paintControl(QPainter& painter, const FormControl& control, const QRectF& cell) const {
    paintControlPreview(painter, control, view.styleSheet(), previewOptions(control, cell.topLeft()));
}

// Takes the handles from the same function that `mousePressEvent` hits against, so what is drawn
// is what can be grabbed. They are drawn after the outline and cover it.
void DesignCanvas::paintSelection(QPainter& painter, const QRectF& cell) const {
    const QColor blue = theme::named(NamedColor::blue, view.palette());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(blue, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell);
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    for (const ResizeHandle& handle : kResizeHandles)
        painter.drawRoundedRect(toQt(designer::handleRect(fromQt(cell), handle)), 2, 2);
    painter.restore();
}

void DesignCanvas::paintBadge(QPainter& painter, const Badge& badge) const {
    const QPalette& pal = view.palette();
    const QRectF r = badge.rect;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft edge standing for the badge's small shadow.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 5, 5);
    painter.setBrush(pal.color(QPalette::Base));
    painter.drawRoundedRect(r, 4, 4);
    // Rendered for the screen's pixel ratio so that it stays sharp; at 8 pixels high it is centred
    // by starting 4 above the middle.
    const QPixmap bolt = icons::pixmap(u"bolt.fill", theme::named(NamedColor::yellow, pal), 8, devicePixelRatioF());
    painter.drawPixmap(QPointF(r.left() + 6, r.center().y() - 4), bolt);
    painter.setFont(badgeFont());
    painter.setPen(theme::named(NamedColor::blue, pal));
    // The text starts after 6 + 8 + 2 = 16 pixels and leaves 6 free on the right, so a 72 pixel
    // badge gives back exactly the 50 that were measured for the name.
    painter.drawText(QRectF(r.left() + 6 + 8 + 2, r.top(), r.width() - 16 - 6, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(badge.handler));
    painter.restore();
}

// Paints from back to front: stage, window body, grid, window chrome, controls, selection, events
// dimming with badges, and snap guides last. The order is what makes the later layers readable
// over the earlier ones.
void DesignCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(event->rect(), kStageColor);
    if (!form) return;
    const double zoom = view.zoom();
    const DesignSurface::Frames f = frames();
    surface.paintWindowBody(painter, f.window, designedWindowBody(*form, view.palette()));
    if (view.showGrid()) surface.paintGridDots(painter, f.content, view.gridSize(), zoom, devicePixelRatioF());
    DesignSurface::paintWindowChrome(painter, *form, f.window, zoom, view.palette());

    const QRectF dirty = event->rect();
    const auto selected = view.selectedControl();
    QRectF selectedCell;
    // Built once for the whole pass and shared by the position and page clip of each control.
    const ControlLookup lookup(*form);
    for (const auto& control : form->controls) {
        if (!isShownInDesigner(*control, activeTabs)) continue;
        const CanvasPoint at = canvasPosition(*control, lookup);
        const QRectF cell(f.content.left() + at.x * zoom, f.content.top() + at.y * zoom, control->width * zoom,
                          control->height * zoom);
        // Noted before the dirty test below, because the outline and handles reach outside the
        // cell and may need painting when the cell itself does not.
        if (selected && control->id == selected->id) selectedCell = cell;
        if (!cell.intersects(dirty)) continue;
        if (const auto page = pageClip(*control, lookup)) {
            painter.save();
            // Intersecting keeps the event's own clip in force; replacing it would let the control
            // paint outside the area being refreshed. The surrounding save and restore end the
            // page's clip before the next control.
            painter.setClipRect(onScreen(*page, f.content, zoom), Qt::IntersectClip);
            paintControl(painter, *control, cell);
            painter.restore();
            continue;
        }
        paintControl(painter, *control, cell);
    }
    // Done after the loop so that controls in front of the selected one do not hide its handles.
    if (!selectedCell.isNull()) paintSelection(painter, selectedCell);
    if (view.showEventsMode()) {
        DesignSurface::paintEventsDim(painter, f.window);
        for (const Badge& badge : badges()) paintBadge(painter, badge);
    }
    for (const SnapGuide& guide : guides) DesignSurface::paintSnapGuide(painter, guide, f.content, zoom, view.palette());
}

// The area to repaint when this control changes. It is null for a control not shown, which adds
// nothing when united with another area.
QRectF DesignCanvas::paintedBounds(const FormControl& control) const {
    const QRectF cell = cellRect(control);
    if (cell.isNull()) return {};
    // The outline and the handles reach at most 8 points beyond the cell; a shadow or a group box's
    // title may reach further.
    return controlPreviewBounds(control, previewOptions(control, cell.topLeft())).united(cell.adjusted(-10, -10, 10, 10));
}

// ---- gestures

void DesignCanvas::mousePressEvent(QMouseEvent* event) {
    // Tries targets in a fixed order, and the first that takes the press ends the search: badge,
    // handle of the selected control, tab header, control, empty window. Only a handle or a
    // control starts a gesture.
    if (event->button() != Qt::LeftButton || !form) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF point = event->position();
    // Each move is measured from here and not from the previous move, so snapping and rounding do
    // not add up during a drag.
    pressPoint = point;
    // Badges lie in front of everything.
    const auto shownBadges = badges();
    // Backwards, because where badges overlap the later one is painted on top.
    for (auto it = shownBadges.rbegin(); it != shownBadges.rend(); ++it)
        if (it->rect.contains(point)) {
            view.goToHandler(it->handler);
            return;
        }
    // The selected control's handles come next: a drag on one resizes and never moves.
    if (const auto selected = view.selectedControl(); selected && isShownInDesigner(*selected, activeTabs)) {
        // Hit areas overlap on a small control: the handle nearest the pointer takes the press.
        const QRectF cell = cellRect(*selected);
        const ResizeHandle* nearest = nullptr;
        double best = 0;
        for (const ResizeHandle& handle : kResizeHandles) {
            if (!hitsHandle(fromQt(cell), handle, point.x(), point.y())) continue;
            const QPointF centre = toQt(designer::handleRect(fromQt(cell), handle)).center();
            const double distance = std::hypot(centre.x() - point.x(), centre.y() - point.y());
            // With centres 3 and 5 pixels away, the handle at 3 wins. At equal distance the
            // earlier one in `kResizeHandles` stays.
            if (!nearest || distance < best) {
                nearest = &handle;
                best = distance;
            }
        }
        if (nearest) {
            // Only pending: a press released without enough movement leaves the control's geometry
            // untouched.
            gesture = Gesture::pendingResize;
            gestureControl = selected;
            gestureHandle = *nearest;
            return;
        }
    }
    // Has to come before the plain control test, since the strip is part of the tab control and
    // the press would otherwise start moving it.
    if (const auto header = tabHeaderAt(point)) {
        view.selectControl(header->first);
        activateDesignerTab(header->first->name, header->second);
        return;
    }
    if (const auto hit = controlAt(point)) {
        if (!view.selectedControl() || view.selectedControl()->id != hit->id) view.selectControl(hit);
        // Set before the drag-start fields are written, so `formControlChanged` already sees a
        // running gesture and stays quiet.
        gesture = Gesture::moving;
        gestureControl = hit;
        gestureLookup = std::make_unique<ControlLookup>(*form);
        hit->set<&FormControl::dragStartX>(OptionalNumber(hit->x));
        hit->set<&FormControl::dragStartY>(OptionalNumber(hit->y));
        return;
    }
    // The empty window, title bar included, clears the selection; the margin does nothing.
    if (frames().window.contains(point)) view.clearSelection();
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event) {
    // A press on a badge, a tab header or the empty window leaves `gestureControl` unset, so
    // dragging on from there does nothing.
    if (!(event->buttons() & Qt::LeftButton) || !gestureControl || !form) return;
    FormControl& control = *gestureControl;
    const QPointF delta = event->position() - pressPoint;
    const double zoom = view.zoom();
    const GridOptions grid{view.snapToGrid(), view.gridSize()};
    if (gesture == Gesture::pendingResize) {
        // Once past this distance the whole way from the press counts, including the part
        // travelled while pending.
        if (std::hypot(delta.x(), delta.y()) < kResizeStartDistance) return;
        gesture = Gesture::resizing;
        resizing = true;
        control.set<&FormControl::dragStartWidth>(OptionalNumber(control.width));
        control.set<&FormControl::dragStartHeight>(OptionalNumber(control.height));
        control.set<&FormControl::dragStartX>(OptionalNumber(control.x));
        control.set<&FormControl::dragStartY>(OptionalNumber(control.y));
        gestureLookup = std::make_unique<ControlLookup>(*form);
    }
    // Taken before the geometry changes, so that the old place is repainted as well.
    // `paintedBounds` covers the control alone, not what stands on a tab control's page nor the
    // badges beside a control, so in those cases the whole canvas is repainted.
    const QRectF before = control.type == FormControlType::TabControl || view.showEventsMode()
                              ? QRectF(rect())
                              : paintedBounds(control);
    QRectF dirty = before;
    // The guides of the previous step must be erased; those of the new step are added further
    // down.
    for (const SnapGuide& guide : guides) dirty |= DesignSurface::snapGuideRect(guide, frames().content, zoom);
    if (gesture == Gesture::resizing) {
        const ControlGeometry start{control.dragStartX.value_or(control.x), control.dragStartY.value_or(control.y),
                                    control.dragStartWidth.value_or(control.width),
                                    control.dragStartHeight.value_or(control.height)};
        // Always worked out from the geometry at the start. The pointer's way is turned into form
        // units first: 30 pixels at zoom 1.5 are 20 units.
        const ControlGeometry g = applyResize(start, gestureHandle, delta.x() / zoom, delta.y() / zoom, grid);
        control.set<&FormControl::x>(g.x);
        control.set<&FormControl::y>(g.y);
        control.set<&FormControl::width>(g.width);
        control.set<&FormControl::height>(g.height);
    } else if (gesture == Gesture::moving) {
        const CanvasPoint start{control.dragStartX.value_or(control.x), control.dragStartY.value_or(control.y)};
        // Unlike `applyResize`, this takes the pointer's way in screen pixels, together with the
        // zoom.
        MoveStep step = moveStep(*form, control, start, delta.x(), delta.y(), zoom, grid, activeTabs, *gestureLookup);
        if (!step.moved) return;
        control.set<&FormControl::x>(step.x);
        control.set<&FormControl::y>(step.y);
        guides = std::move(step.guides);
    }
    dirty |= paintedBounds(control);
    for (const SnapGuide& guide : guides) dirty |= DesignSurface::snapGuideRect(guide, frames().content, zoom);
    // Rounds outwards to whole pixels and adds one more on each side for antialiased edges.
    update(dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    endGesture();
}

// The gesture is copied and cleared first, so changes made from here on reach `formControlChanged`
// as ordinary ones and are no longer held back. A resize that was still pending commits nothing.
void DesignCanvas::endGesture() {
    const auto control = gestureControl;
    const Gesture ended = gesture;
    gesture = Gesture::none;
    gestureControl.reset();
    gestureLookup.reset();
    if (!control) return;
    if (ended == Gesture::moving) {
        // Compared before the start values are cleared. A control dragged from 40 to 56 and back
        // to 40 counts as unchanged and is not committed.
        const bool changed = control->dragStartX && control->dragStartY &&
                             (control->x != *control->dragStartX || control->y != *control->dragStartY);
        control->set<&FormControl::dragStartX>(OptionalNumber());
        control->set<&FormControl::dragStartY>(OptionalNumber());
        guides.clear();
        if (changed) view.commitPosition(control);
    } else if (ended == Gesture::resizing) {
        control->set<&FormControl::dragStartWidth>(OptionalNumber());
        control->set<&FormControl::dragStartHeight>(OptionalNumber());
        control->set<&FormControl::dragStartX>(OptionalNumber());
        control->set<&FormControl::dragStartY>(OptionalNumber());
        resizing = false;
        view.commitGeometry(control);
    }
    // During the drag the canvas was repainted but never resized; badges that moved with the
    // control may now need more or less room.
    refreshLayout();
}

void DesignCanvas::keyPressEvent(QKeyEvent* event) {
    // The delete key is tried only if the arrow keys did not take the event; a key neither wants
    // goes on to the base class.
    if (view.handleArrowKey(*event) || view.handleDeleteKey(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DesignCanvas::keyReleaseEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A held key sends repeated release events; only the real one tells the view that the key
        // is up.
        if (!event->isAutoRepeat()) view.arrowKeyReleased();
        event->accept();
        return;
    default:
        QWidget::keyReleaseEvent(event);
    }
}

} // namespace tolvarine
