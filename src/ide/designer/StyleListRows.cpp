/*
 * Lays the style list out as one flat vector of framed rows, then paints and hit-tests from that
 * same vector. `setRows` brings in the names and the selection, and a layout pass gives each row
 * its frame and adds up the height that the size hints report. Painting lays out again when the
 * width has changed. A click only sends out the name; the highlight moves when the owner calls
 * `setRows` again.
 */
#include "ide/designer/StyleListRows.h"

#include "forms/model/FormStyleSheet.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace tolvarine {

namespace {

QFont captionFont() {
    QFont font = theme::systemFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QFont rowFont() {
    return theme::systemFont(12);
}

QFont noteFont() {
    return theme::systemFont(11);
}

constexpr int kRowSpacing = 2;

} // namespace

StyleListRows::StyleListRows(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("styleList"));
    // The height is fixed at the size hint, which is the sum of all rows; scrolling is left to the
    // area around the widget.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layoutRows();
}

void StyleListRows::setRows(const std::vector<std::string>& customNames,
                            const std::optional<std::string>& selection) {
    // A mere change of selection keeps the frames and only repaints. New names can change the
    // total height, so the parent layout is told to ask for the size hint again.
    if (customNames != custom) {
        custom = customNames;
        layoutRows();
        updateGeometry();
    }
    selected = selection;
    update();
}

void StyleListRows::layoutRows() {
    rows_.clear();
    const int width = std::max(this->width(), 180);
    const int captionHeight = QFontMetrics(captionFont()).height();
    // The 10 is the 5 pixels above and below the text that `paintEvent` takes off again.
    const int rowHeight = QFontMetrics(rowFont()).height() + 10;
    const int noteHeight = QFontMetrics(noteFont()).height();
    int y = 0;
    // `y` is the running top edge, and both helpers move it on. With a caption height of 12, the
    // first caption sits at 8 and the next row starts at 8 + 12 + 2 + 2 = 24; with a row height of
    // 25, the one after starts at 24 + 25 + 2 = 51.
    auto caption = [&](const char* text, int above) {
        y += above;
        rows_.push_back({RowKind::caption, text, QRect(12, y, width - 24, captionHeight)});
        y += captionHeight + 2 + kRowSpacing;
    };
    auto row = [&](RowKind kind, const std::string& name) {
        rows_.push_back({kind, name, QRect(4, y, width - 8, rowHeight)});
        y += rowHeight + kRowSpacing;
    };
    caption("BUILT-IN", 8);
    for (std::string_view name : kBuiltInStyleNames)
        row(RowKind::builtIn, std::string(name));
    caption("CUSTOM", 12);
    if (custom.empty()) {
        y += 4;
        rows_.push_back({RowKind::note, "No custom styles", QRect(12, y, width - 24, noteHeight)});
        y += noteHeight + 4 + kRowSpacing;
    }
    for (const std::string& name : custom)
        row(RowKind::custom, name);
    height_ = y;
}

// Captions and the note keep their text in `name`, so the kind is needed to tell a style called
// "CUSTOM" from the caption.
QRect StyleListRows::rowFrame(const std::string& name, RowKind kind) const {
    for (const Row& row : rows_)
        if (row.kind == kind && row.name == name) return row.frame;
    return {};
}

QSize StyleListRows::sizeHint() const {
    return {220, height_};
}

QSize StyleListRows::minimumSizeHint() const {
    return {180, height_};
}

void StyleListRows::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) layoutRows();
    QWidget::changeEvent(event);
}

void StyleListRows::paintEvent(QPaintEvent* event) {
    // The first row is a caption, whose frame is 24 narrower than the width it was laid out for:
    // 196 for a width of 220. A mismatch means the widget was resized. The heights do not depend
    // on the width, so the size hint still holds.
    if (!rows_.empty() && rows_.front().frame.width() != width() - 24) layoutRows();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QRect visible = event->rect();
    const QFont caption = captionFont(), rowText = rowFont(), note = noteFont();
    const QColor pink = theme::named(NamedColor::pink, p);
    for (const Row& row : rows_) {
        // Only rows touching the area to repaint are drawn, which keeps scrolling through a long
        // list cheap.
        if (!row.frame.intersects(visible)) continue;
        switch (row.kind) {
        case RowKind::caption:
            painter.setFont(caption);
            painter.setPen(theme::text(TextStyle::tertiary, p));
            painter.drawText(row.frame, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(row.name));
            break;
        case RowKind::note:
            painter.setFont(note);
            painter.setPen(theme::text(TextStyle::tertiary, p));
            painter.drawText(row.frame, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(row.name));
            break;
        case RowKind::builtIn:
        case RowKind::custom: {
            const bool highlighted = isHighlighted(row);
            if (highlighted)
                theme::paintRoundedPanel(painter, QRectF(row.frame), 4,
                                         theme::withOpacity(p.color(QPalette::Highlight), 0.8));
            // At a width of 220 the row's frame starts at 4 and is 212 wide, so the content starts
            // at 16 and is 188 wide. The marker takes the first 14 pixels, and after a gap of 6
            // the text starts at 36 with 168 left.
            const QRect content = row.frame.adjusted(12, 5, -12, -5);
            const QRect marker(content.left(), content.top(), 14, content.height());
            if (row.kind == RowKind::builtIn) {
                const QColor color =
                    highlighted ? p.color(QPalette::HighlightedText) : theme::text(TextStyle::secondary, p);
                const QPixmap lock = icons::pixmap(u"lock.fill", color, 8, devicePixelRatioF());
                painter.drawPixmap(QRect(marker.center().x() - 3, marker.center().y() - 4, 8, 8), lock);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(pink);
                painter.drawEllipse(QRectF(marker.center().x() - 2.5, marker.center().y() - 2.5, 6, 6));
            }
            painter.setFont(rowText);
            painter.setPen(highlighted ? p.color(QPalette::HighlightedText)
                                       : theme::text(TextStyle::primary, p));
            const QRect text = content.adjusted(14 + 6, 0, 0, 0);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(rowText).elidedText(QString::fromStdString(row.name),
                                                              Qt::ElideRight, text.width()));
            break;
        }
        }
    }
}

void StyleListRows::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (const Row& row : rows_)
        if ((row.kind == RowKind::builtIn || row.kind == RowKind::custom) &&
            row.frame.contains(event->pos())) {
            // The slot may call `setRows` and rebuild `rows_`, which would leave `row` and the
            // loop dangling, so nothing may touch them after the signal. Captions, the note and
            // the gaps between rows send nothing.
            Q_EMIT styleClicked(QString::fromStdString(row.name));
            return;
        }
}

} // namespace tolvarine
