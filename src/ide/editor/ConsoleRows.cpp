#include "ide/editor/ConsoleRows.h"

#include <QElapsedTimer>

namespace tolvarine {

namespace {

struct StyleRow {
    ConsoleRowStyle style;
    const char* marker;
    const char* removed; // every occurrence is removed from the shown text
    const char* icon;
};

constexpr StyleRow kStyles[] = {
#define TOLVARINE_CONSOLE_STYLE_ROW(name, marker, removed, icon)                                             \
    {ConsoleRowStyle::name, marker, removed, icon},
    TOLVARINE_CONSOLE_ROW_STYLES(TOLVARINE_CONSOLE_STYLE_ROW)
#undef TOLVARINE_CONSOLE_STYLE_ROW
};

const QString kNoNewline = QStringLiteral("[NO_NEWLINE]");
const QString kClear = QStringLiteral("[CLEAR_CONSOLE]");
constexpr int kFrameMilliseconds = 16;
// A frame's batch stops after this long, and the rest of the text waits for the next frame, so a flood
// of output never holds the window for more than about a frame: the rows made are then put into the view
// and as many old ones leave it, which costs about as much again.
constexpr qint64 kBatchMilliseconds = 4;

} // namespace

ConsoleRows::ConsoleRows(int rowLimit, QObject* parent)
    : QAbstractListModel(parent), limit(qMax(1, rowLimit)) {
    frame.setSingleShot(true);
    frame.setInterval(kFrameMilliseconds);
    connect(&frame, &QTimer::timeout, this, [this] {
        makeRows(kBatchMilliseconds);
        if (!incoming.isEmpty()) frame.start();
    });
}

QString ConsoleRows::droppedNotice(qint64 count, qint64 limit) {
    return QStringLiteral("[INFO] %1 earlier lines were dropped: the console keeps the last %2 lines.")
        .arg(count)
        .arg(limit);
}

StyledConsoleRow ConsoleRows::style(const QString& line) {
    for (const StyleRow& row : kStyles) {
        QLatin1String marker(row.marker);
        if (!line.startsWith(marker)) continue;
        StyledConsoleRow styled{row.style, line, QString::fromLatin1(row.icon)};
        if (*row.removed) styled.shownText.remove(QLatin1String(row.removed));
        if (row.style == ConsoleRowStyle::echo) styled.shownText = line.mid(2);
        return styled;
    }
    return {ConsoleRowStyle::plain, line, {}};
}

void ConsoleRows::take(QStringView text) {
    const qsizetype lines = text.count(QLatin1Char('\n'));
    if (lines >= limit && incomingLines > 0) {
        // The new text alone holds more lines than can be kept: what waited before it goes whole.
        dropped += incomingLines;
        incoming.resize(0); // keeps its room
        incomingLines = 0;
        tail.clear();
        carry.clear();
    }
    // Taken from the front as it grows at the back: with room for as much again, what waits is moved
    // back to the front once every many texts instead of at every one.
    if (const qsizetype wanted = incoming.size() + text.size(); incoming.capacity() < wanted + wanted / 2)
        incoming.reserve(2 * wanted);
    incoming += text;
    incomingLines += lines;
    // A backlog of up to half the limit again is let be, so that a flood does not cut it at every text.
    if (incomingLines <= qsizetype(limit) + limit / 2) return;
    // More lines wait than can be kept: the earliest go before they are ever made into rows, and with
    // them the row they would have ended.
    const qsizetype excess = incomingLines - limit;
    qsizetype cut = 0;
    for (qsizetype seen = 0; seen < excess; ++seen)
        cut = incoming.indexOf(QLatin1Char('\n'), cut) + 1;
    incoming.remove(0, cut);
    incomingLines = limit;
    tail.clear();
    carry.clear();
    dropped += excess;
}

void ConsoleRows::append(QStringView text) {
    if (text.isEmpty()) return;
    take(text);
    if (!frame.isActive()) frame.start();
}

void ConsoleRows::reset(const QString& text, qint64 droppedLines) {
    frame.stop();
    beginResetModel();
    incoming.clear();
    incomingLines = 0;
    tail.clear();
    carry.clear();
    heldText.clear();
    rowStarts.clear();
    firstRow = 0;
    shownRows = 0;
    dropped = droppedLines;
    showsDropped = dropped > 0;
    showsOpenRow = false;
    longest = 0;
    endResetModel();
    take(text);
    flush();
}

void ConsoleRows::takeLine(QStringView line, std::size_t batchRows, bool& cleared) {
    if (line == kClear || (line.startsWith(kNoNewline) && line.mid(kNoNewline.size()) == kClear)) {
        // The rows made before it in this batch go now; those shown go when the model is reset.
        if (rowStarts.size() > batchRows) {
            heldText.truncate(rowStarts[batchRows]);
            rowStarts.resize(batchRows);
        }
        carry.clear();
        cleared = true;
        return;
    }
    if (line.startsWith(kNoNewline)) {
        carry += line.toString().remove(kNoNewline);
        return;
    }
    rowStarts.push_back(heldText.size());
    if (!carry.isEmpty()) {
        heldText += carry;
        carry.clear();
    }
    heldText += line;
}

QStringView ConsoleRows::heldRow(std::size_t index) const {
    const std::size_t at = firstRow + index;
    const qsizetype begin = rowStarts[at];
    const qsizetype end = at + 1 < rowStarts.size() ? rowStarts[at + 1] : heldText.size();
    return QStringView(heldText).mid(begin, end - begin);
}

void ConsoleRows::compactRows() {
    if (firstRow == 0) return;
    if (firstRow == rowStarts.size()) {
        heldText.resize(0); // keeps its room
        rowStarts.clear();
        firstRow = 0;
        return;
    }
    const qsizetype gone = rowStarts[firstRow];
    if (gone < heldText.size() - gone) return; // the dropped text is the smaller part: it waits
    heldText.remove(0, gone);
    rowStarts.erase(rowStarts.begin(), rowStarts.begin() + qsizetype(firstRow));
    for (qsizetype& start : rowStarts)
        start -= gone;
    firstRow = 0;
}

QString ConsoleRows::openRow() const {
    QString open = carry;
    if (tail.startsWith(kNoNewline))
        open += QString(tail).remove(kNoNewline);
    else
        open += tail;
    return open;
}

void ConsoleRows::flush() {
    makeRows(-1);
}

void ConsoleRows::makeRows(qint64 budgetMilliseconds) {
    frame.stop();
    if (incoming.isEmpty()) return;
    // Every row held is shown when a batch begins: the rows made by this one follow them.
    const std::size_t batchRows = rowStarts.size();
    bool cleared = false;
    QElapsedTimer spent;
    spent.start();
    bool stopped = false;
    qsizetype start = 0;
    qsizetype taken = 0;
    for (qsizetype end = incoming.indexOf('\n'); end >= 0; end = incoming.indexOf('\n', start)) {
        const QStringView line = QStringView(incoming).mid(start, end - start);
        if (tail.isEmpty())
            takeLine(line, batchRows, cleared);
        else {
            tail += line;
            takeLine(tail, batchRows, cleared);
            tail.clear();
        }
        start = end + 1;
        if (budgetMilliseconds >= 0 && (++taken & 255) == 0 && spent.elapsed() >= budgetMilliseconds) {
            stopped = true;
            break;
        }
    }
    if (stopped) {
        // Whole lines are still waiting: no open row is shown until they are made.
        incoming.remove(0, start);
        incomingLines -= taken;
    } else {
        tail += QStringView(incoming).mid(start);
        incoming.resize(0); // keeps its room for the next texts
        incomingLines = 0;
    }

    if (cleared) {
        beginResetModel();
        firstRow = batchRows;
        shownRows = 0;
        dropped = 0;
        showsDropped = false;
        showsOpenRow = false;
        longest = 0;
        endResetModel();
    } else if (showsOpenRow) {
        // The open row is shown as the last row; it is made again below.
        const int last = rowCount() - 1;
        beginRemoveRows({}, last, last);
        showsOpenRow = false;
        endRemoveRows();
    }
    // Rows beyond the limit go, the earliest first: shown ones leave the model, new ones are never shown.
    if (const qsizetype excess = heldRows() - limit; excess > 0) {
        const qsizetype fromShown = qMin(excess, shownRows);
        if (fromShown > 0) {
            beginRemoveRows({}, firstHeldRow(), firstHeldRow() + int(fromShown) - 1);
            firstRow += std::size_t(fromShown);
            shownRows -= fromShown;
            endRemoveRows();
        }
        firstRow += std::size_t(excess - fromShown);
        dropped += excess;
    }
    compactRows();
    if (dropped > 0 && !showsDropped) {
        beginInsertRows({}, 0, 0);
        showsDropped = true;
        endInsertRows();
    } else if (showsDropped) {
        Q_EMIT dataChanged(index(0), index(0));
    }
    const int oldCount = rowCount();
    const qsizetype made = heldRows() - shownRows;
    QString open = stopped ? QString() : openRow();
    int added = int(made) + (open.isEmpty() ? 0 : 1);
    if (added > 0) {
        beginInsertRows({}, oldCount, oldCount + added - 1);
        for (qsizetype row = shownRows; row < heldRows(); ++row)
            longest = qMax(longest, int(heldRow(std::size_t(row)).size()));
        shownRows = heldRows();
        showsOpenRow = !open.isEmpty();
        if (showsOpenRow) longest = qMax(longest, int(open.size()));
        endInsertRows();
    }
    emit rowsFlushed();
}

int ConsoleRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : firstHeldRow() + int(shownRows) + (showsOpenRow ? 1 : 0);
}

QString ConsoleRows::rawRow(int row) const {
    if (showsDropped && row == 0) return droppedNotice(dropped, limit);
    const qsizetype held = row - firstHeldRow();
    if (held == shownRows) return openRow();
    return heldRow(std::size_t(held)).toString();
}

QString ConsoleRows::rowText(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return style(rawRow(row)).shownText;
}

QVariant ConsoleRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != StyleRole && role != IconRole && role != Qt::ToolTipRole)
        return {};
    StyledConsoleRow styled = style(rawRow(index.row()));
    switch (role) {
    case StyleRole:
        return int(styled.style);
    case IconRole:
        return styled.iconName;
    default:
        return styled.shownText;
    }
}

} // namespace tolvarine
