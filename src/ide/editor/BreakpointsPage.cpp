/*
 * Lists the debug engine's breakpoints and lets the user add, toggle and remove them. The engine
 * owns the data: `refresh` copies it into the list model, and a delegate paints each row and turns
 * clicks on its two drawn buttons into calls on the page. Those calls change the engine and not
 * the model, so the list shows an edit after the next `refresh`.
 */
#include "ide/editor/BreakpointsPage.h"

#include "ide/editor/Capsule.h"
#include "ui/Icons.h"
#include "ui/Divider.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvarine {

// Accepts an optional sign followed by the digits 0 to 9 and nothing else. An empty text, a lone
// sign, a space or a value outside the 64-bit range gives no result. Zero and negative numbers do
// parse; `addBreakpointFromInput` turns them down.
std::optional<std::int64_t> parseBreakpointLine(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // The lowest 64-bit value is one further from zero than the highest, so a negative number may
    // be larger by one.
    const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    for (; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = c - '0';
        // Checked before multiplying, so `magnitude` never passes the limit. Without a sign,
        // 922337203685477580 followed by 7 gives (limit - 7) / 10 = 922337203685477580 and goes
        // on; followed by 8 it gives 922337203685477579 and is refused. After a minus sign the
        // limit is one higher and the 8 fits.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The magnitude of `INT64_MIN` does not fit a signed 64-bit integer, so it cannot be converted
    // and then negated like the others.
    if (negative) return magnitude == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

namespace {

constexpr int kRowHeight = 34;

// Geometry of a row's two buttons.
QRect toggleRect(const QRect& row) {
    // `paint` and `editorEvent` both take their boxes from these two functions, so a button is
    // clicked where it is drawn. In a row 200 wide that starts at 0, this one covers 12 to 27 and
    // the remove button 171 to 186.
    return {row.left() + 12, row.center().y() - 8, 16, 16};
}
QRect removeRect(const QRect& row) {
    return {row.right() - 12 - 16, row.center().y() - 8, 16, 16};
}

// The buttons are painted and not widgets of their own, so this class also has to work out which
// one a click has hit.
class BreakpointRowDelegate : public QStyledItemDelegate {
public:
    BreakpointRowDelegate(BreakpointsPage& page, BreakpointsModel& model, QObject* parent)
        : QStyledItemDelegate(parent), page(page), model(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {200, kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Breakpoint& bp = model.breakpoint(index.row());
        const QPalette& p = option.palette;
        qreal ratio = painter->device()->devicePixelRatioF();
        QRect toggle = toggleRect(option.rect);
        // Centres the 10 pixel icon in its 16 pixel box; the whole box takes the click.
        painter->drawPixmap(toggle.adjusted(3, 3, -3, -3).topLeft(),
                            bp.isEnabled
                                ? icons::pixmap(u"circle.fill", theme::named(NamedColor::red, p), 10, ratio)
                                : icons::pixmap(u"circle", theme::text(TextStyle::secondary, p), 10, ratio));
        int x = toggle.right() + 8;
        QRect remove = removeRect(option.rect);
        painter->drawPixmap(remove.adjusted(3, 3, -3, -3).topLeft(),
                            icons::pixmap(u"trash", theme::text(TextStyle::secondary, p), 10, ratio));
        // The text gets what is left between the buttons, with 8 pixels kept free before the
        // remove button. In the row 200 wide, `x` is 35 and the width 171 - 8 - 35 = 128.
        int textWidth = remove.left() - 8 - x;
        QFont nameFont = theme::systemFont(11);
        painter->setFont(nameFont);
        painter->setPen(theme::text(TextStyle::primary, p));
        QRect nameRect(x, option.rect.top() + 3, textWidth, 15);
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(QString::fromStdString(bp.fileName),
                                                            Qt::ElideRight, textWidth));
        painter->setFont(theme::monospacedFont(10));
        painter->setPen(theme::text(TextStyle::secondary, p));
        // `bottom` is the rectangle's last pixel, so the second line starts one below it: the name
        // takes 3 to 17 and this text 18 to 31 of the row's 34.
        painter->drawText(QRect(x, nameRect.bottom() + 1, textWidth, 14), Qt::AlignLeft | Qt::AlignVCenter,
                          BreakpointsPage::tr("Line %1").arg(bp.line));
    }

    // Acts when the left button is released inside one of the two boxes. It returns true only
    // then; other events are reported as not handled.
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() != QEvent::MouseButtonRelease) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        QPoint at = mouse->position().toPoint();
        // A copy: the edit replaces the model's list.
        Breakpoint bp = model.breakpoint(index.row());
        if (toggleRect(option.rect).contains(at)) {
            page.toggleBreakpoint(bp);
            return true;
        }
        if (removeRect(option.rect).contains(at)) {
            page.removeBreakpoint(bp);
            return true;
        }
        return false;
    }

private:
    BreakpointsPage& page;
    BreakpointsModel& model;
};

} // namespace

BreakpointsModel::BreakpointsModel(QObject* parent) : QAbstractListModel(parent) {}

void BreakpointsModel::setBreakpoints(const std::vector<Breakpoint>& breakpoints) {
    // The reset tells attached views to drop what they know of the old rows and read the list
    // again.
    beginResetModel();
    list = breakpoints;
    endResetModel();
}

int BreakpointsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has rows, and no row has children.
    return parent.isValid() ? 0 : int(list.size());
}

QVariant BreakpointsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || std::size_t(index.row()) >= list.size()) return {};
    const Breakpoint& bp = list[std::size_t(index.row())];
    // Gives a text such as "main.cpp:12". The page's own delegate does not use it and paints from
    // the breakpoint itself.
    if (role == Qt::DisplayRole) return QString::fromStdString(bp.fileName) + ":" + QString::number(bp.line);
    if (role == Qt::CheckStateRole) return bp.isEnabled ? Qt::Checked : Qt::Unchecked;
    return {};
}

BreakpointsPage::BreakpointsPage(DebugEngine& engine, QWidget* parent)
    : QWidget(parent), engine(engine), model(new BreakpointsModel(this)), field(new QLineEdit(this)),
      add(new QToolButton(this)), list_(new QListView(this)),
      placeholder(makeEmptyPlaceholder("record.circle", tr("No Breakpoints"),
                                       tr("Click on a line number\nin the editor to set breakpoints"), this)),
      stack(new QStackedLayout()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* inputRow = new QHBoxLayout();
    inputRow->setContentsMargins(12, 6, 12, 6);
    inputRow->setSpacing(6);
    field->setPlaceholderText(tr("Line"));
    field->setFont(theme::monospacedFont(11));
    field->setFixedWidth(60);
    add->setText(tr("Add"));
    add->setIcon(icons::icon(u"plus.circle.fill", palette().color(QPalette::ButtonText), 10));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    add->setFont(theme::systemFont(10));
    add->setEnabled(false);
    inputRow->addWidget(field);
    inputRow->addWidget(add);
    inputRow->addStretch(1);
    layout->addLayout(inputRow);
    layout->addWidget(new theme::Divider(Qt::Horizontal, this));

    list_->setModel(model);
    // A view does not take ownership of its delegate, so the list is also passed as the parent
    // that deletes it.
    list_->setItemDelegate(new BreakpointRowDelegate(*this, *model, list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Holds because the delegate gives each row the same size hint; the view need not measure
    // every row.
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    stack->addWidget(placeholder);
    stack->addWidget(list_);
    layout->addLayout(stack, 1);

    // Any text enables the button, even "abc"; whether it is a usable line is decided when it is
    // submitted.
    connect(field, &QLineEdit::textChanged, this,
            [this](const QString& text) { add->setEnabled(!text.isEmpty()); });
    connect(field, &QLineEdit::returnPressed, this, &BreakpointsPage::addBreakpointFromInput);
    connect(add, &QToolButton::clicked, this, &BreakpointsPage::addBreakpointFromInput);
    refresh();
}

void BreakpointsPage::refresh() {
    model->setBreakpoints(engine.breakpoints());
    stack->setCurrentWidget(engine.breakpoints().empty() ? placeholder : static_cast<QWidget*>(list_));
}

bool BreakpointsPage::showsPlaceholder() const {
    return stack->currentWidget() == placeholder;
}

// Serves both Enter and the Add button. Input such as "12a", "0" or "-3" returns early and stays
// in the field to be corrected. After a successful add the field is cleared, which also disables
// the button through `textChanged`.
void BreakpointsPage::addBreakpointFromInput() {
    std::optional<std::int64_t> line = parseBreakpointLine(field->text());
    if (!line || *line < 1) return;
    engine.addBreakpoint(currentFileName.toStdString(), *line);
    field->clear();
}

// Finds the breakpoint by `id` in a fresh copy of the engine's list and flips the flag stored
// there, not the one in the argument, which may be out of date. If the breakpoint has gone in the
// meantime, the engine is left alone.
void BreakpointsPage::toggleBreakpoint(const Breakpoint& breakpoint) {
    std::vector<Breakpoint> edited = engine.breakpoints();
    auto found = std::find_if(edited.begin(), edited.end(),
                              [&](const Breakpoint& b) { return b.id == breakpoint.id; });
    if (found == edited.end()) return;
    found->isEnabled = !found->isEnabled;
    engine.setBreakpoints(std::move(edited));
}

void BreakpointsPage::removeBreakpoint(const Breakpoint& breakpoint) {
    std::vector<Breakpoint> edited = engine.breakpoints();
    // Matches by file and line and not by `id`, so every breakpoint on that line goes at once. The
    // list is handed back even when nothing matched.
    std::erase_if(edited, [&](const Breakpoint& b) {
        return b.fileName == breakpoint.fileName && b.line == breakpoint.line;
    });
    engine.setBreakpoints(std::move(edited));
}

} // namespace tolvarine
