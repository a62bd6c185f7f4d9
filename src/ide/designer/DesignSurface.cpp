/*
 * Paints the designed window around and beneath its controls: shadow and body, grid dots, title
 * row, events dimming and snap guides. frames turns the form's size and zoom into the window and
 * content rectangles that the painting methods take as arguments. The body fills the whole window
 * rectangle, title area included, so it has to be painted before the chrome and the dots. The
 * shadow image and the grid tile are kept in the object between paints, because building them
 * costs far more than drawing them.
 */
#include "ide/designer/DesignSurface.h"

#include "ui/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <qdrawutil.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tolvarine::designer {

namespace {

constexpr double kBodyRadius = 8;
constexpr double kShadowBlur = 12;
constexpr double kShadowOffsetY = 4;
constexpr double kShadowOpacity = 0.2;
constexpr double kButtonDiameter = 10;
constexpr double kButtonSpacing = 8;
// Kept free at the right of the title, against the 54 that the three buttons and their gaps take
// at the left, so that the title sits near the window's middle.
constexpr double kBalancingSpacer = 60;
constexpr double kRowPadding = 10;

// Three passes of a box blur over an alpha plane: close to a Gaussian of the given radius.
void blurAlpha(std::vector<float>& alpha, int width, int height, int radius) {
    if (radius < 1) return;
    // One buffer serves both directions, hence the longer side. Results are collected here because
    // the sliding sum still needs the unblurred values of the row or column.
    std::vector<float> line(std::size_t(std::max(width, height)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            float* row = alpha.data() + std::size_t(y) * std::size_t(width);
            float sum = 0;
            // The first window covers 2 · radius + 1 samples around position 0; positions beyond
            // an end repeat the outermost sample, so the divisor is the same everywhere.
            for (int i = -radius; i <= radius; ++i) sum += row[std::clamp(i, 0, width - 1)];
            for (int x = 0; x < width; ++x) {
                line[std::size_t(x)] = sum / float(2 * radius + 1);
                // Moves the window one sample on by adding the one that enters and taking off the
                // one that leaves, so the cost per pixel does not depend on the radius.
                sum += row[std::min(x + radius + 1, width - 1)] - row[std::max(x - radius, 0)];
            }
            std::copy(line.begin(), line.begin() + width, row);
        }
        for (int x = 0; x < width; ++x) {
            // The columns get the same treatment as the rows; blurring each direction in turn
            // equals a square box blur.
            const auto at = [&](int y) -> float& { return alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)]; };
            float sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += at(std::clamp(i, 0, height - 1));
            for (int y = 0; y < height; ++y) {
                line[std::size_t(y)] = sum / float(2 * radius + 1);
                sum += at(std::min(y + radius + 1, height - 1)) - at(std::max(y - radius, 0));
            }
            for (int y = 0; y < height; ++y) at(y) = line[std::size_t(y)];
        }
    }
}

// A small blurred rounded rectangle, drawn in nine slices around a body of any size.
QImage makeShadowImage(int pad, int core) {
    // With a pad of 24 and a core of 32 the image is 80 pixels square.
    const int side = 2 * pad + core;
    std::vector<float> alpha(std::size_t(side) * std::size_t(side), 0.f);
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, core, core), kBodyRadius, kBodyRadius);
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            alpha[std::size_t(y) * std::size_t(side) + std::size_t(x)] = float(qAlpha(mask.pixel(x, y))) / 255.f;
    // The radius is 4, so three passes spread the edge by at most 12 pixels, well inside the pad
    // of 24; the shadow fades out before the image ends.
    blurAlpha(alpha, side, side, int(std::lround(kShadowBlur / 3)));
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // A fully covered pixel gets alpha 51, which is 255 · 0.2. The colour is black, whose
            // channels are 0 at any alpha, so the value is already valid for the premultiplied
            // format.
            const int a = int(std::lround(alpha[std::size_t(y) * std::size_t(side) + std::size_t(x)] * 255.f *
                                          float(kShadowOpacity)));
            out.setPixel(x, y, qRgba(0, 0, 0, std::clamp(a, 0, 255)));
        }
    return out;
}

QPainterPath topRoundedRect(const QRectF& r, double radius) {
    QPainterPath path;
    // Limits the radius so that the two arcs neither overlap across the width nor reach below the
    // bottom edge.
    radius = std::min({radius, r.width() / 2, r.height()});
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    // Qt counts angles counterclockwise from three o'clock, so 180 with a sweep of -90 runs
    // clockwise from the left side to the top. The second arc continues from the top to the right
    // side.
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

ChromeStyle chromeStyle(FormWindowType type) {
    // Each case changes only what differs from the defaults of ChromeStyle, and the last three
    // types keep them all.
    ChromeStyle style;
    switch (type) {
    case FormWindowType::Utility:
        style.titleFontSize = 10;
        style.titlePadding = 4;
        break;
    case FormWindowType::Sheet:
        style.windowButtons = false;
        style.topCornerRadius = 12;
        break;
    case FormWindowType::Document:
        style.toolbarStrip = true;
        break;
    case FormWindowType::Standard:
    case FormWindowType::Dialog:
    case FormWindowType::FullScreen:
        break;
    }
    return style;
}

DesignSurface::Frames DesignSurface::frames(QPointF origin, double formWidth, double formHeight, double zoom) {
    const double w = formWidth * zoom;
    const double h = formHeight * zoom;
    Frames f;
    // The title allowance is added after scaling, so both rectangles end at the same bottom: a 400
    // × 300 form at zoom 1.5 from origin 0 has its window at y 40 with height 478 and its content
    // at y 68 with height 450, both ending at 518.
    f.window = QRectF(origin.x() + kSurfaceMargin, origin.y() + kSurfaceMargin, w, h + kTitleBarAllowance);
    f.content = QRectF(origin.x() + kSurfaceMargin, origin.y() + kContentTop, w, h);
    return f;
}

void DesignSurface::paintWindowBody(QPainter& painter, const QRectF& window, const QColor& body) {
    constexpr int pad = int(2 * kShadowBlur);
    constexpr int core = int(4 * kBodyRadius);
    // Built on the first paint and reused for every window size, since only the slices between the
    // corners are stretched.
    if (shadow.isNull()) shadow = makeShadowImage(pad, core);
    // A corner slice is 33 wide: the pad, the rounded corner and one pixel more, so the curve
    // itself is never stretched.
    const int margin = pad + int(kBodyRadius) + 1;
    const QRect target = QRectF(window.left() - pad, window.top() - pad + kShadowOffsetY, window.width() + 2 * pad,
                                window.height() + 2 * pad)
                             .toAlignedRect();
    // Nine slices need room for two corners on each axis; a target of 66 or less is painted
    // without a shadow.
    if (target.width() > 2 * margin && target.height() > 2 * margin) {
        painter.save();
        // The middle of the shadow lies under an opaque body: left out, a large form's repaint no longer
        // blends the whole window area twice.
        if (body.alpha() == 255) {
            // The hole starts 34 inside the target, which is about 10 inside the window at the
            // sides and, with the shadow's offset, 6 at the bottom, so the body covers it. A
            // translucent body would let the hole show, hence the alpha test.
            const QRect under = target.adjusted(margin + 1, margin + 1, -margin - 1, -margin - 1);
            if (!under.isEmpty()) painter.setClipRegion(QRegion(target).subtracted(under), Qt::IntersectClip);
        }
        qDrawBorderPixmap(&painter, target, QMargins(margin, margin, margin, margin), QPixmap::fromImage(shadow));
        painter.restore();
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawRoundedRect(window, kBodyRadius, kBodyRadius);
    painter.restore();
}

void DesignSurface::paintGridDots(QPainter& painter, const QRectF& content, double gridSize, double zoom,
                                  qreal devicePixelRatio) {
    const double step = gridSize * zoom;
    // A grid size or zoom of zero, or a NaN, ends here, before the step is used as a divisor or a
    // tile size.
    if (!(step > 0) || !std::isfinite(step)) return;
    const double diameter = 1.5 * zoom;
    const QColor dot = theme::withOpacity(QColor(0x8E, 0x8E, 0x93), 0.25);
    const std::vector<double> xs = gridOffsets(content.width(), step);
    const std::vector<double> ys = gridOffsets(content.height(), step);
    if (xs.empty() || ys.empty()) return;
    // A tile of k × k grid cells whose side is a whole number of pixels, the dots in the cells' middles;
    // a step no small multiple of which is whole draws its dots one by one.
    int k = 0;
    // Takes the smallest multiple that fits: a step of 12.5 at pixel ratio 1 fails for one cell
    // but gives 25 pixels for two, so k is 2. A fractional side would make the dots drift away
    // from the grid as the tile repeats.
    for (int i = 1; i <= 8 && !k; ++i) {
        const double side = step * i * devicePixelRatio;
        // The tolerance absorbs floating-point error in the product, and the lower bound rules out
        // a tile without pixels.
        if (std::abs(side - std::round(side)) < 1e-6 && side >= 1) k = i;
    }
    if (!k) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        for (double x : xs)
            for (double y : ys)
                painter.drawEllipse(QPointF(content.left() + x, content.top() + y), diameter / 2, diameter / 2);
        painter.restore();
        return;
    }
    if (gridTile.isNull() || tileStep != step || tileSteps != k || tileRatio != devicePixelRatio) {
        const int pixels = int(std::lround(step * k * devicePixelRatio));
        QPixmap tile(pixels, pixels);
        // With the ratio set on the pixmap, the painter below works in the same logical units as
        // step, while the tile holds device pixels.
        tile.setDevicePixelRatio(devicePixelRatio);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                p.drawEllipse(QPointF((i + 0.5) * step, (j + 0.5) * step), diameter / 2, diameter / 2);
        // The painter must let go of the pixmap before it is copied into the member.
        p.end();
        gridTile = tile;
        tileStep = step;
        tileSteps = k;
        tileRatio = devicePixelRatio;
    }
    // Starting half a step early puts the dots in the cells' middles exactly on the offsets. For a
    // width of 400 and a step of 10 the area runs from -5 to 405 and holds 41 dots, the first and
    // last on the content's edges.
    const QRectF area(content.left() - step / 2, content.top() - step / 2, xs.back() + step, ys.back() + step);
    painter.drawTiledPixmap(area, gridTile);
}

void DesignSurface::paintWindowChrome(QPainter& painter, const FormDefinition& form, const QRectF& window,
                                      double zoom, const QPalette& palette) {
    const ChromeStyle style = chromeStyle(form.windowType);
    // The title font follows the zoom while the buttons and paddings keep their size; the lower
    // bound keeps a tiny zoomed size from rounding to 0.
    QFont font = theme::systemFont(std::max(1, int(std::lround(style.titleFontSize * zoom))), QFont::Medium);
    const QFontMetricsF metrics(font);
    // The row fits the taller of the buttons and the text, so its height comes from the font and
    // may differ from the fixed title allowance in frames.
    const double rowHeight = std::max(kButtonDiameter, metrics.height()) + 2 * style.titlePadding;
    const double stripHeight = style.toolbarStrip ? 16 + 4 : 0;
    const QRectF chrome(window.left(), window.top(), window.width(), rowHeight + stripHeight);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything painted below is cut to the rounded top corners. Intersecting keeps the clip the
    // caller has already set, such as that of a partial repaint.
    painter.setClipPath(topRoundedRect(chrome, style.topCornerRadius), Qt::IntersectClip);
    painter.fillRect(chrome, palette.color(QPalette::Window));

    const double centreY = chrome.top() + rowHeight / 2;
    double left = chrome.left() + kRowPadding;
    double right = chrome.right() - kRowPadding;
    if (style.windowButtons) {
        const QColor off = theme::withOpacity(theme::named(NamedColor::gray, palette), 0.3);
        // A switched-off button is drawn in faint grey instead of being left out, so the other
        // buttons and the title keep their places.
        const QColor colours[3] = {form.showCloseButton ? theme::named(NamedColor::red, palette) : off,
                                   form.minimizable ? theme::named(NamedColor::yellow, palette) : off,
                                   form.resizable ? theme::named(NamedColor::green, palette) : off};
        painter.setPen(Qt::NoPen);
        for (const QColor& colour : colours) {
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(left, centreY - kButtonDiameter / 2, kButtonDiameter, kButtonDiameter));
            left += kButtonDiameter + kButtonSpacing;
        }
        right -= kBalancingSpacer + kButtonSpacing;
    }
    // With buttons the title runs from 64 after the left edge to 78 before the right one, so a
    // window of 142 or narrower shows no title.
    if (!form.title.empty() && right > left) {
        painter.setFont(font);
        painter.setPen(theme::text(TextStyle::secondary, palette));
        const QString title = metrics.elidedText(QString::fromStdString(form.title), Qt::ElideRight, right - left);
        painter.drawText(QRectF(left, chrome.top(), right - left, rowHeight), Qt::AlignCenter, title);
    }
    if (style.toolbarStrip) {
        const QColor fill = theme::withOpacity(theme::text(TextStyle::secondary, palette), 0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // The blocks stand directly under the title row, 16 high, and the other 4 of the strip's
        // height stay free beneath them.
        const double top = chrome.top() + rowHeight;
        const double x0 = chrome.left() + kRowPadding;
        painter.drawRoundedRect(QRectF(x0, top, 22, 16), 3, 3);
        painter.drawRoundedRect(QRectF(x0 + 22 + 6, top, 22, 16), 3, 3);
        painter.drawRoundedRect(QRectF(chrome.right() - kRowPadding - 22, top, 22, 16), 3, 3);
    }
    painter.restore();
}

void DesignSurface::paintEventsDim(QPainter& painter, const QRectF& window) {
    // The alpha comes to 13 of 255. The fill darkens whatever is already painted in the window, so
    // anything that should stay bright has to be drawn afterwards.
    painter.fillRect(window, QColor(0, 0, 0, int(std::lround(255 * 0.05))));
}

QRectF DesignSurface::snapGuideRect(const SnapGuide& guide, const QRectF& content, double zoom) {
    if (guide.axis == SnapGuide::Axis::horizontal)
        return QRectF(content.left(), content.top() + guide.position * zoom, content.width(), 1);
    return QRectF(content.left() + guide.position * zoom, content.top(), 1, content.height());
}

void DesignSurface::paintSnapGuide(QPainter& painter, const SnapGuide& guide, const QRectF& content, double zoom,
                                   const QPalette& palette) {
    painter.fillRect(snapGuideRect(guide, content, zoom), theme::withOpacity(theme::named(NamedColor::blue, palette), 0.5));
}

} // namespace tolvarine::designer
