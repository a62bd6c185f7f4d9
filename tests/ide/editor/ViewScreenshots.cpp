// Draws the views with a sample program, its output and a paused debugger into PNG files, light and
// dark, for a person to look at (run under xvfb-run with QT_QPA_PLATFORM=xcb). Not a test.
//   view_screenshots OUTPUT_FOLDER

#include "ide/editor/ConsoleRows.h"
#include "ide/editor/ConsoleView.h"
#include "ide/editor/DebuggerView.h"
#include "ide/editor/TolvarineEditorView.h"
#include "ide/editor/VariablesModel.h"
#include "ide/editor/VariablesPage.h"
#include "host/QtRunHost.h"
#include "language/RunPipeline.h"
#include "stdlib/StandardModules.h"
#include "ui/Theme.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QTreeView>
#include <atomic>

using namespace tolvarine;

namespace {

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

void save(QWidget& widget, const QString& path) {
    widget.show();
    QApplication::processEvents();
    widget.grab().save(path);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDir out(argc > 1 ? argv[1] : ".");
    out.mkpath(".");
    for (bool dark : {false, true}) {
        theme::apply(app, dark);
        QString suffix = dark ? "dark" : "light";
        TolvarineEditorView editor;
        editor.resize(760, 420);
        editor.setDarkTheme(dark);
        editor.setPlainText(kProgram);
        editor.setErrorLines({17});
        editor.setDebugPausedLine(10);
        editor.setBreakpointMarks({{10, true}, {15, false}});
        editor.showLine(10);
        save(editor, out.filePath("editor-" + suffix + ".png"));

        ConsoleRows rows;
        ConsoleView console(rows);
        console.resize(640, 330);
        rows.reset(QString::fromUtf8(kConsoleText));
        console.setInputWaiting(true);
        console.input().setText("Cy");
        save(console, out.filePath("console-" + suffix + ".png"));
        ConsoleRows none;
        ConsoleView emptyConsole(none);
        emptyConsole.resize(640, 160);
        save(emptyConsole, out.filePath("console-empty-" + suffix + ".png"));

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
        save(idle, out.filePath("debugger-idle-" + suffix + ".png"));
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
        testing::waitUntil([&] { return engine.state().isPaused(); }, 20000);
        debugger.show();
        VariablesModel& model = debugger.variablesPage().model();
        for (int i = 0; i < model.rowCount(); ++i)
            if (model.index(i, 0).data().toString() == "big")
                debugger.variablesPage().tree().expand(model.index(i, 0));
        save(debugger, out.filePath("debugger-variables-" + suffix + ".png"));
        debugger.selectTab(DebuggerView::breakpointsTab);
        save(debugger, out.filePath("debugger-breakpoints-" + suffix + ".png"));
        debugger.selectTab(DebuggerView::callStackTab);
        save(debugger, out.filePath("debugger-callstack-" + suffix + ".png"));
        for (const InspectedVariable& v : engine.variableInspector().variables())
            if (v.name == "d") debugger.openVariableDetail(v);
        QApplication::processEvents();
        debugger.detailPopup()->grab().save(out.filePath("detail-" + suffix + ".png"));
        debugger.detailPopup()->hide();
        engine.stop();
        testing::waitUntil([&] { return ended.load(); }, 20000);
        thread.join();
        engine.runEnded(outcome.status, nullptr);
    }
    return 0;
}
