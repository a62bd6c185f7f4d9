/*
 * Runs one text search at a time on a worker thread and hands its hits in batches to the thread of
 * a context object. The worker walks the collected code files, gathers the hits of each through
 * searchText and posts them as queued calls. A Job shared by the worker and the posted calls
 * carries the cancel flag, so a batch still in the queue when the search is cancelled is dropped.
 * Starting a search first ends the previous one, as does destroying the object.
 */
#include "ide/state/ProjectSearch.h"

#include "ide/state/DocumentManager.h"
#include "ide/state/FileStore.h"

#include <QMetaObject>
#include <chrono>

namespace tolvarine {

struct ProjectSearch::Job {
    std::atomic<bool> cancelled{false};
};

namespace {

constexpr int kContextLines = 2;
// Hits found within this time go to the GUI thread together, so a flood of hits costs few repaints.
constexpr auto kBatchInterval = std::chrono::milliseconds(30);

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

} // namespace

ProjectSearch::ProjectSearch(QObject* context) : context(context) {}

ProjectSearch::~ProjectSearch() {
    cancel();
}

void ProjectSearch::cancel() {
    // The flag is set before the join, otherwise the join would wait for the whole search.
    // Resetting the job drops only this reference; calls still queued hold their own and see the
    // flag.
    if (job) job->cancelled.store(true);
    if (worker.joinable()) worker.join();
    job.reset();
}

std::vector<SearchResult> ProjectSearch::searchText(const QString& fileName, const QString& path,
                                                    const QString& text, const QString& lowerQuery) {
    std::vector<SearchResult> hits;
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    // For a query of plain letters, comparing without case is the same as lower-casing every line.
    const bool ascii = isAscii(lowerQuery);
    const qsizetype count = lines.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QStringView line = lines[i];
        const bool match = ascii ? line.contains(lowerQuery, Qt::CaseInsensitive)
                                 : line.toString().toLower().contains(lowerQuery);
        if (!match) continue;
        SearchResult hit;
        hit.fileName = fileName;
        hit.fileURL = path;
        hit.line = i + 1;
        hit.matchedLine = line.toString();
        // Context is clipped at both ends of the file: in a file of 4 lines, a hit at index 1 gets
        // one line before and two after.
        for (qsizetype k = std::max<qsizetype>(0, i - kContextLines); k < i; ++k)
            hit.contextBefore << lines[k].toString();
        for (qsizetype k = i + 1; k <= std::min(i + kContextLines, count - 1); ++k)
            hit.contextAfter << lines[k].toString();
        hits.push_back(std::move(hit));
    }
    return hits;
}

void ProjectSearch::start(const QString& folder, const QString& query, Delivery delivery, std::size_t limit) {
    cancel();
    job = std::make_shared<Job>();
    // Shared, so that every queued batch calls the same function object instead of a copy of it.
    auto shared = std::make_shared<Delivery>(std::move(delivery));
    worker = std::thread([job = job, folder, lowerQuery = query.toLower(), shared, context = context, limit] {
        auto deliver = [&](std::vector<SearchResult> hits, bool done, bool capped) {
            QMetaObject::invokeMethod(
                context,
                [job, shared, hits = std::move(hits), done, capped]() mutable {
                    if (!job->cancelled.load()) (*shared)(std::move(hits), done, capped);
                },
                Qt::QueuedConnection);
        };
        std::vector<SearchResult> pending;
        std::size_t found = 0;
        bool capped = false;
        // Set back by one interval so that the first hits go out without waiting.
        auto lastDelivery = std::chrono::steady_clock::now() - kBatchInterval;
        for (const auto& [name, path] : DocumentManager::collectCodeFiles(folder, &job->cancelled)) {
            if (job->cancelled.load()) return;
            auto text = readTextFile(path);
            if (!text) continue;
            auto hits = searchText(name, path, *text, lowerQuery);
            // With a limit of 10, 8 found and 5 new hits, 2 are kept and the search ends as
            // capped. Reaching the limit exactly does not cap; only a further hit does. So found
            // never exceeds limit and the subtraction cannot wrap.
            if (found + hits.size() > limit) {
                hits.resize(limit - found);
                capped = true;
            }
            found += hits.size();
            std::move(hits.begin(), hits.end(), std::back_inserter(pending));
            if (capped) break;
            auto now = std::chrono::steady_clock::now();
            if (!pending.empty() && now - lastDelivery >= kBatchInterval) {
                deliver(std::move(pending), false, false);
                pending.clear();
                lastDelivery = now;
            }
        }
        // Sent even with nothing pending, since this call carries done. A cancelled search sends
        // none, so whoever cancels must reset its own state.
        if (!job->cancelled.load()) deliver(std::move(pending), true, capped);
    });
}

} // namespace tolvarine
