#pragma once
// The project search of a main window: the query, the hits as they arrive, whether a search is under way,
// and the recent queries. The search field and the search results take this and nothing else of the
// window; the window (AppState) owns it and opens the file of a chosen hit. GUI thread, like the window;
// the search itself reads the files on a worker thread (ProjectSearch).

#include "ide/state/AppSettings.h"
#include "ide/state/AppStateRecords.h"
#include "ide/state/StateFields.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace tolvarine {

class ProjectSearch;
class OpenProject;
class WindowLayout;

// Lists of hits have no equality: every assignment of them announces.
inline bool fieldEquals(const std::vector<SearchResult>&, const std::vector<SearchResult>&) {
    return false;
}

// X(type, field, setter, default)
#define TOLVARINE_SEARCH_FIELDS(X)                                                                           \
    X(QString, searchQuery, setSearchQuery, QString())                                                       \
    X(std::vector<SearchResult>, searchResults, setSearchResults, {})                                        \
    X(bool, isSearching, setIsSearching, false)                                                              \
    /* The last search stopped at kSearchResultLimit hits: there are more than it shows. */                  \
    X(bool, searchResultsCapped, setSearchResultsCapped, false)

class SearchState : public QObject {
    Q_OBJECT
public:
    // Searches the folder of `project` and shows its hits in the bottom panel of `layout`; `openResult`
    // brings a hit's file into the editor at its line. All three are the window's and outlive the state.
    SearchState(OpenProject& project, WindowLayout& layout, AppSettings& settings,
                std::function<void(const SearchResult&)> openResult);
    ~SearchState() override;

#define TOLVARINE_SEARCH_ACCESSORS(type, name, setter, fallback)                                             \
    TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, searchChanged)
    TOLVARINE_SEARCH_FIELDS(TOLVARINE_SEARCH_ACCESSORS)
#undef TOLVARINE_SEARCH_ACCESSORS

    // Searches on a worker thread; hits arrive in `searchResults` file by file until `isSearching` ends.
    void searchProject(const QString& query);
    void cancelSearch();
    void openSearchResult(const SearchResult& result);
    QStringList recentSearches() const;
    void clearRecentSearches();

Q_SIGNALS:
    void searchChanged();

private:
    struct Fields {
#define TOLVARINE_SEARCH_MEMBER(type, name, setter, fallback) type name = fallback;
        TOLVARINE_SEARCH_FIELDS(TOLVARINE_SEARCH_MEMBER)
#undef TOLVARINE_SEARCH_MEMBER
    };
    Fields fields;
    OpenProject& project;
    WindowLayout& layout;
    AppSettings& settings;
    std::function<void(const SearchResult&)> openResult;
    std::unique_ptr<ProjectSearch> search;
};

} // namespace tolvarine
