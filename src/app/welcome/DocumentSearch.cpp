/*
 * Finds a term in a text document and turns the hits into coloured selections for a text edit to
 * show. `findAllMatches` yields the positions, `searchMarks` builds marks from them for the same,
 * unchanged document, and `wrappedIndex` moves the current index.
 */
#include "app/welcome/DocumentSearch.h"

#include <QTextBlock>
#include <QTextDocument>

namespace tolvarine {

QList<SearchMatch> findAllMatches(const QTextDocument& document, QString term) {
    // Block text holds no line feeds, so they are dropped: "ab\ncd" is searched as "abcd".
    term.remove(QLatin1Char('\n'));
    QList<SearchMatch> matches;
    if (term.isEmpty()) return matches;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(term, at + 1, Qt::CaseInsensitive))
            matches.append({block.position() + int(at), int(term.size())});
    }
    return matches;
}

QList<QTextEdit::ExtraSelection> searchMarks(QTextDocument* document, const QList<SearchMatch>& matches,
                                             int currentIndex) {
    QList<QTextEdit::ExtraSelection> marks;
    marks.reserve(matches.size());
    for (int i = 0; i < matches.size(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(document);
        mark.cursor.setPosition(matches[i].position);
        mark.cursor.setPosition(matches[i].position + matches[i].length, QTextCursor::KeepAnchor);
        mark.format.setBackground(QColor(i == currentIndex ? 0xf59e0b : 0xfde68a));
        mark.format.setForeground(QColor(0, 0, 0));
        marks.append(mark);
    }
    return marks;
}

int wrappedIndex(int index, int step, int count) {
    if (count <= 0) return 0;
    // The second remainder handles negative sums: index 0, step -1, count 5 gives -1, then 4.
    return ((index + step) % count + count) % count;
}

} // namespace tolvarine
