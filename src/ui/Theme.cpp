/*
 * Works out the colours, palettes and fonts that widgets ask for, and draws the separator line and
 * the header band. No appearance is stored: a lookup given a palette judges light or dark by the
 * lightness of its window colour, so its answer follows that palette. `apply` installs the Fusion
 * style and one of the two palettes built by `makePalette`, and later lookups read their colours
 * back out of it. The widgets here ask for their palette colours while painting, so a new palette
 * shows at the next paint.
 */
#include "ui/Theme.h"

#include "ui/Divider.h"

#include <QApplication>
#include <cmath>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QWidget>

namespace tolvarine::theme {

namespace {

struct NamedRow {
    QRgb light;
    QRgb dark;
};

// Expanded from the same list as the `NamedColor` enum, so an enumerator's number is its row: blue
// is 0 and finds {0x007AFF, 0x0A84FF}. A colour added to the list extends both.
constexpr NamedRow kNamedRows[] = {
#define TOLVARINE_NAMED_COLOR_ROW(name, light, dark) {light, dark},
    TOLVARINE_NAMED_COLORS(TOLVARINE_NAMED_COLOR_ROW)
#undef TOLVARINE_NAMED_COLOR_ROW
};

QPalette makePalette(QColor window, QColor base, QColor alternate, QColor text, QColor button, QColor mid,
                     QColor highlight, QColor link) {
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Mid, mid);
    // `darker(130)` divides the brightness by 1.3, so the light palette's 200 becomes about 153;
    // `lighter(120)` multiplies it by 1.2.
    p.setColor(QPalette::Dark, mid.darker(130));
    p.setColor(QPalette::Light, button.lighter(120));
    p.setColor(QPalette::Midlight, button.lighter(110));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link.darker(120));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    QColor placeholder = text;
    placeholder.setAlphaF(0.45f);
    p.setColor(QPalette::PlaceholderText, placeholder);
    // `setColor` without a group sets the active, inactive and disabled groups alike, so the
    // fainter disabled text must come after the calls above or they would overwrite it.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor disabled = text;
        disabled.setAlphaF(0.35f);
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

} // namespace

bool isDark(const QPalette& palette) {
    // The light palette's window has lightness 236, the dark one's about 43.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor named(NamedColor color, bool dark) {
    const NamedRow& row = kNamedRows[static_cast<int>(color)];
    // The rows carry no alpha bits. `fromRgb` ignores alpha and gives an opaque colour; `fromRgba`
    // would give an invisible one.
    return QColor::fromRgb(dark ? row.dark : row.light);
}

QColor named(NamedColor color, const QPalette& palette) {
    return named(color, isDark(palette));
}

QColor text(TextStyle style, const QPalette& palette) {
    // Indexed by `TextStyle`, in the order of its enumerators.
    static constexpr double kAlpha[] = {1.0, 0.55, 0.26, 0.18};
    return withOpacity(palette.color(QPalette::WindowText), kAlpha[static_cast<int>(style)]);
}

void liftFromCard(QWidget& field) {
    QPalette palette = field.palette();
    if (!isDark(palette)) return;
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field.setPalette(palette);
}

void setTextStyle(QWidget& widget, TextStyle style) {
    QPalette p = widget.palette();
    // Starts from the application's palette, not the widget's own. `text` multiplies the alpha, so
    // a second call on the widget's palette would fade it again: secondary twice would give 0.55 *
    // 0.55, about 0.30.
    p.setColor(QPalette::WindowText, text(style, QApplication::palette(&widget)));
    p.setColor(QPalette::Text, text(style, QApplication::palette(&widget)));
    widget.setPalette(p);
}

QColor separatorColor(const QPalette& palette) {
    const QColor back = palette.color(QPalette::Window);
    const QColor ink = palette.color(QPalette::WindowText);
    // About a fifth of the way from the background to the text: the design's separator.
    const double share = isDark(palette) ? 0.22 : 0.18;
    // Rounds each channel to the nearest step. Dark red channel: 42 + (235 - 42) * 0.22 = 84.46,
    // so 84; light: 236 + (29 - 236) * 0.18 = 198.74, so 199.
    const auto mix = [share](int from, int to) { return int(std::lround(from + (to - from) * share)); };
    return QColor(mix(back.red(), ink.red()), mix(back.green(), ink.green()), mix(back.blue(), ink.blue()));
}

Divider::Divider(Qt::Orientation orientation, QWidget* parent, int length) : QWidget(parent) {
    setObjectName(QStringLiteral("divider"));
    // Tells Qt that painting covers the whole widget, so nothing is erased behind it first.
    // `setInset` and `setInk` work this out again, since a shortened or translucent line leaves
    // background in view.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        // A `length` of 0 or less lets a vertical line grow with its layout; a horizontal one
        // ignores `length`.
        if (length > 0) setFixedHeight(length);
        setSizePolicy(QSizePolicy::Fixed, length > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    }
}

void Divider::setInset(int pixels) {
    inset = pixels;
    // Whatever is behind shows at the free ends.
    setAttribute(Qt::WA_OpaquePaintEvent, inset == 0 && (!ink || ink->alpha() == 255));
    update();
}

void Divider::setInk(const QColor& colour) {
    ink = colour;
    setAttribute(Qt::WA_OpaquePaintEvent, inset == 0 && colour.alpha() == 255);
    update();
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect line = width() >= height() ? rect().adjusted(inset, 0, -inset, 0) : rect().adjusted(0, inset, 0, -inset);
    if (ink)
        painter.fillRect(line, *ink);
    else
        paintDivider(painter, line, palette());
}

void paintDivider(QPainter& painter, const QRect& line, const QPalette& palette) {
    painter.fillRect(line, separatorColor(palette));
}

QWidget* makeDivider(QWidget* parent) {
    return new Divider(Qt::Horizontal, parent);
}

namespace {

// The two opacities multiply the secondary style's own 0.55, so the band runs from about 5% down
// to about 2% and what lies behind it shows through.
class HeaderBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor secondary = text(TextStyle::secondary, palette());
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, withOpacity(secondary, 0.09));
        gradient.setColorAt(1, withOpacity(secondary, 0.04));
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

QWidget* makeHeaderBand(QWidget* parent) { return new HeaderBand(parent); }

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPalette lightPalette() {
    return makePalette(QColor(0xEC, 0xEC, 0xEC), Qt::white, QColor(0xF5, 0xF5, 0xF5),
                       QColor(0x1D, 0x1D, 0x1F), QColor(0xF6, 0xF6, 0xF6), QColor(0xC8, 0xC8, 0xC8),
                       named(NamedColor::blue, false), named(NamedColor::blue, false));
}

QPalette darkPalette() {
    return makePalette(QColor(0x2A, 0x2A, 0x2D), QColor(0x1E, 0x1E, 0x20), QColor(0x26, 0x26, 0x29),
                       QColor(0xEB, 0xEB, 0xF0), QColor(0x3A, 0x3A, 0x3D), QColor(0x4A, 0x4A, 0x4E),
                       named(NamedColor::blue, true), named(NamedColor::blue, true));
}

void apply(QApplication& application, bool dark) {
    // The application takes ownership of the style. Where Fusion cannot be made, the current style
    // stays and the palette is still set.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) application.setStyle(fusion);
    application.setPalette(dark ? darkPalette() : lightPalette());
}

bool desktopPrefersDark() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Settings", "Read");
    call << QString("org.freedesktop.appearance") << QString("color-scheme");
    // Blocks the caller for up to 500 ms; a timeout comes back as an error message, which the next
    // line turns into false.
    QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // The answer is a variant that may hold another variant.
    QVariant value = reply.arguments().first();
    while (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // A value that is no number converts to 0 and so counts as not dark.
    return value.toUInt() == 1;
}

QFont systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // `QFontInfo` describes the font really matched, which may not be fixed-pitch though one was
    // asked for. The style hint below steers the match if the named family is not installed
    // either.
    if (!QFontInfo(font).fixedPitch()) font.setFamily("DejaVu Sans Mono");
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace tolvarine::theme
