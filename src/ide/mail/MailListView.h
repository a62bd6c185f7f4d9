#pragma once
// One list of the mail column (the inbox or the outbox) over a window's mail client state: a model whose rows
// are the state's records, a delegate that paints each row when it comes into view (unread dot, avatar or
// status mark, name, subject, date, clip, the trash under the pointer), and the open row's detail view
// placed under its row line. A click on a row line marks it read and opens or closes it; the trash asks
// before the message leaves the server for good.

#include "mail/core/MailRecords.h"
#include "ide/mail/MailDetailView.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace tolvarine {

class MailClientState;

enum class MailListKind { inbox, outbox };

// The rows of one list: the state's records in their order. Names and dates are worked out once per row,
// the first time the row is painted.
class MailListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct RowText {
        QString name;
        QString initial;
        QString subject;
        QString date;
    };

    MailListModel(MailClientState& state, MailListKind kind, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    MailListKind kind() const { return kind_; }
    const MailMessage* message(int row) const;
    const OutgoingMail* mail(int row) const;
    const RowText& rowText(int row) const;
    bool isRead(int row) const;
    bool isSelected(int row) const;
    // The row of the open record; -1 when none is open.
    int selectedRow() const;
    // Follows the state: a changed list resets the rows, anything else repaints them.
    void follow();

private:
    std::vector<std::int64_t> keys() const;

    MailClientState& state;
    MailListKind kind_;
    std::vector<std::int64_t> shownKeys;
    mutable std::vector<std::optional<RowText>> texts;
};

class MailListView;

class MailRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MailRowDelegate(MailListView& view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // The height of a row line, from the fonts it shows.
    int lineHeight() const;
    // The trash button's place inside a row line.
    QRect trashRect(const QRect& rowRect) const;
    void rowHeightChanged(const QModelIndex& index) { Q_EMIT sizeHintChanged(index); }

private:
    MailListView& view;
};

class MailListView : public QListView {
    Q_OBJECT
public:
    MailListView(MailClientState& state, MailListKind kind, QWidget* parent = nullptr);

    MailListModel& listModel() const { return *model_; }
    MailRowDelegate& rowDelegate() const { return *delegate_; }
    int hoveredRow() const { return hovered; }
    // The detail view under the open row, when one is open.
    MailDetailBase* detail() const { return detail_; }
    // The question before a message is deleted on the server; true deletes. Tests answer it.
    std::function<bool(QWidget* parent, const MailMessage& message)> confirmDelete;

    // What a click on a row line does; what the trash button does (after its question).
    void selectRow(int row);
    void deleteRow(int row);
    // The row line of a row, in viewport coordinates.
    QRect rowLineRect(int row) const;
    // Follows the state: rows, read marks, selection, the open row's detail.
    void follow();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(int row);
    int rowAtLine(const QPoint& point) const;
    void placeDetail();

    MailClientState& state;
    MailListModel* model_;
    MailRowDelegate* delegate_;
    int hovered = -1;
    int pressedRow = -1;
    bool pressedTrash = false;
    QPointer<MailDetailBase> detail_;
    std::int64_t detailKey = -1;
    int detailWidth = -1;
};

} // namespace tolvarine
