#include "ide/editor/CodeEditor.h"

#include "ide/editor/LineNumberGutter.h"
#include "ide/editor/LinePieces.h"
#include "ide/editor/Minimap.h"
#include "ide/editor/SyntaxHighlighter.h"
#include "ui/Theme.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>
#include <map>
#include <memory>

namespace tolvarine {

namespace {

// The plain-text layout, except that the text engine keeps what it read of a long block: it reads the
// whole block (its characters' break rules, room for its glyphs) for each layout, paint and caret move
// on it, some milliseconds for each of the pieces a line of millions of characters is held in. And until
// an editor has shown the document at its width, a long block is not laid out: Qt would lay it out at an
// unbounded width (one row of tens of thousands of glyphs) when it is coloured and when it is being shown,
// only to lay it out again once the width is known.
class LongLineLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    void markShown() { shown = true; }
    // Counts the blocks of a document that got its text before this layout.
    void takeText() { documentChanged(0, 0, document()->characterCount()); }

    QRectF blockBoundingRect(const QTextBlock& block) const override {
        if (block.isValid() && block.length() > CodeEditor::kLongLine) {
            block.layout()->setCacheEnabled(true);
            if (!shown && block.layout()->lineCount() == 0)
                return QRectF(0, 0, 0, QFontMetricsF(document()->defaultFont()).height());
        }
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }

protected:
    void documentChanged(int from, int removed, int added) override {
        QTextDocument* text = document();
        const QTextBlock block = text->findBlock(from);
        // The change stays within one long block: Qt would lay that block out at once.
        if (!shown && block.length() > CodeEditor::kLongLine && text->blockCount() == blocks &&
            block == text->findBlock(qMax(0, from + removed + added - 1))) {
            block.layout()->clearLayout();
            return;
        }
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
        blocks = text->blockCount();
    }

private:
    bool shown = false;
    int blocks = 1; // as the base layout counts them, to know when it would lay a block out
};

} // namespace

CodeEditor::CodeEditor(const LanguageConfiguration& configuration, QWidget* parent)
    : QPlainTextEdit(parent), configuration_(configuration), theme_(makeLightTheme()), highlighter_(nullptr),
      gutter_(new LineNumberGutter(*this)), minimap_(new Minimap(*this)) {
    // Made as the other documents are; owned as the document the editor made itself, so that it goes
    // when another is shown.
    QTextDocument* first = makeDocument(QString(), document()->parent());
    setDocument(first);
    static_cast<LongLineLayout*>(first->documentLayout())->markShown();
    highlighter_ = first->findChild<SyntaxHighlighter*>(QString(), Qt::FindDirectChildrenOnly);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] {
        updateMargins();
        if (!requestedMessages.empty()) placeMessages();
    });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (dy != 0)
            gutter_->scroll(0, dy);
        else
            gutter_->update(0, rect.y(), gutter_->width(), rect.height());
        minimap_->update();
    });
    contentsConnection =
        connect(document(), &QTextDocument::contentsChange, this, &CodeEditor::contentsChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        updateExtraSelections();
        emit caretMoved(caretLine(), caretColumn());
    });
    setTheme(theme_);
}

CodeEditor::~CodeEditor() = default;

namespace {

bool hasLongLine(const QString& text) {
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        if (end - start > CodeEditor::kLongLine) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

void CodeEditor::setPlainText(const QString& text) {
    chooseWrapping(hasLongLine(text));
    if (!hasLineLongerThan(text, kLongestBlock)) return QPlainTextEdit::setPlainText(text);
    QPlainTextEdit::setPlainText(QString());
    setTextInPieces(*document(), text);
    setTextCursor(QTextCursor(document()));
}

QString CodeEditor::text() const {
    return documentText(*document());
}

void CodeEditor::replaceText(const QString& text, bool joinPrevious) {
    QTextCursor cursor(document());
    if (joinPrevious)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    insertTextInPieces(cursor, text);
    cursor.endEditBlock();
}

QTextDocument* CodeEditor::makeDocument(const QString& text, QObject* parent) const {
    auto* made = new QTextDocument(parent);
    made->setDocumentLayout(new LongLineLayout(made));
    made->setDefaultFont(theme_.font);
    setTextInPieces(*made, text);
    // Given the text first, the highlighter colours it once, after the document is made (it would colour
    // each change of the making as it came).
    new SyntaxHighlighter(configuration_, theme_, made);
    return made;
}

void CodeEditor::makeDocumentLater(const QString& text, QObject* parent,
                                   std::function<void(QTextDocument*)> done) const {
    // Qt's text documents are reentrant: one made on another thread serves on the window's once moved
    // there. It gets no layout there (a layout would lay short blocks out with the fonts as they are
    // coloured), so its colours are given in one pass once its text is in.
    QThreadPool::globalInstance()->start([text, configuration = configuration_, theme = theme_,
                                          owner = QPointer<QObject>(parent), done = std::move(done)] {
        auto made = std::make_unique<QTextDocument>();
        made->setDefaultFont(theme.font);
        auto* highlighter = new SyntaxHighlighter(configuration, theme, made.get());
        setTextInPieces(*made, text);
        highlighter->rehighlight();
        made->moveToThread(QCoreApplication::instance()->thread());
        // A hand-over dropped (the application gone) deletes the document on the window's thread.
        auto handed = std::make_shared<std::unique_ptr<QTextDocument>>(std::move(made));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [handed, owner, done] {
                if (!owner) return;
                QTextDocument* document = handed->release();
                // The layout's own announcements of the text (a colouring again) reach no one yet.
                auto* layout = new LongLineLayout(document);
                const bool announced = document->blockSignals(true);
                document->setDocumentLayout(layout);
                layout->takeText();
                document->blockSignals(announced);
                document->setParent(owner);
                done(document);
            },
            Qt::QueuedConnection);
    });
}

void CodeEditor::showDocument(QTextDocument* shown) {
    if (shown == document()) return;
    disconnect(contentsConnection);
    bool longLine = false;
    for (QTextBlock block = shown->begin(); block.isValid() && !longLine; block = block.next())
        longLine = block.length() > kLongLine;
    // The wrapping is the shown document's before the editor takes it: the editor lays its caret's block
    // out as it takes it, and at the wrapping of the document it leaves a piece of tens of thousands of
    // characters would be broken at word boundaries (tens of milliseconds), to be laid out again once the
    // wrapping changed. A font set anew lays every block out afresh: only a changed one is set.
    chooseWrapping(longLine);
    QTextOption option = shown->defaultTextOption();
    option.setWrapMode(longLine ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    if (option.wrapMode() != shown->defaultTextOption().wrapMode()) shown->setDefaultTextOption(option);
    if (shown->defaultFont() != theme_.font) shown->setDefaultFont(theme_.font);
    // Until the editor gives it its width, the layout of a document never shown would lay each piece of a
    // long line out as one row, and at each change of size it announces meanwhile the editor walks up from
    // the text's end to size its scroll bar. Once the width is set, the size is announced once.
    QAbstractTextDocumentLayout* layout = shown->documentLayout();
    const bool announced = layout->blockSignals(true);
    setDocument(shown);
    layout->blockSignals(announced);
    if (auto* ours = dynamic_cast<LongLineLayout*>(layout)) ours->markShown();
    emit layout->documentSizeChanged(layout->documentSize());
    viewport()->update();
    highlighter_ = shown->findChild<SyntaxHighlighter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!highlighter_)
        highlighter_ = new SyntaxHighlighter(configuration_, theme_, shown);
    else if (highlighter_->theme().name != theme_.name || highlighter_->font() != theme_.font)
        highlighter_->setTheme(theme_); // the theme changed while another document showed
    contentsConnection = connect(shown, &QTextDocument::contentsChange, this, &CodeEditor::contentsChanged);
    updateMargins();
    placeMessages();
    minimap_->update();
}

void CodeEditor::chooseWrapping(bool longLine) {
    if (longLine == wrapsAnywhere) return;
    wrapsAnywhere = longLine;
    setWordWrapMode(longLine ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void CodeEditor::contentsChanged(int position, int removed, int added) {
    // Typed or pasted text can make a line long; a removal can end the last long line.
    bool longLine = false;
    const QTextBlock last = document()->findBlock(position + added);
    for (QTextBlock block = document()->findBlock(position); block.isValid() && !longLine;
         block = block.next()) {
        longLine = block.length() > kLongLine;
        if (block == last) break;
    }
    if (!longLine && wrapsAnywhere && removed > 0)
        for (QTextBlock block = document()->begin(); block.isValid() && !longLine; block = block.next())
            longLine = block.length() > kLongLine;
    if (longLine || removed > 0) chooseWrapping(longLine);
}

void CodeEditor::setTheme(const EditorTheme& theme) {
    theme_ = theme;
    setFont(theme.font);
    document()->setDefaultFont(theme.font);
    setTabStopDistance(QFontMetricsF(theme.font).horizontalAdvance(' ') * 4);
    QPalette p = palette();
    p.setColor(QPalette::Base, theme.background);
    p.setColor(QPalette::Text, theme.text);
    p.setColor(QPalette::Highlight, theme.selection);
    p.setColor(QPalette::HighlightedText, theme.text);
    p.setColor(QPalette::Inactive, QPalette::Highlight, theme.selection);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, theme.text);
    setPalette(p);
    viewport()->setPalette(p);
    highlighter_->setTheme(theme);
    updateMargins();
    updateExtraSelections();
    gutter_->update();
    minimap_->update();
}

int CodeEditor::clampedLine(qint64 oneBasedLine) const {
    return int(std::clamp<qint64>(oneBasedLine, 1, qMax(1, LinePieces(*document()).lineCount())));
}

void CodeEditor::setMessages(std::vector<EditorMessage> messages) {
    requestedMessages = std::move(messages);
    placeMessages();
}

void CodeEditor::placeMessages() {
    messages_ = requestedMessages;
    for (EditorMessage& message : messages_)
        message.line = clampedLine(qint64(message.line) + 1) - 1;
    updateExtraSelections();
    gutter_->update();
    viewport()->update();
}

void CodeEditor::setBreakpointMarks(std::vector<BreakpointMark> newMarks) {
    marks = std::move(newMarks);
    gutter_->update();
}

void CodeEditor::showLine(qint64 line) {
    int n = clampedLine(line);
    const LinePieces pieces(*document());
    setTextCursor(QTextCursor(pieces.firstBlockOf(n - 1)));
    QTextBlock top = pieces.firstBlockOf(qMax(0, n - 3));
    verticalScrollBar()->setValue(top.firstLineNumber());
    // Lines above that wrap to more rows than the view holds would leave the line itself out of sight.
    ensureCursorVisible();
}

int CodeEditor::caretLine() const {
    return LinePieces(*document()).lineOf(textCursor().block()) + 1;
}

int CodeEditor::caretColumn() const {
    const LinePieces pieces(*document());
    QTextBlock block = textCursor().block();
    int column = textCursor().positionInBlock() + 1;
    while (pieces.continues(block)) {
        block = block.previous();
        column += block.length() - 1;
    }
    return column;
}

int CodeEditor::gutterWidth() const {
    int digits = 2;
    for (int max = qMax(1, blockCount()); max >= 100; max /= 10)
        ++digits;
    return 20 + QFontMetrics(theme_.font).horizontalAdvance(QLatin1Char('9')) * digits + 10;
}

QRectF CodeEditor::blockGeometry(const QTextBlock& block) const {
    return blockBoundingGeometry(block).translated(contentOffset());
}

void CodeEditor::updateMargins() {
    setViewportMargins(gutterWidth(), 0, kMinimapWidth, 0);
    QRect r = contentsRect();
    gutter_->setGeometry(r.left(), r.top(), gutterWidth(), r.height());
    int scrollBarWidth = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    minimap_->setGeometry(r.right() + 1 - kMinimapWidth - scrollBarWidth, r.top(), kMinimapWidth, r.height());
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    updateMargins();
}

void CodeEditor::updateExtraSelections() {
    QList<QTextEdit::ExtraSelection> selections;
    auto lineBand = [&](const QTextBlock& block, const QColor& color) {
        if (!block.isValid()) return;
        QTextEdit::ExtraSelection band;
        band.format.setBackground(color);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        band.cursor = QTextCursor(block);
        selections.append(band);
    };
    // The caret's block by number: while the text is being replaced the caret's own may be gone.
    lineBand(document()->findBlockByNumber(textCursor().blockNumber()), theme_.currentLine);
    const LinePieces pieces(*document());
    for (const EditorMessage& message : messages_) {
        bool error = message.kind == EditorMessage::Kind::error;
        QColor tint = theme::named(error ? NamedColor::red : NamedColor::yellow, theme_.isDark);
        lineBand(pieces.firstBlockOf(message.line), theme::withOpacity(tint, error ? 0.16 : 0.24));
    }
    setExtraSelections(selections);
}

namespace {

QFont messageFont() {
    return theme::systemFont(11, QFont::Medium);
}

} // namespace

std::vector<CodeEditor::MessagePlace> CodeEditor::messagePlaces() const {
    constexpr qreal kGap = 8; // between the code and a summary, and right of the last summary
    QFontMetrics metrics(messageFont());
    std::vector<MessagePlace> places;
    std::map<int, qreal> nextRight; // per line: where the next summary ends
    const LinePieces pieces(*document());
    for (const EditorMessage& message : messages_) {
        MessagePlace place;
        QTextBlock block = pieces.firstBlockOf(message.line);
        QTextLayout* layout = block.layout();
        if (!block.isVisible() || !layout || layout->lineCount() == 0) {
            places.push_back(place);
            continue;
        }
        const QRectF geometry = blockGeometry(block);
        auto slot = nextRight.try_emplace(message.line, viewport()->width() - 6).first;
        const qreal width = metrics.horizontalAdvance(message.summary) + 12;
        const qreal left = slot->second - width;
        int visual = -1;
        for (int i = 0; i < layout->lineCount() && visual < 0; ++i) {
            const QTextLine line = layout->lineAt(i);
            if (geometry.left() + line.x() + line.naturalTextWidth() + kGap <= left) visual = i;
        }
        place.coversText = visual < 0;
        const QTextLine line = layout->lineAt(std::max(visual, 0));
        const qreal height = qMin<qreal>(line.height(), metrics.height() + 4);
        place.rect = QRectF(left, geometry.top() + line.y() + 1, width, height - 2);
        slot->second = left - 4;
        places.push_back(place);
    }
    return places;
}

void CodeEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (messages_.empty()) return;
    // The summary of each message at the right end of its line.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(messageFont());
    const std::vector<MessagePlace> places = messagePlaces();
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        const EditorMessage& message = messages_[i];
        const QRectF pill = places[i].rect;
        if (pill.isEmpty() || !pill.intersects(event->rect())) continue;
        bool error = message.kind == EditorMessage::Kind::error;
        QColor color = theme::named(error ? NamedColor::red : NamedColor::yellow, theme_.isDark);
        painter.setPen(Qt::NoPen);
        // Over code the summary gets a solid ground, so neither is drawn through the other.
        if (places[i].coversText) {
            painter.setBrush(theme_.background);
            painter.drawRoundedRect(pill, 4, 4);
        }
        painter.setBrush(theme::withOpacity(color, places[i].coversText ? 0.4 : 0.22));
        painter.drawRoundedRect(pill, 4, 4);
        painter.setPen(theme_.isDark ? color : color.darker(140));
        painter.drawText(pill, Qt::AlignCenter, message.summary);
    }
}

void CodeEditor::keyPressEvent(QKeyEvent* event) {
    // The seam between two pieces of a line is no character: Backspace and Delete there take the
    // character on its far side, and a line end typed in a piece starts a line of its own.
    const bool plainKey = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QTextCursor cursor = textCursor();
    const LinePieces pieces(*document());
    if (plainKey && pieces.any() && !cursor.hasSelection() && !isReadOnly()) {
        if (event->key() == Qt::Key_Backspace && cursor.atBlockStart() && pieces.continues(cursor.block())) {
            while (cursor.atBlockStart() && pieces.continues(cursor.block()))
                cursor.movePosition(QTextCursor::PreviousCharacter);
            cursor.deletePreviousChar();
            setTextCursor(cursor);
            return;
        }
        if (event->key() == Qt::Key_Delete && cursor.atBlockEnd() &&
            pieces.continues(cursor.block().next())) {
            while (cursor.atBlockEnd() && pieces.continues(cursor.block().next()))
                cursor.movePosition(QTextCursor::NextCharacter);
            cursor.deleteChar();
            setTextCursor(cursor);
            return;
        }
    }
    // The end of a piece and the start of the next are one place of the text: Left and Right pass it and
    // one character, as anywhere else.
    const bool shifted = (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
    if (((plainKey && !cursor.hasSelection()) || shifted) && pieces.any()) {
        const QTextCursor::MoveMode mode = shifted ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        const bool right =
            event->key() == Qt::Key_Right && cursor.atBlockEnd() && pieces.continues(cursor.block().next());
        const bool left =
            event->key() == Qt::Key_Left && cursor.atBlockStart() && pieces.continues(cursor.block());
        if (right || left) {
            cursor.movePosition(right ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter, mode, 2);
            setTextCursor(cursor);
            return;
        }
    }
    const int blocksBefore = blockCount();
    QPlainTextEdit::keyPressEvent(event);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && blockCount() > blocksBefore &&
        LinePieces(*document()).continues(textCursor().block())) {
        QTextCursor typed = textCursor();
        typed.joinPreviousEditBlock();
        typed.setBlockFormat(asLineStart(typed.blockFormat()));
        typed.endEditBlock();
    }
}

QMimeData* CodeEditor::createMimeDataFromSelection() const {
    // Every character as it stands: the plain edit's own copy gives a no-break space as a space.
    auto* data = new QMimeData;
    data->setText(selectedText(textCursor()));
    return data;
}

void CodeEditor::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
    const QString text = source->text();
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    insertTextInPieces(cursor, text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace tolvarine
