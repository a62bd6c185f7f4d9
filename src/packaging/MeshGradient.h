#pragma once
// The soft violet backgrounds of the runtime window and its about sheet: a 3 x 3 mesh of coloured points
// (positions in unit coordinates, row by row from the top) filled in between, drawn into a small image
// and smoothly scaled up, so a frame costs little whatever the window's size.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <array>

class QPainter;
class QRect;

namespace tolvarine {

struct MeshPoint {
    QPointF position;
    QColor color;
};

using Mesh = std::array<MeshPoint, 9>;

// The mesh drawn into an image of `size`: each of the four cells a bilinear patch between its corners,
// positions and colours alike.
QImage renderMesh(const Mesh& mesh, QSize size);

// Fills `area` with the mesh, drawn small and scaled up smoothly.
void paintMesh(QPainter& painter, const QRect& area, const Mesh& mesh);

// The point of `from` and `to` at `t` (0..1): positions move, colours stay those of `from`.
Mesh interpolateMesh(const Mesh& from, const Mesh& to, double t);

} // namespace tolvarine
