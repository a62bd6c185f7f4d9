// The designer canvas's arithmetic: grid rounding, where tab children stand, the edge snap and its
// guides, move and resize steps, the handles, the stage size, zoom steps and the grid's dots.

#include "ide/designer/DesignCanvasGeometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tolvarine;
using namespace tolvarine::designer;

namespace {

// Works through the designer canvas's arithmetic with plain numbers and no widgets: positions,
// sizes and pointer travel go into free functions, and the results are compared with values worked
// out by hand. Tests that need a form build a fresh one through this helper, so no case sees
// another's controls. It appends, so the order of the calls is the order of the form's list, which
// decides between competing edge snaps. The pointer it returns shares the control with the form,
// so tab fields set afterwards are in place when a ControlLookup is made from the form.
std::shared_ptr<FormControl> add(FormDefinition& form, FormControlType type, const std::string& name, double x,
                                 double y, double w, double h) {
    auto control = std::make_shared<FormControl>(type, name, x, y);
    control->width = w;
    control->height = h;
    form.controls.push_back(control);
    return control;
}

using Axis = SnapGuide::Axis;

} // namespace

// Rounds to the nearest multiple of the step, halves going away from zero: 15 becomes 20, -15
// becomes -20, and 25 becomes 30 where rounding halves to even would give 20. A step of 0 or less
// means no grid and leaves the value alone.
TEST(DesignCanvasGeometry, GridRounding) {
    struct Case {
        double value, step, expected;
    };
    for (const Case& c : std::vector<Case>{{14, 10, 10},
                                           {15, 10, 20},
                                           {-15, 10, -20},
                                           {25, 10, 30},
                                           {7.4, 5, 5},
                                           {0, 10, 0},
                                           {33.3, 0, 33.3},
                                           {33.3, -1, 33.3}})
        EXPECT_DOUBLE_EQ(snapToGrid(c.value, c.step), c.expected) << c.value << " step " << c.step;
}

// A tab child's own coordinates count from its tab control. With the control at 100, 200 and the
// child at 10, 20, a strip at the top adds 28 to y (200 + 28 + 20 = 248) and one at the left adds
// 70 to x (100 + 70 + 10 = 180). The other strips add nothing, and the strip's name is matched
// whatever its case.
TEST(DesignCanvasGeometry, CanvasPositionOfTabChildren) {
    struct Case {
        std::string strip;
        bool parentExists;
        CanvasPoint expected;
    };
    for (const Case& c : std::vector<Case>{{"Top", true, {110, 248}},
                                           {"top", true, {110, 248}},
                                           {"Bottom", true, {110, 220}},
                                           {"Right", true, {110, 220}},
                                           {"None", true, {110, 220}},
                                           {"Left", true, {180, 220}},
                                           {"Top", false, {10, 20}}}) {
        FormDefinition form;
        // Under the name "other" the child's parent cannot be found, and the child then falls back
        // to its own 10, 20.
        auto tabs = add(form, FormControlType::TabControl, c.parentExists ? "tabs" : "other", 100, 200, 350, 250);
        tabs->tabPosition = c.strip;
        // The parent's own tab parent is not followed.
        tabs->tabParent = "outer";
        auto child = add(form, FormControlType::Button, "child", 10, 20, 100, 32);
        child->tabParent = "tabs";
        child->tabIndex = 0;
        EXPECT_EQ(canvasPosition(*child, form), c.expected) << c.strip;
        EXPECT_EQ(canvasPosition(*tabs, form), (CanvasPoint{100, 200}));
    }
}

// A child of a tab control shows when the map of active pages holds its own parent with its own
// index. An entry for another tab control does not count, and without a tab parent the index is
// ignored.
TEST(DesignCanvasGeometry, ShownOnTheActivePageOnly) {
    FormControl child(FormControlType::Button, "b", 0, 0);
    child.tabParent = "tabs";
    child.tabIndex = 1;
    EXPECT_FALSE(isShownInDesigner(child, {}));
    EXPECT_TRUE(isShownInDesigner(child, {{"tabs", 1}}));
    EXPECT_FALSE(isShownInDesigner(child, {{"other", 1}}));
    child.tabParent.clear();
    EXPECT_TRUE(isShownInDesigner(child, {{"tabs", 5}}));
}

// An edge snaps when it is less than 3 units away, so 2.9 snaps and exactly 3 does not. Both edges
// of the dragged control are tried against both of the other's: at x 148 its right edge is 198, so
// it moves to x 150 and the guide stands at 200. The coordinate not under test lies at 300 or 400,
// out of reach of the other control. With both axes snapped, the vertical guide comes first.
TEST(DesignCanvasGeometry, EdgeSnapPairsAndGuides) {
    struct Case {
        const char* what;
        double px, py;
        double x, y;
        std::vector<SnapGuide> guides;
    };
    // The other control spans x 100..200 and y 100..150; the dragged one is 50 × 20.
    const std::vector<Case> cases = {
        {"left to left within 2.9", 102.9, 300, 100, 300, {{Axis::vertical, 100}}},
        {"exactly 3 away does not snap", 103, 300, 103, 300, {}},
        {"right to right", 148, 300, 150, 300, {{Axis::vertical, 200}}},
        {"left to right edge", 201, 300, 200, 300, {{Axis::vertical, 200}}},
        {"right to left edge", 52, 300, 50, 300, {{Axis::vertical, 100}}},
        {"top to top", 400, 98, 400, 100, {{Axis::horizontal, 100}}},
        {"bottom to bottom", 400, 129, 400, 130, {{Axis::horizontal, 150}}},
        {"top to bottom", 400, 152, 400, 150, {{Axis::horizontal, 150}}},
        {"bottom to top", 400, 81, 400, 80, {{Axis::horizontal, 100}}},
        {"both axes", 101, 99, 100, 100, {{Axis::vertical, 100}, {Axis::horizontal, 100}}},
    };
    for (const Case& c : cases) {
        FormDefinition form;
        add(form, FormControlType::Button, "other", 100, 100, 100, 50);
        auto dragged = add(form, FormControlType::Button, "dragged", 0, 0, 50, 20);
        const EdgeSnap snap = snapToEdges(form, *dragged, c.px, c.py, {}, ControlLookup(form));
        EXPECT_DOUBLE_EQ(snap.x, c.x) << c.what;
        EXPECT_DOUBLE_EQ(snap.y, c.y) << c.what;
        EXPECT_EQ(snap.guides, c.guides) << c.what;
    }
}

// The dragged control at x 101 is 1 unit from both a and b. Both leave a guide, but b comes later
// in the list and so sets x to 102. The hidden c stands at exactly 101, so counting it would add a
// third guide.
TEST(DesignCanvasGeometry, EdgeSnapLaterControlWinsAndHiddenOnesOfferNoEdges) {
    FormDefinition form;
    add(form, FormControlType::Button, "a", 100, 0, 50, 20);
    add(form, FormControlType::Button, "b", 102, 40, 50, 20);
    auto hidden = add(form, FormControlType::Button, "c", 101, 80, 50, 20);
    hidden->tabParent = "tabs";
    hidden->tabIndex = 1;
    auto dragged = add(form, FormControlType::Button, "d", 0, 300, 10, 20);
    const EdgeSnap snap = snapToEdges(form, *dragged, 101, 300, {}, ControlLookup(form));
    EXPECT_DOUBLE_EQ(snap.x, 102);
    EXPECT_EQ(snap.guides, (std::vector<SnapGuide>{{Axis::vertical, 100}, {Axis::vertical, 102}}));
}

// Edges are compared where the controls are drawn, while the snapped x comes back in the child's
// own coordinates. The guide is therefore at 200 and x is 200 - 70 = 130.
TEST(DesignCanvasGeometry, EdgeSnapOfATabChildOnALeftStrip) {
    FormDefinition form;
    auto tabs = add(form, FormControlType::TabControl, "tabs", 0, 0, 350, 250);
    tabs->tabPosition = "Left";
    add(form, FormControlType::Button, "other", 200, 300, 80, 20);
    auto child = add(form, FormControlType::Button, "child", 0, 0, 50, 20);
    child->tabParent = "tabs";
    child->tabIndex = 0;
    // Drawn at 70 + x: x 129 puts its left edge at 199, one unit from the other's left edge at 200.
    const EdgeSnap snap = snapToEdges(form, *child, 129, 100, {}, ControlLookup(form));
    EXPECT_DOUBLE_EQ(snap.x, 130);
    EXPECT_EQ(snap.guides, (std::vector<SnapGuide>{{Axis::vertical, 200}}));
}

TEST(DesignCanvasGeometry, MoveSteps) {
    struct Case {
        const char* what;
        double startX, startY, tx, ty, zoom;
        bool grid;
        bool moved;
        double x, y;
        std::size_t guides;
    };
    const std::vector<Case> cases = {
        {"dead zone of 2 points", 0, 0, 1.2, 1.6, 1, true, false, 0, 0, 0},
        {"grid at zoom 2", 0, 0, 30, 30, 2, true, true, 20, 20, 0},
        {"no grid keeps fractions", 0, 0, 15, 7, 2, false, true, 7.5, 3.5, 0},
        {"never below 0", 10, 10, -50, -50, 1, false, true, 0, 0, 0},
        {"never below 0 on the grid", 4, 4, -9, -9, 1, true, true, 0, 0, 0},
        {"edge snap leaves the other axis unrounded", 0, 200, 398.5, 3, 1, true, true, 400, 203, 2},
    };
    for (const Case& c : cases) {
        FormDefinition form;
        // Its top is at 0, where the clamped rows end. Those rows expect no guides, so the edges
        // must be compared before the position is held at 0.
        add(form, FormControlType::Button, "other", 400, 0, 100, 32);
        auto dragged = add(form, FormControlType::Button, "dragged", c.startX, c.startY, 100, 32);
        const MoveStep step = moveStep(form, *dragged, {c.startX, c.startY}, c.tx, c.ty, c.zoom, {c.grid, 10}, {},
                                       ControlLookup(form));
        EXPECT_EQ(step.moved, c.moved) << c.what;
        // Without a move, the rest of the row is not compared.
        if (!c.moved) continue;
        EXPECT_DOUBLE_EQ(step.x, c.x) << c.what;
        EXPECT_DOUBLE_EQ(step.y, c.y) << c.what;
        EXPECT_EQ(step.guides.size(), c.guides) << c.what;
    }
}

// A handle names the edges it moves: 0 is left or top, 1 is right or bottom, and 0.5 leaves that
// axis alone. The opposite edge holds when a limit is reached: +90 on the left edge would leave a
// width of 10, so the width stops at 20 and x at 150 - 20 = 130. On the grid the size and the
// moved edge are rounded separately: x -3 goes to 0 and width 113 to 110.
TEST(DesignCanvasGeometry, ResizeSteps) {
    struct Case {
        const char* what;
        ControlGeometry start;
        ResizeHandle handle;
        double dx, dy;
        bool grid;
        ControlGeometry expected;
    };
    const std::vector<Case> cases = {
        {"left edge by +90", {50, 10, 100, 40}, {0, 0.5}, 90, 0, false, {130, 10, 20, 40}},
        {"bottom edge up to 5 gives 16", {0, 0, 100, 40}, {0.5, 1}, 0, -35, false, {0, 0, 100, 16}},
        {"and 20 on the grid", {0, 0, 100, 40}, {0.5, 1}, 0, -35, true, {0, 0, 100, 20}},
        {"bottom-right corner", {10, 10, 100, 40}, {1, 1}, 23, 14, false, {10, 10, 123, 54}},
        {"grid rounds size and moved edges", {10, 10, 100, 40}, {0, 0}, -13, -4, true, {0, 10, 110, 40}},
        {"top edge stops at 0", {20, 30, 100, 40}, {0.5, 0}, 0, -100, false, {20, 0, 100, 70}},
        {"left edge stops at 0", {30, 0, 100, 40}, {0, 0.5}, -100, 0, false, {0, 0, 130, 40}},
        {"edge handles leave the other axis", {5, 5, 100, 40}, {1, 0.5}, 10, 99, false, {5, 5, 110, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyResize(c.start, c.handle, c.dx, c.dy, {c.grid, 10}), c.expected) << c.what;
}

TEST(DesignCanvasGeometry, HandlesAndTheirHitAreas) {
    const CanvasRect cell{100, 100, 200, 50};
    // A corner's handle is a 10 × 10 square centred on the corner, while a side's is a 14 × 6 bar
    // lying along that side.
    EXPECT_EQ(handleRect(cell, {0, 0}), (CanvasRect{95, 95, 10, 10}));
    EXPECT_EQ(handleRect(cell, {1, 0.5}), (CanvasRect{297, 118, 6, 14}));
    EXPECT_EQ(handleRect(cell, {0.5, 1}), (CanvasRect{193, 147, 14, 6}));
    EXPECT_EQ(handleHitRect(cell, {0, 0}), (CanvasRect{86, 86, 28, 28}));
    EXPECT_EQ(handleHitRect(cell, {0.5, 1}), (CanvasRect{183, 137, 28, 28}));
    // A label 120 x 22: its middle is body for every handle; its edge and the outside are the handles'.
    const CanvasRect label{100, 100, 120, 22};
    // The bottom handle's own area reaches well into a label this low, so being inside that area
    // is not enough for a hit.
    for (const ResizeHandle& handle : kResizeHandles)
        EXPECT_FALSE(hitsHandle(label, handle, 160, 111)) << handle.hx << "," << handle.hy;
    EXPECT_TRUE(hitsHandle(label, {0.5, 1}, 160, 121));
    EXPECT_TRUE(hitsHandle(label, {0.5, 1}, 160, 130));
    EXPECT_TRUE(hitsHandle(label, {1, 1}, 222, 124));
    // Only 5 points in from the bottom edge at 122, the press already belongs to the body.
    EXPECT_FALSE(hitsHandle(label, {0.5, 1}, 160, 117));
    // A control 8 points high keeps a body of its own.
    EXPECT_FALSE(hitsHandle(CanvasRect{100, 100, 60, 8}, {0.5, 1}, 130, 104));
}

// The canvas adds 80 to the scaled width and 108 to the scaled height whatever the zoom: 480 × 2 +
// 80 = 1040 and 360 × 2 + 108 = 828. The stage is at least 500 × 400; the surface has no such
// minimum and stays 320 × 288 at half size.
TEST(DesignCanvasGeometry, StageSizeZoomAndGrid) {
    EXPECT_EQ(stageSize(480, 360, 0.5), (StageSize{500, 400}));
    EXPECT_EQ(stageSize(480, 360, 2), (StageSize{1040, 828}));
    EXPECT_EQ(surfaceSize(480, 360, 0.5), (StageSize{320, 288}));

    std::vector<std::string> labels;
    double zoom = 1.0;
    // The assignment inside the call carries the zoom on to the next round. Steps are a quarter,
    // and the third one stays at the lower limit.
    for (int i = 0; i < 3; ++i) labels.push_back(zoomLabel(zoom = zoomedOut(zoom)));
    EXPECT_EQ(labels, (std::vector<std::string>{"75%", "50%", "50%"}));
    zoom = 1.75;
    EXPECT_EQ(zoomLabel(zoom = zoomedIn(zoom)), "200%");
    EXPECT_EQ(zoomLabel(zoomedIn(zoom)), "200%");

    // Both ends count: 0 to 300 in tens makes 31 offsets. A remainder gets no dot, so 305 still
    // ends at 300.
    EXPECT_EQ(gridOffsets(300, 10).size(), 31u);
    EXPECT_EQ(gridOffsets(300, 10).back(), 300);
    EXPECT_EQ(gridOffsets(305, 10).back(), 300);
    EXPECT_TRUE(gridOffsets(300, 0).empty());
    EXPECT_TRUE(gridOffsets(300, -2).empty());
}
