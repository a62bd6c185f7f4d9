#pragma once
// The bundled icon table: small SVG drawings looked up by the symbol name the design uses
// ("play.fill", "trash"), drawn in one colour (the palette colour the caller names).

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringView>

namespace tolvarine::icons {

bool has(QStringView name);
// The icon drawn in `color` at `pixelSize` (device-independent pixels); an unknown name or an empty
// one gives a transparent picture, as an empty symbol name draws nothing.
QPixmap pixmap(QStringView name, const QColor& color, int pixelSize, qreal devicePixelRatio = 1.0);
// The same as an icon with a normal and a faded, disabled form.
QIcon icon(QStringView name, const QColor& color, int pixelSize = 16);

} // namespace tolvarine::icons
