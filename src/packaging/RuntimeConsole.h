#pragma once
// The runtime window's console: the whole text, only ever appended to, and its lines (the text split at
// every line end, empty pieces dropped) as a list model that grows by the appended part only, so a
// program that prints a hundred thousand lines never has the whole text split again. Each line is
// coloured by how it begins.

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

    const QString& text() const { return text_; }
    // The lines as the window shows them.
    QStringList lines() const;
    // Appends all the pieces in one change of the model.
    void append(const QStringList& pieces);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString text_;
    std::vector<QString> rows;
    // The piece after the last line end: the last row while it is not empty, still growing.
    QString open;
};

} // namespace tolvarine
