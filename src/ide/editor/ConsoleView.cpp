/*
 * Shows the rows of a ConsoleRows model in a table and takes typed lines in a bar below it. The
 * delegate reads a row's style, icon and text through the model's roles, and a flush or reset of
 * the rows widens the column where needed and scrolls to the end. Typed lines leave as the
 * inputSubmitted signal; nothing here adds them to the rows. Row height, column width and painting
 * all rest on the same font size, so they must change together. Row colours are worked out at
 * paint time, while the selection tint and the bar's icons are rebuilt when the palette changes.
 */
#include "ide/editor/ConsoleView.h"

#include "ide/editor/ConsoleRows.h"
#include "ui/Divider.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// Shared by the rows, the empty-state text and the input bar so that their left edges line up;
// scrollToBottom counts it into the column width too.
constexpr int kInset = 10;
constexpr int kFontSize = 13;

// There is no default case, so a compiler can warn when a new style is left out. The plain style
// breaks out to the primary text colour, as does a number that matches no case, which can occur
// because paint casts the model's integer without checking it.
QColor rowColor(ConsoleRowStyle style, const QPalette& palette) {
    switch (style) {
    case ConsoleRowStyle::error:
        return theme::named(NamedColor::red, palette);
    case ConsoleRowStyle::warning:
    case ConsoleRowStyle::database:
    case ConsoleRowStyle::messageBox:
        return theme::named(NamedColor::orange, palette);
    case ConsoleRowStyle::info:
        return theme::named(NamedColor::blue, palette);
    case ConsoleRowStyle::debug:
        return theme::text(TextStyle::secondary, palette);
    case ConsoleRowStyle::banner:
        return theme::isDark(palette) ? QColor::fromRgbF(0.3f, 0.75f, 0.4f)
                                      : QColor::fromRgbF(0.2f, 0.6f, 0.3f);
    case ConsoleRowStyle::echo:
        return theme::named(NamedColor::teal, palette);
    case ConsoleRowStyle::plain:
        break;
    }
    return theme::text(TextStyle::primary, palette);
}

// Paints a row: its icon, then its text in the row's colour, one line, never wrapped.
class ConsoleRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws everything itself and never calls the base class, so a new role in the model has no
    // effect on screen until it is handled here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QPalette& palette = option.palette;
        // The selection under the row is the view's own pale highlight (see paleSelection).
        auto style = ConsoleRowStyle(index.data(ConsoleRows::StyleRole).toInt());
        QString icon = index.data(ConsoleRows::IconRole).toString();
        QColor color = rowColor(style, palette);
        // Only the left side is inset; the spare width on the right comes from the column size set
        // in scrollToBottom.
        QRect area = option.rect.adjusted(kInset, 0, 0, 0);
        if (!icon.isEmpty()) {
            int size = style == ConsoleRowStyle::echo ? 9 : 10;
            QColor iconColor =
                style == ConsoleRowStyle::debug ? theme::text(TextStyle::secondary, palette) : color;
            // QRect::center rounds down, and the added 1 makes up for it: in a row 20 pixels high
            // starting at 0 the centre is 9, so a 10 pixel icon starts at 9 - 5 + 1 = 5 and leaves
            // 5 pixels above and below. The device pixel ratio keeps the icon sharp on scaled
            // screens.
            painter->drawPixmap(area.left(), area.center().y() - size / 2 + 1,
                                icons::pixmap(icon, iconColor, size, painter->device()->devicePixelRatioF()));
            // The text moves right only when there is an icon: by 14 pixels for most styles, by 13
            // for an echo row with its smaller icon.
            area.setLeft(area.left() + size + 4);
        }
        QFont font =
            theme::monospacedFont(kFontSize, style == ConsoleRowStyle::echo ? QFont::Medium : QFont::Normal);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }
};

// A selected row keeps its colour (an error stays red) on a pale tint of the highlight, in either theme.
void paleSelection(QTableView& view, const QPalette& from) {
    const QColor base = from.color(QPalette::Base);
    const QColor accent = from.color(QPalette::Highlight);
    constexpr double kTint = 0.25;
    // Each channel moves a quarter of the way from the background to the highlight: with a base of
    // 1.0 and an accent of 0.2 it becomes 1.0 - 0.8 * 0.25 = 0.8.
    const QColor pale = QColor::fromRgbF(base.redF() + (accent.redF() - base.redF()) * kTint,
                                         base.greenF() + (accent.greenF() - base.greenF()) * kTint,
                                         base.blueF() + (accent.blueF() - base.blueF()) * kTint);
    QPalette palette = view.palette();
    // Inactive is set as well, so the selection looks the same when the keyboard focus is in
    // another window.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Highlight, pale);
    view.setPalette(palette);
}

} // namespace

ConsoleOutputView::ConsoleOutputView(ConsoleRows& consoleRows, QWidget* parent)
    : QTableView(parent), rows(consoleRows) {}

// Needs a model to be set, since the view has no selection model before that.
QString ConsoleOutputView::selectedText() const {
    QModelIndexList selected = selectionModel()->selectedRows();
    // The selection model lists rows in no promised order, for instance when they were picked with
    // Ctrl+click. Model indexes compare by row first, so sorting puts the lines back in output
    // order.
    std::sort(selected.begin(), selected.end());
    QStringList lines;
    for (const QModelIndex& index : selected)
        lines << rows.keptText(index.row());
    return lines.join('\n');
}

void ConsoleOutputView::copy() {
    // With no row selected the clipboard keeps what it holds, as in a text field.
    if (!selectionModel()->hasSelection()) return;
    QApplication::clipboard()->setText(selectedText());
}

bool ConsoleOutputView::event(QEvent* event) {
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the
    // key arrive as an ordinary key press, which keyPressEvent then turns into one copy of the
    // selected rows.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void ConsoleOutputView::keyPressEvent(QKeyEvent* event) {
    // The item view's own Copy takes the current cell alone.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ConsoleOutputView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The hint is drawn over the empty table only; the check on the model covers a view that has
    // not been given one yet.
    if (model() && model()->rowCount() > 0) return;
    // A scroll area paints its contents on the viewport, so the painter must be opened on that and
    // not on the view itself.
    QPainter painter(viewport());
    painter.setFont(theme::monospacedFont(kFontSize));
    painter.setPen(theme::text(TextStyle::tertiary, palette()));
    painter.drawText(viewport()->rect().adjusted(kInset, kInset, -kInset, -kInset),
                     Qt::AlignLeft | Qt::AlignTop, tr("Ready. Press Ctrl+R to run the code."));
}

ConsoleView::ConsoleView(ConsoleRows& rows, QWidget* parent)
    : QWidget(parent), rows_(rows), output_(new ConsoleOutputView(rows, this)), inputIcon(new QLabel(this)),
      input_(new QLineEdit(this)), submit(new QToolButton(this)) {
    // Comes first because this also creates the selection model that copy and selectedText use.
    output_->setModel(&rows_);
    // The view does not take ownership of a delegate, so it is made a child of the view to be
    // deleted with it.
    output_->setItemDelegate(new ConsoleRowDelegate(output_));
    output_->horizontalHeader()->hide();
    output_->verticalHeader()->hide();
    output_->setShowGrid(false);
    output_->setFrameShape(QFrame::NoFrame);
    output_->setSelectionBehavior(QAbstractItemView::SelectRows);
    output_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    output_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The default on many styles is to scroll by whole columns, which would be useless for one
    // very wide column.
    output_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    output_->setWordWrap(false);
    output_->setBackgroundRole(QPalette::Base);
    paleSelection(*output_, palette());
    // Fixed row heights keep a million rows cheap to lay out.
    QFontMetrics metrics(theme::monospacedFont(kFontSize));
    output_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    output_->verticalHeader()->setDefaultSectionSize(metrics.height() + 2);
    // Short output still fills the panel's width; the minimum set in scrollToBottom takes over
    // once a row is longer than that.
    output_->horizontalHeader()->setStretchLastSection(true);
    output_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(tr("Copy"), output_);
    // Shown in the context menu; the view itself answers the key.
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, output_, &ConsoleOutputView::copy);
    output_->addAction(copy);
    auto* selectAll = new QAction(tr("Select All"), output_);
    connect(selectAll, &QAction::triggered, output_, &QTableView::selectAll);
    output_->addAction(selectAll);

    auto* divider = new theme::Divider(Qt::Horizontal, this);

    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Base);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(kInset, 6, kInset, 6);
    barLayout->setSpacing(6);
    input_->setFrame(false);
    input_->setFont(theme::monospacedFont(kFontSize));
    submit->setAutoRaise(true);
    submit->setToolTip(tr("Send"));
    barLayout->addWidget(inputIcon);
    barLayout->addWidget(input_, 1);
    barLayout->addWidget(submit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(output_, 1);
    layout->addWidget(divider);
    layout->addWidget(bar);

    // Return and the button share one slot, so both skip an empty line in the same way.
    connect(input_, &QLineEdit::returnPressed, this, &ConsoleView::submitInput);
    connect(submit, &QToolButton::clicked, this, &ConsoleView::submitInput);
    connect(input_, &QLineEdit::textChanged, this, [this] { submit->setVisible(!input_->text().isEmpty()); });
    connect(&rows_, &ConsoleRows::rowsFlushed, this, &ConsoleView::scrollToBottom);
    // Connected after setModel, so the table has already handled the reset itself when the column
    // is measured and scrolled.
    connect(&rows_, &QAbstractItemModel::modelReset, this, &ConsoleView::scrollToBottom);
    // The field starts empty and textChanged has not fired yet, so the button has to be hidden by
    // hand once.
    submit->setVisible(false);
    updateInputBar();
    // A console made while output is already there (the panel shown again) sizes its column for it.
    scrollToBottom();
}

void ConsoleView::setInputWaiting(bool nowWaiting) {
    // Repeating the current state does nothing, so a second call with true does not pull the focus
    // back from where the user has moved it. Turning the state off leaves the focus alone.
    if (nowWaiting == waiting) return;
    waiting = nowWaiting;
    updateInputBar();
    if (waiting) input_->setFocus(Qt::OtherFocusReason);
}

void ConsoleView::submitInput() {
    QString line = input_->text();
    if (line.isEmpty()) return;
    // The field is emptied before the signal goes out, so a slot that puts new text into it does
    // not have that text wiped. The line was copied first, and clearing also hides the button
    // through textChanged.
    input_->clear();
    emit inputSubmitted(line);
}

QString ConsoleView::selectedText() const {
    return output_->selectedText();
}

// The icons are drawn in fixed colours, so this runs again on each change of palette as well as
// when the waiting state flips.
void ConsoleView::updateInputBar() {
    const QPalette& p = palette();
    inputIcon->setPixmap(waiting ? icons::pixmap(u"arrow.right.circle.fill",
                                                 theme::named(NamedColor::green, p), 11, devicePixelRatioF())
                                 : icons::pixmap(u"chevron.right", theme::text(TextStyle::secondary, p), 11,
                                                 devicePixelRatioF()));
    input_->setPlaceholderText(waiting ? tr("Input expected...") : tr("Enter command..."));
    submit->setIcon(icons::icon(u"return", theme::named(NamedColor::blue, p), 12));
}

void ConsoleView::scrollToBottom() {
    // The column is as wide as the longest row, so long lines scroll sideways instead of being cut.
    QFontMetrics metrics(theme::monospacedFont(kFontSize));
    // Reckons the longest row as that many M widths plus 36 pixels, which cover the left inset,
    // the icon and its gap (24 at most) and leave some room at the end. With an 8 pixel M, 80
    // characters give 640 + 20 + 16 = 676; an empty console falls back to 50.
    int wanted = rows_.longestRow() * metrics.horizontalAdvance(QLatin1Char('M')) + 2 * kInset + 16;
    output_->horizontalHeader()->setMinimumSectionSize(qMax(50, wanted));
    output_->scrollToBottom();
}

void ConsoleView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateInputBar();
        // This sets the palette of the child view only, so it does not send another palette change
        // back to this widget.
        paleSelection(*output_, palette());
    }
}

} // namespace tolvarine
