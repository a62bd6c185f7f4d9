#pragma once
// Colours travel through the form model as texts, "#" and six upper-case hexadecimal digits; the
// inspector's colour rows turn them into colours for their swatches and back.

#include <QColor>
#include <QString>

namespace tolvarine {

// The opaque colour a text names: "#" runs trimmed from both ends, then six digits (RRGGBB) or eight
// (RRGGBBAA, alpha ignored) read as one hexadecimal number, as far as digits go. Any other length, or
// nothing left, gives the standard grey. Never fails.
QColor colorFromHex(const QString& text);

// "#RRGGBB" in upper case, each component times 255 truncated (0.5 gives 7F); alpha is not written. An
// invalid colour is written as the standard grey.
QString hexStringFromColor(const QColor& color);

// The standard grey of an unreadable colour.
QColor standardGray();

} // namespace tolvarine
