#pragma once
// Named text styles in Qt: the font, decorations and colour of a resolved style, shared by the running
// form's controls and the style editor's preview, so both draw a style the same way.

#include "forms/model/FormStyleSheet.h"

#include <QColor>
#include <QFont>
#include <optional>
#include <string_view>

namespace tolvarine {

// The colour of a colour text by `parseHexColor`, or none.
std::optional<QColor> colorFromHexText(std::string_view text);
QFont::Weight qtFontWeight(StyleFontWeight weight);

// The style's family (as fontconfig resolves it) at its size in pixels and its weight, italic when it says
// so. A size that is not finite draws at 13 pixels; others are kept between 1 and 512 pixels.
QFont fontFromResolvedStyle(const ResolvedStyle& style);
// The same with the underline, the strikethrough and the letter spacing (kept within ±100 pixels).
QFont decoratedFontFromResolvedStyle(const ResolvedStyle& style);

} // namespace tolvarine
