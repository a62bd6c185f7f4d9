/*
 * Keeps the state of a project search for the views and drives the worker search behind it. A new
 * search resets the result fields, shows the search panel, records the query and then starts the
 * worker, whose batches are appended to the results and announced through searchChanged.
 */
#include "ide/state/SearchState.h"

#include "ide/state/OpenProject.h"
#include "ide/state/ProjectSearch.h"
#include "ide/state/WindowLayout.h"

#include <QSettings>
#include <iterator>

namespace tolvarine {

namespace {

constexpr int kRecentSearchLimit = 10;
const QString kRecentSearchesKey = QStringLiteral("recentSearches");

} // namespace

SearchState::SearchState(OpenProject& project, WindowLayout& layout, AppSettings& settings,
                         std::function<void(const SearchResult&)> openResult)
    : project(project), layout(layout), settings(settings), openResult(std::move(openResult)),
      search(std::make_unique<ProjectSearch>(this)) {}

// Defined here because the unique pointer needs the complete ProjectSearch, which the header only
// declares. Its destruction joins the worker.
SearchState::~SearchState() = default;

void SearchState::searchProject(const QString& query) {
    if (query.isEmpty() || project.projectURL().isEmpty()) {
        cancelSearch();
        setSearchResults({});
        setSearchResultsCapped(false);
        return;
    }
    setIsSearching(true);
    setSearchResults({});
    setSearchResultsCapped(false);
    layout.setBottomPanel(BottomPanel::search);
    auto defaults = settings.userDefaults();
    QStringList recent = defaults->value(kRecentSearchesKey).toStringList();
    // Removing before prepending moves a repeated query to the front: b, a becomes a, b after
    // searching a. Queries differing in case stay separate entries.
    recent.removeAll(query);
    recent.prepend(query);
    while (recent.size() > kRecentSearchLimit)
        recent.removeLast();
    defaults->setValue(kRecentSearchesKey, recent);
    search->start(project.projectURL(), query,
                  [this](std::vector<SearchResult> hits, bool done, bool capped) {
                      if (!hits.empty()) {
                          // Appends in place, since the setter would replace the earlier batches;
                          // the signal therefore has to be emitted by hand.
                          std::move(hits.begin(), hits.end(), std::back_inserter(fields.searchResults));
                          Q_EMIT searchChanged();
                      }
                      if (done) {
                          // Set before the search is marked as ended, so a listener reacting to
                          // the end already sees the right value.
                          setSearchResultsCapped(capped);
                          setIsSearching(false);
                      }
                  });
}

void SearchState::cancelSearch() {
    // A cancelled search makes no final delivery, so the flag is cleared here. Hits that already
    // arrived stay.
    search->cancel();
    setIsSearching(false);
}

QStringList SearchState::recentSearches() const {
    return settings.userDefaults()->value(kRecentSearchesKey).toStringList();
}

void SearchState::clearRecentSearches() {
    settings.userDefaults()->remove(kRecentSearchesKey);
}

void SearchState::openSearchResult(const SearchResult& result) {
    if (result.fileURL.isEmpty()) return;
    openResult(result);
}

} // namespace tolvarine
