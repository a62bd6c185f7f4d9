/*
 * Shows the project tree and turns mouse input into calls on AppState. Each projectChanged lands
 * in rebuild, which either repaints or hands the model a new tree; drawing is left to FileTreeRow,
 * which asks back for selection, hover and expansion. The highlighted row follows the state's
 * selected file, not a selection of the view. Clicks and menu actions can lead to a replaced tree,
 * so entries are copied, or rows held as persistent indexes, before the state or a prompt is
 * called.
 */
#include "app/panels/FileTreeView.h"

#include "app/panels/FileTreeModel.h"
#include "app/panels/FileTreeRow.h"
#include "app/panels/NewItemPrompt.h"
#include "ide/state/AppState.h"
#include "ui/Desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

namespace tolvarine {

namespace {

const QString kProjectFile = QStringLiteral("Tolvarine.project");

// Takes the top level only; the children of folders do not take part in the comparison in rebuild.
std::vector<QUuid> firstLevelIds(const std::vector<ProjectFileItem>& items) {
    std::vector<QUuid> ids;
    ids.reserve(items.size());
    for (const ProjectFileItem& item : items)
        ids.push_back(item.id);
    return ids;
}

} // namespace

FileTreeView::FileTreeView(AppState& appState, QWidget* parent)
    : QTreeView(parent), state(appState), model_(new FileTreeModel(this)), row(new FileTreeRow(this)) {
    setModel(model_);
    setItemDelegate(row);
    setHeaderHidden(true);
    // The delegate indents and draws the chevron itself, so the tree's own decoration and
    // indentation are off and visualRect starts at the left edge for every depth, as FileTreeRow's
    // rects expect.
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setExpandsOnDoubleClick(false);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
    setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 4, 0, 0);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    connect(&state.project(), &OpenProject::projectChanged, this, &FileTreeView::rebuild);
    // The signal reports only later changes; this call shows a project that is already open.
    rebuild();
}

FileTreeView::~FileTreeView() = default;

void FileTreeView::rebuild() {
    // The state announces every change of the project here; only a new tree rebuilds the rows.
    auto ids = firstLevelIds(state.project().projectFiles());
    // Equal first-level ids count as the same tree, so the rows, the hovered row and the collapsed
    // folders stay as they are. An empty tree goes on to the reset each time.
    if (ids == shownIds && model_->items().size() == state.project().projectFiles().size() && !ids.empty()) {
        viewport()->update(); // the selection may have moved
        return;
    }
    shownIds = std::move(ids);
    // The hovered index belongs to the old rows. The reset in setItems also forgets which folders
    // were expanded, so expandAll has to come after it.
    hovered = QPersistentModelIndex();
    model_->setItems(state.project().projectFiles());
    expandAll();
}

bool FileTreeView::isSelectedRow(const QModelIndex& index) const {
    const ProjectFileItem* item = model_->item(index);
    return item && state.project().selectedFile() && state.project().selectedFile()->id == item->id;
}

bool FileTreeView::isHoveredRow(const QModelIndex& index) const {
    return hovered.isValid() && QModelIndex(hovered) == index;
}

void FileTreeView::setHoveredRow(const QModelIndex& index) {
    // Moves within one row end here, so only a change of row repaints.
    if (QModelIndex(hovered) == index) return;
    hovered = index;
    viewport()->update();
}

void FileTreeView::toggle(const QModelIndex& index) {
    setExpanded(index, !isExpanded(index));
}

void FileTreeView::newItemIn(const QModelIndex& folder, bool file) {
    const ProjectFileItem* item = model_->item(folder);
    if (!item) return;
    const ProjectFileItem target = *item; // the prompt's rescan replaces the tree
    setExpanded(folder, true);
    if (file)
        showNewFileAlert(state, target, this);
    else
        showNewFolderAlert(state, target, this);
}

// The point is in viewport coordinates, as indexAt and visualRect use them. The buttons are tested
// before the toggle and only on the hovered row, because they are drawn only there; a point on no
// row does nothing.
void FileTreeView::clickAt(const QPoint& point) {
    const QModelIndex index = indexAt(point);
    const ProjectFileItem* item = model_->item(index);
    if (!item) return;
    const QRect rect = visualRect(index);
    if (item->isFolder) {
        if (isHoveredRow(index)) {
            if (FileTreeRow::buttonRect(rect, FileTreeRow::Button::newFile).contains(point))
                return newItemIn(index, true);
            if (FileTreeRow::buttonRect(rect, FileTreeRow::Button::newFolder).contains(point))
                return newItemIn(index, false);
        }
        // The chevron and the rest of the row both toggle, once.
        toggle(index);
        return;
    }
    // The pointer leads into the model's own tree; the copy stays good for the signal even if
    // opening leads to a rebuild.
    const ProjectFileItem opened = *item;
    state.openProjectItem(opened);
    viewport()->update();
    Q_EMIT itemOpened(opened);
}

void FileTreeView::mousePressEvent(QMouseEvent* event) {
    event->accept(); // no selection of the view's own: the state's selected entry is the selection
}

void FileTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) clickAt(event->position().toPoint());
    event->accept();
}

// Swallowed so that QTreeView does nothing of its own; the release that follows still reaches
// clickAt.
void FileTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void FileTreeView::mouseMoveEvent(QMouseEvent* event) {
    setHoveredRow(indexAt(event->position().toPoint()));
    event->accept();
}

void FileTreeView::leaveEvent(QEvent* event) {
    setHoveredRow({});
    QTreeView::leaveEvent(event);
}

bool FileTreeView::viewportEvent(QEvent* event) {
    // The pointer moves over the viewport, not the view itself, so this Leave also tells when it
    // goes onto the scroll bar.
    if (event->type() == QEvent::Leave) setHoveredRow({});
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const ProjectFileItem* item = model_->item(index);
        QString tip;
        if (item) {
            const QRect rect = visualRect(index);
            tip = item->name;
            if (item->isFolder && isHoveredRow(index)) {
                if (FileTreeRow::buttonRect(rect, FileTreeRow::Button::newFile).contains(help->pos()))
                    tip = QStringLiteral("New file in folder");
                else if (FileTreeRow::buttonRect(rect, FileTreeRow::Button::newFolder).contains(help->pos()))
                    tip = QStringLiteral("New subfolder");
            }
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return QTreeView::viewportEvent(event);
}

// Builds the menu of one row and hands it to the caller, or null when the index has no entry. An
// action may run after the tree was replaced, so it captures a copy of the entry or a persistent
// index, which turns invalid when its row is gone; newItemIn then stops for lack of an item, and
// the toggle action checks isValid itself.
std::unique_ptr<QMenu> FileTreeView::contextMenuFor(const QModelIndex& index) {
    const ProjectFileItem* found = model_->item(index);
    if (!found) return nullptr;
    const ProjectFileItem item = *found;
    auto menu = std::make_unique<QMenu>();
    const QPersistentModelIndex at(index);
    if (item.isFolder) {
        menu->addAction(QStringLiteral("Create new file"), this, [this, at] { newItemIn(at, true); });
        menu->addAction(QStringLiteral("New subfolder"), this, [this, at] { newItemIn(at, false); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Expand/collapse folder"), this, [this, at] {
            if (at.isValid()) toggle(at);
        });
        if (!item.fileURL.isEmpty())
            menu->addAction(QStringLiteral("Show in file manager"), this,
                            [path = item.fileURL] { desktop::revealInFileManager(path); });
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete folder"), this,
                        [this, item] { state.deleteProjectItem(item); });
        return menu;
    }
    menu->addAction(QStringLiteral("Open"), this, [this, item] {
        state.openProjectItem(item);
        viewport()->update();
        Q_EMIT itemOpened(item);
    });
    if (!item.fileURL.isEmpty()) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Show in file manager"), this,
                        [path = item.fileURL] { desktop::revealInFileManager(path); });
        menu->addAction(QStringLiteral("Copy path"), this,
                        [path = item.fileURL] { QApplication::clipboard()->setText(path); });
    }
    // Compared by name alone, so a file of this name in a subfolder has no Delete either.
    if (item.name != kProjectFile) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Delete"), this, [this, item] { state.deleteProjectItem(item); });
    }
    return menu;
}

void FileTreeView::contextMenuEvent(QContextMenuEvent* event) {
    // exec returns once the menu has closed, so the local pointer keeps it alive just long enough.
    auto menu = contextMenuFor(indexAt(event->pos()));
    if (menu) menu->exec(event->globalPos());
    event->accept();
}

} // namespace tolvarine
