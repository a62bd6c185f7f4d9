#include "ide/editor/ConsoleRows.h"

#include "platform/ConsoleBounds.h"
#include "platform/LineFeeds.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>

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
// Characters of a console text whose memory is a mapping of its own, on huge pages.
constexpr std::size_t kMappedChars = std::size_t{3} << 20;

} // namespace

void ConsoleRows::Text::append(QStringView text) {
    const auto added = std::size_t(text.size());
    if (added == 0) return;
    const std::size_t room = bytes.size() / sizeof(char16_t);
    if (end + added > room) {
        const std::size_t kept = end - begin;
        // Moved to the front when that leaves an eighth of the room free, otherwise into twice the room:
        // a buffer that slides through its room touches all of it, and memory touched for the first
        // time costs more than moving what is kept.
        if (begin > 0) {
            std::memmove(chars(), chars() + begin, kept * sizeof(char16_t));
            begin = 0;
            end = kept;
        }
        if (kept + added > room - room / 8) {
            // Past a few pages straight to a size that is mapped on huge pages (see ByteBuffer).
            std::size_t wanted = 2 * (kept + added);
            if (wanted > kMappedChars / 16) wanted = std::max(wanted, kMappedChars);
            bytes.resize(std::max<std::size_t>(wanted, 4096) * sizeof(char16_t));
        }
    }
    std::memcpy(chars() + end, text.utf16(), added * sizeof(char16_t));
    end += added;
}

void ConsoleRows::Text::dropFront(qsizetype count) {
    begin += std::size_t(std::min(count, size()));
    if (begin == end) begin = end = 0;
}

void ConsoleRows::Text::truncate(qsizetype count) {
    if (count < size()) end = begin + std::size_t(std::max<qsizetype>(count, 0));
}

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
    const auto lines = qsizetype(countLineFeeds(text.utf16(), std::size_t(text.size())));
    if (lines >= limit && incomingLines > 0) {
        // The new text alone holds more lines than can be kept: what waited before it goes whole.
        dropped += incomingLines;
        incoming.clear();
        incomingLines = 0;
        tail.clear();
        carry.clear();
    }
    incoming.append(text);
    incomingLines += lines;
    if (incomingLines <= qsizetype(limit)) return;
    // More lines wait than can be kept: the earliest go before they are ever made into rows, and with
    // them the row they would have ended.
    const qsizetype excess = incomingLines - limit;
    incoming.dropFront(
        qsizetype(afterLineFeeds(incoming.data(), std::size_t(incoming.size()), std::size_t(excess))));
    incomingLines = limit;
    tail.clear();
    carry.clear();
    dropped += excess;
}

void ConsoleRows::boundIncomingCharacters() {
    const std::size_t cut =
        consoleCutLength({incoming.data(), std::size_t(incoming.size())}, kConsoleCharacterLimit);
    if (cut == 0) return;
    const auto lines = qsizetype(countLineFeeds(incoming.data(), cut));
    incoming.dropFront(qsizetype(cut));
    incomingLines -= lines;
    dropped += lines;
    // The row they began is gone, or lost its beginning.
    tail.clear();
    carry.clear();
}

// A text that grows without a line end (an open row, "[NO_NEWLINE]" pieces) keeps its newest characters.
void ConsoleRows::boundOpen(QString& text) {
    if (text.size() > qsizetype(kConsoleCharacterLimit))
        text.remove(0, text.size() - qsizetype(kConsoleCharacterLimit));
}

void ConsoleRows::append(QStringView text) {
    if (text.isEmpty()) return;
    take(text);
    boundIncomingCharacters();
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
    boundIncomingCharacters();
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
        boundOpen(carry);
        return;
    }
    rowStarts.push_back(heldText.size());
    if (!carry.isEmpty()) {
        heldText.append(carry);
        carry.clear();
    }
    heldText.append(line);
    heldText.append(u"\n");
}

QStringView ConsoleRows::heldRow(std::size_t index) const {
    const std::size_t at = firstRow + index;
    const qsizetype begin = rowStarts[at];
    const qsizetype end = at + 1 < rowStarts.size() ? rowStarts[at + 1] : heldText.size();
    return heldText.view().mid(begin, end - begin - 1); // without its line feed
}

void ConsoleRows::compactRows() {
    if (firstRow == 0) return;
    if (firstRow == rowStarts.size()) {
        heldText.clear();
        rowStarts.clear();
        firstRow = 0;
        return;
    }
    const qsizetype gone = rowStarts[firstRow];
    heldText.dropFront(gone);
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
    // Plain lines (no open row before them, no marker) are rows as they stand: a run of them is copied
    // into heldText at once, line feeds and all.
    qsizetype plainFrom = -1;
    auto copyPlain = [&] {
        if (plainFrom < 0) return;
        heldText.append(incoming.view().mid(plainFrom, start - plainFrom));
        plainFrom = -1;
    };
    const char16_t* const text = incoming.data();
    const qsizetype size = incoming.size();
    for (qsizetype end = start; end < size; ++end) {
        if (text[end] != u'\n') continue;
        const QStringView line(text + start, end - start);
        if (tail.isEmpty() && carry.isEmpty() && (line.isEmpty() || line.front() != u'[')) {
            if (plainFrom < 0) plainFrom = start;
            rowStarts.push_back(heldText.size() + (start - plainFrom));
        } else {
            copyPlain();
            if (tail.isEmpty())
                takeLine(line, batchRows, cleared);
            else {
                tail += line;
                takeLine(tail, batchRows, cleared);
                tail.clear();
            }
        }
        start = end + 1;
        if (budgetMilliseconds >= 0 && (++taken & 255) == 0 && spent.elapsed() >= budgetMilliseconds) {
            stopped = true;
            break;
        }
    }
    copyPlain();
    if (stopped) {
        // Whole lines are still waiting: no open row is shown until they are made.
        incoming.dropFront(start);
        incomingLines -= taken;
    } else {
        tail += incoming.view().mid(start);
        boundOpen(tail);
        incoming.clear(); // keeps its room for the next texts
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
    // Rows beyond the limits go, the earliest first: shown ones leave the model, new ones are never shown.
    // The characters held bound them too; the newest row alone may be longer, and then loses its start.
    qsizetype excess = qMax<qsizetype>(0, heldRows() - limit);
    for (qsizetype chars = heldRows() > excess ? heldText.size() - rowStarts[firstRow + std::size_t(excess)]
                                               : 0;
         chars > qsizetype(kConsoleCharacterLimit) && heldRows() - excess > 1; ++excess)
        chars = heldText.size() - rowStarts[firstRow + std::size_t(excess) + 1];
    if (excess > 0) {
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
    if (heldRows() == 1) {
        qsizetype& start = rowStarts[firstRow];
        if (const qsizetype over = heldText.size() - start - qsizetype(kConsoleCharacterLimit); over > 0) {
            start += over;
            if (shownRows == 1) Q_EMIT dataChanged(index(firstHeldRow()), index(firstHeldRow()));
        }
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
        // As wide as the longest row is shown (a long row is cut, see data).
        const auto shownWidth = [](qsizetype size) {
            return int(qMin(size, qsizetype(kConsoleRowDisplayLimit) + 40));
        };
        for (qsizetype row = shownRows; row < heldRows(); ++row)
            longest = qMax(longest, shownWidth(heldRow(std::size_t(row)).size()));
        shownRows = heldRows();
        showsOpenRow = !open.isEmpty();
        if (showsOpenRow) longest = qMax(longest, shownWidth(open.size()));
        endInsertRows();
    }
    emit rowsFlushed();
}

qsizetype ConsoleRows::keptCharacters() const {
    const qsizetype rows = heldRows() > 0 ? heldText.size() - rowStarts[firstRow] : 0;
    return rows + incoming.size() + tail.size() + carry.size();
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

QString ConsoleRows::keptText(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    return style(rawRow(row)).shownText;
}

QString ConsoleRows::shown(const QString& text) {
    const auto length = qsizetype(consoleShownLength({QStringView(text).utf16(), std::size_t(text.size())}));
    if (length == text.size()) return text;
    return text.left(length) + QString::fromStdString(consoleCutNote(std::size_t(text.size() - length)));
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
        return shown(styled.shownText);
    }
}

} // namespace tolvarine
