#pragma once
// Variables as a flat list of plain-text rows, each a name, a value and a type name: the elements of one
// variable in the debugger's detail (with their parts one level below) and a run's variables in the code
// overview. A row keeps its texts and what its height needs, so a delegate paints and measures it without
// going back to the values.

#include "language/debugger/VariableInspector.h"

#include <QAbstractListModel>
#include <vector>

namespace tolvarine {

// Whether every character of a text takes exactly one advance of the monospaced font: Latin letters,
// digits and signs.
bool narrowText(const QString& text);

class VariableRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LevelRole = Qt::UserRole + 1, ValueRole, TypeNameRole };

    struct Row {
        int level = 1; // 1 a variable or an element, 2 a part of an element
        QString name;
        QString value;
        QString typeName;
        // What the row's height needs, found once: the value holds a line break; the value's length
        // when every character of it is narrow (one advance each in a monospaced font), else -1.
        bool multiline = false;
        qsizetype narrowLength = -1;
    };
    static Row makeRow(int level, QString name, QString value, QString typeName);
    static Row rowOf(const InspectedVariable& variable, int level = 1);

    using QAbstractListModel::QAbstractListModel;

    // The rows anew: one a variable, in the order given.
    void setVariables(const std::vector<InspectedVariable>& variables);
    const Row& row(int index) const { return rows[std::size_t(index)]; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    // Rows added after the last (a model that makes its rows a chunk at a time).
    void appendRows(std::vector<Row> made);

private:
    std::vector<Row> rows;
};

} // namespace tolvarine
