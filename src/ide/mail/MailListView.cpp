/*
 * Shows the inbox or the outbox as a flat list of painted rows, with the selected record's detail
 * as a real widget under its row line. The model keeps the keys and cached texts of the records,
 * which themselves stay in MailClientState; the delegate measures and paints from the model and
 * asks the view for the hovered row and the open detail. Clicks and keys only call the state. What
 * they change comes back through follow(), which updates the model first and then lets
 * placeDetail() open, keep or close the detail.
 */
#include "ide/mail/MailListView.h"

#include "ide/mail/MailDetailView.h"
#include "ide/mail/MailFormatting.h"
#include "ide/mail/MailWidgets.h"
#include "ide/state/MailClientState.h"
#include "ui/Divider.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

namespace tolvarine {

namespace {

// Measures of a row line.
constexpr int kPadX = 10;
constexpr int kPadY = 6;
constexpr int kSpacing = 8;
constexpr int kDot = 6;
constexpr int kAvatar = 28;
constexpr int kTrash = 22;
constexpr int kDividerInset = 46;
// The open row's detail view: its margins under the row line.
constexpr int kDetailLeft = 10;
constexpr int kDetailRight = 8;
constexpr int kDetailBottom = 8;

// Plain text keeps a subject with markup in it from being rendered. Cancel is the default button,
// so Return does not delete, and closing the box in another way than by Delete counts as no.
bool askBeforeDelete(QWidget* parent, const MailMessage& message) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete Message"),
                    QStringLiteral("Delete \u201C%1\u201D from the server?").arg(subjectOrPlaceholder(message.subject)),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("The message is removed from the mail server for good. This cannot be undone."));
    QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == remove;
}

} // namespace

// ---- Model -------------------------------------------------------------------------------------------

MailListModel::MailListModel(MailClientState& appState, MailListKind kind, QObject* parent)
    : QAbstractListModel(parent), state(appState), kind_(kind) {
    // keys() reads the state and kind_, which the initialiser list has set by now. texts has one
    // slot for each entry of shownKeys, and both must change size together.
    shownKeys = keys();
    texts.resize(shownKeys.size());
}

// The records' identities in the state's order: the uid for received mail, the id for sent mail. A
// row number is a position in this list.
std::vector<std::int64_t> MailListModel::keys() const {
    std::vector<std::int64_t> result;
    if (kind_ == MailListKind::inbox) {
        result.reserve(state.inboxMessages().size());
        for (const MailMessage& message : state.inboxMessages()) result.push_back(message.uid);
    } else {
        result.reserve(state.outboxMessages().size());
        for (const OutgoingMail& mail : state.outboxMessages()) result.push_back(mail.id);
    }
    return result;
}

void MailListModel::follow() {
    std::vector<std::int64_t> now = keys();
    // Equal keys in equal order mean no model reset, so the current row and the scroll position
    // survive a fetch that brought nothing new. The cached texts go all the same, and the view has
    // to repaint, since no signal tells it.
    if (now == shownKeys) {
        // The same records may carry new values (a fetch brings a record again): work them out anew.
        for (auto& cached : texts) cached.reset();
        return;
    }
    // The keys and the text slots change between the begin and end calls, as Qt asks of a model
    // whose rows are replaced.
    beginResetModel();
    shownKeys = std::move(now);
    texts.assign(shownKeys.size(), std::nullopt);
    endResetModel();
}

// A list has no children, so a valid parent has no rows.
int MailListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shownKeys.size());
}

QVariant MailListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // The delegate paints from rowText(); this text is for assistive tools and other readers of
    // the model, in the form "Ann Lee, Hello, 10:00".
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        const RowText& row = rowText(index.row());
        return row.name + QStringLiteral(", ") + row.subject + QStringLiteral(", ") + row.date;
    }
    return {};
}

// Null for an outbox model or a row outside the state's present list, so callers can try message()
// and then mail() without asking for the kind. The pointer leads into the state's own list and
// must not be kept past a change of it.
const MailMessage* MailListModel::message(int row) const {
    if (kind_ != MailListKind::inbox || row < 0 || std::size_t(row) >= state.inboxMessages().size()) return nullptr;
    return &state.inboxMessages()[std::size_t(row)];
}

const OutgoingMail* MailListModel::mail(int row) const {
    if (kind_ != MailListKind::outbox || row < 0 || std::size_t(row) >= state.outboxMessages().size()) return nullptr;
    return &state.outboxMessages()[std::size_t(row)];
}

// Makes a row's texts at the first request and keeps them until follow() drops them, so repainting
// on each pointer move does not parse dates and addresses again. The reference holds until the
// next follow(). A row out of range gives an empty text.
const MailListModel::RowText& MailListModel::rowText(int row) const {
    static const RowText kNone;
    if (row < 0 || std::size_t(row) >= texts.size()) return kNone;
    std::optional<RowText>& cached = texts[std::size_t(row)];
    if (cached) return *cached;
    RowText made;
    const double now = mailNowMillis();
    if (const MailMessage* record = message(row)) {
        made.name = mailDisplayName(record->from);
        made.initial = mailInitial(made.name);
        made.subject = subjectOrPlaceholder(record->subject);
        made.date = mailListDate(record->date, now);
    } else if (const OutgoingMail* sent = mail(row)) {
        // A sent mail shows its recipient in the name's place. The initial stays empty, because
        // its avatar is drawn with a symbol.
        made.name = mailDisplayName(sent->to);
        made.subject = subjectOrPlaceholder(sent->subject);
        made.date = outboxListDate(sent->createdAt, now);
    }
    cached = std::move(made);
    return *cached;
}

bool MailListModel::isRead(int row) const {
    if (const MailMessage* record = message(row)) return state.readInboxUIDs().contains(record->uid);
    if (const OutgoingMail* sent = mail(row)) return state.readOutboxIDs().contains(sent->id);
    return false;
}

// The inbox selection is kept as text, empty for none, so the uid is compared in its decimal form;
// the outbox selection is an optional id.
bool MailListModel::isSelected(int row) const {
    if (const MailMessage* record = message(row))
        return !state.selectedMailId().isEmpty() && state.selectedMailId() == QString::number(record->uid);
    if (const OutgoingMail* sent = mail(row)) return state.selectedOutboxId() == sent->id;
    return false;
}

// Finds the selected record among shownKeys rather than in the state, so the result fits the rows
// the view knows. It is -1 for no selection, a text that is not a number, or a record that is not
// listed.
int MailListModel::selectedRow() const {
    if (kind_ == MailListKind::inbox) {
        bool number = false;
        const std::int64_t uid = state.selectedMailId().toLongLong(&number);
        if (!number) return -1;
        const auto at = std::find(shownKeys.begin(), shownKeys.end(), uid);
        return at == shownKeys.end() ? -1 : int(at - shownKeys.begin());
    }
    if (!state.selectedOutboxId()) return -1;
    const auto at = std::find(shownKeys.begin(), shownKeys.end(), *state.selectedOutboxId());
    return at == shownKeys.end() ? -1 : int(at - shownKeys.begin());
}

// ---- Delegate ----------------------------------------------------------------------------------------

MailRowDelegate::MailRowDelegate(MailListView& listView) : QStyledItemDelegate(&listView), view(listView) {}

// The height of the row line alone, without detail or divider. It is measured with the heavier
// fonts of an unread row, so reading a mail does not change it. With text heights of 15 and 13 it
// is max(28, 15 + 2 + 13) + 12 = 42.
int MailRowDelegate::lineHeight() const {
    const QFontMetrics name(theme::systemFont(12, QFont::Bold));
    const QFontMetrics subject(theme::systemFont(11, QFont::Medium));
    return std::max(kAvatar, name.height() + 2 + subject.height()) + 2 * kPadY;
}

// Uses just the right and top edges of the given rectangle, so a whole item with its open detail
// may be passed. The place rests on a sample date and not on the row's own, which keeps the icon
// in one column. With a right edge of 299 and a sample 36 wide, right is 299 - 10 - 40 - 8 = 241
// and the area spans 220 to 241. Painting, clicks and the tooltip share it.
QRect MailRowDelegate::trashRect(const QRect& row) const {
    const int line = lineHeight();
    const QFontMetrics date(theme::systemFont(10));
    const int trailing = date.horizontalAdvance(QStringLiteral("00 May")) + 4;
    const int right = row.right() - kPadX - trailing - kSpacing;
    return QRect(right - kTrash + 1, row.top() + (line - kTrash) / 2, kTrash, kTrash);
}

// Row line plus one pixel for the divider and, for the selected row, the detail and its bottom
// margin: a line of 42 and a detail of 200 give 43 + 200 + 8 = 251. updateEditorGeometry() takes
// the same parts off again, 251 - 42 - 8 - 1 = 200, so a change here needs its counterpart there.
QSize MailRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    int height = lineHeight() + 1;
    const MailListModel& model = view.listModel();
    if (model.isSelected(index.row())) {
        if (MailDetailBase* detail = view.detail()) {
            // A detail with wrapped text is measured at the width it will get, a viewport of 300
            // giving 282. The floor of 100 avoids an extreme height while the view is still very
            // narrow.
            const int width = std::max(100, view.viewport()->width() - kDetailLeft - kDetailRight);
            const int detailHeight = detail->hasHeightForWidth() ? detail->heightForWidth(width)
                                                                 : detail->sizeHint().height();
            height += detailHeight + kDetailBottom;
        }
    }
    return {option.rect.width(), height};
}

// Qt calls this to place an index widget, here the detail; it goes under the row line and leaves
// the painted line free.
void MailRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const {
    const QRect row = option.rect;
    editor->setGeometry(QRect(row.left() + kDetailLeft, row.top() + lineHeight(),
                              row.width() - kDetailLeft - kDetailRight,
                              row.height() - lineHeight() - kDetailBottom - 1));
}

void MailRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const MailListModel& model = view.listModel();
    const int row = index.row();
    const bool inbox = model.kind() == MailListKind::inbox;
    const MailMessage* message = model.message(row);
    const OutgoingMail* mail = model.mail(row);
    // Without a record at this row in the state there is nothing to draw, and the code below
    // relies on one of the two pointers being set.
    if (!message && !mail) return;
    const MailListModel::RowText& shown = model.rowText(row);
    const bool read = model.isRead(row);
    const bool selected = model.isSelected(row);
    const bool hovered = view.hoveredRow() == row;
    const QPalette& palette = option.palette;
    const QColor accent = palette.color(QPalette::Highlight);
    const QColor green = theme::named(NamedColor::green, palette);
    const QColor red = theme::named(NamedColor::red, palette);
    const QColor unreadTint = inbox ? accent : green;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Everything but the divider is placed by this line rectangle, so an open detail does not
    // shift the row's contents.
    const QRect line(option.rect.left(), option.rect.top(), option.rect.width(), lineHeight());

    // The row's background: selected first, then read, then the pointer.
    QColor background = Qt::transparent;
    if (selected) background = theme::withOpacity(accent, 0.2);
    else if (read) background = hovered ? theme::withOpacity(theme::text(TextStyle::secondary, palette), 0.08)
                                        : QColor(Qt::transparent);
    else background = theme::withOpacity(unreadTint, hovered ? 0.12 : 0.06);
    theme::paintRoundedPanel(*painter, QRectF(line), 4, background);
    // The row the keyboard is on, while the list has the focus.
    if (view.hasFocus() && view.currentIndex().row() == row) {
        painter->setPen(QPen(accent, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(line).adjusted(1, 1, -1, -1), 4, 4);
    }

    int x = line.left() + kPadX;
    const int middle = line.top() + line.height() / 2;
    if (!read) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(unreadTint);
        painter->drawEllipse(QRectF(x, middle - kDot / 2.0, kDot, kDot));
    }
    // The dot's space is taken also when a read row has no dot, so avatars and names stay in line:
    // the avatar starts at 10 + 6 + 8 = 24.
    x += kDot + kSpacing;
    const QRectF avatar(x, middle - kAvatar / 2.0, kAvatar, kAvatar);
    if (message) {
        paintAvatar(*painter, avatar, senderQColor(senderColor(*message), palette), shown.initial, QString(), 12);
    } else {
        paintAvatar(*painter, avatar, mail->success ? green : red, QString(),
                    mail->success ? QStringLiteral("paperplane.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                    11);
    }
    // The text column starts at 24 + 28 + 8 = 60 from the row's left edge.
    x += kAvatar + kSpacing;

    // The trailing column: the date over the clip (inbox) or the failure (outbox).
    const QFont dateFont = theme::systemFont(10);
    const QFontMetrics dateMetrics(dateFont);
    const QColor tertiary = theme::text(TextStyle::tertiary, palette);
    const QFont failedFont = theme::systemFont(9, QFont::Medium);
    // The column is as wide as the date, or as the word Failed where that is wider. Clip and
    // failure exclude each other, since one needs a received and the other a sent mail.
    int trailingWidth = dateMetrics.horizontalAdvance(shown.date);
    const bool failed = mail && !mail->success;
    if (failed) trailingWidth = std::max(trailingWidth, QFontMetrics(failedFont).horizontalAdvance(QStringLiteral("Failed")));
    const int right = line.right() - kPadX;
    const bool clip = message && message->attachmentCount >= 1;
    const int dateHeight = dateMetrics.height();
    const int secondHeight = clip ? 10 : failed ? QFontMetrics(failedFont).height() : 0;
    // Date and second line are centred as one block with a gap of 2: a date 12 high over a clip of
    // 10 makes 24, starting 12 above the middle. A date alone is centred by itself.
    const int stackHeight = dateHeight + (secondHeight ? 2 + secondHeight : 0);
    int top = middle - stackHeight / 2;
    painter->setFont(dateFont);
    painter->setPen(tertiary);
    painter->drawText(QRect(right - trailingWidth, top, trailingWidth, dateHeight), Qt::AlignRight | Qt::AlignVCenter,
                      shown.date);
    top += dateHeight + 2;
    if (clip) {
        const QPixmap mark = icons::pixmap(u"paperclip", tertiary, 10, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QRect(right - 10, top, 10, 10), mark);
    } else if (failed) {
        painter->setFont(failedFont);
        painter->setPen(red);
        painter->drawText(QRect(right - trailingWidth, top, trailingWidth, secondHeight), Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("Failed"));
    }
    int textRight = right - trailingWidth - kSpacing;
    // The trash icon shows on the hovered inbox row and takes its room from the text; min() keeps
    // the text clear of the date too when that reaches further left.
    if (inbox && hovered) {
        const QRect trash = trashRect(option.rect);
        const QPixmap mark =
            icons::pixmap(u"trash", theme::withOpacity(red, 0.8), 11, painter->device()->devicePixelRatioF());
        painter->drawPixmap(QRect(trash.center().x() - 5, trash.center().y() - 5, 11, 11), mark);
        textRight = std::min(textRight, trash.left() - kSpacing);
    }

    // The name over the subject.
    const int textWidth = std::max(0, textRight - x);
    const QFont nameFont = theme::systemFont(12, read ? QFont::Normal : QFont::Bold);
    const QFont subjectFont = theme::systemFont(11, read ? QFont::Normal : QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics subjectMetrics(subjectFont);
    const int textTop = middle - (nameMetrics.height() + 2 + subjectMetrics.height()) / 2;
    // A line break in a name or subject would break the single line, so each one becomes a space.
    // The lambda takes its argument by value and leaves the cached text as it was.
    auto oneLine = [](QString value) { return value.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' ')); };
    painter->setFont(nameFont);
    painter->setPen(theme::text(TextStyle::primary, palette));
    painter->drawText(QRect(x, textTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(oneLine(shown.name), Qt::ElideRight, textWidth));
    painter->setFont(subjectFont);
    painter->setPen(theme::text(TextStyle::secondary, palette));
    painter->drawText(QRect(x, textTop + nameMetrics.height() + 2, textWidth, subjectMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      subjectMetrics.elidedText(oneLine(shown.subject), Qt::ElideRight, textWidth));

    // The divider under the row, inset past the avatar.
    theme::paintDivider(*painter,
                        QRect(QPoint(option.rect.left() + kDividerInset, option.rect.bottom()),
                              QPoint(option.rect.right(), option.rect.bottom())),
                        palette);
    painter->restore();
}

// ---- View --------------------------------------------------------------------------------------------

MailListView::MailListView(MailClientState& appState, MailListKind kind, QWidget* parent)
    : QListView(parent), confirmDelete(askBeforeDelete), state(appState) {
    // The delegate reads the model through the view, and the scroll step below asks the delegate
    // for its line height, so the two are made first and in this order.
    model_ = new MailListModel(state, kind, this);
    delegate_ = new MailRowDelegate(*this);
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    // Qt's selection is switched off because the open row is the state's selection; the current
    // index serves as the keyboard's place only.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // An open row can be higher than the viewport, so scrolling goes by pixels and not by whole
    // rows; for the same reason item sizes are not uniform.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setViewportMargins(0, 4, 0, 0);
    verticalScrollBar()->setSingleStep(delegate_->lineHeight() / 2);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Opens the detail at once if the state already has a selection.
    follow();
}

QRect MailListView::rowLineRect(int row) const {
    const QRect item = visualRect(model_->index(row));
    return QRect(item.left(), item.top(), item.width(), delegate_->lineHeight());
}

int MailListView::rowAtLine(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return -1;
    return rowLineRect(index.row()).contains(point) ? index.row() : -1;
}

// Repaints just the two lines whose look changes, and nothing while the pointer stays on one row.
void MailListView::setHovered(int row) {
    if (row == hovered) return;
    const int old = hovered;
    hovered = row;
    if (old >= 0) viewport()->update(rowLineRect(old));
    if (row >= 0) viewport()->update(rowLineRect(row));
}

void MailListView::mouseMoveEvent(QMouseEvent* event) {
    setHovered(rowAtLine(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void MailListView::leaveEvent(QEvent* event) {
    setHovered(-1);
    QListView::leaveEvent(event);
}

// The base class is not called, so the current row and the focus are set here. pressedRow and
// pressedTrash remember where the press fell for the release; another button leaves pressedRow at
// -1, so its release does nothing.
void MailListView::mousePressEvent(QMouseEvent* event) {
    pressedRow = -1;
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    pressedRow = rowAtLine(point);
    // The icon is painted on the hovered row alone, so a press on its place in another row counts
    // as a press on the line.
    pressedTrash = pressedRow >= 0 && model_->kind() == MailListKind::inbox && pressedRow == hovered &&
                   delegate_->trashRect(visualRect(model_->index(pressedRow))).contains(point);
    // The current row is set before the focus, since focusInEvent() would otherwise choose row 0
    // when there is none.
    if (pressedRow >= 0) setCurrentIndex(model_->index(pressedRow));
    setFocus(Qt::MouseFocusReason);
}

void MailListView::mouseReleaseEvent(QMouseEvent* event) {
    const int row = pressedRow;
    // Cleared before anything is acted on, because deleting opens a dialog that handles further
    // events.
    pressedRow = -1;
    if (event->button() != Qt::LeftButton || row < 0 || rowAtLine(event->position().toPoint()) != row) return;
    const bool onTrash = model_->kind() == MailListKind::inbox &&
                         delegate_->trashRect(visualRect(model_->index(row))).contains(event->position().toPoint());
    // Deleting needs press and release both on the icon. A press on the icon that is let go
    // elsewhere on the line does nothing, and a press beside it selects the row even if it ends on
    // the icon.
    if (pressedTrash && onTrash) deleteRow(row);
    else if (!pressedTrash) selectRow(row);
}

void MailListView::keyPressEvent(QKeyEvent* event) {
    // Return or Space does what a click on the row line does; the arrows move between rows.
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space;
    if (opens && event->modifiers() == Qt::NoModifier) {
        // Without a current row the first one is meant; in an empty list the check below fails and
        // the key is used up without effect.
        const int row = currentIndex().isValid() ? currentIndex().row() : 0;
        if (row < model_->rowCount()) {
            setCurrentIndex(model_->index(row));
            selectRow(row);
        }
        return;
    }
    QListView::keyPressEvent(event);
}

// The keyboard outline needs a current row, so the first one is taken when there is none. The
// repaint is needed here and in focusOutEvent() because the outline depends on the focus.
void MailListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() && model_->rowCount() > 0) setCurrentIndex(model_->index(0));
    viewport()->update();
}

void MailListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

// Qt sends this event in place of the second press, so without the call the release after it would
// find no pressed row.
void MailListView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second click is a click of its own: it closes what the first one opened.
    mousePressEvent(event);
}

// Only asks the state to toggle the record. The detail opens or closes when follow() next reads
// the selection.
void MailListView::selectRow(int row) {
    if (const MailMessage* message = model_->message(row)) state.toggleInboxSelection(message->uid);
    else if (const OutgoingMail* mail = model_->mail(row)) state.toggleOutboxSelection(mail->id);
}

void MailListView::deleteRow(int row) {
    const MailMessage* message = model_->message(row);
    if (!message) return;
    // A copy, because the question runs an event loop in which a fetch may replace the state's
    // list and leave the pointer dangling. Deleting goes by the copy's uid, so it meets the record
    // that was asked about even if the rows have moved.
    const MailMessage asked = *message;
    // An empty confirmDelete means no deletion, not a deletion without a question.
    if (!confirmDelete || !confirmDelete(this, asked)) return;
    state.deleteMail(asked.uid);
}

// Tooltip events end here with true, so the base class shows no tip of its own; the tip appears
// just where the trash icon is painted.
bool MailListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAtLine(help->pos());
        if (row >= 0 && row == hovered && model_->kind() == MailListKind::inbox &&
            delegate_->trashRect(visualRect(model_->index(row))).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Delete message"), viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QListView::viewportEvent(event);
}

// The model comes first, since the hovered row and the selected row are checked against its new
// keys. The repaint at the end is needed because the model sends no signal when the keys stayed
// the same.
void MailListView::follow() {
    model_->follow();
    if (hovered >= model_->rowCount()) hovered = -1;
    placeDetail();
    viewport()->update();
}

// Makes the detail under the rows match the selected record. It works by key and not by row, so a
// record that is already open is not loaded and built again on each follow().
void MailListView::placeDetail() {
    const int row = model_->selectedRow();
    std::int64_t key = -1;
    if (const MailMessage* message = model_->message(row)) key = message->uid;
    else if (const OutgoingMail* mail = model_->mail(row)) key = mail->id;
    if (row >= 0 && detail_ && key == detailKey) return;

    // The open row changed: the old detail goes (with its row's height), the new one is made from the
    // whole record, which the list does not hold.
    if (detail_) {
        // The widget is looked up row by row, since the selection has already moved on and no
        // longer tells where the old detail sits.
        for (int at = 0; at < model_->rowCount(); ++at) {
            if (indexWidget(model_->index(at)) == detail_) {
                setIndexWidget(model_->index(at), nullptr);
                delegate_->rowHeightChanged(model_->index(at));
                break;
            }
        }
        // Reaches also a detail that no row holds any more. Where setIndexWidget() has already
        // scheduled the deletion, a second request does no harm in Qt.
        if (detail_) detail_->deleteLater();
    }
    detail_ = nullptr;
    detailKey = -1;
    if (row < 0) return;

    MailDetailBase* made = nullptr;
    if (const MailMessage* message = model_->message(row)) {
        // Where the whole record cannot be loaded, the detail shows what the list's record holds.
        const std::optional<MailMessage> whole = state.loadMailMessage(message->uid);
        made = new MailDetailView(whole ? *whole : *message);
    } else if (const OutgoingMail* mail = model_->mail(row)) {
        const std::optional<OutgoingMail> whole = state.loadOutboxMail(mail->id);
        made = new OutboxDetailView(whole ? *whole : *mail);
    }
    // detail_ is set before the row's height is asked for, because sizeHint() measures the detail
    // through the view. The width of -1 makes the next resize measure again.
    detail_ = made;
    detailKey = key;
    detailWidth = -1;
    made->installEventFilter(this);
    // Hands the widget to the view's viewport, which owns it from here on.
    setIndexWidget(model_->index(row), made);
    delegate_->rowHeightChanged(model_->index(row));
    // An opened row near the bottom comes into view once the list has laid out its new height.
    QTimer::singleShot(0, this, [this, key] {
        // By the time this runs another record may be open or none, so the key is compared and the
        // row looked up again.
        if (detail_ && detailKey == key) {
            const int at = model_->selectedRow();
            if (at >= 0) scrollTo(model_->index(at), QAbstractItemView::EnsureVisible);
        }
    });
}

// The filter only watches; the event goes on to the base class and the detail still lays itself
// out.
bool MailListView::eventFilter(QObject* watched, QEvent* event) {
    // The detail grew or shrank (a section opened): its row takes the new height.
    if (watched == detail_ && event->type() == QEvent::LayoutRequest) {
        const int row = model_->selectedRow();
        if (row >= 0) delegate_->rowHeightChanged(model_->index(row));
    }
    return QListView::eventFilter(watched, event);
}

void MailListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // Wrapped detail texts take another height at another width.
    if (detail_ && viewport()->width() != detailWidth) {
        // Remembered so that a resize in height alone, or a repeated one at this width, does not
        // measure the row again.
        detailWidth = viewport()->width();
        const int row = model_->selectedRow();
        if (row >= 0) delegate_->rowHeightChanged(model_->index(row));
    }
}

} // namespace tolvarine
