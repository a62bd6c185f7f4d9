#pragma once
// The arithmetic of the form designer's canvas, free of any widget: where a control stands on the design
// surface, which controls of a tab control are shown, the grid rounding, the edge snap with its guides,
// a move step and a resize step, the eight resize handles and the stage size. The canvas widget and its
// tests share these functions.

#include "forms/model/FormModel.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvarine::designer {

// The designed window lies this far from the surface's edges; its title bar takes a fixed height that
// the zoom leaves alone, so a form point (x, y) is drawn at (40 + x·zoom, 68 + y·zoom).
inline constexpr double kSurfaceMargin = 40;
inline constexpr double kTitleBarAllowance = 28;
inline constexpr double kContentTop = kSurfaceMargin + kTitleBarAllowance;
// An edge closer than this (form units, strictly) snaps to another control's edge.
inline constexpr double kSnapThreshold = 3;
// The first movement of a press (screen points) moves nothing.
inline constexpr double kMoveDeadZone = 2;
// A handle drag starts resizing after this distance (screen points).
inline constexpr double kResizeStartDistance = 10;
inline constexpr double kMinimumWidth = 20;
inline constexpr double kMinimumHeight = 16;
inline constexpr double kMinimumZoom = 0.5;
inline constexpr double kMaximumZoom = 2.0;
inline constexpr double kZoomStep = 0.25;

struct SnapGuide {
    enum class Axis { horizontal, vertical };
    Axis axis = Axis::horizontal;
    // The line's x (vertical) or y (horizontal), canvas units.
    double position = 0;
    friend bool operator==(const SnapGuide&, const SnapGuide&) = default;
};

struct CanvasPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

struct CanvasRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

// The page each tab control (by name) shows in the designer; a tab control without an entry shows 0.
using ActiveDesignerTabs = std::map<std::string, std::int64_t>;

std::int64_t activeDesignerTab(const ActiveDesignerTabs& tabs, const std::string& tabControlName);

// The form's controls by name, the first of each name: built once per gesture or paint, so finding a tab
// child's parent does not walk the list for every control.
class ControlLookup {
public:
    explicit ControlLookup(const FormDefinition& form);
    const FormControl* find(const std::string& name) const;

private:
    std::unordered_map<std::string_view, const FormControl*> byName;
};

// A child of a tab control is shown only on its parent's active page; every other control always.
bool isShownInDesigner(const FormControl& control, const ActiveDesignerTabs& tabs);

// The control's top-left corner in canvas units: a tab child's own position is relative to its tab
// control's page (one level only).
CanvasPoint canvasPosition(const FormControl& control, const ControlLookup& lookup);
CanvasPoint canvasPosition(const FormControl& control, const FormDefinition& form);

// The page a tab child stands on, in canvas units, which cuts what hangs out of it as the run does; none
// for a control on the window.
std::optional<CanvasRect> pageClip(const FormControl& control, const ControlLookup& lookup);

// `value` rounded to the nearest multiple of `step`, halves away from zero; `value` itself when the step
// is not positive.
double snapToGrid(double value, double step);

struct EdgeSnap {
    double x = 0;
    double y = 0;
    std::vector<SnapGuide> guides;
};

// Aligns the proposed position (px, py) of `dragged` with the edges of the other shown controls: the
// last matching pair in control order, then pair order, wins on each axis.
EdgeSnap snapToEdges(const FormDefinition& form, const FormControl& dragged, double px, double py,
                     const ActiveDesignerTabs& tabs, const ControlLookup& lookup);

struct MoveStep {
    // False while the pointer is still within the dead zone: nothing moves.
    bool moved = false;
    double x = 0;
    double y = 0;
    std::vector<SnapGuide> guides;
};

struct GridOptions {
    bool snapToGrid = true;
    double gridSize = 10;
};

// One change of a move gesture: from the start position and the translation (screen points) to the new
// position and guides. Neither x nor y goes below 0, as the form code holds no negative position.
MoveStep moveStep(const FormDefinition& form, const FormControl& dragged, CanvasPoint start, double tx,
                  double ty, double zoom, GridOptions grid, const ActiveDesignerTabs& tabs,
                  const ControlLookup& lookup);

// A handle at the relative point (hx, hy) of the control: 0, 0.5 or 1 on each axis.
struct ResizeHandle {
    double hx = 0;
    double hy = 0;
    bool isCorner() const { return hx != 0.5 && hy != 0.5; }
    friend bool operator==(const ResizeHandle&, const ResizeHandle&) = default;
};

// The eight handles in drawing order: the four corners, then top, bottom, left and right.
inline constexpr ResizeHandle kResizeHandles[8] = {{0, 0},   {1, 0},   {0, 1}, {1, 1},
                                                  {0.5, 0}, {0.5, 1}, {0, 0.5}, {1, 0.5}};

struct ControlGeometry {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const ControlGeometry&, const ControlGeometry&) = default;
};

// One change of a resize gesture: the size and position from the start geometry and the handle's
// translation in form units. At least 20 × 16 before the grid rounding; a left or top handle never takes
// x or y below 0 (the opposite edge stays where it was).
ControlGeometry applyResize(ControlGeometry start, ResizeHandle handle, double dx, double dy, GridOptions grid);

// The handle's drawn square and its clickable 28 × 28 area around a cell (screen points).
CanvasRect handleRect(const CanvasRect& cell, ResizeHandle handle);
CanvasRect handleHitRect(const CanvasRect& cell, ResizeHandle handle);
// Whether a press at `point` takes the handle: inside its hit area, but never in the control's body. The
// body is the cell less a band along its edge (4 points, less on a control under 16 points across), so a
// drag from inside any control moves it however small it is.
bool hitsHandle(const CanvasRect& cell, ResizeHandle handle, double x, double y);

// The stage around the design surface: the surface size (W + 80) × (H + 108), at least 500 × 400.
struct StageSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const StageSize&, const StageSize&) = default;
};
StageSize surfaceSize(double formWidth, double formHeight, double zoom);
StageSize stageSize(double formWidth, double formHeight, double zoom);

double zoomedIn(double zoom);
double zoomedOut(double zoom);
// The toolbar's zoom label: the percentage truncated, then "%".
std::string zoomLabel(double zoom);

// The offsets 0, step, 2·step, … up to `extent` inclusive (each i·step), where the grid puts dots; none
// for a step that is not positive.
std::vector<double> gridOffsets(double extent, double step);

} // namespace tolvarine::designer
