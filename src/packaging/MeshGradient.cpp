#include "packaging/MeshGradient.h"

#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace tolvarine {

namespace {

// The image the mesh is drawn into before scaling: enough for colours that change slowly.
constexpr QSize kSmall(64, 64);

struct Rgb {
    double r, g, b;
};

Rgb rgbOf(const QColor& c) {
    return {c.redF(), c.greenF(), c.blueF()};
}

Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

QPointF mix(const QPointF& a, const QPointF& b, double t) {
    return a + (b - a) * t;
}

} // namespace

QImage renderMesh(const Mesh& mesh, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // Corners first, so no pixel is left unset where a patch does not quite reach.
    image.fill(mesh[4].color);
    const int w = size.width(), h = size.height();
    // Each patch is walked in parameter steps fine enough that every pixel it covers is hit.
    const int steps = 2 * std::max(w, h);
    // Two passes: first each patch carried a little beyond its edges, so the window's borders are covered
    // where a moved point pulls a patch inwards; then the patches themselves over it.
    for (double reach : {0.4, 0.0}) {
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                const MeshPoint& p00 = mesh[std::size_t(row * 3 + column)];
                const MeshPoint& p10 = mesh[std::size_t(row * 3 + column + 1)];
                const MeshPoint& p01 = mesh[std::size_t((row + 1) * 3 + column)];
                const MeshPoint& p11 = mesh[std::size_t((row + 1) * 3 + column + 1)];
                const Rgb c00 = rgbOf(p00.color), c10 = rgbOf(p10.color), c01 = rgbOf(p01.color),
                          c11 = rgbOf(p11.color);
                const int extra = int(reach * steps);
                for (int j = -extra; j <= steps + extra; ++j) {
                    const double v = double(j) / steps;
                    const double cv = std::clamp(v, 0.0, 1.0);
                    const QPointF left = mix(p00.position, p01.position, v);
                    const QPointF right = mix(p10.position, p11.position, v);
                    const Rgb cl = mix(c00, c01, cv), cr = mix(c10, c11, cv);
                    for (int i = -extra; i <= steps + extra; ++i) {
                        const double u = double(i) / steps;
                        const QPointF at = mix(left, right, u);
                        if (at.x() < 0 || at.y() < 0 || at.x() >= 1 || at.y() >= 1) continue;
                        const Rgb c = mix(cl, cr, std::clamp(u, 0.0, 1.0));
                        image.setPixel(
                            int(at.x() * w), int(at.y() * h),
                            qRgb(int(c.r * 255 + 0.5), int(c.g * 255 + 0.5), int(c.b * 255 + 0.5)));
                    }
                }
            }
        }
    }
    return image;
}

void paintMesh(QPainter& painter, const QRect& area, const Mesh& mesh) {
    // Halved once first: the averaging softens the seams where patches meet.
    const QImage small =
        renderMesh(mesh, kSmall).scaled(kSmall / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(area, small.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.restore();
}

Mesh interpolateMesh(const Mesh& from, const Mesh& to, double t) {
    Mesh out = from;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].position = mix(from[i].position, to[i].position, t);
    return out;
}

} // namespace tolvarine
