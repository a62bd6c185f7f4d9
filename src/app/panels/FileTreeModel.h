#pragma once
// The project tree of a window as an item model: one row per entry of AppState::projectFiles, folders
// holding their children. It keeps its own copy of the tree, taken when the state's tree changes, so
// the rows never point into a list that the state replaces.

#include "ide/state/AppStateRecords.h"

#include <QAbstractItemModel>
#include <QHash>
#include <memory>
#include <vector>

namespace tolvarine {

class FileTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FileTreeModel(QObject* parent = nullptr);
    ~FileTreeModel() override;

    // Shows a new tree; every row is new (the model resets).
    void setItems(std::vector<ProjectFileItem> items);
    const std::vector<ProjectFileItem>& items() const { return items_; }

    const ProjectFileItem* item(const QModelIndex& index) const;
    // 0 for the entries of the project folder itself.
    int depth(const QModelIndex& index) const;
    QModelIndex indexOf(const QUuid& id) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node* node(const QModelIndex& index) const;
    void build(Node& parent, const std::vector<ProjectFileItem>& children);

    std::vector<ProjectFileItem> items_;
    std::unique_ptr<Node> root;
    QHash<QUuid, Node*> byId;
};

} // namespace tolvarine
