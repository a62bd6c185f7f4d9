#pragma once
// The project search on a worker thread: every source file below the project folder (hidden folders and
// links to folders left out) is read and each line that holds the query, in any letter case, becomes a
// hit with two lines of context on each side. Hits reach the GUI thread in batches as they are found; a
// new search or cancel() ends the one under way.

#include "ide/state/AppStateRecords.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tolvarine {

class ProjectSearch {
public:
    // Called on the context's thread with the hits found since the last call; `done` with the last call.
    using Delivery = std::function<void(std::vector<SearchResult> hits, bool done)>;

    explicit ProjectSearch(QObject* context);
    ~ProjectSearch();
    ProjectSearch(const ProjectSearch&) = delete;
    ProjectSearch& operator=(const ProjectSearch&) = delete;

    void start(const QString& folder, const QString& query, Delivery delivery);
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
