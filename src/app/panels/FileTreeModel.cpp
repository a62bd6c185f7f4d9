/*
 * Presents a nested list of project files to Qt's views as a one-column tree. Setting the items
 * builds a parallel tree of nodes, whose addresses travel inside the model indexes and lead back
 * to the items. Both trees live until the next reset, which replaces them together.
 */
#include "app/panels/FileTreeModel.h"

namespace tolvarine {

struct FileTreeModel::Node {
    const ProjectFileItem* item = nullptr;
    Node* parent = nullptr;
    int row = 0;
    // The root is -1, so top-level entries get depth 0 and their children 1.
    int depth = -1;
    std::vector<std::unique_ptr<Node>> children;
};

FileTreeModel::FileTreeModel(QObject* parent) : QAbstractItemModel(parent), root(std::make_unique<Node>()) {}

FileTreeModel::~FileTreeModel() = default;

// Nodes keep the addresses of the items, so the vectors passed in must neither move their elements
// nor die while the nodes live. When an id occurs twice, the later one in depth-first order is the
// one found.
void FileTreeModel::build(Node& parent, const std::vector<ProjectFileItem>& children) {
    parent.children.reserve(children.size());
    for (const ProjectFileItem& child : children) {
        auto made = std::make_unique<Node>();
        made->item = &child;
        made->parent = &parent;
        // Read before the push below: the first child sees an empty list and gets row 0.
        made->row = static_cast<int>(parent.children.size());
        made->depth = parent.depth + 1;
        byId.insert(child.id, made.get());
        if (child.children) build(*made, *child.children);
        parent.children.push_back(std::move(made));
    }
}

void FileTreeModel::setItems(std::vector<ProjectFileItem> items) {
    beginResetModel();
    byId.clear();
    root = std::make_unique<Node>();
    // Stored before building, because the nodes must point into the member and not into the
    // parameter.
    items_ = std::move(items);
    build(*root, items_);
    endResetModel();
}

FileTreeModel::Node* FileTreeModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root.get();
}

const ProjectFileItem* FileTreeModel::item(const QModelIndex& index) const {
    return index.isValid() ? node(index)->item : nullptr;
}

int FileTreeModel::depth(const QModelIndex& index) const {
    return index.isValid() ? node(index)->depth : -1;
}

// An unknown id yields a null node and so an invalid index.
QModelIndex FileTreeModel::indexOf(const QUuid& id) const {
    Node* found = byId.value(id);
    return found ? createIndex(found->row, 0, found) : QModelIndex();
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex& parent) const {
    Node* owner = node(parent);
    if (column != 0 || row < 0 || row >= static_cast<int>(owner->children.size())) return {};
    return createIndex(row, 0, owner->children[static_cast<std::size_t>(row)].get());
}

QModelIndex FileTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    Node* owner = node(child)->parent;
    // The root has no index of its own: top-level entries report an invalid parent.
    if (!owner || owner == root.get()) return {};
    return createIndex(owner->row, 0, owner);
}

int FileTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return static_cast<int>(node(parent)->children.size());
}

int FileTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FileTreeModel::data(const QModelIndex& index, int role) const {
    const ProjectFileItem* entry = item(index);
    if (!entry) return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return entry->name;
    return {};
}

} // namespace tolvarine
