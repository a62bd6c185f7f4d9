#pragma once
// In-page search of a shown guide: every occurrence of a term, ignoring letter case, counted at every
// starting position (so "aa" occurs twice in "aaa"), found within one paragraph at a time. The marks
// are drawn over the page as extra selections, so the page itself never changes.

#include <QList>
#include <QString>
#include <QTextEdit>

class QTextDocument;

namespace tolvarine {

// The start and length of each occurrence in document positions, in document order.
struct SearchMatch {
    int position = 0;
    int length = 0;
};
QList<SearchMatch> findAllMatches(const QTextDocument& document, QString term);

// The marks of a search: pale yellow, the current one amber, black text.
QList<QTextEdit::ExtraSelection> searchMarks(QTextDocument* document, const QList<SearchMatch>& matches,
                                             int currentIndex);

// The next or previous index, wrapping around; 0 for an empty list.
int wrappedIndex(int index, int step, int count);

} // namespace tolvarine
