/*
 * Builds the labels, avatar circles and buttons of the mail views and puts plain text on the
 * clipboard. The custom widgets paint from values held in their own fields, with fonts and colours
 * coming from the theme and pixmaps from the icon set. AvatarMark adds only a shadow and leaves
 * the circle to the free function that other painters can call too. MailPillButton's size hint and
 * painting read the same metrics, so a change to one has to be matched in the other.
 */
#include "ide/mail/MailWidgets.h"

#include "ui/ActionText.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>

namespace tolvarine {

QLabel* mailLabel(const QString& text, int pixelSize, QFont::Weight weight, TextStyle style, QWidget* parent,
                  bool selectable) {
    auto* label = new QLabel(text, parent);
    // Qt's default AutoText would render a string that looks like HTML; as plain text, a subject
    // such as "<b>Hi</b>" shows its tags literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme::systemFont(pixelSize, weight));
    theme::setTextStyle(*label, style);
    if (selectable) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setCursor(Qt::IBeamCursor);
    }
    return label;
}

// The symbol wins when both symbol and letter are given; with both empty only the filled circle is
// drawn. The caller's pen, brush, font and render hints are restored at the end.
void paintAvatar(QPainter& painter, const QRectF& circle, const QColor& color, const QString& letter,
                 const QString& symbol, int pixelSize, bool gradient, bool bold) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (gradient) {
        QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
        fill.setColorAt(0, color.lighter(115));
        fill.setColorAt(1, color.darker(110));
        painter.setBrush(fill);
    } else {
        painter.setBrush(color);
    }
    painter.drawEllipse(circle);
    if (!symbol.isEmpty()) {
        // Rendered for the target's pixel ratio and then drawn whole into a square of pixelSize
        // logical units, so it stays sharp on a high-density screen without growing.
        const QPixmap mark = icons::pixmap(symbol, Qt::white, pixelSize, painter.device()->devicePixelRatioF());
        const QSizeF size(pixelSize, pixelSize);
        painter.drawPixmap(QRectF(circle.center() - QPointF(size.width() / 2, size.height() / 2), size), mark,
                           QRectF(QPointF(0, 0), QSizeF(mark.size())));
    } else if (!letter.isEmpty()) {
        painter.setPen(Qt::white);
        painter.setFont(theme::systemFont(pixelSize, bold ? QFont::Bold : QFont::DemiBold));
        painter.drawText(circle, Qt::AlignCenter, letter);
    }
    painter.restore();
}

AvatarMark::AvatarMark(QColor color, QString letter, QString symbol, QWidget* parent)
    : QWidget(parent), color(std::move(color)), letter(std::move(letter)), symbol(std::move(symbol)) {
    // The painting uses fixed coordinates, so the widget must not be resized by a layout.
    setFixedSize(sizeHint());
}

void AvatarMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(3, 1, 42, 42);
    // A soft shadow in the mark's own colour, 3 down.
    for (int ring = 6; ring >= 1; --ring) {
        // Six stacked translucent ellipses, widest first, add up towards the middle and fade
        // outwards. The widest grows by 3 on each side, covering x 0 to 48 and y 1 to 49, which
        // just fits the 48 by 50 widget.
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(color, 0.35 / 6));
        painter.drawEllipse(circle.translated(0, 3).adjusted(-ring * 0.5, -ring * 0.5, ring * 0.5, ring * 0.5));
    }
    paintAvatar(painter, circle, color, letter, symbol, 17, true, true);
}

MailPillButton::MailPillButton(QString symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), symbol(std::move(symbol)) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, but a click does not take the keyboard focus from the view that has it.
    setFocusPolicy(Qt::TabFocus);
    foreground = theme::text(TextStyle::secondary, palette());
}

void MailPillButton::setLook(QString newSymbol, QColor newBackground, QColor newForeground) {
    symbol = std::move(newSymbol);
    background = std::move(newBackground);
    foreground = std::move(newForeground);
    update();
}

void MailPillButton::setMetrics(int newSymbolSize, int newTitleSize, QMargins newPadding, int newSpacing,
                            qreal newRadius) {
    symbolSize = newSymbolSize;
    titleSize = newTitleSize;
    padding = newPadding;
    spacing = newSpacing;
    radius = newRadius;
    // The size hint depends on these values, so the layout has to ask for it again; setLook
    // changes none of them and only repaints.
    updateGeometry();
}

QSize MailPillButton::sizeHint() const {
    // With the default metrics, a title 60 wide and a font 15 high give 11 + 5 + 60 + 24 = 100 by
    // 15 + 12 = 27.
    const QFontMetrics metrics(theme::systemFont(titleSize, QFont::Medium));
    const int width = symbolSize + spacing + metrics.horizontalAdvance(text());
    const int height = std::max(symbolSize, metrics.height());
    return {width + padding.left() + padding.right(), height + padding.top() + padding.bottom()};
}

void MailPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = background;
    if (isDown() && fill.alpha() > 0) fill = fill.darker(110);
    theme::paintRoundedPanel(painter, QRectF(rect()), radius, fill);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // The half-pixel inset keeps the 1-wide outline entirely inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    const QRect inner = rect().marginsRemoved(padding);
    const QPixmap mark = icons::pixmap(symbol, foreground, symbolSize, devicePixelRatioF());
    // Centres the symbol vertically: in an inner height of 15, a symbol of 11 starts 2 below the
    // top.
    const int top = inner.top() + (inner.height() - symbolSize) / 2;
    painter.drawPixmap(QRect(inner.left(), top, symbolSize, symbolSize), mark);
    painter.setPen(foreground);
    painter.setFont(theme::systemFont(titleSize, QFont::Medium));
    painter.drawText(inner.adjusted(symbolSize + spacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

QAbstractButton* mailLinkButton(const QString& symbol, const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(actionText(caption));
    button->setFont(theme::systemFont(11));
    // The colour is taken from the parent's palette once, here, so the parent must not be null.
    button->setIcon(icons::icon(symbol, theme::text(TextStyle::primary, parent->palette()), 10));
    button->setIconSize(QSize(10, 10));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void copyPlainText(const QString& text) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    clipboard->setMimeData(data);
}

} // namespace tolvarine
