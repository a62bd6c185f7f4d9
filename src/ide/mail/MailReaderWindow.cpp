#include "ide/mail/MailReaderWindow.h"

#include "ide/mail/MailFindBar.h"
#include "ide/mail/MailFormatting.h"
#include "ide/mail/MailWidgets.h"
#include "mail/core/MimeDecoding.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tolvarine {

namespace {

// The largest Mail tab document shown formatted.
constexpr std::size_t kLargestFormatted = 1'000'000;
// Lines in one document block of a message shown plainly.
constexpr int kLinesPerBlock = 64;

// A text of up to megabytes for a document: a document block per line made setting such a text slow, so
// lines are joined into blocks of kLinesPerBlock by line separators, which break the line all the same
// and read back as line breaks. Decodes `value` to `out` (room for value.size() characters) that way,
// its line ends ("\r\n" or "\n") counted on from `lines`, and gives the end of what it wrote.
QChar* decodeInLineBlocks(QChar* out, std::string_view value, int& lines) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QChar* const start = out;
    const QChar* const end =
        decoder.appendToBuffer(start, QByteArrayView(value.data(), qsizetype(value.size())));
    for (const QChar* in = start; in != end; ++in) {
        // "\r\n" is one line end, as a document reads it.
        if (*in == u'\r' && in + 1 != end && in[1] == u'\n') continue;
        *out++ = *in == u'\n' && ++lines % kLinesPerBlock != 0 ? QChar(QChar::LineSeparator) : *in;
    }
    return out;
}

// `prefix` and then `value` so decoded, in one string made once.
QString inLineBlocks(QStringView prefix, std::string_view value) {
    QString result(prefix.size() + qsizetype(value.size()), Qt::Uninitialized);
    std::copy(prefix.begin(), prefix.end(), result.data());
    int lines = 0;
    result.truncate(decodeInLineBlocks(result.data() + prefix.size(), value, lines) - result.data());
    return result;
}

// Inserts `value` so decoded at `cursor` in `format`, by pieces of whole lines through one buffer, so that
// no second copy of it is made beside the document's own.
void insertInLineBlocks(QTextCursor& cursor, std::string_view value, const QTextCharFormat& format,
                        int& lines) {
    constexpr std::size_t kPiece = 256 * 1024;
    QString buffer;
    while (!value.empty()) {
        // A piece ends after a line feed where it can, so neither a character nor a "\r\n" is split.
        std::size_t size = std::min(value.size(), kPiece);
        if (size < value.size()) {
            const std::size_t feed = value.find('\n', size - 1);
            size = feed == std::string_view::npos ? value.size() : feed + 1;
        }
        buffer.resize(qsizetype(size));
        buffer.truncate(decodeInLineBlocks(buffer.data(), value.substr(0, size), lines) - buffer.data());
        cursor.insertText(buffer, format);
        value.remove_prefix(size);
    }
}

// The Mail tab: an HTML document that never fetches anything (no file, no network, no style sheet) and
// never navigates; a click on a link is handed to the window, which asks before it leaves the program.
// The document answers too: left to itself, a document reads any local file an image names when its
// view answers nothing. Only data: URLs, which carry their content with them, are read.
class SafeMailDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
            return QTextDocument::loadResource(type, name);
        return {};
    }
};

class SafeMailBrowser : public QTextBrowser {
public:
    explicit SafeMailBrowser(QWidget* parent) : QTextBrowser(parent) {
        setDocument(new SafeMailDocument(this));
    }
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

bool leavesForOutside(const QUrl& link) {
    const QString scheme = link.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// The header block's background: a wash of the record's colour from the top left corner; received mail
// also gets a faint light-to-dark sheen from top to bottom.
class ReaderHeader : public QWidget {
public:
    ReaderHeader(QColor tint, bool sheen, QWidget* parent)
        : QWidget(parent), tint(std::move(tint)), sheen(sheen) {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Window);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient wash(rect().topLeft(), rect().bottomRight());
        wash.setColorAt(0, theme::withOpacity(tint, 0.08));
        wash.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), wash);
        if (!sheen) return;
        QLinearGradient light(0, 0, 0, height());
        light.setColorAt(0, QColor(255, 255, 255, 10));
        light.setColorAt(0.5, Qt::transparent);
        light.setColorAt(1, QColor(0, 0, 0, 8));
        painter.fillRect(rect(), light);
    }

private:
    QColor tint;
    bool sheen;
};

// The rounded area behind a group of buttons (the tab group).
theme::RoundedPanel::Look buttonGroupLook(const QPalette& palette) {
    return {theme::withOpacity(theme::text(TextStyle::primary, palette), 0.06)};
}

// A label badge: a short text in white on a small rounded area of a named colour.
QLabel* labelBadge(const QString& caption, const QColor& colour, QWidget* parent) {
    auto* badge = new QLabel(caption, parent);
    badge->setFont(theme::systemFont(9, QFont::Bold));
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: %1; border-radius: 4px; padding: 3px 7px; }")
            .arg(colour.name()));
    return badge;
}

QString readerTitle(std::string_view subject) {
    return subjectOrPlaceholder(subject);
}

std::vector<QPointer<MailReaderWindow>>& windowList(bool inbox) {
    static std::vector<QPointer<MailReaderWindow>> inboxWindows;
    static std::vector<QPointer<MailReaderWindow>> outboxWindows;
    return inbox ? inboxWindows : outboxWindows;
}

MailReaderWindow* addToList(MailReaderWindow* window, bool inbox) {
    auto& list = windowList(inbox);
    // Closed windows of this kind go now; the other kind keeps its own.
    std::erase_if(list, [](const QPointer<MailReaderWindow>& kept) {
        if (!kept) return true;
        if (kept->isVisible()) return false;
        kept->deleteLater();
        return true;
    });
    list.emplace_back(window);
    const QRect screen =
        QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect();
    if (screen.isValid()) window->move(screen.center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

std::vector<MailReaderWindow*> livingWindows(bool inbox) {
    std::vector<MailReaderWindow*> result;
    for (const auto& window : windowList(inbox))
        if (window) result.push_back(window);
    return result;
}

} // namespace

MailReaderPrompts& mailReaderPrompts() {
    static MailReaderPrompts prompts{
        [](QWidget* parent, const QString& proposed) {
            return QFileDialog::getSaveFileName(parent, QString(), QDir::home().filePath(proposed));
        },
        [](QWidget* parent, const QUrl& link) {
            const bool mail = link.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0;
            QMessageBox box(QMessageBox::Question, QStringLiteral("Open Link"),
                            mail ? QStringLiteral("Write to this address in your mail program?")
                                 : QStringLiteral("Open this link in your web browser?"),
                            QMessageBox::NoButton, parent);
            box.setInformativeText(link.toDisplayString());
            box.setTextFormat(Qt::PlainText);
            QPushButton* open = box.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
            box.addButton(QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Cancel);
            box.exec();
            return box.clickedButton() == open;
        },
        [](const QUrl& link) { QDesktopServices::openUrl(link); },
        [](QWidget* parent, const QString& title, const QString& message) {
            QMessageBox::warning(parent, title, message);
        },
    };
    return prompts;
}

// Everything a reader shows, built once from the record it shares.
struct MailReaderWindow::Content {
    std::shared_ptr<const MailMessage> message;
    std::shared_ptr<const OutgoingMail> mail;

    const std::string& subject() const { return message ? message->subject : mail->subject; }
    const std::string& raw() const { return message ? message->rawMessage : mail->rawMessage; }
    QString mailTabText() const {
        const std::string& html = message ? message->html : mail->html;
        const std::string& body = message ? message->body : mail->body;
        return utf8Text(html.empty() ? body : html);
    }
};

MailReaderWindow::MailReaderWindow(std::shared_ptr<const MailMessage> message, QWidget* parent)
    : MailReaderWindow(std::make_unique<Content>(Content{std::move(message), nullptr}), parent) {}

MailReaderWindow::MailReaderWindow(std::shared_ptr<const OutgoingMail> mail, QWidget* parent)
    : MailReaderWindow(std::make_unique<Content>(Content{nullptr, std::move(mail)}), parent) {}

MailReaderWindow::MailReaderWindow(std::unique_ptr<Content> made, QWidget* parent)
    : QWidget(parent, Qt::Window), content(std::move(made)), inbox(content->message != nullptr) {
    setWindowTitle(readerTitle(content->subject()));
    resize(780, 620);
    setMinimumSize(500, 400);
    build();
}

MailReaderWindow::~MailReaderWindow() = default;

void MailReaderWindow::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(theme::makeDivider(this));
    layout->addWidget(buildTabBar());
    layout->addWidget(theme::makeDivider(this));

    tabs = new QStackedWidget(this);
    browser = new SafeMailBrowser(tabs);
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setFrameShape(QFrame::NoFrame);
    // Mail is written for a light page (its own colours assume one), whatever the window's appearance.
    browser->setPalette(theme::lightPalette());
    // The page's own padding (20), which the document's style asks for of the body.
    browser->document()->setDocumentMargin(20);
    // Laying out megabytes of formatted text would hold the window for minutes: a message this large
    // shows its text plainly, which lays out as it is scrolled to. Whether it is that large is known
    // before its document is built.
    const std::optional<std::string> document = inbox ? buildMailHTML(*content->message, kLargestFormatted)
                                                      : buildOutboxHTML(*content->mail, kLargestFormatted);
    if (document) {
        browser->setHtml(utf8Text(*document));
    } else {
        const std::string& html = inbox ? content->message->html : content->mail->html;
        const std::string& body = inbox ? content->message->body : content->mail->body;
        const QString note =
            QStringLiteral("This message is too large to show formatted; its text follows.\n\n");
        // One plain text set at once: the document is then laid out as it is scrolled to and in the
        // background (a text added to it in pieces is laid out whole at once).
        browser->setPlainText(body.empty() ? inLineBlocks(note, htmlToText(html)) : inLineBlocks(note, body));
    }
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (!leavesForOutside(link)) return;
        MailReaderPrompts& prompts = mailReaderPrompts();
        if (prompts.confirmOpenLink(this, link)) prompts.openLink(link);
    });
    tabs->addWidget(browser);
    tabs->addWidget(textTab(source, sourceFind));
    if (inbox) tabs->addWidget(textTab(headers, headersFind));
    filled.assign(std::size_t(tabs->count()), false);
    filled[mailTab] = true;
    layout->addWidget(tabs, 1);

    layout->addWidget(theme::makeDivider(this));
    auto* bar = new QWidget(this);
    bar->setFixedHeight(28);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    auto* line = new ElidedLabel(bar);
    line->setFont(theme::systemFont(10));
    theme::setTextStyle(*line, TextStyle::secondary);
    line->setFullText(inbox ? mailStatusText(*content->message) : outboxStatusText(*content->mail));
    status = line;
    barRow->addWidget(line, 1);
    layout->addWidget(bar);

    // Ctrl+W closes a reader as it closes a main window; a reader has no menu bar to carry the command.
    auto* closeWindow = new QAction(this);
    closeWindow->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    closeWindow->setShortcutContext(Qt::WindowShortcut);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addAction(closeWindow);

    switchTab(mailTab);
}

QWidget* MailReaderWindow::buildHeader() {
    const bool sent = !inbox && content->mail->success;
    const QColor tint = inbox ? senderQColor(senderColor(*content->message), palette())
                              : theme::named(sent ? NamedColor::green : NamedColor::red, palette());
    auto* header = new ReaderHeader(tint, inbox, this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(20, 16, 20, 14);
    column->setSpacing(12);

    auto* subject = mailLabel(subjectOrPlaceholder(content->subject()), 16, QFont::Bold, TextStyle::primary,
                              header, true);
    subject->setWordWrap(true);
    subject->setMaximumHeight(subject->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(subject);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* fromRow = new QHBoxLayout;
    fromRow->setSpacing(6);
    auto* toRow = new QHBoxLayout;
    toRow->setSpacing(4);
    auto* arrow = new QLabel(header);
    arrow->setPixmap(
        icons::pixmap(u"arrow.right", theme::text(TextStyle::secondary, palette()), 8, devicePixelRatioF()));
    auto* to = new ElidedLabel(header);
    to->setFont(theme::systemFont(11));
    theme::setTextStyle(*to, TextStyle::secondary);
    auto* dates = new QVBoxLayout;
    dates->setSpacing(4);
    dates->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    if (inbox) {
        const MailMessage& message = *content->message;
        const QString name = mailReaderDisplayName(message.from);
        row->addWidget(new AvatarMark(tint, mailInitial(name), QString(), header));
        auto* nameLabel = mailLabel(name, 13, QFont::DemiBold, TextStyle::primary, header, true);
        fromRow->addWidget(nameLabel);
        fromRow->addWidget(
            mailLabel(mailAddress(message.from), 11, QFont::Normal, TextStyle::tertiary, header, true));
        to->setFullText(mailReaderDisplayName(message.to));
        auto* date = mailLabel(mailReaderDate(message.date), 11, QFont::Medium, TextStyle::secondary, header);
        date->setAlignment(Qt::AlignRight);
        dates->addWidget(date, 0, Qt::AlignRight);
        if (message.attachmentCount >= 1) {
            auto* badge = new MailPillButton(QStringLiteral("paperclip"),
                                             QString::number(message.attachmentCount), header);
            badge->setMetrics(10, 10, QMargins(6, 2, 6, 2), 3, 4);
            badge->setLook(QStringLiteral("paperclip"),
                           theme::withOpacity(theme::text(TextStyle::primary, palette()), 0.06),
                           theme::text(TextStyle::secondary, palette()));
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badge->setFocusPolicy(Qt::NoFocus);
            badge->setCursor(Qt::ArrowCursor);
            badge->setToolTip(QStringLiteral("Attachments"));
            dates->addWidget(badge, 0, Qt::AlignRight);
        }
    } else {
        const OutgoingMail& mail = *content->mail;
        row->addWidget(new AvatarMark(tint, QString(),
                                      sent ? QStringLiteral("paperplane.fill")
                                           : QStringLiteral("exclamationmark.triangle.fill"),
                                      header));
        fromRow->addWidget(
            mailLabel(QStringLiteral("From:"), 11, QFont::Normal, TextStyle::secondary, header));
        fromRow->addWidget(
            mailLabel(utf8Text(mail.from), 13, QFont::DemiBold, TextStyle::primary, header, true));
        to->setFullText(shownText(mail.to));
        auto* date = mailLabel(utf8Text(mail.createdAt), 11, QFont::Medium, TextStyle::secondary, header);
        dates->addWidget(date, 0, Qt::AlignRight);
        auto* state = mailLabel(sent ? QStringLiteral("Sent") : QStringLiteral("Failed"), 10, QFont::DemiBold,
                                TextStyle::primary, header);
        QPalette colours = state->palette();
        colours.setColor(QPalette::WindowText, tint);
        state->setPalette(colours);
        dates->addWidget(state, 0, Qt::AlignRight);
    }
    fromRow->addStretch(1);
    toRow->addWidget(arrow);
    toRow->addWidget(to, 1);
    names->addLayout(fromRow);
    names->addLayout(toRow);
    row->addLayout(names, 1);
    row->addLayout(dates);
    column->addLayout(row);

    if (inbox && !content->message->cc.empty()) {
        auto* ccRow = new QHBoxLayout;
        ccRow->setSpacing(6);
        ccRow->addWidget(
            labelBadge(QStringLiteral("CC"), theme::named(NamedColor::orange, palette()), header));
        auto* cc = new ElidedLabel(header);
        cc->setFont(theme::systemFont(11));
        theme::setTextStyle(*cc, TextStyle::secondary);
        cc->setFullText(shownText(content->message->cc));
        ccRow->addWidget(cc, 1);
        column->addLayout(ccRow);
    }
    return header;
}

QWidget* MailReaderWindow::buildTabBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    auto* group = new theme::RoundedPanel(10, buttonGroupLook, bar);
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(3, 3, 3, 3);
    groupRow->setSpacing(3);
    static const std::pair<const char*, const char*> kTabs[] = {
        {"envelope.fill", "Mail"}, {"doc.text.fill", "Source"}, {"list.bullet.rectangle.fill", "Headers"}};
    const int count = inbox ? 3 : 2;
    for (int tab = 0; tab < count; ++tab) {
        auto* button = new MailPillButton(QString::fromLatin1(kTabs[tab].first),
                                          QString::fromLatin1(kTabs[tab].second), group);
        button->setMetrics(11, 12, QMargins(12, 6, 12, 6), 5, 8);
        connect(button, &QAbstractButton::clicked, this, [this, tab] { switchTab(tab); });
        tabButtons.push_back(button);
        groupRow->addWidget(button);
    }
    row->addWidget(group);
    row->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    const QColor chip = theme::withOpacity(theme::text(TextStyle::primary, palette()), 0.06);
    const QColor secondary = theme::text(TextStyle::secondary, palette());
    for (const auto& [symbol, title] :
         {std::pair{"doc.on.doc", "Copy"}, std::pair{"square.and.arrow.up", "Export"}}) {
        auto* button = new MailPillButton(QString::fromLatin1(symbol), QString::fromLatin1(title), bar);
        button->setMetrics(10, 11, QMargins(10, 5, 10, 5), 4, 6);
        button->setLook(QString::fromLatin1(symbol), chip, secondary);
        button->setObjectName(QString::fromLatin1(title).toLower() + QStringLiteral("Button"));
        actions->addWidget(button);
        if (std::string_view(title) == "Copy")
            connect(button, &QAbstractButton::clicked, this, &MailReaderWindow::copyCurrentTab);
        else
            connect(button, &QAbstractButton::clicked, this, &MailReaderWindow::exportMessage);
    }
    row->addLayout(actions);
    return bar;
}

QWidget* MailReaderWindow::textTab(QPlainTextEdit*& view, MailFindBar*& find) {
    auto* page = new QWidget(tabs);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view = new QPlainTextEdit(page);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFrameShape(QFrame::NoFrame);
    view->setUndoRedoEnabled(false);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->document()->setDocumentMargin(14);
    view->setFont(theme::monospacedFont(11));
    // The received mail's find bar searches as the text is typed.
    find = new MailFindBar(*view, inbox, page);
    column->addWidget(find);
    column->addWidget(view, 1);
    return page;
}

void MailReaderWindow::fillText(int tab) {
    if (tab <= mailTab || tab >= int(filled.size()) || filled[std::size_t(tab)]) return;
    filled[std::size_t(tab)] = true;
    const MailTextRuns runs =
        tab == sourceTab ? (inbox ? mailSourceRuns(content->raw()) : outboxSourceRuns(content->raw()))
                         : mailHeadersRuns(content->message->rawHeaders);
    QPlainTextEdit* view = tab == sourceTab ? source : headers;
    const QPalette colours = view->palette();
    QTextCursor cursor(view->document());
    cursor.beginEditBlock();
    int lines = 0;
    for (const MailTextRun& run : runs) {
        QTextCharFormat format;
        format.setFont(theme::monospacedFont(
            11, run.weight == MailTextRun::Weight::semibold ? QFont::DemiBold : QFont::Normal));
        switch (run.tint) {
        case MailTextRun::Tint::none:
            break;
        case MailTextRun::Tint::label:
            format.setForeground(colours.color(QPalette::Text));
            break;
        case MailTextRun::Tint::secondary: {
            QColor secondary = colours.color(QPalette::Text);
            secondary.setAlphaF(0.55f);
            format.setForeground(secondary);
            break;
        }
        case MailTextRun::Tint::blue:
            format.setForeground(theme::named(NamedColor::blue, colours));
            break;
        }
        // Line ends show as line ends, however the message wrote them.
        insertInLineBlocks(cursor, run.text, format, lines);
    }
    cursor.endEditBlock();
    view->moveCursor(QTextCursor::Start);
}

void MailReaderWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fillText(current);
}

void MailReaderWindow::switchTab(int tab) {
    if (tab < 0 || tab >= tabs->count()) return;
    current = tab;
    tabs->setCurrentIndex(tab);
    if (isVisible()) fillText(tab);
    showTabLook();
    // The text of a Source or Headers tab takes the keyboard, so that Ctrl+F and the arrows work at once.
    if (QPlainTextEdit* view = tab == sourceTab    ? source
                               : tab == headersTab ? headers
                                                   : nullptr;
        view && isVisible())
        view->setFocus(Qt::TabFocusReason);
}

void MailReaderWindow::showTabLook() {
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor onAccent = palette().color(QPalette::HighlightedText);
    const QColor secondary = theme::text(TextStyle::secondary, palette());
    static const char* const kSymbols[] = {"envelope.fill", "doc.text.fill", "list.bullet.rectangle.fill"};
    for (int tab = 0; tab < int(tabButtons.size()); ++tab) {
        QString symbol = QString::fromLatin1(kSymbols[tab]);
        const bool selected = tab == current;
        if (!selected) symbol.remove(QStringLiteral(".fill"));
        tabButtons[std::size_t(tab)]->setLook(symbol, selected ? accent : QColor(Qt::transparent),
                                              selected ? onAccent : secondary);
    }
}

void MailReaderWindow::copyCurrentTab() {
    switch (current) {
    case mailTab:
        copyPlainText(content->mailTabText());
        break;
    case sourceTab:
        copyPlainText(utf8Text(content->raw()));
        break;
    case headersTab:
        copyPlainText(utf8Text(content->message->rawHeaders));
        break;
    default:
        break;
    }
}

void MailReaderWindow::exportMessage() {
    MailReaderPrompts& prompts = mailReaderPrompts();
    QPointer<MailReaderWindow> self(this);
    const QString path = prompts.chooseExportFile(this, exportFileName(content->subject()));
    if (!self || path.isEmpty()) return;
    QSaveFile file(path);
    const std::string& raw = content->raw();
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(raw.data(), qint64(raw.size())) == qint64(raw.size()) && file.commit();
    if (written) return;
    prompts.alert(this, QStringLiteral("Export Failed"),
                  QStringLiteral("The message could not be saved as \u201C%1\u201D: %2")
                      .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString MailReaderWindow::statusLine() const {
    return static_cast<ElidedLabel*>(status)->fullText();
}

MailReaderWindow* openMailReaderWindow(std::shared_ptr<const MailMessage> message) {
    return addToList(new MailReaderWindow(std::move(message)), true);
}

MailReaderWindow* openOutboxReaderWindow(std::shared_ptr<const OutgoingMail> mail) {
    return addToList(new MailReaderWindow(std::move(mail)), false);
}

std::vector<MailReaderWindow*> mailReaderWindows() {
    return livingWindows(true);
}

std::vector<MailReaderWindow*> outboxReaderWindows() {
    return livingWindows(false);
}

} // namespace tolvarine
