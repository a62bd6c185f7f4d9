/*
 * Draws the assistant's chat panel: an introduction while the conversation is empty, the message
 * bubbles once it is not, and below them the input line with a running cost estimate. A typed
 * question goes through sendMessage to sendChatMessage, which changes the shared ChatState; the
 * view then learns of the change from the state's signals and redraws from it. chatChanged brings
 * the bubbles, the buttons and the estimate up to date, while pieces of an arriving answer go
 * straight to the bubble with the matching message id. Two flags, followRange and followStream,
 * decide whether the list stays pinned to its end when its height changes.
 */
#include "assistant/ClaudeChatView.h"

#include "assistant/ChatConversation.h"
#include "assistant/MessageBubble.h"
#include "assistant/TextCuts.h"
#include "ide/state/ChatState.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tolvarine {

namespace {

// The parent must not be null: its device pixel ratio decides the resolution at which the symbol
// is drawn.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int pixels, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(icons::pixmap(symbol, color, pixels, parent->devicePixelRatioF()));
    label->setFixedSize(pixels, pixels);
    return label;
}

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Plain text keeps QLabel from guessing at rich text, so a translation holding markup
    // characters is shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void tint(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

// The introduction in a page of its own. Where the panel is too low for all of it (the panel's usual height
// is), the rows stand closer and first the large symbol, then the title give way, so that the three hints
// and the notice stay whole; lower still, the page scrolls rather than drawing its rows over one another.
class IntroductionArea : public QScrollArea {
public:
    explicit IntroductionArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* page = new QWidget(this);
        page->setAutoFillBackground(false);
        setWidget(page);
        viewport()->setAutoFillBackground(false);
    }

    // The column of the page, and the parts that give way in turn when it is too low.
    void setYielding(QBoxLayout* column, std::vector<QWidget*> parts) {
        // The column and the parts stay owned by the page; this keeps plain pointers. The order of
        // the parts is the order in which they disappear, and resizeEvent leaves the layout alone
        // until a column has been set.
        rows = column;
        yielding = std::move(parts);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (!rows) return;
        // The first arrangement, from the full one to the one with every yielding part gone, that fits.
        const int room = viewport()->height(), width = viewport()->width();
        std::size_t hidden = 0;
        if (needed(width, 0, kLoose) > room) {
            // Example with the symbol at 36, the title at 17, the hints at 60 and the notice at 12
            // pixels: the loose arrangement needs 125 + 8 + 3 * 12 = 169 and the tight one 125 + 4
            // + 3 * 6 = 147. A room of 150 therefore hides nothing but sets the rows tight; a room
            // of 120 hides the symbol, which leaves 89 + 4 + 2 * 6 = 105.
            while (hidden < yielding.size() && needed(width, hidden, kTight) > room)
                ++hidden;
        }
        // Nothing hidden does not yet mean loose: the tight arrangement may have been what made
        // the parts fit, so the loose height is tested again.
        const Spacing& spacing = hidden == 0 && needed(width, 0, kLoose) <= room ? kLoose : kTight;
        rows->setSpacing(spacing.between);
        rows->setContentsMargins(16, 0, 16, spacing.below);
        // Runs over the yielding parts from the start so that those hidden at a lower height come
        // back when the panel grows.
        for (std::size_t i = 0; i < yielding.size(); ++i)
            yielding[i]->setHidden(i < hidden);
    }

private:
    struct Spacing {
        int between;
        int below;
    };
    // kLoose repeats the spacing and bottom margin that the view's constructor gives the column;
    // change them together.
    static constexpr Spacing kLoose{12, 8}, kTight{6, 4};

    // The height the column takes at `width` with its first `hidden` yielding parts gone, from the parts'
    // own size hints (whatever is shown at the moment).
    int needed(int width, std::size_t hidden, const Spacing& spacing) const {
        // 32 is the two side margins of 16 that resizeEvent sets. The lower bound keeps the width
        // positive in a panel narrower than its margins.
        const int inner = std::max(1, width - 32);
        int total = spacing.below, count = 0;
        for (int i = 0; i < rows->count(); ++i) {
            QLayoutItem* item = rows->itemAt(i);
            // The stretches may shrink to nothing and the box layout puts no spacing around them,
            // so they count neither as height nor as a row.
            if (item->spacerItem()) continue;
            int height = 0;
            if (QWidget* part = item->widget()) {
                const auto at = std::find(yielding.begin(), yielding.end(), part);
                if (at != yielding.end() && std::size_t(at - yielding.begin()) < hidden) continue;
                // A part that wraps is asked for its height at this width, since its plain size
                // hint could assume another line count. The notice sits in a nested row and gets
                // the same treatment through the layout branch below.
                height = part->hasHeightForWidth() ? part->heightForWidth(inner) : part->sizeHint().height();
            } else if (QLayout* row = item->layout()) {
                height = row->hasHeightForWidth() ? row->heightForWidth(inner) : row->sizeHint().height();
            }
            total += height;
            ++count;
        }
        // Spacing lies between rows, so four rows have three gaps; with no row at all the count
        // must not go negative.
        return total + spacing.between * std::max(0, count - 1);
    }

    QBoxLayout* rows = nullptr;
    std::vector<QWidget*> yielding;
};

// Accepts the tab and Unicode's space separators, which include the no-break space. Line breaks
// belong to neither and are kept.
bool isTrimmed(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

// The widgets come first, then the connections, then one run of the refresh methods, which use the
// pages, buttons and labels made before them.
ClaudeChatView::ClaudeChatView(ChatState& s, QWidget* parent)
    : QWidget(parent), state(s), settings(s.settings()) {
    setObjectName(QStringLiteral("claudeChat"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, palette().color(QPalette::Base));
    setPalette(background);
    const QColor secondary = theme::text(TextStyle::secondary, palette());
    const QColor tertiary = theme::text(TextStyle::tertiary, palette());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    area = new QStackedWidget(this);
    column->addWidget(area, 1);

    // The introduction.
    auto* introArea = new IntroductionArea(area);
    intro = introArea;
    intro->setObjectName(QStringLiteral("introduction"));
    QWidget* page = introArea->widget();
    auto* introColumn = new QVBoxLayout(page);
    introColumn->setContentsMargins(16, 0, 16, 8);
    introColumn->setSpacing(12);
    introColumn->addStretch(1);
    QLabel* sparkle =
        symbolLabel(QStringLiteral("sparkle"), theme::withOpacity(theme::named(NamedColor::purple, palette()), 0.4),
                    36, page);
    introColumn->addWidget(sparkle, 0, Qt::AlignHCenter);
    QLabel* title = textLabel(tr("Claude Code Assistant"), theme::systemFont(14, QFont::Medium), page);
    tint(*title, secondary);
    introColumn->addWidget(title, 0, Qt::AlignHCenter);
    auto* hints = new QVBoxLayout;
    hints->setSpacing(6);
    const std::pair<const char*, QString> kHints[] = {{"curlybraces", tr("Write a function")},
                                                      {"text.magnifyingglass", tr("Explain this code")},
                                                      {"ladybug", tr("Fix an error")}};
    for (const auto& [symbol, text] : kHints) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(symbolLabel(QString::fromLatin1(symbol), tertiary, 12, page));
        QLabel* hint = textLabel(text, theme::systemFont(12), page);
        hint->setObjectName(QStringLiteral("hint"));
        tint(*hint, tertiary);
        row->addWidget(hint);
        row->addStretch(1);
        hints->addLayout(row);
    }
    // The hints share one box so that they are centred as a block with their symbols lined up on
    // the left, and so that the height calculation sees them as a single row that does not yield.
    auto* hintBox = new QWidget(page);
    hintBox->setLayout(hints);
    introColumn->addWidget(hintBox, 0, Qt::AlignHCenter);
    introColumn->addStretch(1);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setSpacing(4);
    const QColor faint = theme::withOpacity(secondary, 0.6);
    noticeRow->addStretch(1);
    noticeRow->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle"), faint, 9, page), 0, Qt::AlignVCenter);
    notice = textLabel(
        tr("Messages are sent to Anthropic's servers. Your code and console output are included as context."),
        theme::systemFont(10), page);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    tint(*notice, faint);
    noticeRow->addWidget(notice, 0, Qt::AlignVCenter);
    noticeRow->addStretch(1);
    introColumn->addLayout(noticeRow);
    // The order matters: the symbol gives way before the title.
    introArea->setYielding(introColumn, {sparkle, title});
    area->addWidget(intro);

    // The message list.
    scroll = new QScrollArea(area);
    scroll->setObjectName(QStringLiteral("messages"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list = new QWidget(scroll);
    listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 12, 12, 12);
    listLayout->setSpacing(12);
    // This stretch stays the last item of the list. It holds a short conversation at the top, and
    // refreshMessages inserts bubbles just before it.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    area->addWidget(scroll);
    // New text changes the scroll range only when the list is laid out, after the code that added
    // it has returned. Moving to the end from here therefore uses the real new height.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        if (followRange || followStream) scroll->verticalScrollBar()->setValue(maximum);
    });

    column->addWidget(theme::makeDivider(this));

    // The input area.
    auto* inputArea = new QWidget(this);
    inputArea->setObjectName(QStringLiteral("inputArea"));
    auto* inputColumn = new QVBoxLayout(inputArea);
    inputColumn->setContentsMargins(12, 8, 12, 8);
    inputColumn->setSpacing(4);
    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    input = new QLineEdit(inputArea);
    input->setObjectName(QStringLiteral("chatInput"));
    input->setFrame(false);
    input->setPlaceholderText(tr("Ask Claude..."));
    input->setFont(theme::systemFont(13));
    inputRow->addWidget(input, 1);
    send = new QToolButton(inputArea);
    send->setObjectName(QStringLiteral("send"));
    send->setAutoRaise(true);
    send->setToolTip(tr("Send"));
    send->setIconSize(QSize(18, 18));
    stop = new QToolButton(inputArea);
    stop->setObjectName(QStringLiteral("stop"));
    stop->setAutoRaise(true);
    stop->setToolTip(tr("Stop"));
    stop->setIcon(icons::icon(u"stop.fill", theme::named(NamedColor::red, palette()), 12));
    stop->setIconSize(QSize(12, 12));
    inputRow->addWidget(send);
    inputRow->addWidget(stop);
    inputColumn->addLayout(inputRow);
    auto* costRow = new QHBoxLayout;
    costRow->setSpacing(4);
    cost = textLabel(QString(), theme::monospacedFont(10), inputArea);
    cost->setObjectName(QStringLiteral("cost"));
    tint(*cost, faint);
    QLabel* dot = textLabel(QStringLiteral("·"), font(), inputArea);
    tint(*dot, faint);
    QLabel* provider = textLabel(tr("Anthropic API"), theme::systemFont(10), inputArea);
    tint(*provider, faint);
    costRow->addWidget(cost);
    costRow->addWidget(dot);
    costRow->addWidget(symbolLabel(QStringLiteral("arrow.up.right.circle"), faint, 9, inputArea));
    costRow->addWidget(provider);
    costRow->addStretch(1);
    inputColumn->addLayout(costRow);
    column->addWidget(inputArea);

    connect(input, &QLineEdit::textChanged, this, [this] {
        refreshSendButton();
        refreshCost();
    });
    connect(input, &QLineEdit::returnPressed, this, &ClaudeChatView::sendMessage);
    connect(send, &QToolButton::clicked, this, &ClaudeChatView::sendMessage);
    connect(stop, &QToolButton::clicked, this, &ClaudeChatView::stopStreaming);
    connect(&state, &ChatState::chatChanged, this, [this] {
        refreshMessages();
        refreshLoading();
        scheduleCost();
    });
    connect(&state, &ChatState::chatTextReceived, this, [this](const QUuid& id, QStringView text) {
        // The list follows the text as it grows while its end is in view.
        QScrollBar* bar = scroll->verticalScrollBar();
        // Measured before the text is added, because the added text moves the end away. With a
        // maximum of 500, a value of 492 still follows and 491 does not, so scrolling up during an
        // answer stops the following and scrolling back down resumes it.
        followStream = bar->value() >= bar->maximum() - 8;
        for (MessageBubble* bubble : shown)
            if (bubble->message().id == id) bubble->appendStreamText(text);
    });
    connect(&state, &ChatState::contextChanged, this, &ClaudeChatView::scheduleCost);
    connect(&settings, &AppSettings::assistantChanged, this, &ClaudeChatView::scheduleCost);

    // Run by hand once because the state may already hold a conversation, or a request under way,
    // when the view is made.
    refreshMessages();
    refreshLoading();
    refreshSendButton();
    refreshCost();
    // The first appearance does not scroll; only later changes of the newest message do.
    watchedLast = state.chatMessages().empty() ? QString() : state.chatMessages().back().content;
}

void ClaudeChatView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The notice takes one line where the panel is wide enough and wraps, centred, where it is not.
    const int full = notice->fontMetrics().horizontalAdvance(notice->text()) + 4;
    // The 32 is the page's side margins and the 13 is the warning symbol's 9 pixels plus the row's
    // spacing of 4. For a text of 480 pixels, a panel 300 wide gives 255 and the notice wraps; a
    // panel 140 wide would give 95 and is held at 120.
    notice->setFixedWidth(std::max(120, std::min(full, width() - 32 - 13)));
}

QString ClaudeChatView::trimmedInput(const QString& text) {
    return trimmedWhere(text, isTrimmed);
}

// Reached from the Return key and the send button alike, hence the check for an empty question
// here. Sending it as no retry sets the correction count back to zero, so a typed question starts
// with the full number of corrections.
void ClaudeChatView::sendMessage() {
    const QString question = trimmedInput(input->text());
    if (question.isEmpty()) return;
    // Without a key the question stays in the field, to be sent once the key is set.
    if (sendChatMessage(state, question, false)) input->clear();
}

void ClaudeChatView::stopStreaming() {
    state.stopChat();
}

void ClaudeChatView::refreshMessages() {
    const std::vector<ChatMessage>& messages = state.chatMessages();
    area->setCurrentWidget(messages.empty() ? intro : static_cast<QWidget*>(scroll));
    // Bubbles that still show their message as it is stay; from the first that differs on, they are made
    // anew. While an answer arrives only the progress line changes.
    std::size_t same = 0;
    // Compares from the front and stops at the first difference. With bubbles A, B, C and messages
    // A, B, a changed C and a new D, `same` is 2: A and B stay, C is deleted, and C and D are
    // built. A completed answer is rebuilt this way because its placeholder's content has changed.
    while (same < shown.size() && same < messages.size() && shown[same]->message().id == messages[same].id &&
           shown[same]->message().kind == messages[same].kind &&
           shown[same]->message().content == messages[same].content)
        ++same;
    // Deleting a bubble also takes it out of the layout. The resize that follows drops the
    // dangling pointers before the list is used again.
    for (std::size_t i = same; i < shown.size(); ++i)
        delete shown[i];
    shown.resize(same);
    for (std::size_t i = same; i < messages.size(); ++i) {
        // The callback names no target, so code handed over from a bubble goes to the tab on show
        // at that moment, not to the one the question was asked for, and counts as an exchange of
        // its own for undo.
        auto* bubble = new MessageBubble(messages[i], state.chatStreamProgress(),
                                         [this](const QString& code) { validateAndInsertCode(state, code); }, list);
        listLayout->insertWidget(listLayout->count() - 1, bubble);
        shown.push_back(bubble);
        // A panel opened while an answer arrives shows what came before it.
        if (const std::shared_ptr<ChatTask> task = state.chatTask(); task && task->answerId() == messages[i].id)
            bubble->appendStreamText(task->receivedText());
    }
    for (MessageBubble* bubble : shown)
        bubble->setStreamProgress(state.chatStreamProgress());
    const QString last = messages.empty() ? QString() : messages.back().content;
    // The second test catches what the first cannot: if A, B, C shrinks to A, B, no message
    // differs from its bubble, yet the newest text is another one. A mere change of progress meets
    // neither test and does not scroll.
    const bool changed = same < messages.size() || last != watchedLast;
    watchedLast = last;
    if (changed && !messages.empty() && isVisible()) scrollToNewest();
}

void ClaudeChatView::scrollToNewest() {
    // The new bubble's height is known once the list has been laid out: the scroll follows the range
    // until the animation has run.
    followRange = true;
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = scroll->verticalScrollBar();
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(150);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(bar->maximum());
        connect(animation, &QPropertyAnimation::finished, this, [this] {
            QScrollBar* bar = scroll->verticalScrollBar();
            // The list may have grown during the 150 milliseconds, and the animation's end value
            // was fixed at its start, so the true end is set once more before the following stops.
            bar->setValue(bar->maximum());
            followRange = false;
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

// While an answer is loading the field is disabled, so Return cannot send a second question, and
// the stop button takes the place of the send button. Ending the load also ends the pinning to the
// stream.
void ClaudeChatView::refreshLoading() {
    const bool loading = state.isChatLoading();
    if (!loading) followStream = false;
    input->setEnabled(!loading);
    send->setVisible(!loading);
    stop->setVisible(loading);
}

void ClaudeChatView::refreshSendButton() {
    const bool ready = !trimmedInput(input->text()).isEmpty();
    send->setEnabled(ready);
    send->setIcon(icons::icon(u"arrow.up.circle.fill",
                              theme::named(ready ? NamedColor::purple : NamedColor::gray, palette()), 18));
}

// Several signals in one turn of the event loop lead to one recount, which walks the conversation.
// The flag is cleared before the recount, so a change reported during it schedules another.
void ClaudeChatView::scheduleCost() {
    if (costPending) return;
    costPending = true;
    QTimer::singleShot(0, this, [this] {
        costPending = false;
        refreshCost();
    });
}

void ClaudeChatView::refreshCost() {
    const QString text = costEstimate();
    if (cost->text() != text) cost->setText(text);
}

// The match is case-sensitive and looks for a part of the model's name; a name with neither word
// falls back to 3.0.
double ClaudeChatView::rate(const QString& model) {
    if (model.contains(QLatin1String("opus"))) return 15.0;
    if (model.contains(QLatin1String("haiku"))) return 0.8;
    return 3.0;
}

QString ClaudeChatView::costText(std::int64_t characters, const QString& model) {
    if (model.isEmpty()) return {};
    // A character counts as a quarter of a unit and the rate is in dollars per million units. At a
    // rate of 3.0, 12,000 characters give 3,000 units and "$0.009"; 800 characters give 0.0006,
    // which is below the limit and gets a fourth decimal, since three would round it to "$0.001".
    const double dollars = double(characters) * 0.25 / 1000000.0 * rate(model);
    return QString::asprintf(dollars < 0.001 ? "$%.4f" : "$%.3f", dollars);
}

// Counts the conversation's characters, keeping the count of each message that has not changed so
// that long answers are not counted again at every refresh.
std::int64_t ClaudeChatView::messageCharacters() {
    std::int64_t total = 0;
    QHash<QUuid, CountedMessage> kept;
    for (const ChatMessage& message : state.chatMessages()) {
        if (message.kind == ChatMessageKind::notice) continue; // never sent
        CountedMessage entry = counted.value(message.id);
        // Comparing address and size avoids comparing the text. It works because the cached entry
        // shares the string's data: that keeps the buffer alive, so its address cannot be reused,
        // and a write to the message's copy would first move it to a new buffer. An unfinished
        // answer is counted without its failure text.
        if (entry.content.constData() != message.content.constData() || entry.content.size() != message.content.size())
            entry = {message.content, characterCount(modelText(message))};
        total += entry.characters;
        kept.insert(message.id, entry);
    }
    // The table is replaced by one holding just the messages met in this pass, so counts of
    // removed messages do not pile up.
    counted = std::move(kept);
    return total;
}

std::int64_t ClaudeChatView::estimatedCharacters() {
    const ChatContext context = state.window().context();
    // The whole conversation goes along with a new question, so the estimate covers the context,
    // the earlier messages and the text being typed, and rises as the conversation grows.
    return sizer.characters(context.fileText, context.fileName, context.console) + messageCharacters() +
           characterCount(input->text());
}

QString ClaudeChatView::costEstimate() {
    const QString model = settings.apiModel();
    // Leaves before the counting, which would be wasted without a model to price it.
    if (model.isEmpty()) return {};
    return costText(estimatedCharacters(), model);
}

} // namespace tolvarine
