// Draws the inspector's window section (both tabs) and the Events tab of a button and of a canvas into PNG
// files, light and dark, for a person to look at. Not a test.
//   inspector_screenshots OUTPUT_FOLDER

#include "InspectorFixture.h"
#include "ui/Theme.h"

#include <QDir>
#include <clocale>
#include <cstdio>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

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
    usePrivateHome();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) {
        std::fprintf(stderr, "usage: inspector_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;
    for (bool dark : {false, true}) {
        theme::apply(app, dark);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        InspectorFixture f(kSource, 760);
        ok &= saveGrab(*f.panel, out + QStringLiteral("/inspector-window") + suffix);
        f.panel->setWindowInspectorTab(InspectorTab::events);
        settle();
        ok &= saveGrab(*f.panel, out + QStringLiteral("/inspector-window-events") + suffix);
        f.panel->setWindowInspectorTab(InspectorTab::properties);
        f.select("nameField");
        ok &= saveGrab(*f.panel, out + QStringLiteral("/inspector-control") + suffix);
        f.panel->setInspectorTab(InspectorTab::events);
        f.panel->setWindowInspectorTab(InspectorTab::events);
        f.select("okButton");
        ok &= saveGrab(*f.panel, out + QStringLiteral("/inspector-button-events") + suffix);
        f.select("cancelButton");
        ok &= saveGrab(*f.panel, out + QStringLiteral("/inspector-button-unbound-events") + suffix);
        f.select("sketch");
        ok &= saveGrab(*f.panel, out + QStringLiteral("/inspector-canvas-events") + suffix);
        f.select("pages");
        ok &= saveGrab(*f.panel, out + QStringLiteral("/inspector-no-events") + suffix);
    }
    return ok ? 0 : 1;
}
