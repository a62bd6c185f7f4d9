#pragma once
// The runs of a search hit's line: the text between occurrences of the query (plain) and the
// occurrences themselves (match), compared without letter case, never overlapping, in the line's own
// letters. Together the runs cover the line exactly once.

#include <QString>
#include <vector>

namespace tolvarine {

struct HighlightRun {
    QString text;
    bool isMatch = false;
    friend bool operator==(const HighlightRun&, const HighlightRun&) = default;
};

std::vector<HighlightRun> highlightRuns(const QString& line, const QString& query);

} // namespace tolvarine
