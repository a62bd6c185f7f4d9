#include "app/panels/SearchHighlight.h"

namespace tolvarine {

std::vector<HighlightRun> highlightRuns(const QString& line, const QString& query) {
    std::vector<HighlightRun> runs;
    const QString lowerQuery = query.toLower();
    if (lowerQuery.isEmpty()) {
        if (!line.isEmpty()) runs.push_back({line, false});
        return runs;
    }
    // Lower-case the line one character at a time, remembering where each lowered unit came from, so
    // that a character whose lower-case form has another length still maps back into the line.
    QString lowered;
    std::vector<qsizetype> origin; // lowered unit -> index of its character in `line`
    lowered.reserve(line.size());
    origin.reserve(line.size());
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype width = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QString piece = line.mid(i, width).toLower();
        lowered += piece;
        origin.insert(origin.end(), static_cast<std::size_t>(piece.size()), i);
        i += width;
    }
    // The index in `line` where the lowered unit `at` begins its character, or the end of the line.
    auto startOf = [&](qsizetype at) { return at < lowered.size() ? origin[at] : line.size(); };
    // A match that ends inside a character's lowered form takes the whole character.
    auto endOf = [&](qsizetype at) {
        if (at >= lowered.size()) return line.size();
        if (at > 0 && origin[at] == origin[at - 1]) {
            qsizetype next = at;
            while (next < lowered.size() && origin[next] == origin[at - 1])
                ++next;
            return startOf(next);
        }
        return origin[at];
    };
    qsizetype plainFrom = 0;  // in `line`
    qsizetype searchFrom = 0; // in `lowered`
    while (true) {
        const qsizetype found = lowered.indexOf(lowerQuery, searchFrom);
        if (found < 0) break;
        const qsizetype start = std::max(startOf(found), plainFrom);
        const qsizetype end = endOf(found + lowerQuery.size());
        searchFrom = found + lowerQuery.size();
        if (end <= start) continue;
        if (start > plainFrom) runs.push_back({line.mid(plainFrom, start - plainFrom), false});
        runs.push_back({line.mid(start, end - start), true});
        plainFrom = end;
    }
    if (plainFrom < line.size()) runs.push_back({line.mid(plainFrom), false});
    return runs;
}

} // namespace tolvarine
