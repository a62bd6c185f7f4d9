/*
 * Makes ready-styled dividers, symbol buttons and labels, and gives two tool buttons a look Qt's
 * own lacks. The symbol button and the label take their colours from a palette once, when they are
 * made. PillButton sends each change of its weak or enabled state through one restyling step that
 * writes a new icon and style sheet. ElidingToolButton keeps its full text and shortens only what
 * it paints.
 */
#include "app/ShellWidgets.h"

#include "ui/Icons.h"
#include "ui/Divider.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace tolvarine {

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha()); // Qt's style sheets read alpha as 0..255
}

QWidget* makeVerticalDivider(int height, QWidget* parent) {
    return new theme::Divider(Qt::Vertical, parent, height);
}

QWidget* makeHorizontalDivider(QWidget* parent) {
    return new theme::Divider(Qt::Horizontal, parent);
}

QToolButton* makeSymbolButton(const QString& symbol, int symbolPixels, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    // Coloured from the parent's palette, or the default one without a parent; a later palette
    // change does not recolour the icon.
    button->setIcon(icons::icon(
        symbol, theme::text(TextStyle::primary, parent ? parent->palette() : QPalette()), symbolPixels));
    button->setIconSize(QSize(symbolPixels, symbolPixels));
    button->setProperty("symbol", symbol);
    // Focus comes by Tab only, so a click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, TextStyle style,
                  QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(theme::systemFont(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::text(style, palette));
    label->setPalette(palette);
    return label;
}

PillButton::PillButton(const QString& symbol, const QString& title, NamedColor color, QWidget* parent)
    : QToolButton(parent), symbol(symbol), color_(color) {
    setText(title);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFont(theme::systemFont(12, QFont::Medium));
    setIconSize(QSize(11, 11));
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void PillButton::setWeak(bool value) {
    if (weak == value) return;
    weak = value;
    restyle();
}

void PillButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // Only the enabled state: the style sheet set here changes the palette itself.
    if (event->type() == QEvent::EnabledChange) restyle();
}

void PillButton::restyle() {
    // From the application's palette: the style sheet set here changes this button's own.
    const QPalette shared = QApplication::palette();
    const QColor base = theme::named(color_, shared);
    const QColor fill = theme::withOpacity(base, weak ? 0.1 : 0.2);
    const QColor text = theme::text(isEnabled() ? TextStyle::primary : TextStyle::tertiary, shared);
    setIcon(icons::icon(symbol, isEnabled() ? base : theme::withOpacity(base, 0.5), 11));
    setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: none;"
                                 " border-radius: 6px; padding: 5px 10px; }")
                      .arg(cssColor(fill), cssColor(text)));
}

QSize ElidingToolButton::minimumSizeHint() const {
    // The hint less the text's width is the frame and padding, to which at most the sample's width
    // is added. Hint 100, text 80, sample 35: 100 - 80 + 35 = 55. A text narrower than the sample
    // keeps the whole hint.
    QSize size = QToolButton::minimumSizeHint();
    const int full = fontMetrics().horizontalAdvance(text());
    // Room for an ellipsis and a letter or two either side.
    size.setWidth(size.width() - full + std::min(full, fontMetrics().horizontalAdvance(QStringLiteral("ab…yz"))));
    return size;
}

QString ElidingToolButton::shownText() const {
    // Whole at its wanted width: eliding measures in fractions of a pixel and could cut a letter.
    if (width() >= sizeHint().width()) return text();
    // What the hint holds beyond the text is padding: hint 100 and text 80 leave 20, so at width
    // 70 the text is fitted into 50.
    const int padding = sizeHint().width() - fontMetrics().horizontalAdvance(text());
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, width() - padding));
}

void ElidingToolButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Changed in the option alone: text() and the size hint keep the full text, so the button can
    // grow back to it.
    option.text = shownText();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

} // namespace tolvarine
