// Draws the views with a sample program, its output and a paused debugger into PNG files, light and
// dark, for a person to look at (run under xvfb-run with QT_QPA_PLATFORM=xcb). Not a test.
//   view_screenshots OUTPUT_FOLDER

#include "ide/editor/TolvarineEditorView.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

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
    }
    return 0;
}
