#pragma once
// The runtime window's console: the text, only ever appended to, and its lines (the text split at every
// line end; a blank line is a row, the empty piece after the last line end is not) as a list model that
// grows by the appended part only, so a program that prints a hundred thousand lines never has the whole
// text split again. Like the IDE's console it keeps the newest kConsoleLineLimit lines and at most
// kConsoleCharacterLimit characters: earlier rows and their text are dropped (a newest row longer than
// that loses its beginning), and a row is shown cut where consoleShownLength cuts it. Each line
// is coloured by how it begins.

#include "ide/state/ConsoleBridge.h"
#include "platform/ConsoleBounds.h"

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace tolvarine {

class RuntimeConsole : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // "[ERROR]" red, "---" green, "> " teal, anything else white.
    static QColor lineColor(const QString& line);

    // The text of the rows kept.
    const QString& text() const { return text_; }
    // The lines as the window shows them.
    QStringList lines() const;
    // Appends all the pieces in one change of the model, then drops the earliest rows past the limit.
    void append(const QStringList& pieces);
    // Rows dropped from the start so far.
    qint64 droppedLines() const { return dropped; }
    // The most characters a row has had (a view whose rows all fit one line lays them out alike).
    qsizetype longestRow() const { return longest; }
    // The number of rows kept (tests lower it).
    void setLineLimit(qsizetype limit) { lineLimit = qMax<qsizetype>(1, limit); }
    // The number of characters kept (tests lower it).
    void setCharacterLimit(qsizetype limit) { characterLimit = qMax<qsizetype>(1, limit); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void dropEarliestRows();

    QString text_;
    std::vector<QString> rows;
    // The piece after the last line end: the last row while it is not empty, still growing.
    QString open;
    qsizetype lineLimit = kConsoleLineLimit;
    qsizetype characterLimit = qsizetype(kConsoleCharacterLimit);
    qint64 dropped = 0;
    qsizetype longest = 0;
};

} // namespace tolvarine
