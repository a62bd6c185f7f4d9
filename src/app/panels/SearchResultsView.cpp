/*
 * Shows the state's search hits as a scrolling list of painted cards, or a message when there is
 * nothing to list. On each `searchChanged` the model brings its row count in line with the state's
 * list, then the view updates the page, the header and the selection. The hits stay in the state:
 * the model hands out pointers into that list, and the card delegate paints from them, asking the
 * view for the query and for the selected and hovered ids. Mouse events reach the view through an
 * event filter on the list's viewport, and a click ends in `openSearchResult` and the
 * `resultOpened` signal.
 */
#include "app/panels/SearchResultsView.h"

#include "app/panels/SearchHighlight.h"
#include "ide/state/SearchState.h"
#include "ui/Divider.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvarine {

// ---- Model -----------------------------------------------------------------------------------------

SearchResultsModel::SearchResultsModel(SearchState& searchState, QObject* parent)
    : QAbstractListModel(parent), state(searchState) {
    connect(&state, &SearchState::searchChanged, this, &SearchResultsModel::follow);
    follow();
}

// Tells a grown list from a new one by its count and the id of its first hit. With 200 rows shown
// and 350 hits under the same first id, rows 200 to 349 are inserted and the scroll position
// holds; another first id, a shorter list or the first hits after none cause a reset. This relies
// on the state only appending hits while the first one stays the same.
void SearchResultsModel::follow() {
    const auto& results = state.searchResults();
    const int now = static_cast<int>(results.size());
    const QUuid first = results.empty() ? QUuid() : results.front().id;
    if (now == shown && first == firstId) return;
    if (now > shown && shown > 0 && first == firstId) {
        // More hits of the same search: the rows shown so far stay where they are.
        beginInsertRows({}, shown, now - 1);
        // The count has to change between the begin and end calls, since the list view asks
        // `rowCount` again once the insertion ends.
        shown = now;
        endInsertRows();
        return;
    }
    beginResetModel();
    shown = now;
    firstId = first;
    endResetModel();
}

// The pointer leads into the state's own list and is good only until that list changes, so callers
// use it at once or copy the hit. The second bound check covers the time when the state has
// already shortened its list but `follow` has not yet run.
const SearchResult* SearchResultsModel::result(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= shown) return nullptr;
    const auto& results = state.searchResults();
    return static_cast<std::size_t>(index.row()) < results.size()
               ? &results[static_cast<std::size_t>(index.row())]
               : nullptr;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    // Reports the announced count and not the state's current size, so the view never sees rows
    // appear outside a begin/end pair.
    return parent.isValid() ? 0 : shown;
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    const SearchResult* hit = result(index);
    if (!hit) return {};
    if (role == Qt::DisplayRole) return hit->matchedLine;
    if (role == Qt::ToolTipRole) return hit->fileURL;
    return {};
}

// ---- Card --------------------------------------------------------------------------------------------

namespace {

// Card measures in pixels, used by both `sizeHint` and `paint`; a change to the vertical ones must
// reach both, or cards get cut off or gapped. Code text starts 12 + 32 + 8 = 52 pixels from the
// card's left edge.
constexpr int kCardPadX = 12;
constexpr int kTitleTop = 8;
constexpr int kTitleBottom = 4;
constexpr int kCodeBottom = 8;
constexpr int kNumberWidth = 32;
constexpr int kNumberGap = 8;
constexpr int kInset = 4;

QFont cardTitleFont() {
    return theme::systemFont(11, QFont::DemiBold);
}
QFont codeFont(QFont::Weight weight = QFont::Normal) {
    return theme::monospacedFont(11, weight);
}
QFont numberFont() {
    return theme::monospacedFont(10);
}
int titleHeight() {
    // The title line mixes two fonts, the file name in one and the line number in the other, so
    // the taller one decides.
    return qMax(QFontMetrics(cardTitleFont()).height(), QFontMetrics(codeFont()).height());
}
int codeLineHeight() {
    return QFontMetrics(codeFont()).height() + 2;
}

} // namespace

SearchResultCard::SearchResultCard(SearchResultsView* view) : QStyledItemDelegate(view), view(view) {}

QSize SearchResultCard::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = qobject_cast<const SearchResultsModel*>(index.model());
    const SearchResult* hit = model ? model->result(index) : nullptr;
    // One row for the match plus one for each context line: two before and two after make five.
    // The extra pixel in the height below is the row for the divider. `paint` lays out by the
    // rectangle it is given, not by the width of 200.
    const int lines = hit ? 1 + static_cast<int>(hit->contextBefore.size() + hit->contextAfter.size()) : 1;
    return {200, kTitleTop + titleHeight() + kTitleBottom + lines * codeLineHeight() + kCodeBottom + 1};
}

void SearchResultCard::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto* model = qobject_cast<const SearchResultsModel*>(index.model());
    const SearchResult* hit = model ? model->result(index) : nullptr;
    if (!hit) return;
    const QPalette& p = option.palette;
    const QRect card = option.rect;
    const bool selected = view->selectedId() == hit->id;
    const bool hovered = view->hoveredId() == hit->id;
    const QColor accent = p.color(QPalette::Highlight);
    const QColor primary = theme::text(TextStyle::primary, p);
    const qreal ratio = painter->device()->devicePixelRatioF();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Code lines are not shortened to fit, so the clip keeps a long one from running outside its
    // card.
    painter->setClipRect(card);
    QColor fill = selected  ? theme::withOpacity(accent, 0.12)
                  : hovered ? theme::withOpacity(primary, 0.04)
                            : QColor(Qt::transparent);
    theme::paintRoundedPanel(*painter, QRectF(card.adjusted(kInset, 0, -kInset, 0)), 6, fill);

    // Title line: symbol, file name, ":line", and the arrow of the selected card.
    const QRect title(card.left() + kCardPadX, card.top() + kTitleTop, card.width() - 2 * kCardPadX,
                      titleHeight());
    int x = title.left();
    painter->drawPixmap(
        x, title.top() + (title.height() - 9) / 2,
        icons::pixmap(u"doc.text.fill", selected ? accent : theme::named(NamedColor::blue, p), 9, ratio));
    x += 9 + 6;
    painter->setFont(cardTitleFont());
    painter->setPen(primary);
    // The name is measured so that the line number can follow it directly, 6 pixels further on.
    const int nameWidth = QFontMetrics(cardTitleFont()).horizontalAdvance(hit->fileName);
    painter->drawText(QRect(x, title.top(), nameWidth + 1, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      hit->fileName);
    x += nameWidth + 6;
    painter->setFont(codeFont());
    painter->setPen(selected ? accent : theme::text(TextStyle::secondary, p));
    painter->drawText(QRect(x, title.top(), title.right() - x, title.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(":") + QString::number(hit->line));
    if (selected)
        painter->drawPixmap(title.right() - 10, title.top() + (title.height() - 10) / 2,
                            icons::pixmap(u"arrow.right.circle.fill", accent, 10, ratio));

    // Code block: context before, the matching line with its marked runs, context after.
    int y = title.bottom() + 1 + kTitleBottom;
    const int lineHeight = codeLineHeight();
    const int textLeft = card.left() + kCardPadX + kNumberWidth + kNumberGap;
    const int textRight = card.right() - kCardPadX;
    // Draws at the current `y`, captured by reference, without moving it; `drawContext` moves on
    // by one row, while the matching line does so itself after its runs.
    auto drawNumber = [&](qint64 number) {
        painter->setFont(numberFont());
        painter->setPen(theme::text(TextStyle::tertiary, p));
        painter->drawText(QRect(card.left() + kCardPadX, y, kNumberWidth, lineHeight),
                          Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
    };
    auto drawContext = [&](const QString& text, qint64 number) {
        drawNumber(number);
        painter->setFont(codeFont());
        painter->setPen(theme::text(TextStyle::secondary, p));
        painter->drawText(QRect(textLeft, y, textRight - textLeft, lineHeight),
                          Qt::AlignLeft | Qt::AlignVCenter, text);
        y += lineHeight;
    };
    const qint64 before = hit->contextBefore.size();
    for (qsizetype k = 0; k < hit->contextBefore.size(); ++k)
        drawContext(hit->contextBefore[k], hit->line - before + k);

    // The tint goes down first, because the number and the runs are painted over it.
    painter->fillRect(QRect(card.left() + kCardPadX, y, card.width() - 2 * kCardPadX, lineHeight),
                      theme::withOpacity(accent, 0.08));
    drawNumber(hit->line);
    int runX = textLeft;
    // Runs are set side by side: "foo bar" searched for "BAR" gives a plain "foo " and a bold
    // "bar". Each is measured in its own weight, since bold text may be wider. The query is the
    // current one, so the marks follow the typing even before a new search starts.
    for (const HighlightRun& run : highlightRuns(hit->matchedLine, view->query())) {
        if (runX >= textRight) break;
        const QFont font = codeFont(run.isMatch ? QFont::Bold : QFont::Normal);
        const int width = QFontMetrics(font).horizontalAdvance(run.text);
        const QRect area(runX, y, width, lineHeight);
        if (run.isMatch) painter->fillRect(area, theme::withOpacity(accent, 0.15));
        painter->setFont(font);
        painter->setPen(run.isMatch ? accent : primary);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, run.text);
        runX += width;
    }
    y += lineHeight;

    for (qsizetype k = 0; k < hit->contextAfter.size(); ++k)
        drawContext(hit->contextAfter[k], hit->line + 1 + k);

    // `bottom()` is the last pixel row inside the card, the one `sizeHint` added for this line.
    theme::paintDivider(*painter, QRect(card.left() + kCardPadX, card.bottom(), card.width() - kCardPadX, 1),
                        p);
    painter->restore();
}

// ---- View --------------------------------------------------------------------------------------------

namespace {

QLabel* styledLabel(const QFont& font, TextStyle style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    theme::setTextStyle(*label, style);
    return label;
}

} // namespace

SearchResultsView::SearchResultsView(SearchState& searchState, QWidget* parent)
    : QWidget(parent), state(searchState), model_(new SearchResultsModel(searchState, this)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    // Empty state.
    auto* emptyPage = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(emptyPage);
    emptyLayout->setSpacing(8);
    auto* symbol = new QLabel(emptyPage);
    symbol->setPixmap(icons::pixmap(u"magnifyingglass", theme::text(TextStyle::quaternary, palette()), 28,
                                    devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignHCenter);
    empty = styledLabel(theme::systemFont(12), TextStyle::tertiary, emptyPage);
    empty->setAlignment(Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(symbol);
    emptyLayout->addWidget(empty);
    emptyLayout->addStretch(1);

    // Results: header, divider, cards.
    auto* resultsPage = new QWidget(this);
    count = styledLabel(theme::systemFont(11, QFont::Medium), TextStyle::secondary, resultsPage);
    forQuery = styledLabel(theme::systemFont(11), TextStyle::tertiary, resultsPage);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 6);
    header->setSpacing(6);
    header->addWidget(count);
    header->addWidget(forQuery);
    header->addStretch(1);
    list_ = new QListView(resultsPage);
    list_->setModel(model_);
    list_->setItemDelegate(new SearchResultCard(this));
    list_->setFrameShape(QFrame::NoFrame);
    // Selection and hover are kept in this class by hit id, so they stay with their hit when rows
    // are added; the list's own selection would be a second, competing one.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays out 200 rows at a time and returns to the event loop in between, so a long result list
    // does not freeze the window.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(200);
    // Without tracking, move events arrive only while a button is held and hovering would not
    // work.
    list_->setMouseTracking(true);
    list_->setFocusPolicy(Qt::NoFocus);
    // In a scroll area the viewport receives the mouse events, not the list itself.
    list_->viewport()->installEventFilter(this);
    auto* resultsLayout = new QVBoxLayout(resultsPage);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->setSpacing(0);
    resultsLayout->addLayout(header);
    resultsLayout->addWidget(theme::makeDivider(resultsPage));
    resultsLayout->addWidget(list_, 1);

    pages = new QStackedWidget(this);
    // The order matters: `follow` and `showsEmptyState` take index 0 as the empty page and 1 as
    // the results.
    pages->addWidget(emptyPage);
    pages->addWidget(resultsPage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages);

    lastQuery = state.searchQuery();
    // The model connected in its own constructor, earlier than this, so its rows are up to date by
    // the time this slot runs.
    connect(&state, &SearchState::searchChanged, this, &SearchResultsView::follow);
    follow();
}

const QString& SearchResultsView::query() const {
    return state.searchQuery();
}

void SearchResultsView::follow() {
    const QString& text = state.searchQuery();
    // Only a changed query drops the selection; further hits for the same query leave it alone.
    if (text != lastQuery) {
        lastQuery = text;
        selected.reset();
    }
    const auto& results = state.searchResults();
    // A search still running without hits keeps the results page, so "No results" appears only
    // once it has ended.
    const bool none = results.empty() && !state.isSearching();
    pages->setCurrentIndex(none ? 0 : 1);
    empty->setText(text.isEmpty() ? QStringLiteral("Search in project files")
                                  : QStringLiteral("No results for \"%1\"").arg(text));
    QString counted = QString::number(results.size()) + QStringLiteral(" results");
    if (state.searchResultsCapped()) counted += QStringLiteral(" (the first %1 shown)").arg(results.size());
    count->setText(counted);
    forQuery->setText(text.isEmpty() ? QString() : QStringLiteral("for \"%1\"").arg(text));
    forQuery->setVisible(!text.isEmpty());
    // The marked runs depend on the query, which can change while the rows stay the same, so the
    // model alone would not cause a repaint.
    list_->viewport()->update();
}

bool SearchResultsView::showsEmptyState() const {
    return pages->currentIndex() == 0;
}

QString SearchResultsView::emptyText() const {
    return empty->text();
}

QString SearchResultsView::headerText() const {
    // `isVisible` also needs every parent to be shown, so the query part is left out while the
    // empty page is in front or the window is hidden.
    return forQuery->isVisible() ? count->text() + QLatin1Char(' ') + forQuery->text() : count->text();
}

void SearchResultsView::clickRow(int row) {
    // A row out of range gives an invalid index and so a null hit, and nothing happens.
    const SearchResult* hit = model_->result(model_->index(row));
    if (!hit) return;
    const SearchResult chosen = *hit; // the state may replace its list while opening
    selected = chosen.id;
    list_->viewport()->update();
    state.openSearchResult(chosen);
    Q_EMIT resultOpened(chosen.fileURL, chosen.line);
}

bool SearchResultsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QModelIndex index = list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            const SearchResult* hit = model_->result(index);
            std::optional<QUuid> now = hit ? std::optional<QUuid>(hit->id) : std::nullopt;
            // Repaints only when the pointer reaches another card or empty space, not on every
            // move.
            if (now != hovered) {
                hovered = now;
                list_->viewport()->update();
            }
        } else if (event->type() == QEvent::Leave) {
            // Leaving the viewport brings no further move event, so the hover must be dropped
            // here.
            hovered.reset();
            list_->viewport()->update();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = list_->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && index.isValid()) clickRow(index.row());
        }
    }
    // The filter only watches: events go on to the list, which still needs them for its own
    // handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvarine
