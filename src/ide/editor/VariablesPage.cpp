/*
 * Shows the debugger's variables as a tree, or a placeholder when there are none. The model
 * supplies texts by role, a delegate paints each row from them, and the page turns view signals
 * into model calls: opening a row fetches its first parts, a click on a "more" row makes the next
 * chunk, and a click on another row emits variableChosen.
 */
#include "ide/editor/VariablesPage.h"

#include "ide/editor/Capsule.h"
#include "ide/editor/TypeBadge.h"
#include "ide/editor/VariablesModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace tolvarine {

namespace {

// Badge, name, value (at most 150 wide, against the right) and the type in a small capsule.
class VariableRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A constant height is what lets the tree use uniform row heights. Of the 22 pixels, paint
    // leaves 3 free above and below, which gives the 16 that the badge is high.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 22}; }

    // Lays the row out from both ends: the badge at the left, the type capsule at the right edge,
    // the value left of it, and the name in whatever width remains. So the type and value must be
    // measured before the name can be placed.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QPalette& p = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_Selected)
            painter->fillRect(option.rect, theme::withOpacity(p.color(QPalette::Highlight), 0.1));
        QRect r = option.rect.adjusted(4, 3, -12, -3);
        // The "more" row has no type or value of its own, so it is drawn as a single line of text.
        // This branch leaves early and therefore needs its own restore to match the save above.
        if (index.data(VariablesModel::IsMoreRowRole).toBool()) {
            painter->setFont(theme::systemFont(11, QFont::Medium));
            painter->setPen(theme::named(NamedColor::blue, p));
            QString text = index.data(Qt::DisplayRole).toString() + "  ·  " +
                           index.data(VariablesModel::ValueRole).toString();
            painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
            painter->restore();
            return;
        }
        QString typeName = index.data(VariablesModel::TypeNameRole).toString();
        paintBadge(*painter, QRectF(r.left(), r.center().y() - 7.5, 22, 16),
                   variableTypeAbbreviation(typeName), theme::named(variableTypeColor(typeName), p), 9, 3);
        int x = r.left() + 22 + 8;

        QFont typeFont = theme::systemFont(9);
        QFontMetrics typeMetrics(typeFont);
        // Leaves 4 pixels on each side of the type's text.
        int typeWidth = typeMetrics.horizontalAdvance(typeName) + 8;
        QRectF typeRect(r.right() - typeWidth, r.center().y() - 7, typeWidth, 15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme::withOpacity(theme::text(TextStyle::secondary, p), 0.1));
        painter->drawRoundedRect(typeRect, 3, 3);
        painter->setFont(typeFont);
        painter->setPen(theme::text(TextStyle::tertiary, p));
        painter->drawText(typeRect, Qt::AlignCenter, typeName);

        QFont valueFont = theme::monospacedFont(11);
        QFontMetrics valueMetrics(valueFont);
        QString value = index.data(VariablesModel::ValueRole).toString();
        int valueRight = int(typeRect.left()) - 8;
        QString shownValue = valueMetrics.elidedText(value, Qt::ElideRight, 150);
        // A short value takes only its own width, which leaves the rest to the name; a long one is
        // elided and stops at 150.
        int valueWidth = qMin(150, valueMetrics.horizontalAdvance(shownValue));
        painter->setFont(valueFont);
        painter->setPen(theme::text(TextStyle::secondary, p));
        painter->drawText(QRect(valueRight - valueWidth, r.top(), valueWidth, r.height()),
                          Qt::AlignRight | Qt::AlignVCenter, shownValue);

        QFont nameFont = theme::monospacedFont(12);
        painter->setFont(nameFont);
        painter->setPen(theme::text(TextStyle::primary, p));
        // In a narrow column the sum can fall below zero: with valueRight 120, valueWidth 100 and
        // x 34 it is -22, and the name gets no width instead of a negative one.
        QRect nameRect(x, r.top(), qMax(0, valueRight - valueWidth - 8 - x), r.height());
        painter->drawText(
            nameRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
        painter->restore();
    }
};

} // namespace

VariablesPage::VariablesPage(QWidget* parent)
    : QWidget(parent), model_(new VariablesModel(this)), tree_(new QTreeView(this)),
      placeholder(makeEmptyPlaceholder("tray", tr("No Variables"),
                                       tr("Set breakpoints and start the debugger"), this)),
      stack(new QStackedLayout(this)) {
    tree_->setModel(model_);
    // The view does not take ownership of its delegate, so the tree is made its parent to have it
    // deleted.
    tree_->setItemDelegate(new VariableRowDelegate(tree_));
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setFrameShape(QFrame::NoFrame);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setIndentation(14);
    // The first widget added becomes the current one, so the placeholder shows until setVariables
    // brings rows.
    stack->addWidget(placeholder);
    stack->addWidget(tree_);
    // Makes the first chunk if the row opened without any; when the parts already exist, both
    // tests fail and nothing is made twice.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (model_->canFetchMore(index) && model_->rowCount(index) == 0) model_->fetchMore(index);
    });
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (model_->isMoreRow(index)) {
            model_->showMore(index.parent());
            // Must not fall through: after showMore the same row number belongs to the first newly
            // made part, which would then be emitted as the chosen variable.
            return;
        }
        // The reference points into the model's own node, so a receiver that keeps the variable
        // has to copy it before the next setVariables.
        if (const InspectedVariable* variable = model_->variable(index)) emit variableChosen(*variable);
    });
}

VariablesPage::~VariablesPage() = default;

void VariablesPage::setVariables(const std::vector<InspectedVariable>& variables) {
    model_->setVariables(variables);
    stack->setCurrentWidget(variables.empty() ? placeholder : static_cast<QWidget*>(tree_));
}

bool VariablesPage::showsPlaceholder() const {
    return stack->currentWidget() == placeholder;
}

} // namespace tolvarine
