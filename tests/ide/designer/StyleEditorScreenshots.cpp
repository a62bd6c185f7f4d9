// Draws the style editor with a built-in and a custom style selected, and its "New Style" sheet, into
// PNG files, light and dark, for a person to look at (run under xvfb-run with QT_QPA_PLATFORM=xcb). Not a
// test.
//   style_editor_screenshots OUTPUT_FOLDER

#include "PanelsTestSupport.h"
#include "ScreenshotSupport.h"
#include "ide/designer/StyleEditorView.h"
#include "forms/model/FormStyleSheet.h"
#include "ide/state/AppState.h"

#include <QDialog>
#include <QLineEdit>

using namespace tolvarine;
using namespace tolvarine::testing;

int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "style_editor_screenshots", [](const Appearance& look) {
        bool ok = true;
        PanelsWindow window;
        const QString project =
            window.makeProject(QStringLiteral("Styled"),
                               {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                {QStringLiteral("Styles.style"), QStringLiteral(R"({"version": 1, "styles": {
                "Big Title": {"fontSize": 28, "fontWeight": "bold", "foregroundColor": "#333333",
                              "fontFamily": "Georgia", "letterSpacing": 1.5, "fontUnderline": true},
                "Warning": {"foregroundColor": "#CC3300", "textTransform": "uppercase"},
                "note": {"fontItalic": true}}})")}});
        window.state->openProject(project);
        StyleEditorView view(*window.state);
        view.resize(900, 700);
        view.show();
        view.selectStyle("Caption");
        ok = saveGrab(view, look.file(QStringLiteral("style-editor-builtin"))) && ok;
        view.selectStyle("Big Title");
        ok = saveGrab(view, look.file(QStringLiteral("style-editor-custom"))) && ok;
        view.showAddSheet();
        view.newStyleField().setText(QStringLiteral("Subtitle"));
        ok = saveGrab(view.addSheet(), look.file(QStringLiteral("new-style-sheet"))) && ok;
        view.cancelNewStyle();

        // A style file of a later version: the band over the editor, after a change that waits.
        const QString later = window.makeProject(
            QStringLiteral("Later"), {{QStringLiteral("Main.code"), QStringLiteral("Print 1\n")},
                                      {QStringLiteral("Styles.style"),
                                       QStringLiteral(R"({"version": 2, "styles": {"Card": {"fontSize": 16}}})")}});
        window.state->openProject(later);
        view.selectStyle("Card");
        window.state->styleSheet().setUserStyle("Card", FormStyleDefinition{});
        window.state->saveStyleSheet();
        ok = saveGrab(view, look.file(QStringLiteral("style-editor-later-version"))) && ok;
        return ok;
    });
}
