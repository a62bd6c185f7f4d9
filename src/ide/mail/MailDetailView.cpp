/*
 * Builds the expanded views of a received and a sent mail out of stacked rows in one column. Each
 * constructor copies its record, then calls the add methods of the shared base in display order,
 * since every one of them appends to the column, and calls finish() last. The base also keeps the
 * shown rows, body and error as plain strings, so its accessors answer without reading widgets.
 * Technical content is made by lambdas that run when a section first opens and read the record
 * through the view, so the copied record has to stay in the view.
 */
#include "ide/mail/MailDetailView.h"

#include "ide/mail/MailFormatting.h"
#include "ide/mail/MailReaderWindow.h"
#include "ide/mail/MailWidgets.h"
#include "ui/Divider.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// Height limit in pixels, shared by the height-for-width answer and both size hints of CappedText.
constexpr int kMaxTextHeight = 200;
// Texts longer than this are not measured: they take the whole 200 and scroll.
constexpr qsizetype kMeasuredLength = 20000;

// A read-only text as tall as its wrapped lines, at most 200, scrolling inside beyond that. Fit for a
// raw message of megabytes, which a label would lay out whole.
class CappedText : public QPlainTextEdit {
public:
    // The text is kept in `value` as well as in the document, because the height is measured from
    // the string. `boxed` selects both the inner margin and the painted panel.
    CappedText(const QString& value, const QFont& font, bool boxed, QWidget* parent)
        : QPlainTextEdit(parent), value(value), boxed(boxed) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setFont(font);
        setUndoRedoEnabled(false);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        document()->setDocumentMargin(boxed ? 4 : 0);
        // Line ends show as line ends, however the message wrote them.
        setPlainText(QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        setBackgroundVisible(false);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        // Goes with hasHeightForWidth(): a layout can then ask for the height that suits the width
        // it hands out, instead of using one fixed height.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures the wrapped string with the font metrics instead of laying out the document. Boxed
    // at width 260, the text wraps at 260 - 2 * 4 - 4 = 248; if it comes out 30 high, the result
    // is 30 + 8 + 4 = 42. An empty text still gets one line, and a very narrow width is measured
    // as at least 1.
    int heightForWidth(int width) const override {
        if (value.size() > kMeasuredLength) return kMaxTextHeight;
        const int margin = int(document()->documentMargin());
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - 2 * margin - 4), 100000),
                                                        Qt::TextWrapAnywhere | Qt::TextWordWrap, value);
        const int lines = std::max(bounds.height(), fontMetrics().lineSpacing());
        return std::min(kMaxTextHeight, lines + 2 * margin + 4);
    }
    // The hint depends on the present width, with 260 assumed while there is none.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 260)}; }
    QSize minimumSizeHint() const override { return {40, std::min(kMaxTextHeight, sizeHint().height())}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        // A new width wraps the text differently, so the layout has to ask for the size hints
        // again.
        updateGeometry();
    }
    void paintEvent(QPaintEvent* event) override {
        // The panel is painted before the base class draws the text, or it would cover it. It
        // shows because the constructor turned off the background fill of the widget and its
        // viewport.
        if (boxed) {
            QPainter painter(viewport());
            theme::paintRoundedPanel(painter, QRectF(viewport()->rect()), 3,
                                     theme::withOpacity(theme::text(TextStyle::secondary, palette()), 0.06));
        }
        QPlainTextEdit::paintEvent(event);
    }

private:
    QString value;
    bool boxed;
};

// One text in the monospaced font on a faint rounded box, selectable (a technical value).
QLabel* valueBox(const QString& value, QWidget* parent) {
    auto* box = new QLabel(value, parent);
    box->setTextFormat(Qt::PlainText);
    box->setFont(theme::monospacedFont(10));
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setContentsMargins(4, 4, 4, 4);
    // The colour is worked out once from the parent's palette and written into the style sheet, so
    // the box keeps it when the palette changes later. CappedText picks its colour at each paint
    // instead.
    const QColor fill = theme::withOpacity(theme::text(TextStyle::secondary, parent->palette()), 0.06);
    box->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, %4); border-radius: 3px; }")
                           .arg(fill.red())
                           .arg(fill.green())
                           .arg(fill.blue())
                           .arg(fill.alphaF()));
    return box;
}

// A small caption above its value box. The value passes through shownText, so an overlong header
// is cut before the label has to lay it out.
QWidget* technicalField(const QString& label, const std::string& value, QWidget* parent) {
    auto* field = new QWidget(parent);
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(mailLabel(label, 10, QFont::DemiBold, TextStyle::secondary, field));
    column->addWidget(valueBox(shownText(value), field));
    return field;
}

// Cutting long lines comes first, because a single huge line is costly to wrap even in a view that
// scrolls.
QWidget* rawPanel(const std::string& raw, QWidget* parent) {
    return new CappedText(QString::fromStdString(withLongLinesCut(raw)), theme::monospacedFont(10), true, parent);
}

// Copies the whole raw message, not the shortened form the panels show. The lambda owns its
// converted text, so it does not depend on the record. The object name is what
// MailDetailBase::copyButton() searches for.
QWidget* copyRawButton(const std::string& raw, QWidget* parent) {
    QAbstractButton* button = mailLinkButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy Raw Message"), parent);
    button->setObjectName(QStringLiteral("copyRawMessage"));
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [value = utf8Text(raw)] { copyPlainText(value); });
    return button;
}

// The returned widget has a QVBoxLayout installed, and callers cast its layout() to that type, so
// the layout class must not change here alone.
QWidget* sectionColumn(QWidget* parent, int spacing, int top) {
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(spacing);
    return content;
}

} // namespace

// Only the title is built here. The closing setExpanded(false) gives it its first icon and leaves
// the content unmade, so it has to come after the title and column exist.
DisclosureSection::DisclosureSection(const QString& titleText, int titleSize, QFont::Weight weight,
                                     std::function<QWidget*(QWidget*)> makeContent, QWidget* parent)
    : QWidget(parent), make(std::move(makeContent)) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title = new QToolButton(this);
    title->setAutoRaise(true);
    title->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    title->setText(titleText);
    title->setFont(theme::systemFont(titleSize, weight));
    title->setIconSize(QSize(9, 9));
    title->setCursor(Qt::PointingHandCursor);
    QPalette colours = title->palette();
    colours.setColor(QPalette::ButtonText, theme::text(TextStyle::secondary, palette()));
    title->setPalette(colours);
    column->addWidget(title, 0, Qt::AlignLeft);
    connect(title, &QToolButton::clicked, this, [this] { setExpanded(!expanded); });
    setExpanded(false);
}

QString DisclosureSection::titleText() const {
    return title->text();
}

// The first opening calls `make` and puts the result in the column, indented by 14. Later calls
// only hide or show that same widget, so its state, such as nested sections left open, survives
// closing.
void DisclosureSection::setExpanded(bool open) {
    expanded = open;
    title->setIcon(icons::icon(open ? u"chevron.down" : u"chevron.right", theme::text(TextStyle::secondary, palette()), 9));
    if (open && !content) {
        content = make(this);
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(14, 0, 0, 0);
        indent->addWidget(content);
        column->addLayout(indent);
    }
    if (content) content->setVisible(open);
}

// The add methods append to this column, so the order of calls is the order on screen.
MailDetailBase::MailDetailBase(QWidget* parent) : QWidget(parent) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(8);
}

// Adds the row to the screen and to `rows`, both through shownText, so headerRows() reports the
// same shortened value as the label. The fixed width of the right-aligned names makes the values
// of all rows start at the same place.
void MailDetailBase::addRow(const QString& label, const std::string& value) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* name = mailLabel(label + QLatin1Char(':'), 10, QFont::DemiBold, TextStyle::secondary, this);
    name->setFixedWidth(50);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* shown = mailLabel(shownText(value), 10, QFont::Normal, TextStyle::primary, this, true);
    shown->setWordWrap(true);
    shown->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shown->setMinimumWidth(40);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    shown->setSizePolicy(policy);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(shown, 1, Qt::AlignTop);
    column->addLayout(row);
    rows << label + QStringLiteral(": ") + shownText(value);
}

// Shows the error in red beside a warning mark. It is converted with utf8Text and not shortened,
// and errorLine() returns the same text.
void MailDetailBase::addError(const std::string& value) {
    error = utf8Text(value);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    const QColor red = theme::named(NamedColor::red, palette());
    auto* mark = new QLabel(this);
    mark->setPixmap(icons::pixmap(u"exclamationmark.triangle.fill", red, 10, devicePixelRatioF()));
    auto* line = new QLabel(error, this);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(theme::systemFont(10));
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, red);
    line->setPalette(colours);
    line->setObjectName(QStringLiteral("errorLine"));
    row->addWidget(mark, 0, Qt::AlignTop);
    row->addWidget(line, 1);
    column->addLayout(row);
}

// Sets `open`, which openButton() dereferences and the constructors connect to, so it has to run
// before either.
void MailDetailBase::addOpenButton() {
    open = mailLinkButton(QStringLiteral("arrow.up.forward.square"), QStringLiteral("Open"), this);
    column->addWidget(open, 0, Qt::AlignLeft);
    // The line between "Open" and the body, across the view.
    auto* divider = new theme::Divider(Qt::Horizontal, this);
    divider->setObjectName(QStringLiteral("detailDivider"));
    column->addWidget(divider);
}

// For an empty value the placeholder is stored in `body` too, so bodyText() alone cannot tell it
// from a real body; showsPlaceholder() can. A value of only spaces counts as a body.
void MailDetailBase::addBody(const std::string& value, const QString& placeholderText) {
    if (value.empty()) {
        placeholder = true;
        body = placeholderText;
        column->addWidget(mailLabel(placeholderText, 11, QFont::Normal, TextStyle::tertiary, this));
        return;
    }
    body = utf8Text(value);
    column->addWidget(new CappedText(body, theme::systemFont(11), false, this));
}

// The section starts closed and `makeContent` waits in it until the first opening. Without this
// call `technical` stays null.
void MailDetailBase::addTechnical(std::function<QWidget*(QWidget*)> makeContent) {
    technical = new DisclosureSection(QStringLiteral("Technical Details"), 11, QFont::Medium, std::move(makeContent), this);
    column->addWidget(technical);
}

// Has to follow the last add method: a row added later would land below the stretch.
void MailDetailBase::finish() {
    // Height the list gives beyond what the rows ask for stays below them, not between them.
    column->addStretch(1);
}

QStringList MailDetailBase::headerRows() const {
    return rows;
}

QString MailDetailBase::bodyText() const {
    return body;
}

QString MailDetailBase::errorLine() const {
    return error;
}

// Searches the widgets made so far, so the result is null without a technical section and also
// before that section has been opened once.
QAbstractButton* MailDetailBase::copyButton() const {
    return technical ? technical->findChild<QAbstractButton*>(QStringLiteral("copyRawMessage")) : nullptr;
}

// Rows and lambdas read the member copy, not the constructor's argument, which need not outlive
// this call. CC appears only when the message has one; the other rows stay even when their value
// is empty.
MailDetailView::MailDetailView(const MailMessage& record, QWidget* parent) : MailDetailBase(parent), message(record) {
    addRow(QStringLiteral("From"), message.from);
    addRow(QStringLiteral("To"), message.to);
    if (!message.cc.empty()) addRow(QStringLiteral("CC"), message.cc);
    addRow(QStringLiteral("Date"), message.date);
    addRow(QStringLiteral("Subject"), message.subject);
    addOpenButton();
    // The record is copied once into shared ownership when the view is built, and every click
    // passes that same copy, so the reader does not depend on this view staying alive.
    connect(open, &QAbstractButton::clicked, this,
            [shared = std::make_shared<const MailMessage>(message)] { openMailReaderWindow(shared); });
    addBody(message.body, QStringLiteral("(No text content)"));
    addTechnical([this](QWidget* parent) {
        QWidget* content = sectionColumn(parent, 6, 4);
        // The cast holds because sectionColumn() installs a QVBoxLayout.
        auto* inner = static_cast<QVBoxLayout*>(content->layout());
        inner->addWidget(technicalField(QStringLiteral("Message-ID"), message.messageId, content));
        inner->addWidget(technicalField(QStringLiteral("Content-Type"), message.contentType, content));
        // The chain is a nested section with its own deferred content: three headers give the
        // title "Received Chain (3)", and their boxes are made when it opens. With no such headers
        // the section is left out.
        if (!message.receivedHeaders.empty()) {
            inner->addWidget(new DisclosureSection(
                QStringLiteral("Received Chain (%1)").arg(message.receivedHeaders.size()), 11, QFont::Normal,
                [this](QWidget* section) {
                    QWidget* boxes = sectionColumn(section, 4, 0);
                    for (const std::string& entry : message.receivedHeaders)
                        boxes->layout()->addWidget(valueBox(shownText(entry), boxes));
                    return boxes;
                },
                content));
        }
        // A further nested section, so long raw headers are cut and laid out only once somebody
        // asks for them.
        inner->addWidget(new DisclosureSection(QStringLiteral("Raw Headers"), 11, QFont::Normal,
                                               [this](QWidget* section) { return rawPanel(message.rawHeaders, section); },
                                               content));
        // Sits directly in the technical content, not in a nested section, so copyButton() finds
        // it as soon as the technical section has been opened.
        inner->addWidget(copyRawButton(message.rawMessage, content), 0, Qt::AlignLeft);
        return content;
    });
    finish();
}

// Follows the same order as the received view, with BCC added and the date placed last among the
// rows.
OutboxDetailView::OutboxDetailView(const OutgoingMail& record, QWidget* parent) : MailDetailBase(parent), mail(record) {
    addRow(QStringLiteral("From"), mail.from);
    addRow(QStringLiteral("To"), mail.to);
    if (!mail.cc.empty()) addRow(QStringLiteral("CC"), mail.cc);
    if (!mail.bcc.empty()) addRow(QStringLiteral("BCC"), mail.bcc);
    addRow(QStringLiteral("Subject"), mail.subject);
    addRow(QStringLiteral("Date"), mail.createdAt);
    // Both conditions count: a mail that succeeded shows no error even if its record holds an
    // error text.
    if (!mail.success && !mail.error.empty()) addError(mail.error);
    addOpenButton();
    connect(open, &QAbstractButton::clicked, this,
            [shared = std::make_shared<const OutgoingMail>(mail)] { openOutboxReaderWindow(shared); });
    // An empty text body has two meanings, told apart by the HTML field: there is nothing to show,
    // or the content can be seen only through "Open".
    addBody(mail.body, mail.html.empty() ? QStringLiteral("(No content)")
                                         : QStringLiteral("(HTML content \u2014 click Open to view)"));
    // Without a raw message there is nothing technical to show, so the section is not made and
    // technicalSection() returns null.
    if (!mail.rawMessage.empty()) addTechnical([this](QWidget* parent) {
        QWidget* content = sectionColumn(parent, 6, 4);
        auto* inner = static_cast<QVBoxLayout*>(content->layout());
        inner->addWidget(new DisclosureSection(QStringLiteral("Raw Source"), 11, QFont::Normal,
                                               [this](QWidget* section) { return rawPanel(mail.rawMessage, section); },
                                               content));
        inner->addWidget(copyRawButton(mail.rawMessage, content), 0, Qt::AlignLeft);
        return content;
    });
    finish();
}

} // namespace tolvarine
