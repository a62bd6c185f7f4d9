// Draws the inspector's window section (both tabs) and the Events tab of a button and of a canvas into PNG
// files, light and dark, for a person to look at. Not a test.
//   inspector_screenshots OUTPUT_FOLDER

#include "InspectorFixture.h"
#include "ScreenshotSupport.h"

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Draws the inspector in seven states for each appearance it is called with and saves each as a
// picture. One fixture is built per appearance from this source, which has a bound button, an
// unbound one, a canvas with a handler and a tab control. The tabs and the selection are then
// changed step by step, so each picture depends on the steps before it.
const QString kSource = QStringLiteral(
    "Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
    "win.Opacity = 0.9\n"
    "win.OnLoad = Win_OnLoad\n"
    "win.AddButton(\"okButton\", 40, 40, {\"Text\": \"OK\", \"OnClick\": OkButton_OnClick})\n"
    "win.AddButton(\"cancelButton\", 160, 40, {\"Text\": \"Cancel\"})\n"
    "win.AddCanvas(\"sketch\", 40, 100, {\"OnPaint\": Sketch_OnPaint})\n"
    "win.AddTabControl(\"pages\", 200, 100)\n"
    "win.AddTextField(\"nameField\", 40, 240, {\"Placeholder\": \"Your name\"})\n"
    "Function Win_OnLoad(sender As Object, event As Object)\nEnd Function\n"
    "Function OkButton_OnClick(sender As Object, event As Object)\nEnd Function\n"
    "Function Sketch_OnPaint(sender As Object, event As Object)\nEnd Function\n"
    "win.Show()\n");

} // namespace

int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "inspector_screenshots", [](const Appearance& look) {
        // Joined with &=, which does not short-circuit, so a failed save is remembered while the
        // later pictures are still drawn.
        bool ok = true;
        InspectorFixture f(kSource, 760);
        ok &= saveGrab(*f.panel, look.file(QStringLiteral("inspector-window")));
        f.panel->setWindowInspectorTab(InspectorTab::events);
        // Needed before the grab because a change of tab does not settle by itself here, whereas
        // f.select() does.
        settle();
        ok &= saveGrab(*f.panel, look.file(QStringLiteral("inspector-window-events")));
        f.panel->setWindowInspectorTab(InspectorTab::properties);
        f.select("nameField");
        ok &= saveGrab(*f.panel, look.file(QStringLiteral("inspector-control")));
        // Both tabs are set before the selection, whose settling then brings the panel up to date
        // for the grab.
        f.panel->setInspectorTab(InspectorTab::events);
        f.panel->setWindowInspectorTab(InspectorTab::events);
        f.select("okButton");
        ok &= saveGrab(*f.panel, look.file(QStringLiteral("inspector-button-events")));
        f.select("cancelButton");
        ok &= saveGrab(*f.panel, look.file(QStringLiteral("inspector-button-unbound-events")));
        f.select("sketch");
        ok &= saveGrab(*f.panel, look.file(QStringLiteral("inspector-canvas-events")));
        f.select("pages");
        ok &= saveGrab(*f.panel, look.file(QStringLiteral("inspector-no-events")));
        return ok;
    });
}
