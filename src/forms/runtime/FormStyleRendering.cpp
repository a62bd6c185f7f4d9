#include "forms/runtime/FormStyleRendering.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace tolvarine {

std::optional<QColor> colorFromHexText(std::string_view text) {
    const std::optional<HexColor> color = parseHexColor(text);
    if (!color) return std::nullopt;
    return QColor(color->red, color->green, color->blue, color->alpha);
}

QFont::Weight qtFontWeight(StyleFontWeight weight) {
    switch (weight) {
    case StyleFontWeight::bold:
        return QFont::Bold;
    case StyleFontWeight::semibold:
        return QFont::DemiBold;
    case StyleFontWeight::medium:
        return QFont::Medium;
    case StyleFontWeight::regular:
        break;
    }
    return QFont::Normal;
}

QFont fontFromResolvedStyle(const ResolvedStyle& style) {
    QFont font = QGuiApplication::font();
    // Fontconfig resolves the family: a metric twin where one is installed ("Arial" draws with
    // Liberation Sans), its kind of face for a known name, the default face for an unknown one.
    if (style.fontFamily && !style.fontFamily->empty())
        font.setFamilies({QString::fromStdString(*style.fontFamily)});
    const double size = std::isfinite(style.fontSize) ? std::clamp(style.fontSize, 1.0, 512.0) : 13.0;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(qtFontWeight(styleFontWeight(style.fontWeight)));
    if (style.fontItalic) font.setItalic(true);
    return font;
}

QFont decoratedFontFromResolvedStyle(const ResolvedStyle& style) {
    QFont font = fontFromResolvedStyle(style);
    font.setUnderline(style.fontUnderline);
    font.setStrikeOut(style.fontStrikethrough);
    if (style.letterSpacing && std::isfinite(*style.letterSpacing))
        font.setLetterSpacing(QFont::AbsoluteSpacing, std::clamp(*style.letterSpacing, -100.0, 100.0));
    return font;
}

} // namespace tolvarine
