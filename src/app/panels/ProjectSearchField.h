#pragma once
// The project search field of a window's toolbar: it edits the state's `searchQuery`, searches the
// project on Return, offers a clear button while it holds text and, while it is empty, a menu of the
// recent searches (per user, newest first) with "Clear Recent Searches".
//
//   ProjectSearchField(SearchState& searchState, QWidget* parent)
//   Its width is the toolbar's 200 pixels. Typing only changes `searchQuery`; Return calls
//   SearchState::searchProject (which runs off the GUI thread, shows the search tab and records the query);
//   the clear button cancels a search under way and empties the query and the results.
//
// Signals: searchSubmitted(query) after a search was started from the field or from the recent menu.

#include <QWidget>

class QLineEdit;
class QMenu;
class QToolButton;

namespace tolvarine {

class SearchState;

class ProjectSearchField : public QWidget {
    Q_OBJECT
public:
    ProjectSearchField(SearchState& searchState, QWidget* parent = nullptr);

    QLineEdit& lineEdit() const { return *field; }
    QToolButton& clearButton() const { return *clear; }
    QToolButton& recentButton() const { return *recent; }
    // The recent-search menu as it is shown now (rebuilt before every showing).
    QMenu& recentMenu() const { return *menu; }
    bool recentSearchesCleared() const { return cleared; }

    void submit();
    void clearSearch();

Q_SIGNALS:
    void searchSubmitted(const QString& query);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void updateAccessory();
    void fillRecentMenu();

    SearchState& state;
    QLineEdit* field;
    QToolButton* clear;
    QToolButton* recent;
    QMenu* menu;
    bool cleared = false;
};

} // namespace tolvarine
