/*
 * Computes positions, sizes and hit areas for the designer canvas from values passed in, without
 * changing the form or the tab map. A move runs through moveStep, which converts the pointer's
 * travel to form units, tries snapToEdges and falls back on snapToGrid when no edge matched.
 * snapToEdges compares controls through canvasPosition, so tab children and window controls share
 * one coordinate system. moveStep and applyResize both start from the geometry at the press, not
 * from the previous step, so rounding does not build up during a drag.
 */
#include "ide/designer/DesignCanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace tolvarine::designer {

std::int64_t activeDesignerTab(const ActiveDesignerTabs& tabs, const std::string& tabControlName) {
    const auto found = tabs.find(tabControlName);
    return found == tabs.end() ? 0 : found->second;
}

ControlLookup::ControlLookup(const FormDefinition& form) {
    byName.reserve(form.controls.size());
    // The keys are views into the controls' own name strings and the values are plain pointers, so
    // the lookup must be rebuilt after a control is renamed or removed. try_emplace keeps the
    // earlier entry when a name occurs twice.
    for (const auto& control : form.controls) byName.try_emplace(control->name, control.get());
}

const FormControl* ControlLookup::find(const std::string& name) const {
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

bool isShownInDesigner(const FormControl& control, const ActiveDesignerTabs& tabs) {
    if (control.tabParent.empty()) return true;
    return control.tabIndex == activeDesignerTab(tabs, control.tabParent);
}

CanvasPoint canvasPosition(const FormControl& control, const ControlLookup& lookup) {
    if (control.tabParent.empty()) return {control.x, control.y};
    const FormControl* parent = lookup.find(control.tabParent);
    // A child whose tab control cannot be found is placed as if it stood on the window; pageClip
    // likewise gives it no clip.
    if (!parent) return {control.x, control.y};
    const FormPoint page = tabPageOrigin(*parent);
    return {page.x + control.x, page.y + control.y};
}

CanvasPoint canvasPosition(const FormControl& control, const FormDefinition& form) {
    // Answers for a window control without building a lookup of the whole form. In a loop over
    // controls, the overload that takes a ready lookup avoids rebuilding it for each tab child.
    if (control.tabParent.empty()) return {control.x, control.y};
    return canvasPosition(control, ControlLookup(form));
}

std::optional<CanvasRect> pageClip(const FormControl& control, const ControlLookup& lookup) {
    if (control.tabParent.empty()) return std::nullopt;
    const FormControl* parent = lookup.find(control.tabParent);
    if (!parent) return std::nullopt;
    const FormPoint page = tabPageOrigin(*parent);
    const FormSize size = tabPageSize(*parent);
    return CanvasRect{page.x, page.y, size.width, size.height};
}

double snapToGrid(double value, double step) {
    // Written as a negation so that a NaN step is caught too.
    if (!(step > 0)) return value;
    return std::round(value / step) * step;
}

namespace {

void addGuide(std::vector<SnapGuide>& guides, SnapGuide guide) {
    if (std::find(guides.begin(), guides.end(), guide) == guides.end()) guides.push_back(guide);
}

} // namespace

EdgeSnap snapToEdges(const FormDefinition& form, const FormControl& dragged, double px, double py,
                     const ActiveDesignerTabs& tabs, const ControlLookup& lookup) {
    // The difference between canvas and own position is the page's offset, zero for a window
    // control. It converts px and py to canvas units for comparing, and the matches are converted
    // back by subtracting it.
    const CanvasPoint at = canvasPosition(dragged, lookup);
    const double ox = at.x - dragged.x;
    const double oy = at.y - dragged.y;
    const double left = ox + px;
    const double right = left + dragged.width;
    const double top = oy + py;
    const double bottom = top + dragged.height;
    EdgeSnap result{px, py, {}};
    const auto near = [](double a, double b) { return std::abs(a - b) < kSnapThreshold; };
    using Axis = SnapGuide::Axis;
    for (const auto& other : form.controls) {
        if (other->id == dragged.id || !isShownInDesigner(*other, tabs)) continue;
        const CanvasPoint c = canvasPosition(*other, lookup);
        const double cL = c.x, cR = c.x + other->width, cT = c.y, cB = c.y + other->height;
        // Each test uses the proposed edges, never the already snapped result, so a later match
        // replaces the position while earlier guides stay. With left at 101, a control at 100 sets
        // x to 100; a later one at 103 sets it to 103, and both guides are returned.
        if (near(left, cL)) {
            result.x = cL - ox;
            addGuide(result.guides, {Axis::vertical, cL});
        }
        if (near(right, cR)) {
            // A match on the right edge has to give a left position: with a width of 80 and an
            // edge at 200, x becomes 120 on the window.
            result.x = cR - dragged.width - ox;
            addGuide(result.guides, {Axis::vertical, cR});
        }
        if (near(left, cR)) {
            result.x = cR - ox;
            addGuide(result.guides, {Axis::vertical, cR});
        }
        if (near(right, cL)) {
            result.x = cL - dragged.width - ox;
            addGuide(result.guides, {Axis::vertical, cL});
        }
        if (near(top, cT)) {
            result.y = cT - oy;
            addGuide(result.guides, {Axis::horizontal, cT});
        }
        if (near(bottom, cB)) {
            result.y = cB - dragged.height - oy;
            addGuide(result.guides, {Axis::horizontal, cB});
        }
        if (near(top, cB)) {
            result.y = cB - oy;
            addGuide(result.guides, {Axis::horizontal, cB});
        }
        if (near(bottom, cT)) {
            result.y = cT - dragged.height - oy;
            addGuide(result.guides, {Axis::horizontal, cT});
        }
    }
    return result;
}

MoveStep moveStep(const FormDefinition& form, const FormControl& dragged, CanvasPoint start, double tx,
                  double ty, double zoom, GridOptions grid, const ActiveDesignerTabs& tabs,
                  const ControlLookup& lookup) {
    MoveStep step;
    // A step that returns here has x and y at 0, which is no position, so callers must check moved
    // first. The second test also keeps a zero or NaN zoom out of the divisions below.
    if (std::sqrt(tx * tx + ty * ty) <= kMoveDeadZone || !(zoom > 0)) return step;
    step.moved = true;
    const double px = start.x + tx / zoom;
    const double py = start.y + ty / zoom;
    EdgeSnap snapped = snapToEdges(form, dragged, px, py, tabs, lookup);
    // One guide on either axis turns the grid off for both: if only the top edge matched, x stays
    // at the unrounded px.
    if (snapped.guides.empty()) {
        step.x = grid.snapToGrid ? snapToGrid(px, grid.gridSize) : px;
        step.y = grid.snapToGrid ? snapToGrid(py, grid.gridSize) : py;
    } else {
        step.x = snapped.x;
        step.y = snapped.y;
        step.guides = std::move(snapped.guides);
    }
    // The limit applies to the control's own coordinates, so a tab child stops at its page's
    // corner, not the window's.
    step.x = std::max(step.x, 0.0);
    step.y = std::max(step.y, 0.0);
    return step;
}

ControlGeometry applyResize(ControlGeometry start, ResizeHandle handle, double dx, double dy, GridOptions grid) {
    ControlGeometry g = start;
    // A handle at 0.5 on an axis enters neither branch, so the top and bottom handles leave x and
    // width as they were.
    if (handle.hx == 1) {
        g.width = std::max(start.width + dx, kMinimumWidth);
    } else if (handle.hx == 0) {
        double w = std::max(start.width - dx, kMinimumWidth);
        // The left edge stops at 0, the right edge stays.
        if (start.x + (start.width - w) < 0) w = std::max(start.x + start.width, kMinimumWidth);
        g.x = std::max(start.x + (start.width - w), 0.0);
        g.width = w;
    }
    if (handle.hy == 1) {
        g.height = std::max(start.height + dy, kMinimumHeight);
    } else if (handle.hy == 0) {
        double h = std::max(start.height - dy, kMinimumHeight);
        if (start.y + (start.height - h) < 0) h = std::max(start.y + start.height, kMinimumHeight);
        g.y = std::max(start.y + (start.height - h), 0.0);
        g.height = h;
    }
    // Rounding comes after the minimum sizes, so a height of 16 becomes 20 on a grid of 10. The
    // position is rounded only on an axis whose left or top edge is being dragged; otherwise
    // pulling the right edge could shift an unaligned control.
    if (grid.snapToGrid) {
        g.width = snapToGrid(g.width, grid.gridSize);
        g.height = snapToGrid(g.height, grid.gridSize);
        if (handle.hx == 0) g.x = snapToGrid(g.x, grid.gridSize);
        if (handle.hy == 0) g.y = snapToGrid(g.y, grid.gridSize);
    }
    return g;
}

CanvasRect handleRect(const CanvasRect& cell, ResizeHandle handle) {
    double w = 10, h = 10;
    if (!handle.isCorner()) {
        // Only the left and right handles have hy at 0.5; they are drawn upright, the top and
        // bottom ones lying flat.
        const bool side = handle.hy == 0.5;
        w = side ? 6 : 14;
        h = side ? 14 : 6;
    }
    const double cx = cell.x + cell.width * handle.hx;
    const double cy = cell.y + cell.height * handle.hy;
    return {cx - w / 2, cy - h / 2, w, h};
}

CanvasRect handleHitRect(const CanvasRect& cell, ResizeHandle handle) {
    const CanvasRect drawn = handleRect(cell, handle);
    // The hit square lies (28 − n) / 2 to the left of and above the handle's corner, n being the
    // corner handle's 10 and the edge handles' 8.
    const double n = handle.isCorner() ? 10 : 8;
    // For a corner the inset is 9, and 9 + 10 + 9 centres the square on the drawn handle. For an
    // edge handle it is 10 on both axes.
    const double inset = (28 - n) / 2;
    return {drawn.x - inset, drawn.y - inset, 28, 28};
}

bool hitsHandle(const CanvasRect& cell, ResizeHandle handle, double x, double y) {
    const CanvasRect hit = handleHitRect(cell, handle);
    if (x < hit.x || y < hit.y || x >= hit.x + hit.width || y >= hit.y + hit.height) return false;
    // On a cell 8 wide the band is 2, which leaves the middle 4 for moving; from 16 upwards it
    // stays at 4.
    const double bandX = std::min(4.0, cell.width / 4), bandY = std::min(4.0, cell.height / 4);
    const bool inBody = x > cell.x + bandX && x < cell.x + cell.width - bandX && y > cell.y + bandY &&
                        y < cell.y + cell.height - bandY;
    return !inBody;
}

StageSize surfaceSize(double formWidth, double formHeight, double zoom) {
    // Only the form scales, not the margins or the title bar: 400 × 300 at zoom 1.5 gives 680 ×
    // 558.
    return {formWidth * zoom + 2 * kSurfaceMargin, formHeight * zoom + 2 * kSurfaceMargin + kTitleBarAllowance};
}

StageSize stageSize(double formWidth, double formHeight, double zoom) {
    const StageSize surface = surfaceSize(formWidth, formHeight, zoom);
    return {std::max(surface.width, 500.0), std::max(surface.height, 400.0)};
}

double zoomedIn(double zoom) {
    return std::min(zoom + kZoomStep, kMaximumZoom);
}

double zoomedOut(double zoom) {
    return std::max(zoom - kZoomStep, kMinimumZoom);
}

std::string zoomLabel(double zoom) {
    // The zoom steps are quarters, which a double holds exactly, so truncating loses nothing: 1.25
    // gives "125%".
    return std::to_string(static_cast<long long>(zoom * 100)) + "%";
}

std::vector<double> gridOffsets(double extent, double step) {
    std::vector<double> offsets;
    // An infinite extent has to be refused, as the loop below would never pass it; the negated
    // tests also reject NaN.
    if (!(step > 0) || !(extent >= 0) || !std::isfinite(extent)) return offsets;
    for (std::int64_t i = 0;; ++i) {
        // Multiplying afresh avoids the error that repeated adding would collect, which could drop
        // the last offset when the extent is a multiple of the step.
        const double at = double(i) * step;
        if (at > extent) break;
        offsets.push_back(at);
    }
    return offsets;
}

} // namespace tolvarine::designer
