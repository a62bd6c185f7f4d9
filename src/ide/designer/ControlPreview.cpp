/*
 * Paints a picture of a form control for the designer without creating the control, and reports
 * the rectangles that picture covers. paintControlPreview measures the bounds, looks up a finished
 * picture by key and, on a miss, has paintDirectly dispatch on the control type into a new image.
 * The painters share one Paint value with the scaled frame, zoom, palette and resolved style.
 * Whatever a painter reads must also go into previewKey, or an edit keeps showing the old picture.
 * The static caches have no lock and QPixmapCache belongs to the GUI thread, so painting stays on
 * that thread.
 */
#include "ide/designer/ControlPreview.h"

#include "forms/runtime/FormStyleRendering.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCache>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace tolvarine {

namespace {

// Qt needs a font size above zero, which a small zoom could undercut; the upper limit keeps a
// large zoom from asking for huge glyphs.
constexpr double kMinFontPixels = 1;
constexpr double kMaxFontPixels = 512;
// A list box shows at most this many items, a table this many data rows, whatever the data holds.
constexpr std::size_t kListBoxRows = 5;
constexpr std::size_t kTableRows = 6;
// Lengths a shadow may take: beyond these it would only cost memory and show nothing more.
constexpr double kMaxShadowBlur = 200;
constexpr double kMaxShadowOffset = 10000;
// A shadow's picture is drawn at most this many pixels along a side and stretched when larger.
constexpr double kMaxShadowPicture = 2048;
// Finished previews kept for repainting, and the largest side of one that is kept.
constexpr qsizetype kPictureCacheBytes = 128 * 1024 * 1024;
constexpr double kMaxPictureSide = 4096;
// Stands for an absent letter spacing in previewKey, where no finite spacing can be mistaken for
// it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool finite(double value) {
    return std::isfinite(value);
}

// Takes the length from the view, which need not end in a zero byte.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Both palettes are made on first use and kept, so the reference that Paint holds stays valid.
const QPalette& palette(bool dark) {
    static const QPalette light = theme::lightPalette();
    static const QPalette darkOne = theme::darkPalette();
    return dark ? darkOne : light;
}

// A text colour (primary, secondary, tertiary) readable on `background`: the palette of the appearance
// whose text is made for a background that light.
QColor textOn(const QColor& background, TextStyle style) {
    return theme::text(style, palette(background.lightnessF() < 0.5));
}

// The font size in pixels a preview draws at, or none when the number is not finite.
std::optional<int> pixelSize(double points) {
    if (!finite(points)) return std::nullopt;
    // Font sizes are whole pixels: 13.6 becomes 14, 0.3 is raised to 1 and 900 is lowered to 512.
    return int(std::lround(std::clamp(points, kMinFontPixels, kMaxFontPixels)));
}

// Passes a missing size on as a missing font, so painters have one test to make before they draw
// text.
std::optional<QFont> systemFont(double points, QFont::Weight weight = QFont::Normal) {
    const std::optional<int> size = pixelSize(points);
    if (!size) return std::nullopt;
    return theme::systemFont(*size, weight);
}

// value / maximum kept between 0 and 1 (0 when the maximum is not above 0); none when either is not finite.
std::optional<double> proportion(double value, double maximum) {
    // Tested before the clamp, because std::clamp hands NaN back unchanged. With finite numbers 30
    // of 120 gives 0.25 and 150 of 100 gives 1.
    if (!finite(value) || !finite(maximum)) return std::nullopt;
    if (maximum <= 0) return 0.0;
    return std::clamp(value / maximum, 0.0, 1.0);
}

// One preview being painted: the painter, the frame and the colours of the appearance.
struct Paint {
    // The references point at objects of the caller or at the static palettes, so a Paint must not
    // outlive the call that made it.
    QPainter& p;
    const FormControl& c;
    // Held by value, since the style is resolved anew for the preview and has no other owner.
    const ResolvedStyle style;
    const ControlPreviewOptions& options;
    QRectF frame;
    double z;
    bool dark;
    const QPalette& pal;
    // The fill of input boxes and pages. Text on it takes its colour from textOn, which goes by
    // the fill's lightness, not by the appearance.
    QColor surface;

    QColor gray(double opacity) const { return theme::withOpacity(theme::named(NamedColor::gray, dark), opacity); }
    QColor blue(double opacity = 1) const { return theme::withOpacity(theme::named(NamedColor::blue, dark), opacity); }
    QColor text(TextStyle s) const { return theme::text(s, pal); }
    QColor accent() const { return pal.color(QPalette::Highlight); }
    // The control's style size times the zoom.
    double styleSize() const { return style.fontSize * z; }
    QFont::Weight styleWeight() const { return qtFontWeight(styleFontWeight(style.fontWeight)); }
};

// Limits a symbol to 1 to 512 pixels. The clamp would let NaN through, so callers pass a finite
// number: the zoom is finite once controlPreviewFrame has given a frame, and paintButton tests its
// style size.
double symbolSide(double points) {
    return std::clamp(points, 1.0, kMaxFontPixels);
}

// A symbol from the icon table, `points` high, centred on `centre`.
void drawSymbol(QPainter& p, std::string_view name, const QColor& colour, double points, QPointF centre) {
    // An empty name is the normal case of a control without an icon and draws nothing.
    if (name.empty() || !finite(points) || points <= 0) return;
    const double side = symbolSide(points);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int pixels = std::max(1, int(std::lround(side)));
    // The key holds whatever changes the pixels: name, colour with its alpha, whole pixel size and
    // device ratio. Leaving one out would hand a control a symbol made for another look.
    const QString key = QStringLiteral("preview-symbol:%1:%2:%3:%4")
                            .arg(qs(name))
                            .arg(colour.rgba(), 0, 16)
                            .arg(pixels)
                            .arg(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = icons::pixmap(qs(name), colour, pixels, ratio);
        QPixmapCache::insert(key, picture);
    }
    // The picture is made at a whole pixel size and drawn at the exact one: a side of 10.4 uses a
    // picture of 10 stretched to 10.4. This lets nearby zoom steps share one cache entry. The
    // source rectangle is in the picture's own pixels.
    p.drawPixmap(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), picture,
                 QRectF(picture.rect()));
}

double textWidth(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

double lineHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

// One line of text in `box`, cut with an ellipsis where it does not fit.
void drawLine(QPainter& p, const QRectF& box, const QFont& font, const QColor& colour, const QString& text,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    if (text.isEmpty() || box.width() <= 0) return;
    p.setFont(font);
    p.setPen(colour);
    // The extra half pixel covers rounding: paintButton passes a box exactly as wide as its text,
    // which might otherwise get an ellipsis.
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width() + 0.5);
    p.drawText(box, int(alignment) | Qt::TextSingleLine, shown);
}

void strokeRounded(QPainter& p, const QRectF& r, double radius, const QColor& colour) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1));
    // A pen one pixel wide is centred on its path, so the path moves in by half a pixel and the
    // outline stays inside the rectangle.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QBrush& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

// The white box with a thin grey outline that fields, lists, tables and pickers stand in.
void inputBox(const Paint& s, const QColor& fill) {
    // The fill goes first, as it would cover the inner part of the outline.
    fillRounded(s.p, s.frame, 4 * s.z, fill);
    strokeRounded(s.p, s.frame, 4 * s.z, s.gray(0.3));
}

// The background of a text field or text area from the control's `backgroundColor`: white for an empty
// text and for "FFFFFF" exactly; otherwise the low 24 bits of the hexadecimal number at its start,
// whatever the text's length.
QColor textInputBackground(const FormControl& c, const QColor& white) {
    // Number signs are dropped at both ends before the text is compared or read, so "#FFFFFF" and
    // "FFFFFF" are the same.
    std::string_view text = c.backgroundColor;
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);
    if (text.empty() || text == "FFFFFF") return white;
    const std::uint64_t n = scanHexNumber(text);
    // The low three bytes are red, green and blue: 0x336699 gives 51, 102 and 153. Anything above
    // them, such as a leading alpha byte, is cut off by the masks.
    return QColor(int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF));
}

// A horizontal row of parts laid out from the leading edge, vertically centred on the frame.
struct RowPart {
    // The least width of the part; a flexible part gets a share of the free room on top of it.
    double width = 0;
    bool flexible = false;
    // May be empty, in which case the part just takes up space.
    std::function<void(const QRectF&)> draw;
};

void layRow(const QRectF& box, double spacing, std::vector<RowPart>& parts) {
    double fixed = 0;
    int flexible = 0;
    for (const RowPart& part : parts) {
        fixed += part.width;
        if (part.flexible) ++flexible;
    }
    // Spacing stands between parts, so there is one less than there are parts; the test keeps the
    // unsigned size from wrapping below zero.
    if (!parts.empty()) fixed += spacing * double(parts.size() - 1);
    // In a box 100 wide, a fixed part of 20, spacing 6 and a flexible part of 0 leave 100 - 26 =
    // 74 for the flexible one, which runs from 26 to 100. When the parts need more than the box
    // the share is 0 and the row runs past its end, so the caller has to clip.
    const double share = flexible > 0 ? std::max(0.0, box.width() - fixed) / flexible : 0;
    double x = box.left();
    for (RowPart& part : parts) {
        const double w = part.width + (part.flexible ? share : 0);
        if (part.draw) part.draw(QRectF(x, box.top(), w, box.height()));
        x += w + spacing;
    }
}

// ---------------------------------------------------------------------------------------------- kinds

// The face of a push button as the application's style draws it for the run: opaque, in the palette's
// button colour, whatever the window's colour under it.
void paintPushButtonFace(Paint& s) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The application style exists with a QApplication; without one a plain rounded fill in the
    // button colour stands in.
    if (!application) {
        fillRounded(s.p, s.frame, 3 * s.z, s.pal.color(QPalette::Button));
        return;
    }
    QStyleOptionButton option;
    // Styles work in whole pixels, so the face covers the smallest whole rectangle around the
    // frame.
    option.rect = s.frame.toAlignedRect();
    option.palette = s.pal;
    // Raised means drawn as not pressed.
    option.state = QStyle::State_Enabled | QStyle::State_Raised;
    QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &option, &s.p);
}

// Draws the face first, then icon and text as one group centred on it. The chosen branch also
// fixes the ink and weight for both, so a new style needs its case in that chain.
void paintButton(Paint& s) {
    const std::string& kind = s.c.buttonStyle;
    // Any other style runs as a plain push button, a Toggle too while it is not selected.
    QColor ink = s.pal.color(QPalette::ButtonText);
    QFont::Weight weight = s.styleWeight();
    // A selected Toggle looks the same as a Primary button.
    if (kind == "Primary" || (kind == "Toggle" && s.c.buttonSelected)) {
        fillRounded(s.p, s.frame, 5 * s.z, s.accent());
        ink = Qt::white;
        weight = QFont::DemiBold;
    } else if (kind == "Destructive") {
        fillRounded(s.p, s.frame, 5 * s.z, theme::withOpacity(theme::named(NamedColor::red, s.dark), 0.85));
        ink = Qt::white;
    } else if (kind == "Link") {
        ink = s.accent();
    } else {
        paintPushButtonFace(s);
    }

    const std::optional<QFont> font = systemFont(s.styleSize(), weight);
    const QString text = qs(s.c.text);
    // The icon's size follows the font size, so a size that is not finite removes the icon as well
    // as the text.
    const bool hasIcon = !s.c.buttonIcon.empty() && finite(s.styleSize());
    const bool hasText = !text.isEmpty() && font;
    // Nine tenths of the font size: 13 at zoom 1 gives 11.7.
    const double iconSide = hasIcon ? symbolSide(0.9 * s.styleSize()) : 0;
    const double spacing = hasIcon && hasText ? 4 * s.z : 0;
    // A text too long for the button is cut short of its rounded edges.
    const double room = std::max(0.0, s.frame.width() - 8 * s.z - iconSide - spacing);
    // A button 100 wide at zoom 1 with an icon of 11.7 and a gap of 4 leaves 100 - 8 - 11.7 - 4 =
    // 76.3 for the text. Text 50 wide keeps its 50, the group is 65.7 wide and starts 32.85 left
    // of the centre.
    const double textW = hasText ? std::min(textWidth(*font, text), room) : 0;
    const double total = iconSide + spacing + textW;
    double x = s.frame.center().x() - total / 2;
    if (hasIcon) {
        drawSymbol(s.p, s.c.buttonIcon, ink, iconSide, QPointF(x + iconSide / 2, s.frame.center().y()));
        x += iconSide + spacing;
    }
    if (hasText) drawLine(s.p, QRectF(x, s.frame.top(), textW, s.frame.height()), *font, ink, text);
}

void paintLabel(Paint& s, const FormStyleSheet* sheet) {
    // Has to come before the clamp below, which would let NaN through to the font.
    if (!finite(s.style.fontSize)) return;
    // Works on a copy, because the zoomed size is for drawing and the shared style keeps the
    // designed one.
    ResolvedStyle scaled = s.style;
    scaled.fontSize = std::clamp(s.styleSize(), kMinFontPixels, kMaxFontPixels);
    const QFont font = decoratedFontFromResolvedStyle(scaled);
    QColor ink = s.text(TextStyle::primary);
    // Needs a named style and a sheet to find it in; a colour text that cannot be read leaves the
    // normal text colour.
    if (!s.c.formStyle.empty() && sheet && s.style.foregroundColor)
        if (std::optional<QColor> own = colorFromHexText(*s.style.foregroundColor)) ink = *own;
    // Transformed before measuring, as the changed text can have another width.
    const QString text = qs(applyTextTransform(s.c.text, s.style));
    if (text.isEmpty()) return;
    const QFontMetricsF metrics(font);
    // Measures the wrapped text at the frame's width with practically unlimited height, to learn
    // how tall it would become.
    const QRectF wrapped =
        metrics.boundingRect(QRectF(0, 0, s.frame.width(), 1e6), Qt::AlignLeft | Qt::TextWordWrap, text);
    // Text that fits is drawn wrapped, anything larger as one line with an ellipsis. The width is
    // tested too, since a single long word does not wrap and can stick out sideways. The half
    // pixel allows for rounding.
    if (wrapped.height() <= s.frame.height() + 0.5 && wrapped.width() <= s.frame.width() + 0.5) {
        s.p.setFont(font);
        s.p.setPen(ink);
        s.p.drawText(s.frame, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    } else {
        drawLine(s.p, s.frame, font, ink, text);
    }
}

void paintTextField(Paint& s) {
    const QColor background = textInputBackground(s.c, s.surface);
    inputBox(s, background);
    const std::optional<QFont> font = systemFont(s.styleSize());
    // The box is already drawn by now, so a bad font size costs the text and not the whole field.
    if (!font) return;
    const bool own = !s.c.text.empty();
    // Own text comes first, then the placeholder, then a fixed word. As one branch is a literal
    // the expression yields a temporary string, whose life the reference extends to the end of the
    // function.
    const std::string& shown = own ? s.c.text : !s.c.placeholder.empty() ? s.c.placeholder : "TextField";
    const double pad = 6 * s.z;
    drawLine(s.p, s.frame.adjusted(pad, 0, -pad, 0), *font,
             textOn(background, own ? TextStyle::primary : TextStyle::secondary), qs(shown));
}

void paintTextArea(Paint& s) {
    const QColor background = textInputBackground(s.c, s.surface);
    inputBox(s, background);
    const std::optional<QFont> font = systemFont(s.styleSize());
    if (!font) return;
    const double pad = 6 * s.z;
    const QRectF box = s.frame.adjusted(pad, pad, -pad, -pad);
    // A frame smaller than its padding leaves nothing to write in: 10 high at zoom 1 gives 10 - 12
    // = -2.
    if (box.width() <= 0 || box.height() <= 0) return;
    s.p.setFont(*font);
    if (s.c.text.empty()) {
        // An empty area says what it is, as an empty field does.
        drawLine(s.p, QRectF(box.topLeft(), QSizeF(box.width(), lineHeight(*font))), *font,
                 textOn(background, TextStyle::secondary), QStringLiteral("TextArea"));
        return;
    }
    s.p.save();
    // Long text runs on below the box and is cut here. Intersecting keeps any clip the painter
    // already has; replacing it would let the text out of that area.
    s.p.setClipRect(box, Qt::IntersectClip);
    s.p.setPen(textOn(background, TextStyle::primary));
    s.p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, qs(s.c.text));
    s.p.restore();
}

// Shared by check boxes and radio buttons, which differ in the symbol and colour passed in. The
// symbol is drawn before the font is tested, so the mark shows even without a usable font size.
void paintChoice(Paint& s, std::string_view symbol, const QColor& symbolColour) {
    const double side = symbolSide(14 * s.z);
    drawSymbol(s.p, symbol, symbolColour, side, QPointF(s.frame.left() + side / 2, s.frame.center().y()));
    const std::optional<QFont> font = systemFont(s.styleSize());
    if (!font) return;
    // At zoom 1 the text starts 14 + 4 = 18 from the left edge and may use the rest of the frame.
    const double x = s.frame.left() + side + 4 * s.z;
    drawLine(s.p, QRectF(x, s.frame.top(), s.frame.right() - x, s.frame.height()), *font,
             s.text(TextStyle::primary), qs(s.c.text));
}

void paintComboBox(Paint& s) {
    inputBox(s, s.surface);
    const double pad = 6 * s.z;
    const QRectF row = s.frame.adjusted(pad, 0, -pad, 0);
    const double chevron = symbolSide(10 * s.z);
    drawSymbol(s.p, "chevron.down", textOn(s.surface, TextStyle::secondary), chevron,
               QPointF(row.right() - chevron / 2, row.center().y()));
    const std::optional<QFont> font = systemFont(s.styleSize());
    if (!font) return;
    // The first item stands for the selection. The fallback makes this a temporary string, kept
    // alive by the reference.
    const std::string& first = s.c.items.empty() ? std::string("Select...") : s.c.items.front();
    // Keeps the text clear of the chevron: a frame 120 wide at zoom 1 has a row of 108 and leaves
    // 108 - 10 - 8 = 90 for the text.
    drawLine(s.p, QRectF(row.left(), row.top(), std::max(0.0, row.width() - chevron - 8 * s.z), row.height()),
             *font, textOn(s.surface, TextStyle::primary), qs(first));
}

void paintListBox(Paint& s) {
    inputBox(s, s.surface);
    const std::optional<QFont> font = systemFont(11 * s.z);
    if (!font) return;
    const QRectF column = s.frame.adjusted(2 * s.z, 2 * s.z, -2 * s.z, -2 * s.z);
    const double rowHeight = lineHeight(*font) + 4 * s.z;
    s.p.save();
    // Five rows can be taller than the frame; the clip cuts them at its edge.
    s.p.setClipRect(s.frame, Qt::IntersectClip);
    double y = column.top();
    for (std::size_t i = 0; i < std::min(kListBoxRows, s.c.items.size()); ++i) {
        const QRectF row(column.left(), y, column.width(), rowHeight);
        // The first row is tinted to show what a selection looks like.
        if (i == 0) s.p.fillRect(row, s.blue(0.15));
        drawLine(s.p, row.adjusted(4 * s.z, 0, -4 * s.z, 0), *font, textOn(s.surface, TextStyle::primary),
                 qs(s.c.items[i]));
        // The gap between rows is one pixel at every zoom.
        y += rowHeight + 1;
    }
    s.p.restore();
}

void paintProgressBar(Paint& s) {
    const double radius = 3 * s.z;
    fillRounded(s.p, s.frame, radius, s.gray(0.15));
    const std::optional<double> part = proportion(s.c.value, s.c.maxValue);
    // The empty track stays on its own for a value of 0 or less and for numbers that are not
    // finite.
    if (!part || *part <= 0) return;
    // With a value of 30, a maximum of 120 and a frame 200 wide, the bar is 50 wide.
    fillRounded(s.p, QRectF(s.frame.topLeft(), QSizeF(s.frame.width() * *part, s.frame.height())), radius,
                s.blue());
}

void paintSlider(Paint& s) {
    const QRectF track(s.frame.left(), s.frame.center().y() - 2 * s.z, s.frame.width(), 4 * s.z);
    fillRounded(s.p, track, 2 * s.z, s.gray(0.2));
    const std::optional<double> part = proportion(s.c.value, s.c.maxValue);
    if (!part) return;
    const double knob = 16 * s.z;
    // The knob's centre travels the whole width of the frame, so at both ends half of the knob
    // lies outside. controlPreviewBounds makes room for that; a larger knob here needs more room
    // there.
    const QPointF centre(s.frame.left() + s.frame.width() * *part, s.frame.center().y());
    s.p.setPen(Qt::NoPen);
    s.p.setBrush(s.blue());
    s.p.drawEllipse(centre, knob / 2, knob / 2);
}

// A centred column of a symbol and a caption, 4·z apart.
void symbolOverCaption(Paint& s, std::string_view symbol, const QColor& symbolColour, double captionPoints,
                       const QString& caption) {
    const double side = symbolSide(24 * s.z);
    const std::optional<QFont> font = systemFont(captionPoints);
    const double captionHeight = font ? lineHeight(*font) : 0;
    const double total = side + 4 * s.z + captionHeight;
    // Symbol, gap and caption are centred as one block, hence the sum of their heights before
    // anything is drawn.
    const double top = s.frame.center().y() - total / 2;
    drawSymbol(s.p, symbol, symbolColour, side, QPointF(s.frame.center().x(), top + side / 2));
    if (font)
        drawLine(s.p, QRectF(s.frame.left(), top + side + 4 * s.z, s.frame.width(), captionHeight), *font,
                 s.text(TextStyle::tertiary), caption, Qt::AlignCenter);
}

QString lastPathComponent(std::string_view path) {
    // Trailing slashes go first, so "/a/b/" gives "b". The size test keeps one character, which
    // lets "/" reach the next line as itself.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/") return QStringLiteral("/");
    const std::size_t slash = path.rfind('/');
    // A path without a slash is returned whole, an empty one as empty text.
    return qs(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void paintCanvas(Paint& s) {
    fillRounded(s.p, s.frame, 4 * s.z, s.gray(0.1));
    strokeRounded(s.p, s.frame, 4 * s.z, s.gray(0.2));
    s.p.save();
    s.p.setClipRect(s.frame, Qt::IntersectClip);
    // A symbol wins over an image path, and the path over the placeholder. The image file is not
    // opened here; its name is shown under a photo symbol.
    if (!s.c.systemImage.empty()) {
        // Half of the shorter side: a canvas of 200 by 120 gets a symbol of 60 at zoom 1.
        const double side = 0.5 * std::min(s.c.width, s.c.height) * s.z;
        drawSymbol(s.p, s.c.systemImage, s.blue(), side, s.frame.center());
    } else if (!s.c.imagePath.empty()) {
        symbolOverCaption(s, "photo", s.text(TextStyle::secondary), 8 * s.z, lastPathComponent(s.c.imagePath));
    } else {
        symbolOverCaption(s, "paintbrush", theme::named(NamedColor::orange, s.dark), 10 * s.z,
                          QStringLiteral("Canvas"));
    }
    s.p.restore();
}

void paintGroupBox(Paint& s) {
    strokeRounded(s.p, s.frame, 4 * s.z, s.gray(0.3));
    const std::optional<QFont> font = systemFont(11 * s.z, QFont::Medium);
    if (!font || s.c.text.empty()) return;
    const QString title = qs(s.c.text);
    const double pad = 8 * s.z;
    // The title starts 10·z in from the left, so limiting it to the width less 10·z ends it at the
    // frame's right edge at the latest.
    const double w = std::min(textWidth(*font, title) + 2 * pad, std::max(0.0, s.frame.width() - 10 * s.z));
    // The title reaches 8·z above the frame, and controlPreviewBounds adds the same amount at the
    // top. Change both together, or the cached picture cuts the title.
    const QRectF box(s.frame.left() + 10 * s.z, s.frame.top() - 8 * s.z, w, lineHeight(*font));
    // Covers the outline behind the title, so that the line seems to break there.
    s.p.fillRect(box, s.surface);
    drawLine(s.p, box.adjusted(pad, 0, -pad, 0), *font, s.text(TextStyle::secondary), title);
}

void paintSeparator(Paint& s) {
    const double h = 1 * s.z;
    s.p.fillRect(QRectF(s.frame.left(), s.frame.center().y() - h / 2, s.frame.width(), h), s.gray(0.3));
}

void paintTable(Paint& s) {
    inputBox(s, s.surface);
    const TableRows& data = s.c.tableData;
    // Leaves just the box for a table without rows, and guards the front() used for the header
    // below.
    if (data.empty()) return;
    const std::optional<QFont> headerFont = systemFont(10 * s.z, QFont::DemiBold);
    const std::optional<QFont> cellFont = systemFont(10 * s.z);
    if (!headerFont || !cellFont) return;
    const QColor ink = textOn(s.surface, TextStyle::primary);
    s.p.save();
    QPainterPath clip;
    // A rounded clip, because the square header fill would otherwise stick out at the corners of
    // the box.
    clip.addRoundedRect(s.frame, 4 * s.z, 4 * s.z);
    s.p.setClipPath(clip, Qt::IntersectClip);
    double y = s.frame.top();
    // Draws one row at y and moves y below it. The width is divided by this row's own number of
    // cells, so rows of different length have different columns: 300 with three cells gives 100
    // each, of which 92 hold text at zoom 1. An empty row still takes its height.
    auto row = [&](const std::vector<std::string>& cells, const QFont& font, double vpad) {
        const double h = lineHeight(font) + 2 * vpad;
        if (!cells.empty()) {
            const double w = s.frame.width() / double(cells.size());
            for (std::size_t i = 0; i < cells.size(); ++i)
                drawLine(s.p, QRectF(s.frame.left() + w * double(i) + 4 * s.z, y, w - 8 * s.z, h), font, ink,
                         qs(cells[i]));
        }
        y += h;
        return h;
    };
    std::size_t first = 0;
    if (s.c.tableHasHeaders) {
        const double top = y;
        // Must equal the height that row() works out from its padding of 3·z, twice. It is
        // computed up front because the background has to lie under the cells, and row() has moved
        // y on once they are drawn.
        const double h = lineHeight(*headerFont) + 6 * s.z;
        s.p.fillRect(QRectF(s.frame.left(), top, s.frame.width(), h), s.gray(0.1));
        row(data.front(), *headerFont, 3 * s.z);
        s.p.fillRect(QRectF(s.frame.left(), y, s.frame.width(), 1), s.pal.color(QPalette::Mid));
        y += 1;
        // With headers the first entry of the data is used up, so the limit below allows six data
        // rows besides it.
        first = 1;
    }
    // Also stops once a row would start below the frame, which spares drawing what the clip would
    // hide.
    for (std::size_t i = first; i < data.size() && i < first + kTableRows && y < s.frame.bottom(); ++i)
        row(data[i], *cellFont, 2 * s.z);
    s.p.restore();
}

void paintDatePicker(Paint& s) {
    inputBox(s, s.surface);
    const double pad = 6 * s.z;
    const QRectF row = s.frame.adjusted(pad, 0, -pad, 0);
    const double calendar = symbolSide(12 * s.z);
    drawSymbol(s.p, "calendar", s.blue(), calendar, QPointF(row.left() + calendar / 2, row.center().y()));
    const double chevron = symbolSide(8 * s.z);
    drawSymbol(s.p, "chevron.up.chevron.down", textOn(s.surface, TextStyle::secondary), chevron,
               QPointF(row.right() - chevron / 2, row.center().y()));
    const std::optional<QFont> font = systemFont(11 * s.z);
    if (!font) return;
    const std::string& mode = s.c.datePickerMode;
    // Fixed samples that show the format and not a stored date; a mode other than Time or DateTime
    // shows the date alone.
    const QString sample = mode == "Time"       ? QStringLiteral("12:00:00")
                           : mode == "DateTime" ? QStringLiteral("07.03.2026 12:00")
                                                : QStringLiteral("07.03.2026");
    const double x = row.left() + calendar + 4 * s.z;
    // The text takes what lies between the two symbols with 4·z kept clear on each side, and
    // nothing when the picker is too narrow.
    drawLine(s.p, QRectF(x, row.top(), std::max(0.0, row.right() - chevron - 4 * s.z - x), row.height()), *font,
             textOn(s.surface, TextStyle::primary), sample);
}

// ------------------------------------------------------------------------------------------ tab control

enum class StripSide { none, top, bottom, left, right };

// An unknown or empty position counts as top.
StripSide stripSide(const std::string& position) {
    if (position == "None") return StripSide::none;
    if (position == "Bottom") return StripSide::bottom;
    if (position == "Left") return StripSide::left;
    if (position == "Right") return StripSide::right;
    return StripSide::top;
}

struct TabLayout {
    StripSide side = StripSide::top;
    QRectF strip;
    QRectF page;
    // One entry per tab, in the order of the tabs. Entries may run past the end of the strip, so
    // users of the layout clip them.
    std::vector<QRectF> items;
    std::vector<QRectF> dividers;
};

// Serves both paintTabControl and tabHeaderRects, so the headers reported are the headers drawn.
std::optional<TabLayout> tabLayout(const FormControl& c, const QRectF& frame, double z) {
    TabLayout layout;
    layout.side = stripSide(c.tabPosition);
    const std::optional<QFont> bold = systemFont(10 * z, QFont::DemiBold);
    if (!bold) return std::nullopt;
    const bool vertical = layout.side == StripSide::left || layout.side == StripSide::right;
    // The strip has a fixed thickness times the zoom but takes no more than the frame has, so the
    // page cannot get a negative size.
    const double across = vertical ? std::min(kTabPageLeftStripWidth * z, frame.width())
                                  : std::min(kTabPageHeaderHeight * z, frame.height());
    switch (layout.side) {
    // Without a strip the page fills the frame and the lists of items and dividers stay empty.
    case StripSide::none:
        layout.page = frame;
        return layout;
    case StripSide::top:
        layout.strip = QRectF(frame.left(), frame.top(), frame.width(), across);
        layout.page = frame.adjusted(0, across, 0, 0);
        break;
    case StripSide::bottom:
        layout.strip = QRectF(frame.left(), frame.bottom() - across, frame.width(), across);
        layout.page = frame.adjusted(0, 0, 0, -across);
        break;
    case StripSide::left:
        layout.strip = QRectF(frame.left(), frame.top(), across, frame.height());
        layout.page = frame.adjusted(across, 0, 0, 0);
        break;
    case StripSide::right:
        layout.strip = QRectF(frame.right() - across, frame.top(), across, frame.height());
        layout.page = frame.adjusted(0, 0, -across, 0);
        break;
    }
    // Items are as large as their title needs (measured in the wider, active weight so that activating a
    // page moves nothing), stretched across the strip.
    double at = vertical ? layout.strip.top() : layout.strip.left();
    // Each tab after the first is preceded by a divider one pixel thick. At zoom 1, titles 30 wide
    // give items of 50 that start at 0, 51 and 102 from the strip's left edge, with dividers at 50
    // and 101.
    for (std::size_t i = 0; i < c.tabs.size(); ++i) {
        if (i > 0) {
            if (vertical) {
                layout.dividers.push_back(QRectF(layout.strip.left(), at, layout.strip.width(), 1));
                at += 1;
            } else {
                // Dividers between side-by-side tabs are shorter than the strip and centred in it,
                // those between stacked tabs cross it fully.
                const double h = std::min(18 * z, layout.strip.height());
                layout.dividers.push_back(QRectF(at, layout.strip.center().y() - h / 2, 1, h));
                at += 1;
            }
        }
        if (vertical) {
            // Stacked tabs share one height and the strip's width, so a long title is cut rather
            // than widening the strip.
            const double h = lineHeight(*bold) + 16 * z;
            layout.items.push_back(QRectF(layout.strip.left(), at, layout.strip.width(), h));
            at += h;
        } else {
            const double w = textWidth(*bold, qs(c.tabs[i])) + 20 * z;
            layout.items.push_back(QRectF(at, layout.strip.top(), w, layout.strip.height()));
            at += w;
        }
    }
    return layout;
}

void paintTabControl(Paint& s) {
    const std::optional<TabLayout> layout = tabLayout(s.c, s.frame, s.z);
    if (!layout) return;
    const double radius = 4 * s.z;
    s.p.save();
    QPainterPath clip;
    clip.addRoundedRect(s.frame, radius, radius);
    // Page and strip are plain rectangles; this clip gives them the rounded corners of the
    // outline.
    s.p.setClipPath(clip, Qt::IntersectClip);
    s.p.fillRect(layout->page, s.surface);
    s.p.setPen(QPen(s.gray(0.3), 1));
    s.p.setBrush(Qt::NoBrush);
    s.p.drawRect(layout->page.adjusted(0.5, 0.5, -0.5, -0.5));
    if (layout->side != StripSide::none) {
        // The strip is opaque: a control behind the tab control never shows through its header.
        s.p.fillRect(layout->strip, s.surface);
        s.p.fillRect(layout->strip, s.gray(0.08));
        // Both fonts are used below without a test: tabLayout has already made one at the same
        // size and gives no layout when that fails.
        const std::optional<QFont> bold = systemFont(10 * s.z, QFont::DemiBold);
        const std::optional<QFont> regular = systemFont(10 * s.z);
        const int active = s.options.activeTab;
        s.p.save();
        s.p.setClipRect(layout->strip, Qt::IntersectClip);
        for (std::size_t i = 0; i < layout->items.size(); ++i) {
            // An index outside the tabs simply leaves each header in its inactive look.
            const bool isActive = int(i) == active;
            const QRectF item = layout->items[i];
            s.p.fillRect(item, isActive ? s.surface : s.gray(0.1));
            // Less padding at the side, where the strip's width is fixed; above and below, 10 on
            // each side matches the 20·z that tabLayout adds to a title.
            const double hpad = layout->side == StripSide::left || layout->side == StripSide::right ? 6 : 10;
            drawLine(s.p, item.adjusted(hpad * s.z, 0, -hpad * s.z, 0), isActive ? *bold : *regular,
                     s.text(isActive ? TextStyle::primary : TextStyle::secondary),
                     qs(s.c.tabs[i]), Qt::AlignCenter);
        }
        for (const QRectF& divider : layout->dividers)
            s.p.fillRect(divider, s.pal.color(QPalette::Mid));
        s.p.restore();
    }
    s.p.restore();
    // Drawn last and outside the clip, so it lies over the edges of both the page and the strip.
    strokeRounded(s.p, s.frame, radius, s.gray(0.3));
}

// ---------------------------------------------------------------------------------------------- toolbar

bool isDivider(const std::string& type) {
    // These two spellings count; one in other letters falls through to an ordinary toolbar item.
    return type == "separator" || type == "Separator";
}
bool isFlexibleSpace(const std::string& type) {
    return type == "flexibleSpace" || type == "FlexibleSpace";
}
bool isSearch(const std::string& type) {
    // Unlike the two tests above, this one ignores case.
    return QString::fromStdString(type).compare(QStringLiteral("search"), Qt::CaseInsensitive) == 0;
}

void paintToolbar(Paint& s) {
    const double radius = 6 * s.z;
    // The thin material: the window colour, a little translucent, over whatever lies below.
    fillRounded(s.p, s.frame, radius, theme::withOpacity(s.pal.color(QPalette::Window), 0.85));
    s.p.setBrush(Qt::NoBrush);
    s.p.setPen(QPen(theme::withOpacity(s.text(TextStyle::secondary), 0.2), 0.5));
    s.p.drawRoundedRect(s.frame.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);

    const QColor primary = s.text(TextStyle::primary);
    const QColor secondary = s.text(TextStyle::secondary);
    const QColor tertiary = s.text(TextStyle::tertiary);
    const std::optional<QFont> f9 = systemFont(9 * s.z, QFont::Medium);
    const std::optional<QFont> f10 = systemFont(10 * s.z);
    const std::optional<QFont> f11 = systemFont(11 * s.z);
    // Tested together up front, since the closures below use the fonts later without a test.
    if (!f9 || !f10 || !f11) return;
    const double z = s.z;
    // The parts are collected first and drawn by layRow at the end, because the free room is known
    // once all widths are. The closures refer to locals of this function, which is fine as they
    // run before it returns.
    std::vector<RowPart> parts;
    // An empty toolbar shows a symbol and its kind's name, so that it can be recognised on the
    // form.
    if (s.c.toolbarItems.empty()) {
        const double side = symbolSide(12 * z);
        parts.push_back({side, false, [&, side](const QRectF& r) {
                             drawSymbol(s.p, "menubar.rectangle", secondary, side, r.center());
                         }});
        const QString caption = QStringLiteral("Toolbar");
        parts.push_back({textWidth(*f11, caption), false,
                         [&, caption](const QRectF& r) { drawLine(s.p, r, *f11, secondary, caption); }});
    }
    for (const ToolbarItemDef& item : s.c.toolbarItems) {
        if (isDivider(item.type)) {
            parts.push_back({1, false, [&](const QRectF& r) {
                                 const double h = 20 * z;
                                 s.p.fillRect(QRectF(r.left(), r.center().y() - h / 2, 1, h),
                                              s.pal.color(QPalette::Mid));
                             }});
        } else if (isFlexibleSpace(item.type)) {
            // No width of its own and nothing to draw: it just takes up free room.
            parts.push_back({0, true, {}});
        } else if (isSearch(item.type)) {
            const QString hint = item.placeholder.empty() ? QStringLiteral("Search...") : qs(item.placeholder);
            const double glass = symbolSide(10 * z);
            // Padding, glass, gap, hint and padding: at zoom 1 a hint 50 wide gives 6 + 10 + 3 +
            // 50 + 6 = 75.
            const double w = 6 * z + glass + 3 * z + textWidth(*f10, hint) + 6 * z;
            const double h = std::max(glass, lineHeight(*f10)) + 6 * z;
            // The hint and the sizes are captured by value, as they belong to this turn of the
            // loop and are gone when the part is drawn.
            parts.push_back({w, false, [&, hint, glass, w, h](const QRectF& r) {
                                 const QRectF box(r.left(), r.center().y() - h / 2, w, h);
                                 fillRounded(s.p, box, 4 * z, theme::withOpacity(primary, 0.06));
                                 drawSymbol(s.p, "magnifyingglass", secondary, glass,
                                            QPointF(box.left() + 6 * z + glass / 2, box.center().y()));
                                 drawLine(s.p, box.adjusted(6 * z + glass + 3 * z, 0, -6 * z, 0), *f10,
                                          tertiary, hint);
                             }});
        } else {
            const QString label = qs(item.label);
            const bool hasIcon = !item.icon.empty();
            const double icon = hasIcon ? symbolSide(13 * z) : 0;
            const double labelH = label.isEmpty() ? 0 : lineHeight(*f9);
            // The wider of icon and label sets the width; 6·z is added on either side of it below.
            const double inner = std::max(icon, label.isEmpty() ? 0 : textWidth(*f9, label));
            // The gap of 1·z counts when both are there: an icon of 13 over a label 11 high makes
            // 25 at zoom 1.
            const double h = icon + labelH + (hasIcon && !label.isEmpty() ? 1 * z : 0);
            // The icon's name is copied for the same reason as the label: the closure outlives
            // this turn of the loop.
            parts.push_back({inner + 12 * z, false, [&, label, icon, labelH, h, iconName = item.icon](
                                                        const QRectF& r) {
                                 const double top = r.center().y() - h / 2;
                                 if (!iconName.empty())
                                     drawSymbol(s.p, iconName, s.blue(), icon,
                                                QPointF(r.center().x(), top + icon / 2));
                                 if (!label.isEmpty())
                                     drawLine(s.p, QRectF(r.left(), top + h - labelH, r.width(), labelH), *f9,
                                              primary, label, Qt::AlignCenter);
                             }});
        }
    }
    parts.push_back({0, true, {}}); // gathers the items at the leading edge
    s.p.save();
    // layRow does not shrink the parts, so a crowded toolbar is cut at the frame here.
    s.p.setClipRect(s.frame, Qt::IntersectClip);
    layRow(s.frame.adjusted(8 * z, 0, -8 * z, 0), 6 * z, parts);
    s.p.restore();
}

// ------------------------------------------------------------------------------------------------ shapes

struct ShapeLook {
    // A default brush fills nothing, which is how a shape without a fill colour is drawn.
    QBrush fill;
    std::optional<QPen> stroke;
    double opacity = 1;
    // Set when the shadow is switched on; its presence is what tells the other functions to allow
    // for a shadow.
    std::optional<QColor> shadowColour;
    double shadowBlur = 0;
    QPointF shadowOffset;
};

// The fill, stroke, opacity and shadow of a rectangle or circle; none when one of its numbers is not
// finite.
std::optional<ShapeLook> shapeLook(const FormControl& c, const QRectF& frame, double z) {
    ShapeLook look;
    if (!finite(c.opacity)) return std::nullopt;
    look.opacity = std::clamp(c.opacity, 0.0, 1.0);
    const std::optional<QColor> from = colorFromHexText(c.gradientFrom);
    const std::optional<QColor> to = colorFromHexText(c.gradientTo);
    // The gradient needs its switch and two readable colours; if one is missing, the plain fill
    // colour is tried instead.
    if (c.gradientEnabled && from && to) {
        QLinearGradient gradient;
        if (c.gradientDirection == "Horizontal") {
            // The points are in the painter's coordinates, so the frame given here has to be the
            // one the shape is drawn in.
            gradient.setStart(frame.left(), frame.center().y());
            gradient.setFinalStop(frame.right(), frame.center().y());
        } else if (c.gradientDirection == "Diagonal") {
            gradient.setStart(frame.topLeft());
            gradient.setFinalStop(frame.bottomRight());
        } else {
            // A direction other than Horizontal or Diagonal runs from top to bottom.
            gradient.setStart(frame.center().x(), frame.top());
            gradient.setFinalStop(frame.center().x(), frame.bottom());
        }
        gradient.setColorAt(0, *from);
        gradient.setColorAt(1, *to);
        look.fill = QBrush(gradient);
    } else if (const std::optional<QColor> fill = colorFromHexText(c.fillColor)) {
        // Without a colour of its own a shape is not filled, as the run has it: its border and shadow only.
        look.fill = QBrush(*fill);
    }
    if (!finite(c.strokeWidth)) return std::nullopt;
    // A width of zero or less means no border, not Qt's hairline for a pen of width 0.
    if (c.strokeWidth > 0) {
        QPen pen(colorFromHexText(c.strokeColor).value_or(QColor(Qt::black)), c.strokeWidth * z);
        // Keeps the corners of a bordered rectangle sharp, where Qt's default join would bevel
        // them.
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(10);
        look.stroke = pen;
    }
    if (c.shadowEnabled) {
        // Tested inside the branch, so bad numbers of a shadow that is switched off do not make
        // the shape vanish.
        if (!finite(c.shadowBlur) || !finite(c.shadowOffsetX) || !finite(c.shadowOffsetY)) return std::nullopt;
        // The fallback is black at 77 of 255, about 30 percent.
        look.shadowColour = colorFromHexText(c.shadowColor).value_or(QColor(0, 0, 0, 77));
        look.shadowBlur = std::clamp(c.shadowBlur * z, 0.0, kMaxShadowBlur);
        look.shadowOffset = QPointF(std::clamp(c.shadowOffsetX * z, -kMaxShadowOffset, kMaxShadowOffset),
                                    std::clamp(c.shadowOffsetY * z, -kMaxShadowOffset, kMaxShadowOffset));
    }
    return look;
}

// How far beyond the shape a blurred shadow reaches (three standard deviations of a blur whose
// deviation is half its radius).
double shadowReach(double blur) {
    // A blur of 10 gives 15 and one more pixel, 16.
    return std::ceil(1.5 * blur) + 1;
}

void drawShape(QPainter& p, const QRectF& r, bool ellipse, double radius, const QBrush& fill,
               const std::optional<QPen>& stroke) {
    // Fill and border are drawn separately: the fill ends exactly at the rectangle, the border is
    // centred on its edge and reaches half its width outside.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (ellipse) p.drawEllipse(r);
    else p.drawRoundedRect(r, radius, radius);
    if (stroke) {
        p.setPen(*stroke);
        p.setBrush(Qt::NoBrush);
        if (ellipse) p.drawEllipse(r);
        else p.drawRoundedRect(r, radius, radius);
    }
}

// Three box blurs in a row on the alpha channel of a premultiplied picture, near a Gaussian blur.
void blurAlpha(QImage& image, double sigma) {
    // Written as a negated comparison so that NaN returns here too.
    if (!(sigma >= 0.5)) return; // a sharp shadow
    const int box = std::max(1, int(std::lround(sigma * 1.73)));
    const int w = image.width();
    const int h = image.height();
    // One buffer as long as the longer side serves rows and columns alike.
    std::vector<int> line(std::size_t(std::max(w, h)));
    std::vector<int> out(line.size());
    auto pass = [&](int length) {
        int sum = 0;
        for (int i = -box; i <= box; ++i)
            sum += (i >= 0 && i < length) ? line[std::size_t(i)] : 0;
        const int span = 2 * box + 1;
        for (int i = 0; i < length; ++i) {
            // Goes to a second buffer, because the window still needs the old values behind it.
            out[std::size_t(i)] = sum / span;
            const int leaving = i - box;
            const int entering = i + box + 1;
            if (leaving >= 0) sum -= line[std::size_t(leaving)];
            if (entering < length) sum += line[std::size_t(entering)];
        }
        std::copy(out.begin(), out.begin() + length, line.begin());
    };
    for (int y = 0; y < h; ++y) {
        // One byte is one pixel here, so the picture must have the Alpha8 format that
        // shadowPicture gives its mask.
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x)
            line[std::size_t(x)] = row[x];
        for (int k = 0; k < 3; ++k)
            pass(w);
        for (int x = 0; x < w; ++x)
            row[x] = uchar(line[std::size_t(x)]);
    }
    // The columns work on the blurred rows; a box blur in two directions can be done one after the
    // other with the same result but for rounding.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            line[std::size_t(y)] = image.scanLine(y)[x];
        for (int k = 0; k < 3; ++k)
            pass(h);
        for (int y = 0; y < h; ++y)
            image.scanLine(y)[x] = uchar(line[std::size_t(y)]);
    }
}

// The shadow of a shape as a coloured, blurred picture whose top-left lies `reach` pixels above and to
// the left of the shape's frame; made once per look and size, then taken from the cache.
QImage shadowPicture(const QSizeF& size, bool ellipse, double radius, const ShapeLook& look, double reach) {
    // A shape 4096 by 1000 gets a scale of 0.5. Mask, margin and blur all shrink by it, and
    // paintShape stretches the picture back.
    const double scale = std::min(1.0, kMaxShadowPicture / std::max(size.width(), size.height()));
    // The scale has no place in the key because it follows from the size. A fill that is not solid
    // enters as -1, since it is replaced by opaque black below.
    const QString key = QStringLiteral("%1x%2:%3:%4:%5:%6:%7:%8:%9")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ellipse)
                            .arg(radius)
                            .arg(look.stroke ? look.stroke->widthF() : -1)
                            .arg(look.opacity)
                            .arg(look.shadowColour->rgba(), 0, 16)
                            .arg(look.shadowBlur)
                            .arg(look.fill.style() == Qt::SolidPattern ? look.fill.color().alpha() : -1);
    // Costs are given in bytes, so this holds up to 32 MiB of shadows.
    static QCache<QString, QImage> cache(32 * 1024 * 1024);
    // Returns a copy that shares its pixels, so it stays valid when the cache later drops the
    // entry.
    if (const QImage* found = cache.object(key)) return *found;

    const QSize pixels(int(std::ceil((size.width() + 2 * reach) * scale)),
                       int(std::ceil((size.height() + 2 * reach) * scale)));
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // Lets the shape be drawn in unscaled coordinates, with its corner at the margin.
        p.scale(scale, scale);
        // The shape's opacity goes into the mask, so a faint shape throws a faint shadow.
        // paintShape therefore draws the shadow before it sets that opacity, or it would count
        // twice.
        p.setOpacity(look.opacity);
        // Only coverage counts: the shadow has its own colour.
        QBrush fill = look.fill;
        if (fill.style() != Qt::SolidPattern) fill = QBrush(Qt::black);
        drawShape(p, QRectF(QPointF(reach, reach), size), ellipse, radius, fill, look.stroke);
    }
    // The deviation is half the blur radius, scaled like the picture.
    blurAlpha(mask, look.shadowBlur / 2 * scale);
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.drawImage(0, 0, mask);
        // The mask was drawn as plain coverage; this mode replaces its colour with the shadow's
        // and keeps the coverage as alpha.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(picture.rect(), *look.shadowColour);
    }
    const qsizetype cost = std::max<qsizetype>(1, picture.sizeInBytes());
    // The cache gets an object of its own and may delete it at once, which is why the local
    // picture is returned.
    cache.insert(key, new QImage(picture), cost);
    return picture;
}

void paintShape(Paint& s, bool ellipse) {
    // Applies to circles too, although they have no use for the radius.
    if (!finite(s.c.cornerRadius)) return;
    const std::optional<ShapeLook> look = shapeLook(s.c, s.frame, s.z);
    if (!look) return;
    const double radius = ellipse ? 0 : std::max(0.0, s.c.cornerRadius * s.z);
    // An invisible shadow, or one of an invisible shape, is not worth a picture.
    if (look->shadowColour && look->shadowColour->alpha() > 0 && look->opacity > 0) {
        // The border's full width is added to the margin. controlPreviewBounds has to stay at
        // least as generous: blur 10 and border 4 give 20 here and 16 + 6 = 22 there.
        const double reach = shadowReach(look->shadowBlur) + (look->stroke ? look->stroke->widthF() : 0);
        const QImage shadow = shadowPicture(s.frame.size(), ellipse, radius, *look, reach);
        // Moves the picture back by its margin, so the shape within it lands on the frame shifted
        // by the shadow's offset.
        const QRectF target(s.frame.topLeft() + look->shadowOffset - QPointF(reach, reach),
                            QSizeF(s.frame.width() + 2 * reach, s.frame.height() + 2 * reach));
        s.p.drawImage(target, shadow, QRectF(shadow.rect()));
    }
    s.p.save();
    // Multiplied, so that an opacity already set on the painter still counts.
    s.p.setOpacity(s.p.opacity() * look->opacity);
    if (look->stroke && look->opacity < 1) {
        // Fill and stroke go through one layer, so that the stroke does not show the fill through it.
        const QRectF area = s.frame.adjusted(-look->stroke->widthF(), -look->stroke->widthF(),
                                             look->stroke->widthF(), look->stroke->widthF());
        // Two spare pixels make up for rounding the size to whole numbers.
        QImage layer(area.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        // A layer that could not be made or is too large is skipped, and the shape is drawn
        // directly below.
        if (!layer.isNull() && layer.width() <= 8192 && layer.height() <= 8192) {
            layer.fill(Qt::transparent);
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            // The shape keeps its usual coordinates while the layer starts at the area's corner;
            // the gradient points depend on that.
            lp.translate(-area.topLeft());
            drawShape(lp, s.frame, ellipse, radius, look->fill, look->stroke);
            lp.end();
            s.p.drawImage(area.topLeft(), layer);
            // This early way out needs its own restore to match the save above.
            s.p.restore();
            return;
        }
    }
    drawShape(s.p, s.frame, ellipse, radius, look->fill, look->stroke);
    s.p.restore();
}

void paintLine(Paint& s) {
    const FormControl& c = s.c;
    if (!finite(c.lineWidth) || !finite(c.opacity) || c.lineWidth <= 0) return;
    const double width = c.lineWidth * s.z;
    QPen pen(colorFromHexText(c.lineColor).value_or(QColor(Qt::black)), width);
    // Flat caps keep each dash at its own length. The lengths below are divided by the pen's width
    // since Qt multiplies them by it: a line of 2 at zoom 3 has a pen of 6, and 24 / 6 = 4 pen
    // widths make a dash of 24 pixels.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Dash lengths are in pen widths.
    if (c.lineStyle == "Dashed") pen.setDashPattern({8 * s.z / width, 4 * s.z / width});
    else if (c.lineStyle == "Dotted") pen.setDashPattern({2 * s.z / width, 3 * s.z / width});
    s.p.save();
    s.p.setOpacity(s.p.opacity() * std::clamp(c.opacity, 0.0, 1.0));
    s.p.setPen(pen);
    // The line runs level through the middle of the frame, whatever the frame's height.
    const double y = s.frame.center().y();
    s.p.drawLine(QPointF(s.frame.left(), y), QPointF(s.frame.right(), y));
    s.p.restore();
}

} // namespace

QRectF controlPreviewFrame(const FormControl& control, const ControlPreviewOptions& options) {
    const double z = options.zoom;
    const double w = control.width * z;
    const double h = control.height * z;
    // The one gate for bad sizes: NaN, infinity, zero and negative sizes or zooms give an empty
    // frame, on which callers return. The painters rely on a finite zoom and a frame with an area.
    if (!finite(z) || !finite(w) || !finite(h) || w <= 0 || h <= 0) return {};
    return QRectF(options.origin, QSizeF(w, h));
}

// Widens the frame by what each kind draws outside it. The cached picture has exactly this size,
// so a painter that draws further out gets cut off.
QRectF controlPreviewBounds(const FormControl& control, const ControlPreviewOptions& options) {
    const QRectF frame = controlPreviewFrame(control, options);
    if (frame.isEmpty()) return frame;
    const double z = options.zoom;
    QRectF bounds = frame;
    switch (control.type) {
    case FormControlType::GroupBox:
        // The room for the title above the border, plus one pixel for soft edges.
        bounds.setTop(frame.top() - 8 * z - 1);
        break;
    case FormControlType::Slider: {
        // The knob's radius of 8·z and one pixel more, on every side since the knob can also be
        // taller than the frame.
        const double knob = 8 * z + 1;
        bounds.adjust(-knob, -knob, knob, knob);
        break;
    }
    case FormControlType::Line:
        if (finite(control.lineWidth)) {
            // Half of the line lies on each side of the middle, so half the width is enough even
            // for a flat frame: a line of 6 at zoom 1 adds 4. The limit keeps a huge width from
            // making absurd bounds.
            const double half = std::min(control.lineWidth * z, 1e6) / 2 + 1;
            bounds.adjust(0, -half, 0, half);
        }
        break;
    case FormControlType::Rectangle:
    case FormControlType::Circle:
        // Without a usable look nothing is drawn, and the plain frame will do.
        if (std::optional<ShapeLook> look = shapeLook(control, frame, z)) {
            const double stroke = look->stroke ? look->stroke->widthF() / 2 + 1 : 0;
            bounds.adjust(-stroke, -stroke, stroke, stroke);
            if (look->shadowColour) {
                const double reach = shadowReach(look->shadowBlur) + 2 * stroke;
                const QRectF shadow = frame.translated(look->shadowOffset).adjusted(-reach, -reach, reach, reach);
                // United rather than replaced, because an offset can move the shadow away from the
                // shape.
                bounds = bounds.united(shadow);
            }
        }
        break;
    default:
        break;
    }
    return bounds;
}

QColor controlPreviewSurface(bool dark) {
    // The light surface is fixed to white, whatever base colour the light palette has.
    return dark ? palette(true).color(QPalette::Base) : QColor(Qt::white);
}

QColor designedWindowBody(const FormDefinition& form, const QPalette& palette) {
    // The form's own colour counts when windowPropertyLines has an entry for it; a value in
    // backgroundColor alone does not. A text that is no colour falls back to the palette as well.
    if (!form.windowPropertyLines.count("BackgroundColor")) return palette.color(QPalette::Window);
    if (const QColor own(QString::fromStdString(form.backgroundColor)); own.isValid()) return own;
    return palette.color(QPalette::Window);
}

ResolvedStyle previewResolvedStyle(const FormControl& control, const FormStyleSheet* styleSheet) {
    // A style name without a sheet to look it up in is ignored, and the control's own font size
    // and weight apply.
    if (!control.formStyle.empty() && styleSheet) return styleSheet->resolve(control.formStyle);
    ResolvedStyle style;
    style.fontSize = control.fontSize;
    style.fontWeight = control.fontBold ? "bold" : "regular";
    return style;
}

namespace {

void paintDirectly(QPainter& painter, const FormControl& control, const FormStyleSheet* styleSheet,
                   const ControlPreviewOptions& options) {
    const QRectF frame = controlPreviewFrame(control, options);
    // From here on the painters can divide by the frame's size and scale by the zoom.
    if (frame.isEmpty()) return;
    // The painters change pen, brush and font freely; the restore at the end hands the caller's
    // settings back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Paint s{painter,
            control,
            previewResolvedStyle(control, styleSheet),
            options,
            frame,
            options.zoom,
            options.dark,
            palette(options.dark),
            controlPreviewSurface(options.dark)};
    // There is no default case, so a new control kind draws nothing until it gets one here.
    switch (control.type) {
    case FormControlType::Button:
        paintButton(s);
        break;
    case FormControlType::Label:
        paintLabel(s, styleSheet);
        break;
    case FormControlType::TextField:
        paintTextField(s);
        break;
    case FormControlType::TextArea:
        paintTextArea(s);
        break;
    case FormControlType::CheckBox:
        // Ticked means a value of exactly 1.
        paintChoice(s, control.value == 1 ? "checkmark.square.fill" : "square",
                    control.value == 1 ? s.blue() : s.text(TextStyle::secondary));
        break;
    case FormControlType::RadioButton:
        // Drawn as it runs: selected only when designed so.
        paintChoice(s, control.value == 1 ? "circle.inset.filled" : "circle",
                    control.value == 1 ? s.blue() : s.text(TextStyle::secondary));
        break;
    case FormControlType::ComboBox:
        paintComboBox(s);
        break;
    case FormControlType::ListBox:
        paintListBox(s);
        break;
    case FormControlType::ProgressBar:
        paintProgressBar(s);
        break;
    case FormControlType::Slider:
        paintSlider(s);
        break;
    case FormControlType::Canvas:
        paintCanvas(s);
        break;
    case FormControlType::GroupBox:
        paintGroupBox(s);
        break;
    case FormControlType::Separator:
        paintSeparator(s);
        break;
    case FormControlType::Table:
        paintTable(s);
        break;
    case FormControlType::DatePicker:
        paintDatePicker(s);
        break;
    case FormControlType::TabControl:
        paintTabControl(s);
        break;
    case FormControlType::Toolbar:
        paintToolbar(s);
        break;
    case FormControlType::Rectangle:
        paintShape(s, false);
        break;
    case FormControlType::Circle:
        paintShape(s, true);
        break;
    case FormControlType::Line:
        paintLine(s);
        break;
    }
    painter.restore();
}

// Everything a preview reads, with the zoom, the appearance, the active page and where within a pixel
// the frame starts: two previews with equal keys are the same picture.
QByteArray previewKey(const FormControl& c, const ResolvedStyle& style, const ControlPreviewOptions& options,
                      QPointF offset, qreal ratio) {
    QByteArray key;
    // Saves the key from growing step by step for a typical control.
    key.reserve(256);
    // Numbers go in as their bytes: a key is made for every control at every repaint, and writing
    // them out in decimals took longer than drawing the picture.
    auto number = [&](double value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    auto text = [&](std::string_view value) {
        // The length goes ahead of the text, so "ab" followed by "c" differs from "a" followed by
        // "bc".
        number(double(value.size()));
        key.append(value.data(), qsizetype(value.size()));
    };
    auto flag = [&](bool value) { key.append(value ? '1' : '0'); };
    number(double(c.type));
    number(c.width);
    number(c.height);
    number(options.zoom);
    flag(options.dark);
    number(options.activeTab);
    number(offset.x());
    number(offset.y());
    number(ratio);
    text(c.text);
    number(style.fontSize);
    text(style.fontWeight);
    // The marker tells a missing family from an empty one. The same is done for the colour and the
    // transform.
    text(style.fontFamily.value_or("\x01"));
    flag(style.fontItalic);
    flag(style.fontUnderline);
    flag(style.fontStrikethrough);
    text(style.foregroundColor.value_or("\x01"));
    // Keys are compared byte by byte, so this NaN equals itself here as it would not as a number.
    number(style.letterSpacing.value_or(kNaN));
    text(style.textTransform.value_or("\x01"));
    // paintLabel takes the style's colour when a style is named, so that fact belongs in the key.
    flag(!c.formStyle.empty());
    text(c.backgroundColor);
    text(c.placeholder);
    number(c.value);
    number(c.maxValue);
    // The count goes first, so the end of one list cannot be read as the start of the next.
    number(double(c.items.size()));
    for (const std::string& item : c.items)
        text(item);
    number(double(c.tableData.size()));
    for (const auto& row : c.tableData) {
        number(double(row.size()));
        for (const std::string& cell : row)
            text(cell);
    }
    flag(c.tableHasHeaders);
    text(c.imagePath);
    text(c.systemImage);
    text(c.buttonStyle);
    text(c.buttonIcon);
    flag(c.buttonSelected);
    text(c.datePickerMode);
    number(double(c.tabs.size()));
    for (const std::string& tab : c.tabs)
        text(tab);
    text(c.tabPosition);
    text(c.fillColor);
    text(c.strokeColor);
    number(c.strokeWidth);
    number(c.cornerRadius);
    number(c.opacity);
    text(c.lineStyle);
    text(c.lineColor);
    number(c.lineWidth);
    flag(c.shadowEnabled);
    number(c.shadowBlur);
    number(c.shadowOffsetX);
    number(c.shadowOffsetY);
    text(c.shadowColor);
    flag(c.gradientEnabled);
    text(c.gradientFrom);
    text(c.gradientTo);
    text(c.gradientDirection);
    number(double(c.toolbarItems.size()));
    for (const ToolbarItemDef& item : c.toolbarItems) {
        text(item.label);
        text(item.icon);
        text(item.type);
        text(item.placeholder);
    }
    return key;
}

// Pictures of previews by key: the canvas repaints hundreds of controls a frame, most of them unchanged.
QCache<QByteArray, QImage>& pictureCache() {
    // Costs are bytes; beyond the limit QCache drops the pictures used longest ago.
    static QCache<QByteArray, QImage> cache(kPictureCacheBytes);
    return cache;
}

} // namespace

void paintControlPreview(QPainter& painter, const FormControl& control, const FormStyleSheet* styleSheet,
                         const ControlPreviewOptions& options) {
    const QRectF bounds = controlPreviewBounds(control, options);
    if (bounds.isEmpty()) return;
    // Translucent fills are costly to draw; a finished picture is cheap to copy. Pictures are kept for
    // painters that only move things (the canvas) and previews of a sound size.
    const QPointF topLeft(std::floor(bounds.left()), std::floor(bounds.top()));
    const QSizeF size(std::ceil(bounds.right() - topLeft.x()), std::ceil(bounds.bottom() - topLeft.y()));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A scaled or rotated painter would stretch the stored pixels, so it gets the real drawing, as
    // does a picture above the size limit in device pixels.
    if (painter.transform().type() > QTransform::TxTranslate || size.width() * ratio > kMaxPictureSide ||
        size.height() * ratio > kMaxPictureSide) {
        paintDirectly(painter, control, styleSheet, options);
        return;
    }
    // Where the frame starts within the picture: a slider at 30.25 and zoom 1 has bounds from
    // 21.25, a picture from 21 and an offset of 9.25. Controls that look alike at the same
    // fraction of a pixel share one picture, wherever they stand.
    const QPointF offset = options.origin - topLeft;
    const QByteArray key = previewKey(control, previewResolvedStyle(control, styleSheet), options, offset, ratio);
    QImage* picture = pictureCache().object(key);
    if (!picture) {
        auto made = std::make_unique<QImage>(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
                                             QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so the inner painter works in the same logical units as the outer
        // one.
        made->setDevicePixelRatio(ratio);
        made->fill(Qt::transparent);
        {
            // The block ends this painter before the image is stored and drawn.
            QPainter inner(made.get());
            ControlPreviewOptions local = options;
            // Everything else stays as asked for; just the origin moves into the picture.
            local.origin = offset;
            paintDirectly(inner, control, styleSheet, local);
        }
        // Taken before release() gives up the pointer. After a successful insert the cache owns
        // the image, and the pointer holds until a later insert drops it.
        picture = made.get();
        const qsizetype cost = std::max<qsizetype>(1, made->sizeInBytes());
        // A refused insert has already deleted the image, so the pointer must not be used in this
        // branch.
        if (!pictureCache().insert(key, made.release(), cost)) {
            // Larger than the whole cache: draw it without keeping it.
            paintDirectly(painter, control, styleSheet, options);
            return;
        }
    }
    painter.drawImage(topLeft, *picture);
}

std::vector<QRectF> tabHeaderRects(const FormControl& control, const ControlPreviewOptions& options) {
    if (control.type != FormControlType::TabControl) return {};
    const QRectF frame = controlPreviewFrame(control, options);
    if (frame.isEmpty()) return {};
    std::optional<TabLayout> layout = tabLayout(control, frame, options.zoom);
    if (!layout) return {};
    std::vector<QRectF> items;
    // A tab cut off by the strip's end is reported as far as it is visible, one wholly outside as
    // an empty rectangle. It stays in the list, so that entry i still belongs to tab i.
    for (const QRectF& item : layout->items)
        items.push_back(item.intersected(layout->strip));
    return items;
}

} // namespace tolvarine
