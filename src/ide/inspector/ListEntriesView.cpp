/*
 * Presents a list of strings as painted rows and turns mouse and key input into two callbacks,
 * commit and remove. The constructor copies the strings into a string list model, and nothing here
 * writes an edit or a removal back to it. fieldRect and removeRect are the shared geometry: the
 * delegate paints and places editors by them, and the mouse handlers test clicks against them. A
 * click on a field or the Return key goes through editEntry, which has the delegate create the
 * text field, and that field reports its text through commit.
 */
#include "ide/inspector/ListEntriesView.h"

#include "ide/inspector/InspectorFields.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringListModel>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>

namespace tolvarine {

namespace {

constexpr int kNumberWidth = 20;
constexpr int kSpacing = 4;
constexpr int kRemoveSize = 12;
constexpr int kRemoveBox = 18;

} // namespace

class ListEntryDelegate final : public QStyledItemDelegate {
public:
    explicit ListEntryDelegate(ListEntriesView& view) : QStyledItemDelegate(&view), view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {100, ListEntriesView::kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& palette = view.palette();
        const int row = index.row();
        const QRect cell = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setFont(theme::monospacedFont(10));
        painter->setPen(theme::text(TextStyle::tertiary, palette));
        const QRect number(cell.left(), cell.top(), kNumberWidth, cell.height());
        painter->drawText(number, Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1) + QLatin1Char('.'));
        // The field, drawn by the style as the inspector's text fields are (on the window's colour in the
        // dark appearance); an open editor stands over it.
        QStyleOptionFrame frame;
        // initFrom takes the rect and state of the whole view, so the rect is replaced by the
        // row's field, and the focus flag, which would otherwise show on all rows, is cleared and
        // set again for the current row alone.
        frame.initFrom(&view);
        frame.rect = view.fieldRect(row);
        frame.lineWidth = 1;
        frame.midLineWidth = 0;
        frame.state |= QStyle::State_Sunken;
        // With the keys in the list, the field of the row they act on shows it.
        frame.state &= ~QStyle::State_HasFocus;
        if (view.hasFocus() && index == view.currentIndex()) frame.state |= QStyle::State_HasFocus;
        if (theme::isDark(palette)) frame.palette.setColor(QPalette::Base, palette.color(QPalette::Window));
        view.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, painter, &view);
        painter->setFont(theme::monospacedFont(11));
        painter->setPen(palette.color(QPalette::Text));
        const QRect text = view.fieldRect(row).adjusted(5, 0, -5, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        QColor red = theme::named(NamedColor::red, palette);
        // The button stays painted when rows can't be removed, but fainter; clicks on it are then
        // swallowed by mousePressEvent.
        red = theme::withOpacity(red, view.removable() ? 0.6 : 0.25);
        const QRect remove = view.removeRect(row);
        const QPixmap icon = icons::pixmap(QStringLiteral("minus.circle.fill"), red, kRemoveSize, view.devicePixelRatioF());
        painter->drawPixmap(remove.center() - QPoint(kRemoveSize / 2, kRemoveSize / 2), icon);
        painter->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int row = index.row();
        ListEntriesView* owner = &view;
        // The row number is captured by value, because a model index is not meant to be kept.
        // Whether commit is set is checked when the field reports a text, not when the editor
        // opens.
        auto* field = new InspectorTextField(index.data().toString(), [owner, row](const QString& text) {
            if (owner->commit) owner->commit(row, text);
        }, parent);
        field->setObjectName(QStringLiteral("entryEditor"));
        return field;
    }
    // Empty because createEditor already gave the field its text; the default would load the
    // model's text again on a data change, over what is being typed.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // The field commits itself; the model shows what the code holds once it is read back.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        // Placed by fieldRect rather than by the item's rect, so the editor covers the painted
        // field exactly and leaves the number and the remove button in sight.
        editor->setGeometry(view.fieldRect(index.row()));
    }

private:
    ListEntriesView& view;
};

ListEntriesView::ListEntriesView(const std::vector<std::string>& entries, bool removable, Commit commit, Remove remove,
                                 QWidget* parent)
    : QListView(parent), model_(new QStringListModel(this)), canRemove(removable), commit(std::move(commit)),
      remove(std::move(remove)) {
    QStringList texts;
    texts.reserve(qsizetype(entries.size()));
    for (const std::string& entry : entries) texts << QString::fromStdString(entry);
    model_->setStringList(texts);
    setModel(model_);
    setItemDelegate(new ListEntryDelegate(*this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the base class open an editor on the platform's edit key; clicks and Return are handled
    // below through editEntry.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Move events must arrive with no button held, or the cursor in mouseMoveEvent would not
    // follow the pointer.
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The height comes from the row count, so the model must be filled first: 5 entries give 5 *
    // 24 = 120 pixels, an empty list 0.
    setFixedHeight(sizeHint().height());
}

QSize ListEntriesView::sizeHint() const {
    return {200, int(model_->rowCount()) * kRowHeight};
}

// Worked out from the row number alone, which holds because all rows are kRowHeight tall. In a
// viewport 200 wide and not scrolled, row 2 has its field at x 24, y 49, 154 wide and 22 high.
// Below a viewport width of 66 the field stays 20 wide.
QRect ListEntriesView::fieldRect(int row) const {
    const int top = row * kRowHeight - verticalOffset();
    const int left = kNumberWidth + kSpacing;
    const int right = viewport()->width() - kRemoveBox - kSpacing;
    return QRect(left, top + 1, std::max(20, right - left), kRowHeight - 2);
}

// The 18 pixel box sits at the right edge, 3 pixels from the top and bottom of the 24 pixel row.
// It is larger than the icon, which makes it easier to hit.
QRect ListEntriesView::removeRect(int row) const {
    const int top = row * kRowHeight - verticalOffset();
    return QRect(viewport()->width() - kRemoveBox, top + (kRowHeight - kRemoveBox) / 2, kRemoveBox, kRemoveBox);
}

// Returns null for a row outside the model. Otherwise edit() has the delegate create the field,
// and indexWidget then finds that open editor so that it can take the focus.
QWidget* ListEntriesView::editEntry(int row) {
    const QModelIndex index = model_->index(row);
    if (!index.isValid()) return nullptr;
    edit(index);
    QWidget* editor = indexWidget(index);
    if (editor) editor->setFocus(Qt::MouseFocusReason);
    return editor;
}

void ListEntriesView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) return QListView::mousePressEvent(event);
    const int row = index.row();
    const QPoint at = event->position().toPoint();
    // A press on the button ends here even when removal is off, so it neither opens the field nor
    // reaches the list's own handling.
    if (removeRect(row).contains(at)) {
        if (canRemove && remove) remove(row);
        return;
    }
    if (fieldRect(row).contains(at)) {
        if (QWidget* editor = editEntry(row)) {
            // The caret goes where the click was, as in a field of its own.
            if (auto* line = qobject_cast<QLineEdit*>(editor))
                line->setCursorPosition(line->cursorPositionAt(line->mapFrom(viewport(), at)));
        }
        return;
    }
    QListView::mousePressEvent(event);
}

void ListEntriesView::keyPressEvent(QKeyEvent* event) {
    // Up and Down choose a row (the list's own keys); Return opens its field, Delete removes it.
    const QModelIndex current = currentIndex();
    // With a modifier held, or while no row is current, the key goes on to the list's own
    // handling.
    if (current.isValid() && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            editEntry(current.row());
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            if (canRemove && remove) remove(current.row());
            return;
        default: break;
        }
    }
    QListView::keyPressEvent(event);
}

// The delegate reads hasFocus() to draw the focus frame, so the rows need repainting when the
// focus comes and, below, when it goes.
void ListEntriesView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    viewport()->update();
}

void ListEntriesView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void ListEntriesView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const QPoint at = event->position().toPoint();
    // The hand shows only where a click would remove something; over a button that is off, the
    // cursor falls back to the inherited one.
    if (index.isValid() && removeRect(index.row()).contains(at) && canRemove)
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (index.isValid() && fieldRect(index.row()).contains(at))
        viewport()->setCursor(Qt::IBeamCursor);
    else
        viewport()->unsetCursor();
    QListView::mouseMoveEvent(event);
}

} // namespace tolvarine
