#pragma once
// The project search on a worker thread: every source file below the project folder (hidden folders and
// links to folders left out) is read and each line that holds the query, in any letter case, becomes a
// hit with two lines of context on each side. Hits reach the GUI thread in batches as they are found; a
// new search or cancel() ends the one under way. A search stops at its limit of hits, so a query that
// matches nearly every line of a large project neither floods the window nor fills the memory.

#include "ide/state/AppStateRecords.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tolvarine {

inline constexpr std::size_t kSearchResultLimit = 10000;

class ProjectSearch {
public:
    // Called on the context's thread with the hits found since the last call; `done` with the last call,
    // `capped` with it when the search stopped at its limit and more lines matched.
    using Delivery = std::function<void(std::vector<SearchResult> hits, bool done, bool capped)>;

    explicit ProjectSearch(QObject* context);
    ~ProjectSearch();
    ProjectSearch(const ProjectSearch&) = delete;
    ProjectSearch& operator=(const ProjectSearch&) = delete;

    void start(const QString& folder, const QString& query, Delivery delivery,
               std::size_t limit = kSearchResultLimit);
    // No further delivery of the search under way.
    void cancel();

    // The hits of one file's text; `lowerQuery` is the query in lower case.
    static std::vector<SearchResult> searchText(const QString& fileName, const QString& path,
                                                const QString& text, const QString& lowerQuery);

private:
    struct Job;
    QObject* context;
    std::shared_ptr<Job> job;
    std::thread worker;
};

} // namespace tolvarine
