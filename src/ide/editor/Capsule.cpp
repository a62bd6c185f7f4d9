/*
 * Paints a compact label of icon and text, and builds the placeholder for empty lists. The label's
 * setters store their values, then ask for a new layout, a repaint or both, depending on what the
 * value affects. The size hint and the painting work out the same paddings and gap separately, so
 * a change to one needs the same change in the other.
 */
#include "ide/editor/Capsule.h"

#include "ui/Icons.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvarine {

// The fixed policy holds the label at its size hint in a layout, so whatever changes the hint has
// to call updateGeometry.
Capsule::Capsule(QWidget* parent) : QWidget(parent), font_(theme::systemFont(11)) {
    fg = theme::text(TextStyle::primary, palette());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A new text may be exactly as wide as the old one, leaving the geometry as it was, so the repaint
// is asked for as well.
void Capsule::setContent(const QString& iconName, const QString& text) {
    icon = iconName;
    text_ = text;
    updateGeometry();
    update();
}

// Called with the foreground alone, this also clears an earlier background, as the default is
// transparent.
void Capsule::setColors(const QColor& foreground, const QColor& background) {
    fg = foreground;
    bg = background;
    update();
}

void Capsule::setFonts(const QFont& textFont, int pixels) {
    font_ = textFont;
    iconPixels = pixels;
    updateGeometry();
}

void Capsule::setPadding(int horizontal, int vertical) {
    padX = horizontal;
    padY = vertical;
    updateGeometry();
}

void Capsule::setCornerRadius(qreal r) {
    radius = r;
    update();
}

void Capsule::setClickable(bool on) {
    clickable = on;
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize Capsule::sizeHint() const {
    QFontMetrics metrics(font_);
    int width = metrics.horizontalAdvance(text_) + 2 * padX;
    // The gap of 4 counts only between an icon and a text. With padX 8 and an icon of 10, a text
    // 40 wide gives 40 + 16 + 10 + 4 = 70, and no text gives 26.
    if (!icon.isEmpty()) width += iconPixels + (text_.isEmpty() ? 0 : 4);
    return {width, qMax(metrics.height(), iconPixels) + 2 * padY};
}

void Capsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (bg.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(bg);
        const qreal r = radius < 0 ? height() / 2.0 : radius;
        painter.drawRoundedRect(QRectF(rect()), r, r);
    }
    int x = padX;
    if (!icon.isEmpty()) {
        painter.drawPixmap(x, (height() - iconPixels) / 2,
                           icons::pixmap(icon, fg, iconPixels, devicePixelRatioF()));
        x += iconPixels + 4;
    }
    painter.setFont(font_);
    painter.setPen(fg);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

// The click counts on release, and only inside the label, so dragging off before letting go
// cancels it.
void Capsule::mouseReleaseEvent(QMouseEvent* event) {
    if (clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

QWidget* makeEmptyPlaceholder(const QString& iconName, const QString& title, const QString& hint,
                              QWidget* parent) {
    // In a low panel the texts scroll instead of being cut.
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The box follows the viewport's width, which lets the labels wrap and centre in it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setBackgroundRole(QPalette::Base);
    auto* box = new QWidget(scroll);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 10, 8, 8);
    layout->setSpacing(4);
    const QPalette& p = box->palette();
    auto* symbol = new QLabel(box);
    symbol->setPixmap(
        icons::pixmap(iconName, theme::text(TextStyle::tertiary, p), 24, box->devicePixelRatioF()));
    auto* titleLabel = new QLabel(title, box);
    titleLabel->setFont(theme::systemFont(12));
    // Each text label gets its own copy of the palette with WindowText changed, the role a QLabel
    // draws its text with.
    QPalette secondary = p;
    secondary.setColor(QPalette::WindowText, theme::text(TextStyle::secondary, p));
    titleLabel->setPalette(secondary);
    auto* hintLabel = new QLabel(hint, box);
    hintLabel->setFont(theme::systemFont(10));
    QPalette tertiary = p;
    tertiary.setColor(QPalette::WindowText, theme::text(TextStyle::tertiary, p));
    hintLabel->setPalette(tertiary);
    for (QLabel* label : {symbol, titleLabel, hintLabel}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(label != symbol);
        layout->addWidget(label);
    }
    // Takes the spare height, keeping the three labels together at the top.
    layout->addStretch(1);
    box->setAutoFillBackground(false);
    // The box needs its layout before it is handed over; the scroll area owns it from here.
    scroll->setWidget(box);
    return scroll;
}

} // namespace tolvarine
