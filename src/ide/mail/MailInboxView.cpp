/*
 * Builds the mail column as a stack of pages and keeps it in step with MailClientState. The
 * constructor makes the two pages that stand in for the lists and, through buildInbox() and
 * buildOutbox(), the page with both halves; these two also set the widget members that the
 * connections and follow() use, so they have to run first. The buttons call the state's operations
 * and change nothing in the view themselves. The signals of the state and the settings lead to
 * follow(), which reads everything anew and sets pages, badges, texts and both lists.
 */
#include "ide/mail/MailInboxView.h"

#include "ide/mail/MailFormatting.h"
#include "ide/mail/MailListView.h"
#include "ide/mail/MailWidgets.h"
#include "ide/state/MailClientState.h"
#include "ui/ActionText.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Spinner.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// The count badge: the number in white on a capsule of the section's colour.
class CountBadge : public QLabel {
public:
    // In the initialiser the outer fill is the member and the inner one the parameter of the same
    // name.
    CountBadge(QColor fill, QWidget* parent) : QLabel(parent), fill(std::move(fill)) {
        setFont(theme::systemFont(10, QFont::Medium));
        setAlignment(Qt::AlignCenter);
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Qt::white);
        setPalette(colours);
        // The margins count in QLabel's own size hint, so they make the room for the capsule's
        // round ends.
        setContentsMargins(5, 1, 5, 1);
    }
    // At least as wide as it is high, so that a single digit sits in a circle: a label of 13 by 17
    // becomes 17 by 17, while one of 28 by 17 stays as it is.
    QSize sizeHint() const override {
        const QSize text = QLabel::sizeHint();
        return {std::max(text.width(), text.height()), text.height()};
    }
    // The minimum equals the hint, so a narrow header cannot squeeze the number.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Paints the capsule first and lets QLabel draw the number over it. The painter has to end
    // before the base call, since QLabel opens its own painter and Qt allows one active painter on
    // a widget at a time.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const qreal radius = height() / 2.0;
        theme::paintRoundedPanel(painter, QRectF(rect()), radius, fill);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor fill;
};

QToolButton* refreshButton(const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(icons::icon(u"arrow.clockwise", theme::text(TextStyle::primary, parent->palette()), 12));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The pixmap is made for the parent's device pixel ratio, so the symbol stays sharp on a scaled
// screen.
QLabel* symbolLabel(const char16_t* symbol, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icons::pixmap(symbol, colour, size, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// A block centred near the top of its area: a spacer, then the given widgets 12 apart.
QWidget* block(int top, std::initializer_list<QWidget*> items, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addSpacing(top);
    for (QWidget* item : items) {
        // The items come with another parent, the holder they were made under; from here on the
        // box owns them and they are deleted with it.
        item->setParent(box);
        column->addWidget(item, 0, Qt::AlignHCenter);
    }
    // The stretch takes the height that is left over, which keeps the items near the top instead
    // of spread over the page.
    column->addStretch(1);
    return box;
}

// The symbol's colour comes from the parent's palette, so the parent must exist when the page is
// built. The title carries an object name by which it can be found among the child widgets.
QWidget* emptyState(const char16_t* symbol, const QString& title, QWidget* parent) {
    auto* holder = new QWidget(parent);
    const QColor tertiary = theme::text(TextStyle::tertiary, parent->palette());
    auto* label = mailLabel(title, 11, QFont::Normal, TextStyle::tertiary, holder);
    label->setObjectName(QStringLiteral("emptyTitle"));
    return block(20, {symbolLabel(symbol, tertiary, 24, holder), label}, parent);
}

} // namespace

MailInboxView::MailInboxView(MailClientState& appState, QWidget* parent) : QWidget(parent), state(appState) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Pages go in by the order of the Page enum (noProject, noSettings, lists), because follow()
    // and page() convert between the enum and the stack's index by a plain cast. A page added
    // elsewhere in the order needs the same change in the enum.
    pages = new QStackedWidget(this);
    pages->addWidget(emptyState(u"folder.badge.questionmark", QStringLiteral("No project open"), pages));

    // No incoming mail host: the way to the settings.
    auto* holder = new QWidget(pages);
    auto* missing = mailLabel(QStringLiteral("No IMAP settings"), 12, QFont::Normal, TextStyle::tertiary, holder);
    auto* link = new QPushButton(actionText(QStringLiteral("Open Settings (Ctrl+,)")), holder);
    link->setFlat(true);
    link->setFont(theme::systemFont(11));
    link->setCursor(Qt::PointingHandCursor);
    QPalette linkColours = link->palette();
    // The flat button takes the palette's link colour for its text, which makes it look like a
    // link while it stays a button for the keyboard.
    linkColours.setColor(QPalette::ButtonText, linkColours.color(QPalette::Link));
    link->setPalette(linkColours);
    openSettings = link;
    pages->addWidget(block(30,
                           {symbolLabel(u"envelope.badge.shield.half.filled",
                                        theme::text(TextStyle::tertiary, palette()), 28, holder),
                            missing, link},
                           pages));

    auto* lists = new QWidget(pages);
    auto* halves = new QVBoxLayout(lists);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);
    // Both halves have stretch 1, so they share the height that the divider leaves.
    halves->addWidget(buildInbox(lists), 1);
    halves->addWidget(theme::makeDivider(lists));
    halves->addWidget(buildOutbox(lists), 1);
    pages->addWidget(lists);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pages);

    connect(openSettings, &QAbstractButton::clicked, this, &MailInboxView::settingsRequested);
    connect(inboxRefresh, &QAbstractButton::clicked, &state, &MailClientState::fetchMail);
    // Retry and the refresh button start the same fetch.
    connect(retry, &QAbstractButton::clicked, &state, &MailClientState::fetchMail);
    connect(outboxRefresh, &QAbstractButton::clicked, &state, &MailClientState::reloadOutbox);
    connect(&state, &MailClientState::mailChanged, this, &MailInboxView::follow);
    connect(&state, &MailClientState::projectChanged, this, &MailInboxView::follow);
    connect(&state.settings(), &AppSettings::imapChanged, this, &MailInboxView::follow);
    // The first call puts the view in the state's present condition without waiting for a signal.
    // It touches nearly every widget member, so it comes after all of them are made.
    follow();
}

// Makes the inbox half and sets the members inboxCount, time, spinner, inboxRefresh, inboxPages,
// error, retry, inbox and notice. Texts and visibility are left to follow().
QWidget* MailInboxView::buildInbox(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* header = theme::makeHeaderBand(section);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(mailLabel(QStringLiteral("INBOX"), 11, QFont::DemiBold, TextStyle::secondary, header));
    inboxCount = new CountBadge(palette().color(QPalette::Highlight), header);
    titleRow->addWidget(inboxCount);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    time = mailLabel(QString(), 9, QFont::Normal, TextStyle::tertiary, header);
    titles->addWidget(time);
    spinner = new Spinner(header);
    spinner->setFixedSize(9, 9);
    inboxRefresh = refreshButton(QStringLiteral("Refresh inbox"), header);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->addLayout(titles, 1);
    row->addWidget(spinner);
    row->addWidget(inboxRefresh);

    // The pages go in by the order of InboxContent: loading, error, empty, list. follow() and
    // inboxContent() cast between that enum and the index.
    inboxPages = new QStackedWidget(section);
    auto* fetching = mailLabel(QStringLiteral("Fetching mail..."), 12, QFont::Normal, TextStyle::secondary, inboxPages);
    auto* loadingSpinner = new Spinner(inboxPages);
    inboxPages->addWidget(block(40, {loadingSpinner, fetching}, inboxPages));

    auto* holder = new QWidget(inboxPages);
    error = mailLabel(QString(), 11, QFont::Normal, TextStyle::secondary, holder);
    error->setWordWrap(true);
    error->setAlignment(Qt::AlignHCenter);
    error->setContentsMargins(12, 0, 12, 0);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* retryButton = new QPushButton(QStringLiteral("Retry"), holder);
    retryButton->setFont(theme::systemFont(11));
    retry = retryButton;
    QWidget* errorBlock = block(30,
                                {symbolLabel(u"exclamationmark.triangle", theme::named(NamedColor::orange, palette()),
                                             28, holder),
                                 error, retryButton},
                                inboxPages);
    // The error text takes the column's width and wraps inside it.
    static_cast<QVBoxLayout*>(errorBlock->layout())->setAlignment(error, Qt::Alignment());
    inboxPages->addWidget(errorBlock);
    inboxPages->addWidget(emptyState(u"tray", QStringLiteral("No messages"), inboxPages));
    inbox = new MailListView(state, MailListKind::inbox, inboxPages);
    inboxPages->addWidget(inbox);

    // A fetch that failed part of the way (one message too large, a server that stopped answering) still
    // lists what it brought: why the rest is missing is one line above the list.
    notice = mailLabel(QString(), 10, QFont::Normal, TextStyle::secondary, section);
    notice->setObjectName(QStringLiteral("inboxNotice"));
    notice->setWordWrap(true);
    notice->setContentsMargins(12, 6, 12, 6);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->hide();

    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(theme::makeDivider(section));
    // The notice stands outside the stacked pages, so it can show together with the list; the
    // error page, in contrast, takes the list's place.
    column->addWidget(notice);
    column->addWidget(inboxPages, 1);
    return section;
}

// The outbox half has no loading or error page: index 0 is the empty state and index 1 the list,
// the two numbers follow() and outboxEmpty() use.
QWidget* MailInboxView::buildOutbox(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* header = theme::makeHeaderBand(section);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    row->addWidget(mailLabel(QStringLiteral("OUTBOX"), 11, QFont::DemiBold, TextStyle::secondary, header));
    outboxCount = new CountBadge(theme::named(NamedColor::green, palette()), header);
    row->addWidget(outboxCount);
    row->addStretch(1);
    outboxRefresh = refreshButton(QStringLiteral("Refresh outbox"), header);
    row->addWidget(outboxRefresh);

    outboxPages = new QStackedWidget(section);
    outboxPages->addWidget(emptyState(u"paperplane", QStringLiteral("No sent messages"), outboxPages));
    outbox = new MailListView(state, MailListKind::outbox, outboxPages);
    outboxPages->addWidget(outbox);

    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(theme::makeDivider(section));
    column->addWidget(outboxPages, 1);
    return section;
}

// Sets the whole column from the state, whatever changed, so it can run at any time and any number
// of times. A missing project goes before a missing host. The lists are updated also while another
// page covers them.
void MailInboxView::follow() {
    if (!state.hasProject()) pages->setCurrentIndex(int(Page::noProject));
    else if (state.settings().imapHost().isEmpty()) pages->setCurrentIndex(int(Page::noSettings));
    else pages->setCurrentIndex(int(Page::lists));

    // Messages at hand win over loading and errors. With none, a running fetch shows the loading
    // page, and after it an error text decides between the error and the empty page. With 3
    // messages and an error, the list stays and the notice above it gives the reason. The error
    // page thus needs a finished fetch, so Retry cannot be pressed during one.
    const bool loading = state.isLoadingMail();
    const bool hasInbox = !state.inboxMessages().empty();
    InboxContent content = InboxContent::list;
    if (loading && !hasInbox) content = InboxContent::loading;
    else if (!hasInbox)
        content = state.mailError().isEmpty() ? InboxContent::empty : InboxContent::error;
    inboxPages->setCurrentIndex(int(content));
    error->setText(state.mailError());
    notice->setText(state.mailError());
    notice->setVisible(content == InboxContent::list && !state.mailError().isEmpty());

    inboxCount->setText(QString::number(state.inboxMessages().size()));
    inboxCount->setVisible(hasInbox);
    outboxCount->setText(QString::number(state.outboxMessages().size()));
    outboxCount->setVisible(!state.outboxMessages().empty());
    // Without a refresh so far the label is hidden and its text cleared; otherwise the time is
    // turned to local time before it is formatted.
    const std::optional<QDateTime>& refreshed = state.mailLastRefresh();
    time->setVisible(refreshed.has_value());
    time->setText(refreshed ? hoursAndMinutes(refreshed->toLocalTime().time(), QLocale()) : QString());
    // The header's spinner is for a fetch over a filled list; with an empty inbox the loading page
    // has a spinner of its own.
    spinner->setVisible(loading && hasInbox);
    inboxRefresh->setEnabled(!loading);
    outboxPages->setCurrentIndex(state.outboxMessages().empty() ? 0 : 1);

    // The lists make no connection to the state themselves, so these calls are what brings them
    // new records and a changed selection.
    inbox->follow();
    outbox->follow();
}

MailInboxView::Page MailInboxView::page() const {
    return Page(pages->currentIndex());
}

MailInboxView::InboxContent MailInboxView::inboxContent() const {
    return InboxContent(inboxPages->currentIndex());
}

bool MailInboxView::outboxEmpty() const {
    return outboxPages->currentIndex() == 0;
}

// isHidden() reports whether the badge itself was hidden, so the answer holds also while the
// window is not on the screen, where isVisible() would be false.
QString MailInboxView::inboxBadge() const {
    return inboxCount->isHidden() ? QString() : inboxCount->text();
}

QString MailInboxView::outboxBadge() const {
    return outboxCount->isHidden() ? QString() : outboxCount->text();
}

QString MailInboxView::refreshTime() const {
    return time->isHidden() ? QString() : time->text();
}

// Gives the state's error text also when the error page is not the one shown, unlike noticeText(),
// which is empty while its line is hidden.
QString MailInboxView::errorText() const {
    return error->text();
}

QString MailInboxView::noticeText() const {
    return notice->isHidden() ? QString() : notice->text();
}

bool MailInboxView::headerSpinnerShown() const {
    return !spinner->isHidden();
}

} // namespace tolvarine
