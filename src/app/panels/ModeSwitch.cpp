/*
 * Draws the switch and reports presses. The geometry comes from buttonRect, which painting,
 * hit-testing and sizeHint share, so a button is pressed exactly where it is drawn. A press only
 * emits a signal; the highlight moves when the owner calls setCurrent.
 */
#include "app/panels/ModeSwitch.h"

#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace tolvarine {

namespace {

constexpr int kOuterPadding = 3;
constexpr int kButtonGap = 2;
constexpr int kPadX = 10;
constexpr int kPadY = 4;
constexpr int kSymbol = 10;
constexpr int kGap = 4;

QFont titleFont() {
    return theme::systemFont(11, QFont::Medium);
}

} // namespace

// Inside the body, choices would name the moved-from parameter, not the member.
ModeSwitch::ModeSwitch(std::vector<Choice> choices, QWidget* parent)
    : QWidget(parent), choices(std::move(choices)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Emits nothing, so an owner can call it while handling pressed without starting a loop. The index
// is not checked: one outside the list leaves no button highlighted.
void ModeSwitch::setCurrent(int index) {
    if (index == current_) return;
    current_ = index;
    update();
}

// A title 30 pixels wide gives 10 + 10 + 4 + 30 + 10 = 64.
int ModeSwitch::buttonWidth(int index) const {
    return kPadX + kSymbol + kGap +
           QFontMetrics(titleFont()).horizontalAdvance(choices[static_cast<std::size_t>(index)].title) +
           kPadX;
}

// Adds up the buttons before this one: after a first button of 64, the second starts at 3 + 64 + 2
// = 69. The index must be valid, since buttonWidth reads choices unchecked.
QRect ModeSwitch::buttonRect(int index) const {
    int x = kOuterPadding;
    for (int i = 0; i < index; ++i)
        x += buttonWidth(i) + kButtonGap;
    const int height = qMax(QFontMetrics(titleFont()).height(), kSymbol) + 2 * kPadY;
    return {x, kOuterPadding, buttonWidth(index), height};
}

QSize ModeSwitch::sizeHint() const {
    const int count = static_cast<int>(choices.size());
    if (count == 0) return {0, 0};
    // The last button fixes both measures: if it starts at 69 and is 64 wide, the switch is 69 +
    // 64 + 3 = 136 wide.
    const QRect last = buttonRect(count - 1);
    return {last.right() + 1 + kOuterPadding, last.bottom() + 1 + kOuterPadding};
}

void ModeSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QRectF whole(rect());
    theme::paintRoundedPanel(painter, whole, whole.height() / 2,
                             theme::withOpacity(theme::text(TextStyle::primary, p), 0.06));
    painter.setFont(titleFont());
    for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
        const QRect area = buttonRect(i);
        const bool chosen = i == current_;
        if (chosen)
            theme::paintRoundedPanel(painter, QRectF(area), area.height() / 2.0,
                                     p.color(QPalette::Highlight));
        const QColor ink = chosen ? QColor(Qt::white) : theme::text(TextStyle::secondary, p);
        const Choice& choice = choices[static_cast<std::size_t>(i)];
        painter.drawPixmap(area.left() + kPadX, area.top() + (area.height() - kSymbol) / 2,
                           icons::pixmap(choice.symbol, ink, kSymbol, devicePixelRatioF()));
        painter.setPen(ink);
        painter.drawText(QRect(area.left() + kPadX + kSymbol + kGap, area.top(), area.width(), area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, choice.title);
    }
}

void ModeSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The gaps and the outer padding belong to no button, so a release there emits nothing.
    for (int i = 0; i < static_cast<int>(choices.size()); ++i)
        if (buttonRect(i).contains(event->position().toPoint())) {
            Q_EMIT pressed(i);
            return;
        }
}

} // namespace tolvarine
