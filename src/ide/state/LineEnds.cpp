#include "ide/state/LineEnds.h"

#include <QList>
#include <algorithm>

namespace tolvarine {

namespace {

QStringView firstLineEnd(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) return u"\n";
        if (text[i] == QLatin1Char('\r'))
            return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? QStringView(u"\r\n")
                                                                           : QStringView(u"\r");
    }
    return u"\n";
}

} // namespace

QString asDocumentHolds(const QString& text) {
    if (!text.contains(QLatin1Char('\r'))) return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString withLineEndsOf(const QString& original, const QString& edited) {
    if (!original.contains(QLatin1Char('\r')) || edited.contains(QLatin1Char('\r'))) return edited;
    // The stretch both begin with, walked in step: `o` in the original, `e` in the edited text, where one
    // "\r\n" or "\r" of the original stands for one "\n".
    const qsizetype oSize = original.size(), eSize = edited.size();
    qsizetype o = 0, e = 0;
    while (o < oSize && e < eSize) {
        const QChar c = original[o];
        if (c == QLatin1Char('\r')) {
            if (edited[e] != QLatin1Char('\n')) break;
            o += o + 1 < oSize && original[o + 1] == QLatin1Char('\n') ? 2 : 1;
        } else {
            if (edited[e] != c) break;
            ++o;
        }
        ++e;
    }
    // The stretch both end with, no further back than the first.
    qsizetype oEnd = oSize, eEnd = eSize;
    while (oEnd > o && eEnd > e) {
        const QChar c = original[oEnd - 1];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (edited[eEnd - 1] != QLatin1Char('\n')) break;
            const qsizetype width =
                c == QLatin1Char('\n') && oEnd - 2 >= o && original[oEnd - 2] == QLatin1Char('\r') ? 2 : 1;
            oEnd -= width;
        } else {
            if (edited[eEnd - 1] != c) break;
            --oEnd;
        }
        --eEnd;
    }
    QString middle = edited.mid(e, eEnd - e);
    const QStringView end = firstLineEnd(original);
    if (end != u"\n") middle.replace(QLatin1Char('\n'), end.toString());
    // A lone "\r" that meets a "\n" where the stretches join would read as one line end: rare enough (a file
    // of mixed line ends) to take the first line end's kind throughout instead.
    const QChar after = !middle.isEmpty() ? middle.front() : oEnd < oSize ? original[oEnd] : QChar();
    const bool joinsAtStart = o > 0 && original[o - 1] == QLatin1Char('\r') && after == QLatin1Char('\n');
    const bool joinsAtEnd =
        middle.endsWith(QLatin1Char('\r')) && oEnd < oSize && original[oEnd] == QLatin1Char('\n');
    if (joinsAtStart || joinsAtEnd) {
        QString out = edited;
        if (end != u"\n") out.replace(QLatin1Char('\n'), end.toString());
        return out;
    }
    return original.left(o) + middle + original.sliced(oEnd);
}

ChangedLines changedLines(QStringView before, QStringView after) {
    const QList<QStringView> a = before.split(QLatin1Char('\n'));
    const QList<QStringView> b = after.split(QLatin1Char('\n'));
    ChangedLines c{0, 0, a.size(), b.size()};
    const qsizetype shorter = std::min(a.size(), b.size());
    while (c.head < shorter && a[c.head] == b[c.head])
        ++c.head;
    while (c.head + c.tail < shorter && a[a.size() - 1 - c.tail] == b[b.size() - 1 - c.tail])
        ++c.tail;
    return c;
}

std::int64_t lineAfterChange(std::int64_t line, const ChangedLines& change) {
    if (line <= change.head) return line;
    if (line > change.before - change.tail) return line + (change.after - change.before);
    const std::int64_t last = std::max<std::int64_t>(change.head + 1, change.after - change.tail);
    return std::clamp<std::int64_t>(std::min<std::int64_t>(line, last), 1,
                                    std::max<qsizetype>(1, change.after));
}

std::optional<std::int64_t> lineBeforeChange(std::int64_t line, const ChangedLines& change) {
    if (line <= change.head) return line;
    if (line > change.after - change.tail) return line - (change.after - change.before);
    const std::int64_t lastBefore = change.before - change.tail;
    if (lastBefore <= change.head) return std::nullopt;
    return std::min(line, lastBefore);
}

std::vector<std::int64_t> matchedLines(QStringView before, QStringView after) {
    // Beyond this many cells (lines before times lines after, inside the change) the table would cost
    // more than the answer is worth.
    constexpr qsizetype kMaxCells = qsizetype(1) << 22;
    const QList<QStringView> a = before.split(QLatin1Char('\n'));
    const QList<QStringView> b = after.split(QLatin1Char('\n'));
    const ChangedLines c = changedLines(before, after);
    std::vector<std::int64_t> map(std::size_t(a.size()) + 1, 0);
    for (qsizetype line = 1; line <= a.size(); ++line)
        if (line <= c.head || line > c.before - c.tail) map[std::size_t(line)] = lineAfterChange(line, c);
    const qsizetype n = c.before - c.head - c.tail, m = c.after - c.head - c.tail;
    if (n <= 0 || m <= 0) return map;
    if (n * m > kMaxCells) {
        for (qsizetype line = c.head + 1; line <= c.head + n; ++line)
            map[std::size_t(line)] = lineAfterChange(line, c);
        return map;
    }
    // The table of common run lengths of the two middles' suffixes, then one walk from the top.
    std::vector<std::uint32_t> runs(std::size_t((n + 1) * (m + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> std::uint32_t& {
        return runs[std::size_t(i * (m + 1) + j)];
    };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) =
                a[c.head + i] == b[c.head + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (a[c.head + i] == b[c.head + j]) {
            map[std::size_t(c.head + i + 1)] = c.head + j + 1;
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return map;
}

} // namespace tolvarine
