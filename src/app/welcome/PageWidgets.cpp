#include "app/welcome/PageWidgets.h"

#include "ui/ActionText.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QPainter>

namespace tolvarine::pages {

namespace {

QFont trackedFont(int pixelSize, QFont::Weight weight, qreal tracking) {
    QFont font = theme::systemFont(pixelSize, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

void drawSymbol(QPainter& painter, const QString& symbol, const QColor& color, const QRect& box) {
    const QPixmap picture = icons::pixmap(symbol, color, box.width(), painter.device()->devicePixelRatioF());
    painter.drawPixmap(box, picture);
}

} // namespace

QColor namedColor(const QString& name, const QPalette& palette) {
    const bool dark = theme::isDark(palette);
#define TOLVARINE_PAGE_NAMED(colorName, light, darkRgb)                                                      \
    if (name == QLatin1String(#colorName)) return theme::named(NamedColor::colorName, dark);
    TOLVARINE_NAMED_COLORS(TOLVARINE_PAGE_NAMED)
#undef TOLVARINE_PAGE_NAMED
    // Catalogue colours the shared table does not name.
    if (name == QLatin1String("mint")) return QColor(dark ? 0x63E6E2 : 0x00A89E);
    if (name == QLatin1String("brown")) return QColor(dark ? 0xAC8E68 : 0x8F6E4A);
    return theme::text(TextStyle::primary, palette); // "black": the primary text colour
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(trackedFont(10, QFont::Bold, 1.5));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::text(TextStyle::secondary, palette));
    label->setPalette(palette);
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icons::pixmap(symbol, color, pixelSize, label->devicePixelRatioF()));
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

ActionCard::ActionCard(QString symbol, QString colorName, QString shortcut, QString title, QString subtitle,
                       QWidget* parent)
    : QAbstractButton(parent), symbol(std::move(symbol)), colorName(std::move(colorName)),
      shortcut(std::move(shortcut)) {
    setText(title);
    setToolTip(subtitle);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ActionCard::sizeHint() const {
    const int title = QFontMetrics(theme::systemFont(13, QFont::DemiBold)).height();
    const int subtitle = QFontMetrics(theme::systemFont(10)).height();
    return {200, 12 + 20 + 8 + title + 2 + subtitle + 12};
}

void ActionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = namedColor(colorName, palette());
    const double lift = isDown() ? 0.14 : underMouse() ? 0.09 : 0.05;
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    theme::paintRoundedPanel(painter, face, 8, theme::withOpacity(color, lift),
                             QPen(theme::withOpacity(color, 0.12), 1));

    const QRect inner = rect().adjusted(12, 12, -12, -12);
    drawSymbol(painter, symbol, color, QRect(inner.topLeft(), QSize(20, 20)));
    if (!shortcut.isEmpty()) {
        painter.setFont(theme::monospacedFont(9));
        painter.setPen(theme::text(TextStyle::tertiary, palette()));
        painter.drawText(QRect(inner.left(), inner.top(), inner.width(), 20), Qt::AlignRight | Qt::AlignTop,
                         shortcut);
    }
    const QFont titleFont = theme::systemFont(13, QFont::DemiBold);
    const int titleTop = inner.top() + 20 + 8;
    const int titleHeight = QFontMetrics(titleFont).height();
    painter.setFont(titleFont);
    painter.setPen(theme::text(TextStyle::primary, palette()));
    painter.drawText(QRect(inner.left(), titleTop, inner.width(), titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont).elidedText(text(), Qt::ElideRight, inner.width()));
    const QFont subtitleFont = theme::systemFont(10);
    painter.setFont(subtitleFont);
    painter.setPen(theme::text(TextStyle::secondary, palette()));
    painter.drawText(
        QRect(inner.left(), titleTop + titleHeight + 2, inner.width(), QFontMetrics(subtitleFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(subtitleFont).elidedText(toolTip(), Qt::ElideRight, inner.width()));
    if (hasFocus())
        theme::paintRoundedPanel(painter, face, 8, Qt::transparent,
                                 QPen(theme::withOpacity(palette().color(QPalette::Highlight), 0.7), 1.5));
}

ExampleCard::ExampleCard(QString name, QString key, QString symbol, QString colorName, QWidget* parent)
    : QAbstractButton(parent), name_(std::move(name)), key_(std::move(key)), symbol(std::move(symbol)),
      colorName(std::move(colorName)) {
    setText(actionText(name_));
    setToolTip(name_);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ExampleCard::sizeHint() const {
    // Tall enough for a name on two lines.
    return {140, 6 + 2 * QFontMetrics(theme::systemFont(11)).lineSpacing() + 6};
}

QRect ExampleCard::nameBox() const {
    // Right of the 20-point badge that starts 8 in, with 6 between and 8 at the end.
    return {8 + 20 + 6, 0, width() - (8 + 20 + 6) - 8, height()};
}

bool ExampleCard::showsWholeName() const {
    const QFontMetrics metrics(theme::systemFont(11));
    const QRect box = nameBox();
    for (const QString& word : name_.split(QLatin1Char(' ')))
        if (metrics.horizontalAdvance(word) > box.width()) return false;
    return metrics.boundingRect(box, Qt::AlignLeft | Qt::TextWordWrap, name_).height() <= box.height();
}

void ExampleCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = theme::text(TextStyle::primary, palette());
    const double lift = isDown() ? 0.14 : underMouse() ? 0.10 : 0.06;
    theme::paintRoundedPanel(painter, QRectF(rect()), 6, theme::withOpacity(primary, lift),
                             hasFocus()
                                 ? QPen(theme::withOpacity(palette().color(QPalette::Highlight), 0.7), 1.5)
                                 : QPen(Qt::NoPen));

    const QColor color = namedColor(colorName, palette());
    const QRect badge(8, (height() - 20) / 2, 20, 20);
    theme::paintRoundedPanel(painter, QRectF(badge), 4, theme::withOpacity(color, 0.10));
    if (icons::has(symbol)) {
        drawSymbol(painter, symbol, color, badge.adjusted(5, 5, -5, -5));
    } else {
        // Symbols the icon table lacks show the name's first letter in the example's colour.
        QFont letter = theme::systemFont(10, QFont::Bold);
        painter.setFont(letter);
        painter.setPen(color);
        painter.drawText(badge, Qt::AlignCenter, name_.left(1));
    }
    const QFont font = theme::systemFont(11);
    painter.setFont(font);
    painter.setPen(primary);
    const QRect textBox = nameBox();
    // A long name wraps onto a second line; only a name that two lines cannot hold is shortened.
    if (showsWholeName())
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, name_);
    else
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(name_, Qt::ElideRight, textBox.width()));
}

SymbolButton::SymbolButton(QString symbol, int pixelSize, QWidget* parent)
    : QAbstractButton(parent), symbol(std::move(symbol)), pixelSize(pixelSize) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::setSymbol(const QString& name) {
    symbol = name;
    update();
}

QSize SymbolButton::sizeHint() const {
    return boxed ? QSize(28, 28) : QSize(pixelSize + 6, pixelSize + 6);
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = theme::text(TextStyle::primary, palette());
    if (boxed)
        theme::paintRoundedPanel(painter, QRectF(rect()), 6,
                                 theme::withOpacity(primary, isDown() ? 0.14 : 0.06));
    QColor color = theme::text(isEnabled() ? TextStyle::secondary : TextStyle::quaternary, palette());
    if (isDown()) color = primary;
    const QRect box((width() - pixelSize) / 2, (height() - pixelSize) / 2, pixelSize, pixelSize);
    drawSymbol(painter, symbol, color, box);
}

} // namespace tolvarine::pages
