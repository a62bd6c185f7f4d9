/*
 * Converts between colour texts and QColor. Reading trims the "#" marks, scans the rest as one
 * number and picks the components out by shifting; writing goes component by component. Both fall
 * back on standardGray, so callers get a usable colour or text for unreadable input.
 */
#include "ide/inspector/ColorCodec.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tolvarine {

namespace {

// A hexadecimal scanner's reading: blanks skipped, an optional "0x", the longest run of digits; 0 when
// no digit comes.
std::uint64_t scanHex(const QString& text) {
    qsizetype at = 0;
    while (at < text.size() && text[at].isSpace())
        ++at;
    // The prefix is skipped only when a digit follows it; otherwise the scan reads the "0" and
    // stops at the "x".
    if (at + 1 < text.size() && text[at] == u'0' && (text[at + 1] == u'x' || text[at + 1] == u'X') &&
        at + 2 < text.size() && hexDigitValue(text[at + 2].unicode()) >= 0)
        at += 2;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const int digit = hexDigitValue(text[at].unicode());
        if (digit < 0) break;
        value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | std::uint64_t(digit);
    }
    return value;
}

// Cuts off instead of rounding: 0.999 gives 254. Values outside 0 to 1 are clamped, and NaN or
// infinity gives 0.
int component(double value) {
    if (!std::isfinite(value)) return 0;
    return std::clamp(int(std::trunc(value * 255.0)), 0, 255);
}

} // namespace

QColor standardGray() {
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

QColor colorFromHex(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u'#')
        ++from;
    while (to > from && text[to - 1] == u'#')
        --to;
    const QString digits = text.mid(from, to - from);
    if (digits.isEmpty()) return standardGray();
    const std::uint64_t value = scanHex(digits);
    if (digits.size() == 8)
        return QColor(int((value >> 24) & 0xFF), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF));
    // The length is checked, not the digits: "12GG56" stops at the G with 0x12, which lands in
    // blue.
    if (digits.size() == 6)
        return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    return standardGray();
}

QString hexStringFromColor(const QColor& color) {
    const QColor rgb = color.isValid() ? color.toRgb() : standardGray();
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace tolvarine
