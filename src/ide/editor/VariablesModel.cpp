/*
 * Serves a tree of variables to a Qt view and makes the parts of a value only on demand. Each
 * index carries the node of its parent, not its own, and its row picks the child there; that is
 * how the "more" row, which has no node, can still be addressed. Opening a row goes through
 * canFetchMore and fetchMore to showMore, which makes the first chunk, and later chunks come from
 * further calls of showMore. The nodes live until setVariables replaces the root.
 */
#include "ide/editor/VariablesModel.h"

#include <QLocale>

namespace tolvarine {

bool hasParts(const TolvarineValue& value) {
    return value.isArray() || value.isDictionary() || value.isObject();
}

namespace {

// Unlike hasParts, this is false for an empty array, dictionary or object, so such a row offers
// nothing to open and never builds its parts.
bool hasAnyPart(const TolvarineValue& value) {
    if (value.isArray()) return value.arrayCount() != 0;
    if (value.isDictionary()) return value.dictionaryEntries().size() > 0;
    if (value.isObject()) return value.instance().properties.size() > 0;
    return false;
}

} // namespace

struct VariablesModel::Node {
    InspectedVariable variable;
    Node* parent = nullptr;
    int row = 0;
    std::optional<InspectedChildren> parts; // made when the row is first opened
    // A child's place here equals its `row`. Indexes hold raw Node pointers, which stay good while
    // this vector grows because each node is allocated on its own.
    std::vector<std::unique_ptr<Node>> children;

    bool showsMoreRow = false; // a last row that counts the parts not made yet

    // The root has no `parts`, so its total is simply its children.
    std::size_t total() const { return parts ? parts->size() : children.size(); }
    bool more() const { return parts && children.size() < parts->size(); }
    // The "more" row is an index whose row is the count of made children.
    int shownRows() const { return int(children.size()) + (showsMoreRow ? 1 : 0); }
};

VariablesModel::VariablesModel(QObject* parent)
    : QAbstractItemModel(parent), root(std::make_unique<Node>()) {}

VariablesModel::~VariablesModel() = default;

void VariablesModel::setVariables(const std::vector<InspectedVariable>& variables) {
    beginResetModel();
    // Frees every node of the old tree, so pointers got from variable() before this call must no
    // longer be used.
    root = std::make_unique<Node>();
    for (const InspectedVariable& variable : variables) {
        auto node = std::make_unique<Node>();
        node->variable = variable;
        node->parent = root.get();
        node->row = int(root->children.size());
        root->children.push_back(std::move(node));
    }
    endResetModel();
}

// An invalid index means the root; null means the "more" row, whose row number lies one past the
// last made child. Callers have to tell the two apart.
VariablesModel::Node* VariablesModel::nodeOf(const QModelIndex& index) const {
    if (!index.isValid()) return root.get();
    auto* parent = static_cast<Node*>(index.internalPointer());
    if (std::size_t(index.row()) >= parent->children.size()) return nullptr; // the "more" row
    return parent->children[std::size_t(index.row())].get();
}

QModelIndex VariablesModel::indexOf(Node* node) const {
    if (!node || node == root.get()) return {};
    return createIndex(node->row, 0, node->parent);
}

const InspectedVariable* VariablesModel::variable(const QModelIndex& index) const {
    Node* node = index.isValid() ? nodeOf(index) : nullptr;
    return node ? &node->variable : nullptr;
}

bool VariablesModel::isMoreRow(const QModelIndex& index) const {
    return index.isValid() && !nodeOf(index);
}

QModelIndex VariablesModel::index(int row, int column, const QModelIndex& parent) const {
    Node* node = nodeOf(parent);
    if (!node || column != 0 || row < 0 || row >= node->shownRows()) return {};
    return createIndex(row, 0, node);
}

// The stored pointer already is the parent's node, so no search is needed; for a top-level row it
// is the root, which indexOf turns into an invalid index.
QModelIndex VariablesModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return indexOf(static_cast<Node*>(child.internalPointer()));
}

int VariablesModel::rowCount(const QModelIndex& parent) const {
    Node* node = nodeOf(parent);
    return node ? node->shownRows() : 0;
}

int VariablesModel::columnCount(const QModelIndex&) const {
    return 1;
}

// Answers from the value itself, so a row can be opened while its rowCount is still 0.
bool VariablesModel::hasChildren(const QModelIndex& parent) const {
    Node* node = nodeOf(parent);
    if (!node) return false;
    if (node == root.get()) return !node->children.empty();
    return hasAnyPart(node->variable.rawValue);
}

// False once `parts` exists, even with chunks left to make: a view that keeps asking gets the
// first chunk and no more.
bool VariablesModel::canFetchMore(const QModelIndex& parent) const {
    Node* node = parent.isValid() ? nodeOf(parent) : nullptr;
    return node && !node->parts && hasAnyPart(node->variable.rawValue);
}

void VariablesModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) showMore(parent);
}

// For an array of 450, the first call inserts rows 0 to 200 (200 parts and the "more" row). The
// second removes row 200 and inserts 200 to 400, and the third removes row 400 and inserts 400 to
// 449 with no "more" row after them.
void VariablesModel::showMore(const QModelIndex& parent) {
    Node* node = parent.isValid() ? nodeOf(parent) : nullptr;
    if (!node || !hasAnyPart(node->variable.rawValue) || (node->parts && !node->more())) return;
    if (!node->parts) node->parts.emplace(node->variable.rawValue);
    std::size_t from = node->children.size();
    std::size_t to = std::min(node->parts->size(), from + kChunk);
    // The "more" row stands exactly where the next part goes. Its removal is announced on its own,
    // so a view does not take the new part at that position for the old row.
    if (node->showsMoreRow) {
        beginRemoveRows(parent, int(from), int(from));
        node->showsMoreRow = false;
        endRemoveRows();
    }
    std::vector<std::unique_ptr<Node>> made;
    for (std::size_t i = from; i < to; ++i) {
        auto child = std::make_unique<Node>();
        child->variable = node->parts->at(i);
        child->parent = node;
        child->row = int(i);
        made.push_back(std::move(child));
    }
    bool moreAfter = to < node->parts->size();
    beginInsertRows(parent, int(from), int(to - 1) + (moreAfter ? 1 : 0));
    for (auto& child : made)
        node->children.push_back(std::move(child));
    node->showsMoreRow = moreAfter;
    endInsertRows();
}

QVariant VariablesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    Node* node = nodeOf(index);
    if (!node) {
        // The "more" row's index leads to the node whose parts it counts: with 200 of 450 made,
        // the text reads "250 more of 450".
        auto* parent = static_cast<Node*>(index.internalPointer());
        QLocale english(QLocale::English);
        switch (role) {
        case Qt::DisplayRole:
            return tr("Show more");
        case ValueRole:
            return tr("%1 more of %2")
                .arg(english.toString(qulonglong(parent->total() - parent->children.size())),
                     english.toString(qulonglong(parent->total())));
        case IsMoreRowRole:
            return true;
        default:
            return {};
        }
    }
    const InspectedVariable& v = node->variable;
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(v.name);
    case ValueRole:
        return QString::fromStdString(v.value);
    case TypeNameRole:
        return QString::fromStdString(v.typeName);
    case HasPartsRole:
        return hasParts(v.rawValue);
    case IsMoreRowRole:
        return false;
    case Qt::ToolTipRole:
        return QString::fromStdString(v.name + " = " + v.value);
    default:
        return {};
    }
}

} // namespace tolvarine
