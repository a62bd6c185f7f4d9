// Draws the inspector's code overview of a program that declares variables and a form, after a run with
// its variables shown, into PNG files, light and dark, for a person to look at. Not a test.
//   overview_screenshots OUTPUT_FOLDER

#include "ScreenshotSupport.h"
#include "TestSupport.h"
#include "ide/inspector/CodeOverviewView.h"
#include "ide/inspector/InspectorView.h"
#include "ide/inspector/OverviewCells.h"
#include "ide/state/AppSettings.h"
#include "ide/state/AppState.h"
#include "stdlib/StandardModules.h"

#include <QTemporaryDir>
#include <cstdio>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Covers short and overlong strings, numbers, a Boolean, an array, a dictionary, two windows with
// controls on the first, a function and nested blocks. With count at 3, the loop skips i = 1 and
// prints "Item 2: 2" and "Item 3: 3". The last line joins a variable and a literal, so backup
// holds "/home/ada/orders-backup.txt" only once the program has run.
const QString kSource = QStringLiteral(
    "// Orders: a small window and a report\n"
    "Var count As Integer = 3\n"
    "Var title As String = \"Orders of the week, sorted by customer and date, with the totals of each day\"\n"
    "Var ratio As Double = 0.75\n"
    "Var ready As Boolean = True\n"
    "Var items As Array = [\"pen\", \"ink\", \"paper\"]\n"
    "Var prices As Dictionary = {\"pen\": 2, \"ink\": 5}\n"
    "Var win As Object = Form.Window(\"Orders\", 480, 320)\n"
    "win.AddButton(\"okButton\", 40, 40, {\"Text\": \"OK\"})\n"
    "win.AddLabel(\"status\", 40, 80)\n"
    "Var about As Object = Form.Window(\"About\", 300, 200)\n"
    "Function Total(a As Integer, b As Integer) As Integer\n"
    "  Return a + b\n"
    "End Function\n"
    "For i = 1 To count\n"
    "  If i > 1 Then\n"
    "    Print $\"Item {i}: {Math.Max(i, 2)}\"\n"
    "  End If\n"
    "Next\n"
    "Var report As String = FileAndFolder.GetFileName(\"/tmp/orders/report.csv\")\n"
    "Var Home As String = \"/home/ada/\"\n"
    "Var backup As String = Home + \"orders-backup.txt\"\n");

} // namespace

int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "overview_screenshots", [](const Appearance& look) {
        bool ok = true;
        QTemporaryDir dir;
        // Keeps the settings path inside a temporary folder, apart from the user's own. The order
        // of declaration matters: state is destroyed first, then settings, which it was given by
        // pointer, and the folder last.
        AppSettings settings(dir.filePath(QStringLiteral("user/Tolvarine IDE")));
        AppStateOptions options;
        options.settings = &settings;
        options.registerModules = registerStandardModules;
        AppState state(std::move(options));
        state.project().setProjectName(QStringLiteral("Orders"));
        state.editor().setCurrentFileName(QStringLiteral("Main.code"));
        state.editor().setCurrentFileURL(QStringLiteral("/home/ada/Projects/Orders.tolvarine/Main.code"));
        state.editor().setCurrentFileContent(kSource);
        InspectorView panel(state);
        panel.resize(280, 1240);
        panel.show();
        // Looks the view up afresh on each call and gives null while the column or the overview
        // does not exist, so the first wait can poll before either is there.
        auto overview = [&] { return panel.column() ? panel.column()->findChild<CodeOverviewView*>() : nullptr; };
        // The &= evaluates its right side even when ok is already false, so a failed step still
        // lets the later images be saved and only changes the final result.
        ok &= waitUntil([&] { return overview() && overview()->isUpToDate(); });
        ok &= saveGrab(panel, look.file(QStringLiteral("overview")));
        state.program().run();
        // The run must end before its errors are read and its variables are drawn.
        ok &= waitUntil([&] { return !state.program().isRunning(); });
        if (!state.program().consoleErrors().empty()) {
            std::fprintf(stderr, "the program failed: %s\n", qPrintable(state.program().consoleOutput()));
            ok = false;
        }
        panel.setShowRuntimeVars(true);
        ok &= waitUntil([&] { return overview()->runtimeList().isVisible(); });
        ok &= saveGrab(panel, look.file(QStringLiteral("overview-runtime")));
        return ok;
    });
}
