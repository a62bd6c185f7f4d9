/*
 * Builds the editor's two palettes as plain values: each call fills a fresh EditorTheme and
 * returns it, so a caller may alter its copy without touching another. The two functions share
 * nothing but the colour helper and set the same fields. A field added to the struct needs a value
 * in both, since a QColor left unset is invalid.
 */
#include "ide/editor/EditorTheme.h"

#include "ui/Theme.h"

namespace tolvarine {

namespace {

// Takes each component as a fraction from 0 to 1, with full opacity: 0.6 stands for 153 of 255.
QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b));
}

} // namespace

EditorTheme makeLightTheme() {
    EditorTheme t;
    t.name = "Tolvarine Light";
    t.isDark = false;
    t.font = theme::monospacedFont(14);
    t.text = rgb(0.15, 0.15, 0.15);
    t.comment = rgb(0.45, 0.5, 0.55);
    t.string = rgb(0.2, 0.5, 0.2);
    t.character = rgb(0.2, 0.5, 0.2);
    t.number = rgb(0.8, 0.4, 0.0);
    t.identifier = rgb(0.15, 0.15, 0.15);
    t.operatorColor = rgb(0.3, 0.3, 0.3);
    t.keyword = rgb(0.6, 0.1, 0.6);
    t.symbol = rgb(0.15, 0.15, 0.15);
    t.type = rgb(0.0, 0.45, 0.65);
    t.field = rgb(0.1, 0.3, 0.7);
    t.enumCase = rgb(0.8, 0.4, 0.0);
    t.background = rgb(0.98, 0.98, 0.98);
    t.currentLine = rgb(0.95, 0.95, 0.96);
    t.selection = rgb(0.73, 0.83, 0.95);
    t.cursor = Qt::black;
    t.invisibles = rgb(0.8, 0.8, 0.82);
    t.lineNumber = rgb(0.55, 0.55, 0.6);
    t.lineNumberBackground = rgb(0.94, 0.94, 0.94);
    return t;
}

EditorTheme makeDarkTheme() {
    EditorTheme t;
    t.name = "Tolvarine Dark";
    // Also picks the dark variants of the red and yellow that the gutter draws its marks with.
    t.isDark = true;
    t.font = theme::monospacedFont(14);
    t.text = rgb(0.847, 0.855, 0.89);
    t.comment = rgb(0.416, 0.443, 0.514);
    t.string = rgb(0.596, 0.765, 0.384);
    t.character = rgb(0.596, 0.765, 0.384);
    t.number = rgb(0.89, 0.58, 0.341);
    t.identifier = rgb(0.847, 0.855, 0.89);
    // Operators share the orange of numbers and enum cases here; the light theme draws them grey.
    t.operatorColor = rgb(0.89, 0.58, 0.341);
    t.keyword = rgb(0.776, 0.471, 0.89);
    t.symbol = rgb(0.847, 0.855, 0.89);
    t.type = rgb(0.306, 0.733, 0.867);
    t.field = rgb(0.353, 0.631, 0.945);
    t.enumCase = rgb(0.89, 0.58, 0.341);
    t.background = rgb(0.118, 0.125, 0.161);
    t.currentLine = rgb(0.145, 0.153, 0.192);
    t.selection = rgb(0.235, 0.247, 0.31);
    t.cursor = Qt::white;
    t.invisibles = rgb(0.3, 0.3, 0.35);
    t.lineNumber = rgb(0.42, 0.44, 0.5);
    t.lineNumberBackground = rgb(0.102, 0.108, 0.14);
    return t;
}

} // namespace tolvarine
