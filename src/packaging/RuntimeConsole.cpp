#include "packaging/RuntimeConsole.h"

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
    const qsizetype excess = qsizetype(rows.size()) - lineLimit;
    if (excess <= 0) return;
    // Every dropped row is complete (the open row is the last and the limit keeps at least one), so it
    // ends at one line end of the text.
    qsizetype cut = 0;
    for (qsizetype seen = 0; seen < excess; ++seen)
        cut = text_.indexOf(QLatin1Char('\n'), cut) + 1;
    text_.remove(0, cut);
    beginRemoveRows({}, 0, int(excess) - 1);
    rows.erase(rows.begin(), rows.begin() + excess);
    endRemoveRows();
    dropped += excess;
}

int RuntimeConsole::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant RuntimeConsole::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QString& line = rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole) return line;
    if (role == Qt::ForegroundRole) return lineColor(line);
    return {};
}

} // namespace tolvarine
