/*
 * Shows one inspected variable in a small panel: a header with its type and name, then either a
 * list of its parts or its value as text. The list's model makes rows in chunks as the view asks
 * for them, with nested parts flattened in below their parent, and a delegate paints them. A plain
 * value is cut into short blocks before it reaches the text widget, which keeps the uncut text and
 * a table of where each block starts, so that what is selected and copied comes from the original.
 */
#include "ide/editor/VariableDetailView.h"

#include "ide/editor/TypeBadge.h"
#include "ide/editor/VariablesModel.h"
#include "ui/Divider.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

namespace tolvarine {

namespace {

constexpr int kWidth = 320;
constexpr int kMaxHeight = 400;

// The type pill of the header: the full type name on the type's colour.
class TypePill : public QWidget {
public:
    // The size is fixed once from the same font, 10 pixels and bold, that paintEvent passes to
    // paintBadge; change one and the other must follow. The name gets 6 pixels at either side and
    // 2 above and below.
    TypePill(const QString& typeName, QWidget* parent) : QWidget(parent), typeName(typeName) {
        QFontMetrics metrics(theme::monospacedFont(10, QFont::Bold));
        setFixedSize(metrics.horizontalAdvance(typeName) + 12, metrics.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintBadge(painter, QRectF(rect()), typeName, theme::named(detailTypeColor(typeName), palette()), 10,
                   4);
    }

private:
    QString typeName;
};

class DetailRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height of 20 is also used by VariableDetailView to work out the list's height.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, 20}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QPalette& p = option.palette;
        int level = index.data(DetailRowsModel::LevelRole).toInt();
        // Level 2, a part of a part, is set in by 16 more pixels; the model is flat, so this
        // indent is all that shows the nesting.
        QRect r = option.rect.adjusted(12 + (level == 2 ? 16 : 0), 3, -12, -3);
        QString typeName = index.data(DetailRowsModel::TypeNameRole).toString();
        int x = r.left();
        // A row without a type, such as the "… more" row, gets no badge and starts its text at the
        // left edge, in the fainter colour chosen below.
        if (!typeName.isEmpty()) {
            paintBadge(*painter, QRectF(x, r.center().y() - 6.5, 18, 14), detailTypeAbbreviation(typeName),
                       theme::named(detailTypeColor(typeName), p), 8, 2);
            x += 18 + 6;
        }
        QFont valueFont = theme::monospacedFont(10);
        QFontMetrics valueMetrics(valueFont);
        QString value =
            valueMetrics.elidedText(index.data(DetailRowsModel::ValueRole).toString(), Qt::ElideRight, 120);
        // The value is measured first, at most 120 pixels wide, and the name gets what is left. In
        // a 320 pixel row at level 1 with a badge, the name starts at 36 and the right edge is
        // 307, so a full-width value leaves 307 - 120 - 6 - 36 = 145 for the name.
        int valueWidth = valueMetrics.horizontalAdvance(value);
        painter->setFont(valueFont);
        painter->setPen(theme::text(TextStyle::secondary, p));
        painter->drawText(QRect(r.right() - valueWidth, r.top(), valueWidth, r.height()),
                          Qt::AlignRight | Qt::AlignVCenter, value);
        QFont nameFont = theme::monospacedFont(11, QFont::Medium);
        painter->setFont(nameFont);
        painter->setPen(typeName.isEmpty() ? theme::text(TextStyle::tertiary, p)
                                           : theme::text(TextStyle::primary, p));
        int nameWidth = qMax(0, r.right() - valueWidth - 6 - x);
        painter->drawText(
            QRect(x, r.top(), nameWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameWidth));
    }
};

// The English locale groups the digits whatever the system's language: 12345 reads "12,345".
QString countText(std::size_t n) {
    return QLocale(QLocale::English).toString(qulonglong(n));
}

// The document's margin around the value text.
constexpr int kTextMargin = 4;

// Characters that end a block of a document: the text's own line ends stay line ends.
bool endsBlock(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

} // namespace

// Cuts the text into blocks of at most `columns` code units, recording in `starts` where each
// begins in the whole. "abcdef\r\ngh" with 4 columns becomes "abcd", "ef" and "gh", with starts 0,
// 4 and 8. `columns` must be at least 1, or the loop would not advance.
WrappedValueText::WrappedValueText(QString text, int columns, QWidget* parent)
    : QPlainTextEdit(parent), whole(std::move(text)) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(kTextMargin);
    const qsizetype n = whole.size();
    QString pieces;
    pieces.reserve(n + n / std::max(1, columns) + 1);
    for (qsizetype at = 0;;) {
        // Recorded before the piece is cut, so there is one entry per block even for an empty text
        // or after a final line end; offsetOf indexes by block number and relies on this.
        starts.push_back(at);
        const qsizetype limit = std::min(n, at + qsizetype(columns));
        qsizetype end = at;
        while (end < limit && !endsBlock(whole[end]))
            ++end;
        // A character of two code units stays whole.
        if (end == limit && end < n && end > at + 1 && whole[end - 1].isHighSurrogate()) --end;
        // The text's own line ends are left out of the pieces and replaced by the line feed below.
        // A line exactly `columns` long is followed by its own line end, so it makes no empty
        // extra block.
        pieces += QStringView(whole).sliced(at, end - at);
        if (end == n) break;
        pieces += QLatin1Char('\n');
        if (!endsBlock(whole[end]))
            at = end;
        else if (whole[end] == QLatin1Char('\r') && end + 1 < n && whole[end + 1] == QLatin1Char('\n'))
            at = end + 2;
        else
            at = end + 1;
    }
    setPlainText(pieces);
}

// Maps a document position to an offset in the whole. In the example above the second block begins
// at position 5, so position 6 is starts[1] + 1 = 5, the "f". Positions that match no block give
// the end of the text.
qsizetype WrappedValueText::offsetOf(int position) const {
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid()) return whole.size();
    const auto number = std::size_t(block.blockNumber());
    if (number >= starts.size()) return whole.size();
    return std::min(whole.size(), starts[number] + (position - block.position()));
}

// Cut from the whole, not the document, so the added breaks are left out and the original line
// ends come back: selecting from "c" to "g" in that example gives "cdef\r\ng".
QString WrappedValueText::selectedText() const {
    const QTextCursor cursor = textCursor();
    const qsizetype from = offsetOf(cursor.selectionStart());
    return whole.mid(from, offsetOf(cursor.selectionEnd()) - from);
}

// Qt calls this for copying and dragging, and the caller takes ownership of the data. Without it a
// copy would carry the added breaks.
QMimeData* WrappedValueText::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(selectedText());
    return data;
}

DetailRowsModel::DetailRowsModel(const InspectedVariable& variable, QObject* parent)
    : VariableRowsModel(parent), parts(variable.rawValue) {
    // Loads the first chunk at once, so that VariableDetailView can size the list from the row
    // count.
    fetchMore({});
}

// Rows have no children in the model's sense: a valid parent never has more to fetch.
bool DetailRowsModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && nextPart < parts.size();
}

void DetailRowsModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    std::vector<Row> made;
    // `nextPart` lasts between calls and marks the first part not yet turned into rows. A chunk
    // counts top-level parts, so the rows added can be more than kChunk.
    for (std::size_t end = std::min(parts.size(), nextPart + kChunk); nextPart < end; ++nextPart) {
        InspectedVariable element = parts.at(nextPart);
        made.push_back(rowOf(element, 1));
        if (!hasParts(element.rawValue)) continue;
        InspectedChildren nested(element.rawValue);
        // Nesting is opened one level deep and up to kNestedLimit parts, so a huge inner
        // collection cannot swell a chunk; the row added below tells how many were left out.
        std::size_t shown = std::min(nested.size(), kNestedLimit);
        for (std::size_t i = 0; i < shown; ++i)
            made.push_back(rowOf(nested.at(i), 2));
        if (nested.size() > shown)
            made.push_back(
                makeRow(2, tr("… %1 more").arg(countText(nested.size() - shown)), QString(), QString()));
    }
    appendRows(std::move(made));
}

VariableDetailView::VariableDetailView(const InspectedVariable& variable, QWidget* parent)
    : QWidget(parent), variable_(variable) {
    setFixedWidth(kWidth);
    setMaximumHeight(kMaxHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Window);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->setSpacing(8);
    QString typeName = QString::fromStdString(variable.typeName);
    headerLayout->addWidget(new TypePill(typeName, header));
    auto* name = new QLabel(QString::fromStdString(variable.name), header);
    name->setFont(theme::monospacedFont(13, QFont::DemiBold));
    // A name holding something like "<b>" is shown as it stands, not read as rich text.
    name->setTextFormat(Qt::PlainText);
    headerLayout->addWidget(name, 1);
    layout->addWidget(header);
    layout->addWidget(new theme::Divider(Qt::Horizontal, this));

    if (hasParts(variable.rawValue)) {
        auto* model = new DetailRowsModel(variable, this);
        if (model->partCount() == 0) {
            empty = true;
            auto* label = new QLabel(tr("(empty)"), this);
            label->setFont(theme::systemFont(11));
            QPalette tertiary = palette();
            tertiary.setColor(QPalette::WindowText, theme::text(TextStyle::tertiary, palette()));
            label->setPalette(tertiary);
            label->setContentsMargins(12, 12, 12, 12);
            layout->addWidget(label);
        } else {
            elements_ = new QListView(this);
            elements_->setModel(model);
            elements_->setItemDelegate(new DetailRowDelegate(elements_));
            // Lets the view measure one row for all of them; this holds because the delegate gives
            // a constant size.
            elements_->setUniformItemSizes(true);
            elements_->setFrameShape(QFrame::NoFrame);
            elements_->setSelectionMode(QAbstractItemView::NoSelection);
            elements_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // Counts the rows loaded so far: 10 rows ask for 204 pixels. The cap of 340 leaves
            // room for the header within the panel's maximum height.
            int wanted = int(model->rowCount()) * 20 + 4;
            elements_->setMinimumHeight(qMin(wanted, kMaxHeight - 60));
            layout->addWidget(elements_, 1);
        }
    } else {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        auto* label = new QLabel(tr("Value:"), this);
        label->setFont(theme::systemFont(11, QFont::Medium));
        label->setFixedWidth(50);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QPalette secondary = palette();
        secondary.setColor(QPalette::WindowText, theme::text(TextStyle::secondary, palette()));
        label->setPalette(secondary);
        // The whole text: a click on the row asked for it, so it is made now and not at the pause.
        const QFont font = theme::monospacedFont(12);
        const QFontMetrics metrics(font);
        // Takes from the panel's width the row's margins (24), the label with its spacing (58), 8
        // more pixels, the document's margins and a scroll bar, whose room is kept even when none
        // shows.
        const int width =
            kWidth - 24 - 58 - 8 - 2 * kTextMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // With a 14 pixel scroll bar the width is 208; at 7 pixels a character that is 29, less
        // one spare, so 28 columns. The lower bound keeps the cutting loop advancing whatever the
        // font.
        const int columns = std::max(8, width / std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))) - 1);
        valueText_ =
            new WrappedValueText(QString::fromStdString(variable.rawValue.description()), columns, this);
        valueText_->setFrameShape(QFrame::NoFrame);
        valueText_->setFont(font);
        valueText_->viewport()->setAutoFillBackground(false);
        // The block count is capped before it is multiplied, so a value of very many lines cannot
        // overflow the height. With 15 pixel lines, 3 blocks ask for 57 pixels, and a long text
        // stops at 330.
        const int lines = std::min(valueText_->blockCount(), kMaxHeight / std::max(1, metrics.lineSpacing()));
        valueText_->setMinimumHeight(qMin(lines * metrics.lineSpacing() + 12, kMaxHeight - 70));
        row->addWidget(label, 0, Qt::AlignTop);
        row->addWidget(valueText_, 1);
        layout->addLayout(row);
    }
}

} // namespace tolvarine
