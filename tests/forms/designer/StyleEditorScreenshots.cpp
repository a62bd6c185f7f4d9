// Draws the style editor with a built-in and a custom style selected, and its "New Style" sheet, into
// PNG files, light and dark, for a person to look at (run under xvfb-run with QT_QPA_PLATFORM=xcb). Not a
// test.
//   style_editor_screenshots OUTPUT_FOLDER

#include "PanelsTestSupport.h"
#include "forms/designer/StyleEditorView.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <clocale>
#include <cstdio>

using namespace tolvarine;
using namespace tolvarine::testing;

int main(int argc, char** argv) {
    // The home is changed before QApplication is built, so whatever the application looks up there
    // from its start on already finds the private one.
    usePrivateHome();
    QApplication app(argc, argv);
    // On Unix, QApplication takes the locale from the environment as it is built, so the numeric
    // part is put back to "C" after it. Set earlier, it could be overwritten, and C functions
    // might then expect a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) {
        std::fprintf(stderr, "usage: style_editor_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = true;
    for (bool dark : {false, true}) {
        theme::apply(app, dark);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        Window window;
        const QString project =
            window.makeProject(QStringLiteral("Styled"),
                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                {QStringLiteral("Styles.style"), QStringLiteral(R"({"version": 1, "styles": {
                "Big Title": {"fontSize": 28, "fontWeight": "bold", "foregroundColor": "#333333",
                              "fontFamily": "Georgia", "letterSpacing": 1.5, "fontUnderline": true},
                "Warning": {"foregroundColor": "#CC3300", "textTransform": "uppercase"},
                "note": {"fontItalic": true}}})")}});
        window.state->openProject(project);
        // The view is given the state that window owns. It is declared after window, so it is
        // destroyed first at the end of the pass.
        StyleEditorView view(*window.state);
        view.resize(900, 700);
        view.show();
        view.selectStyle("Caption");
        // The grab stands left of && so that it runs even after an earlier one failed; ok then
        // stays false and the exit code is 1.
        ok = saveGrab(view, out + QStringLiteral("/style-editor-builtin") + suffix) && ok;
        view.selectStyle("Big Title");
        ok = saveGrab(view, out + QStringLiteral("/style-editor-custom") + suffix) && ok;
        view.showAddSheet();
        view.newStyleField().setText(QStringLiteral("Subtitle"));
        ok = saveGrab(view.addSheet(), out + QStringLiteral("/new-style-sheet") + suffix) && ok;
        view.cancelNewStyle();
    }
    return ok ? 0 : 1;
}
