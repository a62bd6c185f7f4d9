/*
 * Works out where a form control's preview stands and paints it as a rounded box with the name of
 * the control's type in the middle. Painting and bounds both rest on controlPreviewFrame, so they
 * agree on the area, and an empty frame means nothing is drawn.
 */
#include "forms/designer/ControlPreview.h"

#include "ui/Theme.h"

#include <QPainter>
#include <cmath>

namespace tolvarine {

QRectF controlPreviewFrame(const FormControl& control, const ControlPreviewOptions& options) {
    const double z = options.zoom;
    const double w = control.width * z;
    const double h = control.height * z;
    // NaN passes a `<= 0` test, so finiteness is checked separately. Zoom scales the size but not
    // the origin: a width of 80 at zoom 1.5 gives 120.
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(z) || w <= 0 || h <= 0) return {};
    return QRectF(options.origin, QSizeF(w, h));
}

QRectF controlPreviewBounds(const FormControl& control, const ControlPreviewOptions& options) {
    return controlPreviewFrame(control, options);
}

QColor controlPreviewSurface(bool dark) {
    return dark ? theme::darkPalette().color(QPalette::Base) : QColor(Qt::white);
}

// A named style counts only when a sheet is given; otherwise just the control's own font size and
// weight are filled in.
ResolvedStyle previewResolvedStyle(const FormControl& control, const FormStyleSheet* styleSheet) {
    if (!control.formStyle.empty() && styleSheet) return styleSheet->resolve(control.formStyle);
    ResolvedStyle style;
    style.fontSize = control.fontSize;
    style.fontWeight = control.fontBold ? "bold" : "regular";
    return style;
}

void paintControlPreview(QPainter& painter, const FormControl& control, const FormStyleSheet*,
                         const ControlPreviewOptions& options) {
    const QRectF frame = controlPreviewFrame(control, options);
    if (frame.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(142, 142, 147, 77), 1));
    painter.setBrush(QColor(142, 142, 147, 26));
    painter.drawRoundedRect(frame, 4 * options.zoom, 4 * options.zoom);
    painter.setPen(options.dark ? Qt::white : Qt::black);
    // The length is passed along because a view's data need not end in a null character.
    painter.drawText(frame, Qt::AlignCenter, QString::fromUtf8(rawValue(control.type).data(),
                                                              qsizetype(rawValue(control.type).size())));
    painter.restore();
}

std::vector<QRectF> tabHeaderRects(const FormControl&, const ControlPreviewOptions&) {
    return {};
}

} // namespace tolvarine
