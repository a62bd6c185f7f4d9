#pragma once
// The search tab of a window's bottom panel: the hits of the last project search, one card per
// matching line with its file, line number and two lines of context on each side, every occurrence of
// the query marked in the matching line. Cards are drawn as they scroll into view, so ten thousand hits
// cost no more than a screenful.
//
//   SearchResultsView(SearchState& searchState, QWidget* parent)
//   Reads the state's `searchResults`, `isSearching`, `searchResultsCapped` and `searchQuery` and
//   follows them at once (hits arrive in batches while a search runs). A click selects a card and calls
//   SearchState::openSearchResult, whose window opens the file and asks the editor to scroll to the
//   line. Editing the query re-marks the cards and drops the selection. With no hits it shows "Search in
//   project files", or "No results for "query"".
//
// Signals: resultOpened(fileURL, line) after a card was clicked and its hit handed to the state.

#include "ide/state/AppStateRecords.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace tolvarine {

class SearchState;

// The state's hits as a list; rows are appended while a search delivers its batches.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit SearchResultsModel(SearchState& searchState, QObject* parent = nullptr);
    const SearchResult* result(const QModelIndex& index) const;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void follow();
    SearchState& state;
    int shown = 0;
    QUuid firstId;
};

class SearchResultsView;

// Draws one card.
class SearchResultCard : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SearchResultCard(SearchResultsView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    SearchResultsView* view;
};

class SearchResultsView : public QWidget {
    Q_OBJECT
public:
    SearchResultsView(SearchState& searchState, QWidget* parent = nullptr);

    QListView& list() const { return *list_; }
    SearchResultsModel& model() const { return *model_; }
    bool showsEmptyState() const;
    QString emptyText() const;
    QString headerText() const;
    std::optional<QUuid> selectedId() const { return selected; }
    std::optional<QUuid> hoveredId() const { return hovered; }
    const QString& query() const;
    // A click on the card of a row.
    void clickRow(int row);

Q_SIGNALS:
    void resultOpened(const QString& fileURL, qint64 line);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    SearchState& state;
    SearchResultsModel* model_;
    QStackedWidget* pages;
    QLabel* empty;
    QLabel* count;
    QLabel* forQuery;
    QListView* list_;
    std::optional<QUuid> selected;
    std::optional<QUuid> hovered;
    QString lastQuery;
};

} // namespace tolvarine
