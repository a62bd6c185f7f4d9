#include "packaging/RuntimeConsole.h"

#include "platform/ConsoleBounds.h"
#include "platform/LineFeeds.h"
#include "ui/Theme.h"

namespace tolvarine {

QColor RuntimeConsole::lineColor(const QString& line) {
    if (line.startsWith(QLatin1String("[ERROR]"))) return theme::named(NamedColor::red, true);
    if (line.startsWith(QLatin1String("---"))) return theme::named(NamedColor::green, true);
    if (line.startsWith(QLatin1String("> "))) return theme::named(NamedColor::teal, true);
    return Qt::white;
}

QStringList RuntimeConsole::lines() const {
    return QStringList(rows.begin(), rows.end());
}

void RuntimeConsole::append(const QStringList& pieces) {
    std::vector<QString> added;
    QString last = open;
    for (const QString& piece : pieces) {
        text_ += piece;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = piece.indexOf(QLatin1Char('\n'), start);
            if (end < 0) {
                last += QStringView(piece).mid(start);
                break;
            }
            last += QStringView(piece).mid(start, end - start);
            // A line end always ends a row: an empty one is a blank line of the program's.
            added.push_back(std::move(last));
            last.clear();
            start = end + 1;
        }
    }
    if (!last.isEmpty()) added.push_back(last);
    for (const QString& row : added)
        longest = qMax(longest, row.size());
    auto next = added.begin();
    // The open last row grows in place (or becomes complete) before new rows follow it.
    if (!open.isEmpty() && next != added.end()) {
        rows.back() = std::move(*next++);
        Q_EMIT dataChanged(index(int(rows.size()) - 1), index(int(rows.size()) - 1));
    }
    if (next != added.end()) {
        const int first = int(rows.size());
        beginInsertRows({}, first, first + int(added.end() - next) - 1);
        rows.insert(rows.end(), std::make_move_iterator(next), std::make_move_iterator(added.end()));
        endInsertRows();
    }
    open = std::move(last);
    dropEarliestRows();
}

void RuntimeConsole::dropEarliestRows() {
    qsizetype excess = qsizetype(rows.size()) - lineLimit;
    // Every dropped row is complete (the open row is the last and the limit keeps at least one), so it
    // ends at one line end of the text.
    qsizetype cut = 0;
    for (qsizetype seen = 0; seen < excess; ++seen)
        cut = text_.indexOf(QLatin1Char('\n'), cut) + 1;
    // Then as many more as the characters ask for; the newest row may lose its beginning.
    if (text_.size() - cut > characterLimit) {
        const QStringView kept = QStringView(text_).mid(cut);
        const auto more = qsizetype(
            consoleCutLength({kept.utf16(), std::size_t(kept.size())}, std::size_t(characterLimit)));
        excess = qMax<qsizetype>(0, excess) +
                 qsizetype(countLineFeeds(QStringView(text_).mid(cut, more).utf16(), std::size_t(more)));
        cut += more;
    }
    if (cut == 0) return;
    // Characters of a row that stays, cut at its beginning.
    const qsizetype partial = cut - (text_.lastIndexOf(QLatin1Char('\n'), cut - 1) + 1);
    text_.remove(0, cut);
    if (excess > 0) {
        beginRemoveRows({}, 0, int(excess) - 1);
        rows.erase(rows.begin(), rows.begin() + excess);
        endRemoveRows();
        dropped += excess;
    }
    if (partial > 0 && !rows.empty()) {
        rows.front().remove(0, partial);
        if (rows.size() == 1 && !open.isEmpty()) open = rows.front();
        Q_EMIT dataChanged(index(0), index(0));
    }
}

int RuntimeConsole::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant RuntimeConsole::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QString& line = rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        const auto shown =
            qsizetype(consoleShownLength({QStringView(line).utf16(), std::size_t(line.size())}));
        if (shown == line.size()) return line;
        return line.left(shown) + QString::fromStdString(consoleCutNote(std::size_t(line.size() - shown)));
    }
    if (role == Qt::ForegroundRole) return lineColor(line);
    return {};
}

} // namespace tolvarine
