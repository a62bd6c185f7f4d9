/*
 * Places items in wrapping rows. `arrange` holds the wrapping rule as plain geometry, and
 * `arrangeItems` feeds it the items' size hints. `heightForWidth`, `sizeHint` and `setGeometry` go
 * through that same path, so the height asked for and the rows drawn agree for a given width.
 */
#include "ide/inspector/FlowLayout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvarine {

// With width 100, spacing 4 and sizes 40x10, 50x20, 30x10, the first two start at x 0 and 44. The
// third would reach 98 + 30 = 128, so it starts a row at y = 20 + 4 = 24. The result is 98 wide
// and 34 high.
FlowLayout::Arrangement FlowLayout::arrange(const std::vector<QSizeF>& sizes, std::optional<qreal> width,
                                            qreal spacing) {
    const qreal available = width.value_or(std::numeric_limits<qreal>::infinity());
    Arrangement result;
    result.origins.reserve(sizes.size());
    qreal x = 0, y = 0, rowHeight = 0, totalWidth = 0;
    for (const QSizeF& size : sizes) {
        // `x > 0` keeps a too wide item on the row it begins; without it such an item would leave
        // an empty row above.
        if (x > 0 && x + size.width() > available) {
            y += rowHeight + spacing;
            rowHeight = 0;
            x = 0;
        }
        result.origins.emplace_back(x, y);
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
        totalWidth = std::max(totalWidth, x);
    }
    result.size = QSizeF(totalWidth, y + rowHeight);
    return result;
}

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items but not their widgets, unlike `clear`.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items.append(item);
}

int FlowLayout::count() const {
    return int(items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

// An empty item, such as a hidden widget, still gets a zero-size entry, so origins and items share
// their indexes.
FlowLayout::Arrangement FlowLayout::arrangeItems(std::optional<qreal> width) const {
    std::vector<QSizeF> sizes;
    sizes.reserve(items.size());
    for (QLayoutItem* item : items)
        sizes.emplace_back(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    return arrange(sizes, width, spacing());
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Margins wider than the layout give 0, never a negative width.
    const qreal inner = std::max(0, width - m.left() - m.right());
    return int(std::ceil(arrangeItems(inner).size.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    const QSizeF size = arrangeItems(std::nullopt).size;
    return QSize(int(std::ceil(size.width())) + m.left() + m.right(),
                 int(std::ceil(size.height())) + m.top() + m.bottom());
}

// As narrow as the widest item, which a row never squeezes.
QSize FlowLayout::minimumSize() const {
    QSize widest;
    for (QLayoutItem* item : items)
        if (!item->isEmpty()) widest = widest.expandedTo(item->sizeHint());
    const QMargins m = contentsMargins();
    return QSize(widest.width() + m.left() + m.right(), widest.height() + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const Arrangement arrangement = arrangeItems(qreal(inner.width()));
    for (int i = 0; i < items.size(); ++i) {
        QLayoutItem* item = items.at(i);
        if (item->isEmpty()) continue;
        // Sizes and spacing are whole numbers here, so the casts to `int` lose nothing.
        const QPointF origin = arrangement.origins[std::size_t(i)];
        item->setGeometry(QRect(inner.topLeft() + QPoint(int(origin.x()), int(origin.y())), item->sizeHint()));
    }
}

// The item leaves the list before its widget dies. Widgets are deleted at once, so do not call
// this from a signal of one of them.
void FlowLayout::clear() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace tolvarine
