/*
 * Supplies the font and the background meshes that the violet screens are painted with. A mesh is
 * nine coloured points listed row by row from the top left, in coordinates from 0 to 1. The meshes
 * are built on first use and kept, so a repaint only fetches a reference.
 */
#include "packaging/RuntimeStyle.h"

#include "ui/Theme.h"

namespace tolvarine::runtime_style {

namespace {

QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// Both variants hold the same colours in the same order and differ only in the three middle
// points, so a blend between them moves points without changing colours. The centre goes from
// (0.4, 0.6) to (0.6, 0.4).
Mesh windowMesh(bool moved) {
    const QColor indigo = theme::named(NamedColor::indigo, true);
    const QColor purple = theme::named(NamedColor::purple, true);
    return {{
        {{0, 0}, indigo},
        {{0.5, 0}, rgb(0.3, 0.2, 0.8)},
        {{1, 0}, purple},
        {moved ? QPointF(0.0, 0.5) : QPointF(0.1, 0.5), rgb(0.2, 0.1, 0.7)},
        {moved ? QPointF(0.6, 0.4) : QPointF(0.4, 0.6), indigo},
        {moved ? QPointF(0.9, 0.5) : QPointF(1.0, 0.5), rgb(0.4, 0.2, 0.9)},
        {{0, 1}, purple},
        {{0.5, 1}, rgb(0.2, 0.3, 0.8)},
        {{1, 1}, indigo},
    }};
}

} // namespace

QFont trackedFont(int pixelSize, QFont::Weight weight, double tracking) {
    QFont font = theme::systemFont(pixelSize, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

const Mesh& windowMeshAtRest() {
    static const Mesh mesh = windowMesh(false);
    return mesh;
}

const Mesh& windowMeshMoved() {
    static const Mesh mesh = windowMesh(true);
    return mesh;
}

const Mesh& aboutMesh() {
    static const Mesh mesh = {{
        {{0, 0}, rgb(0.12, 0.07, 0.35)},
        {{0.5, 0}, rgb(0.25, 0.12, 0.55)},
        {{1, 0}, rgb(0.15, 0.08, 0.40)},
        {{0.15, 0.5}, rgb(0.20, 0.08, 0.50)},
        {{0.5, 0.5}, rgb(0.30, 0.15, 0.65)},
        {{0.85, 0.5}, rgb(0.18, 0.10, 0.45)},
        {{0, 1}, rgb(0.10, 0.05, 0.30)},
        {{0.5, 1}, rgb(0.22, 0.10, 0.50)},
        {{1, 1}, rgb(0.13, 0.06, 0.35)},
    }};
    return mesh;
}

} // namespace tolvarine::runtime_style
