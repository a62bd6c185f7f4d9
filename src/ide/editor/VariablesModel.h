#pragma once
// The variables of a paused program as a tree: the engine's rows at the top, and below a row the parts
// of its value, made only when the row is opened and then a chunk at a time; a huge array shows its
// first rows and a last row that counts the rest.

#include "language/debugger/VariableInspector.h"

#include <QAbstractItemModel>
#include <memory>
#include <optional>
#include <vector>

namespace tolvarine {

class VariablesModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { ValueRole = Qt::UserRole + 1, TypeNameRole, HasPartsRole, IsMoreRowRole };
    static constexpr std::size_t kChunk = 200;

    explicit VariablesModel(QObject* parent = nullptr);
    ~VariablesModel() override;

    // The rows anew (the engine rebuilt its list).
    void setVariables(const std::vector<InspectedVariable>& variables);
    // The record of a row; none for a "more" row or an invalid index.
    const InspectedVariable* variable(const QModelIndex& index) const;
    bool isMoreRow(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // Opening a row makes its first chunk of parts; the rest come by `showMore`, so a view that lays
    // itself out again never makes all of a huge value.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // The next chunk of a row's parts (its "more" row was clicked).
    void showMore(const QModelIndex& parent);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(Node* node) const;

    std::unique_ptr<Node> root;
};

bool hasParts(const TolvarineValue& value);

} // namespace tolvarine
