/*
 * Turns inspected variables into flat rows and answers a view's role queries from them. The list
 * is either replaced whole by setVariables or extended at its end by appendRows, and both change
 * it between Qt's begin and end calls so that attached views stay in step.
 */
#include "ide/editor/VariableRowsModel.h"

#include <algorithm>

namespace tolvarine {

// An empty text passes. Tabs, line feeds and other control characters fail, and so does a
// character beyond U+FFFF, because both its surrogates lie above 0x24F.
bool narrowText(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u < 0x250);
    });
}

VariableRowsModel::Row VariableRowsModel::makeRow(int level, QString name, QString value, QString typeName) {
    Row row{level, std::move(name), std::move(value), std::move(typeName)};
    row.multiline = row.value.contains(QLatin1Char('\n'));
    // A line feed is not narrow, so a multiline value keeps the length -1.
    if (narrowText(row.value)) row.narrowLength = row.value.size();
    return row;
}

VariableRowsModel::Row VariableRowsModel::rowOf(const InspectedVariable& variable, int level) {
    return makeRow(level, QString::fromStdString(variable.name), QString::fromStdString(variable.value),
                   QString::fromStdString(variable.typeName));
}

void VariableRowsModel::setVariables(const std::vector<InspectedVariable>& variables) {
    beginResetModel();
    rows.clear();
    rows.reserve(variables.size());
    for (const InspectedVariable& v : variables)
        rows.push_back(rowOf(v));
    endResetModel();
}

void VariableRowsModel::appendRows(std::vector<Row> made) {
    if (made.empty()) return;
    // Qt takes the last row inclusively: 50 rows added to 100 are announced as 100 to 149. An
    // empty batch would put the last before the first, hence the early return.
    beginInsertRows({}, int(rows.size()), int(rows.size() + made.size()) - 1);
    rows.insert(rows.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    endInsertRows();
}

int VariableRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant VariableRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= rows.size()) return {};
    const Row& row = rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    case LevelRole:
        return row.level;
    case ValueRole:
        return row.value;
    case TypeNameRole:
        return row.typeName;
    case Qt::ToolTipRole:
        return row.value;
    default:
        return {};
    }
}

} // namespace tolvarine
