/*
 * Shows the frames of a paused run as a list, or a placeholder when there are none. The page's
 * setFrames gives the model a copy of the frames and then picks which of the two widgets is on
 * top. The delegate paints each row from the model's roles, and asks the page for the current file
 * name while painting, so that name never enters the model.
 */
#include "ide/editor/CallStackPage.h"

#include "ide/editor/Capsule.h"
#include "ui/Icons.h"

#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>

namespace tolvarine {

namespace {

// Keeps a reference to the page instead of a copy of the file name, so a changed name needs only a
// repaint. The list owns the delegate and the page owns the list.
class CallStackRowDelegate : public QStyledItemDelegate {
public:
    CallStackRowDelegate(const CallStackPage& page, QObject* parent)
        : QStyledItemDelegate(parent), page(page) {}

    // The height must stay the same for every row: the page turns on uniform item sizes, so the
    // view measures one row for all.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 24}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QPalette& p = option.palette;
        bool innermost = index.row() == 0;
        QColor yellow = theme::named(NamedColor::yellow, p);
        if (innermost) painter->fillRect(option.rect, theme::withOpacity(yellow, 0.05));
        QRect r = option.rect.adjusted(12, 3, -12, -3);
        QColor tertiary = theme::text(TextStyle::tertiary, p);
        painter->setFont(theme::monospacedFont(10));
        painter->setPen(tertiary);
        painter->drawText(QRect(r.left(), r.top(), 24, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                          CallStackPage::tr("#%1").arg(index.row()));
        int x = r.left() + 24 + 8;
        if (innermost)
            painter->drawPixmap(
                x + 1, r.center().y() - 4,
                icons::pixmap(u"arrow.right", yellow, 9, painter->device()->devicePixelRatioF()));
        // The arrow's column is skipped on every row, drawn or not, so the names line up.
        x += 12 + 8;

        QString lineText =
            CallStackPage::tr("Line %1").arg(index.data(CallStackModel::LineRole).toLongLong());
        // Must equal the font set on the painter above, or the measured width would not fit the
        // drawn text.
        QFont small = theme::monospacedFont(10);
        // From here the row is filled from the right edge inwards, and the name gets what is left.
        // With r from 12 to 287, a line text 40 wide and a file name 60 wide, right goes 287, 247,
        // 179; x is 64, so the name gets 179 - 8 - 64 = 107.
        int right = r.right() - QFontMetrics(small).horizontalAdvance(lineText);
        painter->drawText(QRect(right, r.top(), r.right() - right, r.height()),
                          Qt::AlignRight | Qt::AlignVCenter, lineText);
        QString fileName = index.data(CallStackModel::FileNameRole).toString();
        if (!fileName.isEmpty() && fileName != page.currentFileName()) {
            QFont fileFont = theme::systemFont(10);
            painter->setFont(fileFont);
            int width = QFontMetrics(fileFont).horizontalAdvance(fileName);
            right -= width + 8;
            painter->drawText(QRect(right, r.top(), width, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                              fileName);
        }
        QFont nameFont = theme::monospacedFont(12, innermost ? QFont::DemiBold : QFont::Normal);
        painter->setFont(nameFont);
        painter->setPen(theme::text(innermost ? TextStyle::primary : TextStyle::secondary, p));
        // In a narrow row the right-hand texts can reach past x; the width then stops at 0 instead
        // of going negative.
        int nameWidth = qMax(0, right - 8 - x);
        painter->drawText(
            QRect(x, r.top(), nameWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameWidth));
    }

private:
    const CallStackPage& page;
};

} // namespace

CallStackModel::CallStackModel(QObject* parent) : QAbstractListModel(parent) {}

void CallStackModel::setFrames(const std::vector<DebugEngine::CallFrame>& newFrames) {
    beginResetModel();
    frames = newFrames;
    endResetModel();
}

int CallStackModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(frames.size());
}

QVariant CallStackModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.row()) >= frames.size()) return {};
    // Turns the order round: of three frames, row 0 reads frames[2] and row 2 reads frames[0].
    const DebugEngine::CallFrame& frame = frames[frames.size() - 1 - std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(frame.name);
    case LineRole:
        return qlonglong(frame.line);
    case FileNameRole:
        return QString::fromStdString(frame.fileName);
    default:
        return {};
    }
}

CallStackPage::CallStackPage(QWidget* parent)
    : QWidget(parent), model_(new CallStackModel(this)), list_(new QListView(this)),
      placeholder(makeEmptyPlaceholder("square.stack.3d.up", tr("No Call Stack"),
                                       tr("Displayed when the debugger\nis paused inside a function"), this)),
      stack(new QStackedLayout(this)) {
    list_->setModel(model_);
    list_->setItemDelegate(new CallStackRowDelegate(*this, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(true);
    // The first widget added to a stacked layout becomes the current one, so the placeholder shows
    // until setFrames brings frames.
    stack->addWidget(placeholder);
    stack->addWidget(list_);
}

void CallStackPage::setFrames(const std::vector<DebugEngine::CallFrame>& frames) {
    model_->setFrames(frames);
    stack->setCurrentWidget(frames.empty() ? placeholder : static_cast<QWidget*>(list_));
}

void CallStackPage::setCurrentFileName(const QString& name) {
    fileName = name;
    // The name is no model data, so no model signal would repaint the rows. They are painted on
    // the viewport, hence the update there.
    list_->viewport()->update();
}

bool CallStackPage::showsPlaceholder() const {
    return stack->currentWidget() == placeholder;
}

} // namespace tolvarine
