#pragma once
// The project tree of a window: one row per entry of the state's `projectFiles`, folders expanded,
// drawn by FileTreeRow. It reads AppState and calls its operations; it keeps only which folders are
// collapsed and which row is under the pointer, and both start afresh with every rebuilt tree.
//
//   FileTreeView(AppState& appState, QWidget* parent)
//   A click on a file opens it (AppState::openProjectItem); a click on a folder, or on its chevron,
//   expands or collapses it. A hovered folder shows "New file in folder" and "New subfolder"; the
//   context menu offers Open, Show in file manager, Copy path, the new-item prompts and Delete (which
//   the state confirms and sends to the trash). "Tolvarine.project" cannot be deleted from here.
//
// Signals: itemOpened(item) after a file entry was opened through the state.

#include "ide/state/AppStateRecords.h"

#include <QPersistentModelIndex>
#include <QTreeView>
#include <memory>

class QMenu;

namespace tolvarine {

class AppState;
class FileTreeModel;
class FileTreeRow;

class FileTreeView : public QTreeView {
    Q_OBJECT
public:
    FileTreeView(AppState& appState, QWidget* parent = nullptr);
    ~FileTreeView() override;

    FileTreeModel& treeModel() const { return *model_; }
    // The row of the state's `selectedFile`, and the row under the pointer.
    bool isSelectedRow(const QModelIndex& index) const;
    bool isHoveredRow(const QModelIndex& index) const;
    QModelIndex hoveredRow() const { return hovered; }
    void setHoveredRow(const QModelIndex& index);

    // What a click at a point of the viewport does (also used by the tests).
    void clickAt(const QPoint& point);
    // The context menu of a row, as it is shown.
    std::unique_ptr<QMenu> contextMenuFor(const QModelIndex& index);

Q_SIGNALS:
    void itemOpened(const tolvarine::ProjectFileItem& item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void rebuild();
    void toggle(const QModelIndex& index);
    void newItemIn(const QModelIndex& folder, bool file);

    AppState& state;
    FileTreeModel* model_;
    FileTreeRow* row;
    QPersistentModelIndex hovered;
    std::vector<QUuid> shownIds; // the ids of the tree's first level, to tell a rebuilt tree
};

} // namespace tolvarine
