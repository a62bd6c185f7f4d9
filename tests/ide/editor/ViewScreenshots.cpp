// Draws the views with a sample program, its output and a paused debugger into PNG files, light and
// dark, for a person to look at (run under xvfb-run with QT_QPA_PLATFORM=xcb). Not a test.
//   view_screenshots OUTPUT_FOLDER

#include "ScreenshotSupport.h"
#include "TestSupport.h"
#include "host/QtRunHost.h"
#include "ide/editor/ConsoleRows.h"
#include "ide/editor/ConsoleView.h"
#include "ide/editor/DebuggerView.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/editor/VariablesModel.h"
#include "ide/editor/VariablesPage.h"
#include "language/run/RunPipeline.h"
#include "stdlib/StandardModules.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QTreeView>
#include <atomic>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Builds the editor, console and debugger views one after another, fills them with fixed samples
// and saves a grab of each state, once for each Appearance that runScreenshots hands in. The
// editor and console only need text and marks set on them. The debugger views need a real program,
// so a RunThread runs kDebugProgram until a breakpoint pauses it, and the main thread takes the
// pictures meanwhile. Both threads share the engine, the request, the outcome and the ended flag,
// so the run is stopped and joined before these go out of scope.
const char* kProgram = R"(// Greets the class and counts to three
Var names As Array = Array("Ann", "Bo", "Cy")
Var total As Integer = 0

Function Square(n As Integer) As Integer
    Return n * n
End Function

For Each name In names
    Print $"Hello, {name}!"
    total = total + Square(2)
Next

If total >= 12 Then
    Print "Total: " & total
Else
    Console.Write("too small ")
End If
Var ratio As Double = 3.5e2 / 7
Print ratio
)";

// Gives the console different kinds of line to draw: tagged lines, two [NO_NEWLINE] lines in a
// row, a prompt with its answer, an error with its place and an indented call line, a blank line
// and the closing line.
const char* kConsoleText =
    "Hello, Ann!\nHello, Bo!\n[WARN] The list is short\n[INFO] Loaded 3 names\n"
    "[DEBUG] total = 12\n[DB] Opened people.db\n[NO_NEWLINE]Counting: \n[NO_NEWLINE]1 2 \n3\n"
    "What is your name? > Ann\n> Bo\n[ERROR] [Main.code] Division by zero (line 12)\n"
    "  at Square() \u2014 Main.code:6\n\n--- Program finished (0.012s) ---\n";

const char* kDebugProgram =
    "Class Point\n  Var X As Integer\n  Var Y As Integer\nEnd Class\n"
    "Function Inner(n)\n  Return n * 2\nEnd Function\n"
    "Function Outer(n)\n  Return Inner(n) + 1\nEnd Function\n"
    "Var big As Array = Array()\nFor i = 0 To 99999\n  big.Append(i)\nNext\n"
    "Var d As Dictionary = {\"name\": \"Ann\", \"age\": 12, \"tags\": [\"a\", \"b\"]}\n"
    "Var p As Point = New Point()\nVar greeting As String = \"Hello, world\"\n"
    "Var ratio As Double = 2.5\nVar ok As Boolean = True\nVar r As Integer = Outer(20)\n";

} // namespace

int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "view_screenshots", [](const Appearance& look) {
        bool ok = true;
        TolvarineEditorView editor;
        editor.resize(760, 420);
        editor.setDarkTheme(look.dark);
        editor.setPlainText(kProgram);
        editor.setErrorLines({17});
        editor.setDebugPausedLine(10);
        editor.setBreakpointMarks({{10, true}, {15, false}});
        editor.showLine(10);
        // A failed grab turns ok false but stops nothing, so the remaining pictures are still
        // attempted.
        ok &= saveGrab(editor, look.file(QStringLiteral("editor")));

        ConsoleRows rows;
        ConsoleView console(rows);
        console.resize(640, 330);
        rows.reset(QString::fromUtf8(kConsoleText));
        console.setInputWaiting(true);
        console.input().setText("Cy");
        ok &= saveGrab(console, look.file(QStringLiteral("console")));
        ConsoleRows none;
        ConsoleView emptyConsole(none);
        emptyConsole.resize(640, 160);
        ok &= saveGrab(emptyConsole, look.file(QStringLiteral("console-empty")));

        DebugEngine engine;
        engine.addBreakpoint("Main.code", 6);
        engine.addBreakpoint("Main.code", 19);
        engine.addBreakpoint("Lib.code", 3);
        engine.setBreakpoints([&] {
            auto list = engine.breakpoints();
            list[1].isEnabled = false;
            return list;
        }());
        DebuggerView debugger(engine, "Main.code");
        debugger.resize(640, 330);
        DebuggerView idle(engine, "Main.code");
        idle.resize(640, 200);
        // Taken before engine.start, so the view has breakpoints to work with but no run.
        ok &= saveGrab(idle, look.file(QStringLiteral("debugger-idle")));
        QtRunHost host;
        RunRequest request;
        request.source = kDebugProgram;
        request.output = [](const std::string&) {};
        request.registerModules = registerStandardModules;
        request.debugEngine = &engine;
        request.host = &host;
        request.breakpointLines = engine.breakpointLines("Main.code");
        engine.start(false);
        std::atomic<bool> ended{false};
        RunOutcome outcome;
        RunThread thread([&] {
            outcome = runProgram(request);
            ended = true;
        });
        waitUntil([&] { return engine.state().isPaused(); }, 20000);
        debugger.show();
        VariablesModel& model = debugger.variablesPage().model();
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.index(i, 0).data().toString() == "big")
                debugger.variablesPage().tree().expand(model.index(i, 0));
        ok &= saveGrab(debugger, look.file(QStringLiteral("debugger-variables")));
        debugger.selectTab(DebuggerView::breakpointsTab);
        ok &= saveGrab(debugger, look.file(QStringLiteral("debugger-breakpoints")));
        debugger.selectTab(DebuggerView::callStackTab);
        ok &= saveGrab(debugger, look.file(QStringLiteral("debugger-callstack")));
        // The popup is dereferenced straight after this loop, so the program has to hold a
        // variable named d.
        for (const InspectedVariable& v : engine.variableInspector().variables())
            if (v.name == "d") debugger.openVariableDetail(v);
        ok &= saveGrab(*debugger.detailPopup(), look.file(QStringLiteral("detail")));
        debugger.detailPopup()->hide();
        engine.stop();
        waitUntil([&] { return ended.load(); }, 20000);
        // outcome is a plain variable that the run thread writes before it sets ended; reading its
        // status only after the join keeps the two threads from touching it at once.
        thread.join();
        engine.runEnded(outcome.status, nullptr);
        return ok;
    });
}
