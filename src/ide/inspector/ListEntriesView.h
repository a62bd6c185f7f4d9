#pragma once
// The entries of a list box's or combo box's items, or of a tab control's titles, as the inspector
// shows them: one row per entry with its number, the text in a field and a remove button. The rows are
// painted, not made of widgets, so a list of a thousand entries costs what its visible rows cost; a click
// into a row's field opens an editor that commits like the inspector's other text fields (Return or the
// loss of focus, only a changed text). From the keyboard, Up and Down choose a row, Return (or F2) opens
// its field and Delete removes it. The view is as tall as its rows; the panel scrolls it.

#include <QListView>
#include <functional>
#include <string>
#include <vector>

class QStringListModel;

namespace tolvarine {

class ListEntriesView final : public QListView {
    Q_OBJECT
public:
    using Commit = std::function<void(std::int64_t row, const QString& text)>;
    using Remove = std::function<void(std::int64_t row)>;

    ListEntriesView(const std::vector<std::string>& entries, bool removable, Commit commit, Remove remove,
                    QWidget* parent = nullptr);

    // Where a row's field and its remove button are drawn, in the viewport's coordinates.
    QRect fieldRect(int row) const;
    QRect removeRect(int row) const;
    bool removable() const { return canRemove; }
    // Opens the editor of a row's field (as a click into it does) and gives it the focus.
    QWidget* editEntry(int row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kRowHeight = 24;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QStringListModel* model_;
    bool canRemove;
    Commit commit;
    Remove remove;
    friend class ListEntryDelegate;
};

} // namespace tolvarine
