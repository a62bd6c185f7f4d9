#pragma once
// How one row of the project tree looks: the chevron of a folder, a symbol and colour chosen by the
// file's name, the name, the highlight of the selected and of the hovered row, and the two small
// buttons a hovered folder shows. The rows of one depth line up: the chevron or its place always takes
// 12 pixels after a leading padding of depth x 16 + 8.

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>

namespace tolvarine {

class FileTreeView;

class FileTreeRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The two buttons of a hovered folder row, left to right.
    enum class Button { newFile, newFolder };

    explicit FileTreeRow(FileTreeView* view);

    // The symbol and colour of an entry that is not a folder, by its exact name, else by how it ends.
    static QString iconName(const QString& fileName);
    static QColor iconColor(const QString& fileName, const QPalette& palette);

    static int leadingPadding(int depth) { return depth * 16 + 8; }
    static QRect chevronRect(const QRect& row, int depth);
    static QRect iconRect(const QRect& row, int depth);
    static QRect nameRect(const QRect& row, int depth, bool withButtons);
    static QRect buttonRect(const QRect& row, Button button);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    FileTreeView* view;
};

} // namespace tolvarine
