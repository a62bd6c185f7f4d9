#pragma once
// The console's rows, made from the console text as it grows: one row per line, styled by the marker
// at its start. Text written with "[NO_NEWLINE]" continues its row, a line "[CLEAR_CONSOLE]" clears
// the rows before it. New text is taken at any rate and turned into rows at most once a frame, so a
// program printing a million lines never blocks the window. At most `rowLimit` rows are kept, the
// newest, and at most kConsoleCharacterLimit characters of them; when earlier ones were dropped, a first
// row says how many. A row longer than kConsoleRowDisplayLimit is shown cut, with a note.

#include "platform/ByteBuffer.h"

#include <QAbstractListModel>
#include <QColor>
#include <QTimer>
#include <climits>
#include <cstdint>
#include <vector>

namespace tolvarine {

// order of the tests, the marker a line begins with, the icon, how the row looks
#define TOLVARINE_CONSOLE_ROW_STYLES(X)                                                                      \
    X(error, "[ERROR]", "", "xmark.circle.fill")                                                             \
    X(warning, "[WARN]", "[WARN] ", "exclamationmark.triangle.fill")                                         \
    X(info, "[INFO]", "[INFO] ", "info.circle.fill")                                                         \
    X(debug, "[DEBUG]", "[DEBUG] ", "ladybug.fill")                                                          \
    X(database, "[DB]", "", "")                                                                              \
    X(messageBox, "[MsgBox]", "", "")                                                                        \
    X(banner, "---", "", "")                                                                                 \
    X(echo, "> ", "", "chevron.right")                                                                       \
    X(plain, "", "", "")

enum class ConsoleRowStyle {
#define TOLVARINE_CONSOLE_STYLE_ENUM(name, marker, removed, icon) name,
    TOLVARINE_CONSOLE_ROW_STYLES(TOLVARINE_CONSOLE_STYLE_ENUM)
#undef TOLVARINE_CONSOLE_STYLE_ENUM
};

struct StyledConsoleRow {
    ConsoleRowStyle style = ConsoleRowStyle::plain;
    QString shownText;
    QString iconName; // empty: no icon
};

class ConsoleRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { StyleRole = Qt::UserRole + 1, IconRole };

    explicit ConsoleRows(int rowLimit = INT_MAX, QObject* parent = nullptr);

    // More of the console stream; rows follow within a frame. Of text waiting to be made into rows at most
    // `rowLimit` lines are kept, the newest.
    void append(QStringView text);
    // The whole console text anew (a new run empties it), of which `droppedLines` earlier lines were
    // dropped already; rows follow at once.
    void reset(const QString& text = QString(), qint64 droppedLines = 0);
    // Makes rows of everything taken so far now.
    void flush();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The whole line a row holds, also where it is shown cut (what Copy takes), markers removed.
    QString keptText(int row) const;
    // The longest row so far, in characters (for the width of the output area).
    int longestRow() const { return longest; }
    int rowLimit() const { return limit; }
    // Lines dropped before the rows shown (the first row says so when there are any).
    qint64 droppedRows() const { return dropped; }
    // Characters of output held: the rows kept, their open row and what waits to be made into rows.
    qsizetype keptCharacters() const;

    static StyledConsoleRow style(const QString& line);
    // A row's text as shown: cut after kConsoleRowDisplayLimit characters, with a note of the rest.
    static QString shown(const QString& text);
    // The console line that says how many earlier lines were dropped.
    static QString droppedNotice(qint64 count, qint64 limit);

signals:
    // After rows were added or changed by a batch.
    void rowsFlushed();

private:
    // Text added at the back and let go of at the front, on memory that is reused: a flood passes
    // megabytes a second through it, and memory asked for anew costs a page fault per 4 KiB on first use
    // (large ones sit on huge pages). What was let go of is moved away only when the room at the back
    // runs out, so each character is moved about once.
    class Text {
    public:
        qsizetype size() const { return qsizetype(end - begin); }
        bool isEmpty() const { return end == begin; }
        const char16_t* data() const { return chars() + begin; }
        QStringView view() const { return {data(), size()}; }
        void append(QStringView text);
        void dropFront(qsizetype count);
        void truncate(qsizetype count);
        void clear() { begin = end = 0; }

    private:
        char16_t* chars() const { return reinterpret_cast<char16_t*>(const_cast<std::uint8_t*>(bytes.data())); }
        ByteBuffer bytes;
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    // Makes rows of the text taken; with a budget (milliseconds, >= 0) stops after it at a line end.
    void makeRows(qint64 budgetMilliseconds);
    // Adds text to what waits to be made into rows, keeping its newest `limit` lines.
    void take(QStringView text);
    // Keeps the newest kConsoleCharacterLimit characters of what waits.
    void boundIncomingCharacters();
    static void boundOpen(QString& text);
    // Makes a row of the line, or continues or clears rows by its marker; `batchRows` is where the rows of
    // this batch begin in rowStarts.
    void takeLine(QStringView line, std::size_t batchRows, bool& cleared);
    QString openRow() const;
    qsizetype heldRows() const { return qsizetype(rowStarts.size() - firstRow); }
    QStringView heldRow(std::size_t index) const;
    // Lets go of the text of rows dropped at the front, once it is most of what is held.
    void compactRows();
    QString rawRow(int row) const;
    int firstHeldRow() const { return showsDropped ? 1 : 0; }

    const int limit;
    Text incoming; // taken, not yet made into rows
    qsizetype incomingLines = 0;
    QString tail;             // the unended last line of the stream
    QString carry;            // text of "[NO_NEWLINE]" lines waiting for the rest of their row
    // The ended rows kept, one after another in one text, each followed by its line feed: a flood makes a
    // hundred thousand rows a second, and a string each would cost an allocation each (and plain lines are
    // copied as they came, many at once). Rows from firstRow on are kept; `shownRows` of them are in the
    // model (the rest are being made).
    Text heldText;
    std::vector<qsizetype> rowStarts; // where each row begins in heldText
    std::size_t firstRow = 0;
    qsizetype shownRows = 0;
    qint64 dropped = 0;
    bool showsDropped = false;
    bool showsOpenRow = false;
    int longest = 0;
    QTimer frame;
};

} // namespace tolvarine
