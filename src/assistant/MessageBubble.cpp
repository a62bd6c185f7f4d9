/*
 * Builds the widgets of one chat message and, for an answer still arriving, feeds them text. The
 * constructor chooses between two shapes: a growing text area with a progress line, or a finished
 * stack of text parts and code blocks made by textPart and codeBlock. setStreamProgress and
 * appendStreamText act only on the first shape, as the pointers they test stay null in the second.
 * What is shown is bounded by line length, line count and number of parts, while the copy and
 * insert buttons hold the uncut text of their part.
 */
#include "assistant/MessageBubble.h"

#include "assistant/CodeChecks.h"
#include "assistant/CodeHighlighter.h"
#include "ui/Icons.h"
#include "ui/RoundedPanel.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tolvarine {

namespace {

// Used for both the role's name and the bubble's tint, so the two keep the same hue. Whatever is
// not the user gets purple.
NamedColor roleColor(ChatMessageRole role) {
    return role == ChatMessageRole::user ? NamedColor::blue : NamedColor::purple;
}

QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Without this QLabel would guess the format, and message text holding tags such as <b> would
    // be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The small copy button of a code block or a shortened text: puts the whole `text` on the clipboard.
QToolButton* copyButton(const QString& text, const QString& name, QWidget* parent) {
    auto* copy = new QToolButton(parent);
    copy->setObjectName(name);
    copy->setAutoRaise(true);
    copy->setToolTip(MessageBubble::tr("Copy"));
    copy->setIcon(icons::icon(u"doc.on.doc", theme::text(TextStyle::secondary, parent->palette()), 10));
    copy->setIconSize(QSize(10, 10));
    // The lambda holds its own copy of the text, so the button does not depend on the string or
    // the view it was made from.
    QObject::connect(copy, &QToolButton::clicked, parent, [text] { MessageBubble::copyToPasteboard(text); });
    return copy;
}

// The code area: selectable, lines never wrap and scroll sideways without a bar, as high as its lines.
class CodeArea : public QTextEdit {
public:
    CodeArea(const QString& code, QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setLineWrapMode(QTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setFont(theme::monospacedFont(12));
        document()->setDocumentMargin(8);
        document()->setDefaultFont(theme::monospacedFont(12));
        // Margin and default font are set before the text goes in, so that it is laid out with the
        // same font the height below is computed from.
        highlightCode(*document(), code, theme::isDark(palette()));
        // With wrapping off, one line of text is one line on screen, so counting line feeds gives
        // the height: 3 line feeds make 4 lines. The 16 is the document margin of 8 above and
        // below.
        const int lines = int(code.count(QLatin1Char('\n'))) + 1;
        setFixedHeight(lines * QFontMetrics(theme::monospacedFont(12)).lineSpacing() + 16 + 2);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // An ignored event travels on to the parent widget. A turn with any sideways part stays here,
    // which is how long lines are scrolled without a bar.
    void wheelEvent(QWheelEvent* event) override {
        // Vertical wheel turns belong to the message list around it.
        if (event->angleDelta().x() == 0) {
            event->ignore();
            return;
        }
        QTextEdit::wheelEvent(event);
    }
};

// The text of an answer still arriving: plain, wrapped, as high as its lines; text is only ever added at
// its end, so each piece is laid out once.
class StreamArea : public QTextEdit {
public:
    explicit StreamArea(QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setFont(theme::systemFont(13));
        document()->setDocumentMargin(0);
        // The text only grows by program, so an undo history would just hold on to each inserted
        // piece.
        document()->setUndoRedoEnabled(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height follows the layout rather than a count of line feeds, because wrapped lines
        // depend on the width: both new text and a resize that rewraps the text end up here.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this](const QSizeF& size) { setFixedHeight(int(std::ceil(size.height())) + 2); });
        // Until the first piece arrives the area takes no room above the progress line.
        setFixedHeight(0);
    }
    // Hides QTextEdit::append, which would start a new paragraph for each piece; here a piece
    // continues the line the last one ended on. Inserting through a separate cursor leaves a
    // selection made by the reader from being replaced.
    void append(QStringView text) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.toString());
    }

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// A long text: read-only, wrapped, scrolling within a bounded height; only what is seen is laid out.
class LongTextArea : public QPlainTextEdit {
public:
    LongTextArea(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setFont(theme::systemFont(13));
        document()->setUndoRedoEnabled(false);
        setPlainText(text);
        // A fixed height, unlike the other two areas: the wheel is not passed on here, so the text
        // scrolls within it.
        setFixedHeight(360);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
};

// The rounded frame of a code block: window colour inside, a faint separator line around it.
theme::RoundedPanel::Look codeFrameLook(const QPalette& palette) {
    return {palette.color(QPalette::Window), theme::withOpacity(palette.color(QPalette::Mid), 0.3)};
}

} // namespace

MessageBubble::MessageBubble(const ChatMessage& message, std::int64_t streamProgress,
                             std::function<void(const QString&)> insert, QWidget* parent)
    : QFrame(parent), message_(message), onInsert(std::move(insert)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(4);
    const bool user = message.role == ChatMessageRole::user;
    QLabel* role = makeLabel(user ? tr("You") : tr("Claude"), theme::systemFont(11, QFont::DemiBold), this);
    role->setObjectName(QStringLiteral("role"));
    QPalette rolePalette = role->palette();
    rolePalette.setColor(QPalette::WindowText, theme::named(roleColor(message.role), palette()));
    role->setPalette(rolePalette);
    stack->addWidget(role);

    // An empty message that is neither the user's nor unfinished is an answer under way. This is
    // the only place where streamed and progress are set, and the early return leaves out all that
    // follows.
    if (message.content.isEmpty() && !user && message.kind != ChatMessageKind::unfinished) {
        streamed = new StreamArea(this);
        streamed->setObjectName(QStringLiteral("streamText"));
        stack->addWidget(streamed);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(new Spinner(this));
        progress = makeLabel(progressText(streamProgress), theme::systemFont(12), this);
        progress->setObjectName(QStringLiteral("progress"));
        theme::setTextStyle(*progress, TextStyle::secondary);
        row->addWidget(progress);
        row->addStretch(1);
        stack->addLayout(row);
        return;
    }
    const bool unfinished = message.kind == ChatMessageKind::unfinished;
    // An unfinished message holds the answer and, from answerLength on, the reason it stopped.
    // Only the first piece is parsed for code; the second is shown in red at the end.
    const QString answer = unfinished ? message.content.left(message.answerLength) : message.content;
    const std::vector<ContentPart> parts = parseContent(answer);
    // The last block of an answer that ended inside it is unfinished: it can be read and copied, not inserted.
    const qsizetype lastFence = answer.lastIndexOf(QStringLiteral("```"));
    // An odd number of fences means the last one opened a block that was not closed: with three,
    // the first two form a pair and the third is open. The second test asks whether anything
    // follows that fence that yields a part; if not, the last part is an earlier, complete one and
    // stays insertable.
    const bool openBlock = unfinished && answer.count(QStringLiteral("```")) % 2 == 1 &&
                           !parseContent(answer.mid(lastFence)).empty();
    // Without an open block this is one past the last index, which no part has.
    const std::size_t lastCode = openBlock ? parts.size() - 1 : parts.size();
    // A correction request quotes the lines around an error, numbered: an excerpt to read, never code.
    const bool excerpts = message.kind == ChatMessageKind::correction;
    QString rest;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ContentPart& part = parts[i];
        // With 45 parts, those at 0 to 39 get widgets of their own and the 5 from 40 on are joined
        // into one text. Code among them gets its fences back, so that it can still be told from
        // prose.
        if (i >= kShownParts) {
            if (!rest.isEmpty()) rest += QStringLiteral("\n\n");
            rest += part.kind == ContentPart::Kind::code
                        ? QStringLiteral("```") + part.language + QLatin1Char('\n') + part.text + QStringLiteral("\n```")
                        : part.text;
            continue;
        }
        if (part.kind == ContentPart::Kind::code)
            stack->addWidget(codeBlock(part.language, part.text, !excerpts && !(openBlock && i == lastCode)));
        else
            stack->addWidget(textPart(part.text, false, QStringLiteral("text")));
    }
    if (!rest.isEmpty()) {
        QLabel* more = makeLabel(tr("... %1 more parts:").arg(parts.size() - kShownParts), theme::systemFont(11), this);
        more->setObjectName(QStringLiteral("moreParts"));
        theme::setTextStyle(*more, TextStyle::tertiary);
        stack->addWidget(more);
        // Scrolling is asked for outright, as the joined text may be shorter than kLongText and
        // would otherwise become a label.
        stack->addWidget(textPart(rest, true, QStringLiteral("restText")));
    }
    if (unfinished) {
        QString why = message.content.mid(message.answerLength).trimmed();
        if (why.isEmpty()) why = tr("Stopped before the answer was complete.");
        // A provider's error text can be as long as an answer.
        QWidget* failure = textPart(why, false, QStringLiteral("failure"));
        failure->setFont(theme::systemFont(12));
        QPalette failurePalette = failure->palette();
        // Both roles are needed because textPart may return either kind of view: a label draws
        // with WindowText, a text edit with Text.
        failurePalette.setColor(QPalette::WindowText, theme::named(NamedColor::red, palette()));
        failurePalette.setColor(QPalette::Text, theme::named(NamedColor::red, palette()));
        failure->setPalette(failurePalette);
        stack->addWidget(failure);
    }
}

QWidget* MessageBubble::textPart(const QString& content, bool scrolling, const QString& name) {
    const QString shown = cutLongLines(content, kShownTextLineLength);
    QWidget* view = nullptr;
    // The length is taken from the whole content, not from the cut text, so a text with one huge
    // line still gets the scrolling view.
    if (scrolling || content.size() > kLongText) {
        view = new LongTextArea(shown, this);
    } else {
        QLabel* text = makeLabel(shown, theme::systemFont(13), this);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        view = text;
    }
    view->setObjectName(name);
    if (shown.size() == content.size()) return view;
    // Cut lines only ever shorten the text: what is shown is not all there is, and Copy says so.
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    view->setParent(box);
    column->addWidget(view);
    auto* row = new QHBoxLayout;
    QLabel* note = makeLabel(tr("Long lines are shortened here; Copy takes the whole text."), theme::systemFont(10), box);
    note->setObjectName(QStringLiteral("cutNote"));
    theme::setTextStyle(*note, TextStyle::tertiary);
    row->addWidget(note);
    row->addStretch(1);
    // The button is given content rather than shown, so the copy includes what the cut left out.
    row->addWidget(copyButton(content, QStringLiteral("copyText"), box));
    column->addLayout(row);
    return box;
}

// Walks the text line by line and starts building a result only at the first line that is cut;
// until then nothing is copied. If the meter keeps 3 characters, "ab\nabcdef\nx" gives
// "ab\nabc…\nx": the first line is taken over when the second is cut, the third is added whole.
QString MessageBubble::cutLongLines(const QString& text, qsizetype length) {
    QString shown;
    bool cut = false;
    for (qsizetype start = 0;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start);
        ShownLineMeter meter{std::size_t(length)};
        const auto kept = qsizetype(meter.take({line.utf16(), std::size_t(line.size())}));
        if (meter.cut()) {
            // On the first cut, all earlier lines are taken over at once, line feeds included,
            // since start lies just after the last of them.
            if (!cut) shown = text.left(start);
            cut = true;
            shown += line.left(kept);
            shown += QChar(0x2026);
        } else if (cut) {
            shown += line;
        }
        // The last line has no line feed after it, so the loop ends before one is added. A text
        // ending in a line feed gets one more round with an empty line.
        if (end == text.size()) break;
        if (cut) shown += QLatin1Char('\n');
        start = end + 1;
    }
    return cut ? shown : text;
}

void MessageBubble::setStreamProgress(std::int64_t bytes) {
    if (progress) progress->setText(progressText(bytes));
}

void MessageBubble::appendStreamText(QStringView text) {
    if (!streamed || streamedLength >= kShownStreamText) return;
    // Only what still fits is taken. With 4 units left of the limit, a piece of 10 gives its first
    // 4; the total then equals the limit and later calls return at once.
    const QStringView piece = text.left(kShownStreamText - streamedLength);
    streamedLength += piece.size();
    // Each piece lays out the line it ends on again: a line is shown only as far as a whole one would be.
    QString shown;
    for (qsizetype at = 0; at < piece.size();) {
        qsizetype end = piece.indexOf(u'\n', at);
        const bool lineEnds = end >= 0;
        if (!lineEnds) end = piece.size();
        // The meter keeps its state between calls, so a line arriving in several pieces is
        // measured as one. Comparing before and after gives a cut line a single ellipsis, however
        // many more pieces of it arrive.
        const bool wasCut = streamedLine.cut();
        const QStringView part = piece.mid(at, end - at);
        shown += part.left(qsizetype(streamedLine.take({part.utf16(), std::size_t(part.size())})));
        if (!wasCut && streamedLine.cut()) shown += QChar(0x2026);
        if (lineEnds) {
            shown += QLatin1Char('\n');
            // A line feed ends the measured line, and a cut one with it: the next line is shown
            // from its start again.
            streamedLine.restart();
            ++end;
        }
        at = end;
    }
    // Added once, as the length test at the top turns away further pieces from here on.
    if (streamedLength >= kShownStreamText) shown += QChar(0x2026);
    // The cast holds because the constructor puts nothing but a StreamArea in streamed. It is
    // needed to reach the append that continues a line, as QTextEdit's is not virtual.
    static_cast<StreamArea*>(streamed)->append(shown);
}

QString MessageBubble::streamText() const {
    return streamed ? streamed->toPlainText() : QString();
}

// Zero and negative counts mean nothing has come yet. 1023 gives "1023 B", 1536 gives "1.5 KB";
// there is no larger unit, so 1048576 reads "1024.0 KB".
QString MessageBubble::progressText(std::int64_t bytes) {
    if (bytes < 1) return tr("Connecting...");
    const double kb = double(bytes) / 1024.0;
    if (kb >= 1.0) return QString::asprintf("Receiving... %.1f KB", kb);
    return QStringLiteral("Receiving... ") + QString::number(bytes) + QStringLiteral(" B");
}

QString MessageBubble::languageTitle(const QString& language) {
    if (language.isEmpty()) return tr("Code");
    icu::UnicodeString text(reinterpret_cast<const char16_t*>(language.utf16()), int32_t(language.size()));
    // The root locale keeps the result the same whatever the user's language, such as Turkish with
    // its dotted capital I. Title case also lowers the other letters: "JSON" becomes "Json".
    text.toTitle(nullptr, icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

void MessageBubble::copyToPasteboard(const QString& code) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(code);
    // The clipboard takes ownership of the data, so it must not be deleted here.
    clipboard->setMimeData(data);
}

// Builds the frame from top to bottom: header with title, line count and buttons, then the code,
// then a note if lines were left out. The count and both buttons work on the full code; only the
// area below is shortened.
QWidget* MessageBubble::codeBlock(const QString& language, const QString& code, bool insertable) {
    auto* frame = new theme::RoundedPanel(6, codeFrameLook, this);
    frame->setObjectName(QStringLiteral("codeBlock"));
    auto* stack = new QVBoxLayout(frame);
    // The margin of one pixel keeps the header's fill off the line drawn around the frame.
    stack->setContentsMargins(1, 1, 1, 1);
    stack->setSpacing(0);

    auto* header = new QWidget(frame);
    header->setObjectName(QStringLiteral("codeHeader"));
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, theme::withOpacity(palette().color(QPalette::Mid), 0.2));
    header->setPalette(headerPalette);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 8, 4);
    QLabel* title = makeLabel(languageTitle(language), theme::systemFont(10, QFont::Medium), header);
    title->setObjectName(QStringLiteral("language"));
    theme::setTextStyle(*title, TextStyle::secondary);
    const qsizetype lines = code.count(QLatin1Char('\n')) + 1;
    QLabel* count = makeLabel(QStringLiteral("·  ") + tr("%1 lines").arg(lines), theme::systemFont(10), header);
    count->setObjectName(QStringLiteral("lineCount"));
    theme::setTextStyle(*count, TextStyle::tertiary);
    QToolButton* copy = copyButton(code, QStringLiteral("copy"), header);
    auto* insert = new QToolButton(header);
    insert->setObjectName(QStringLiteral("insert"));
    insert->setAutoRaise(true);
    insert->setText(tr("Insert"));
    insert->setFont(theme::systemFont(10, QFont::Medium));
    QPalette insertPalette = insert->palette();
    insertPalette.setColor(QPalette::ButtonText, theme::named(NamedColor::purple, palette()));
    insert->setPalette(insertPalette);
    // The code is captured by value, as the argument is gone when the click comes. An empty
    // function would throw when called, hence the test.
    connect(insert, &QToolButton::clicked, this, [this, code] {
        if (onInsert) onInsert(code);
    });
    // The button is made in either case and only hidden, so the layout is the same for an excerpt
    // or an open block.
    insert->setVisible(insertable);
    row->addWidget(title);
    row->addWidget(count);
    row->addStretch(1);
    row->addWidget(copy);
    row->addWidget(insert);
    stack->addWidget(header);

    QStringList shown = code.split(QLatin1Char('\n'));
    // Negative or zero for a short block. 20 lines give 5: the list is cut to 15 and the note says
    // 5 more.
    const qsizetype hidden = shown.size() - kShownCodeLines;
    if (hidden > 0) shown.resize(kShownCodeLines);
    // Lines are dropped first and long ones cut second, so the work on line length covers 15 lines
    // at most.
    auto* area = new CodeArea(cutLongLines(shown.join(QLatin1Char('\n')), kShownLineLength), frame);
    area->setObjectName(QStringLiteral("code"));
    stack->addWidget(area);
    if (hidden > 0) {
        QLabel* more = makeLabel(QStringLiteral("... ") + QString::number(hidden) + tr(" more lines"),
                                 theme::monospacedFont(10), frame);
        more->setObjectName(QStringLiteral("moreLines"));
        more->setContentsMargins(8, 0, 8, 6);
        theme::setTextStyle(*more, TextStyle::tertiary);
        stack->addWidget(more);
    }
    return frame;
}

// The tint is taken from the palette at each painting and so follows a palette change, whereas the
// role label keeps the colour set at construction.
void MessageBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    theme::paintRoundedPanel(painter, QRectF(rect()), 8,
                             theme::withOpacity(theme::named(roleColor(message_.role), palette()), 0.08));
}

} // namespace tolvarine
