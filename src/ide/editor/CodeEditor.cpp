#include "ide/editor/CodeEditor.h"

#include "ide/editor/LineNumberGutter.h"
#include "ide/editor/Minimap.h"
#include "ide/editor/SyntaxHighlighter.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace tolvarine {

CodeEditor::CodeEditor(const LanguageConfiguration& configuration, QWidget* parent)
    : QPlainTextEdit(parent), configuration_(configuration), theme_(makeLightTheme()),
      highlighter_(std::make_unique<SyntaxHighlighter>(configuration, theme_, document())),
      gutter_(new LineNumberGutter(*this)), minimap_(new Minimap(*this)) {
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
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        updateExtraSelections();
        emit caretMoved(caretLine(), caretColumn());
    });
    setTheme(theme_);
}

CodeEditor::~CodeEditor() {
    // The highlighter belongs to the document, which the base class destroys after this body.
    highlighter_->setDocument(nullptr);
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
    return int(std::clamp<qint64>(oneBasedLine, 1, qMax(1, blockCount())));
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
    QTextBlock block = document()->findBlockByNumber(n - 1);
    QTextCursor cursor(block);
    setTextCursor(cursor);
    QTextBlock top = document()->findBlockByNumber(qMax(0, n - 3));
    verticalScrollBar()->setValue(top.firstLineNumber());
}

int CodeEditor::caretLine() const {
    return textCursor().blockNumber() + 1;
}

int CodeEditor::caretColumn() const {
    return textCursor().positionInBlock() + 1;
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
    auto lineBand = [&](int blockNumber, const QColor& color) {
        QTextEdit::ExtraSelection band;
        band.format.setBackground(color);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        band.cursor = QTextCursor(document()->findBlockByNumber(blockNumber));
        selections.append(band);
    };
    lineBand(textCursor().blockNumber(), theme_.currentLine);
    for (const EditorMessage& message : messages_) {
        bool error = message.kind == EditorMessage::Kind::error;
        QColor tint = theme::named(error ? NamedColor::red : NamedColor::yellow, theme_.isDark);
        lineBand(message.line, theme::withOpacity(tint, error ? 0.16 : 0.24));
    }
    setExtraSelections(selections);
}

void CodeEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (messages_.empty()) return;
    // The summary of each message at the right end of its line.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = theme::systemFont(11, QFont::Medium);
    painter.setFont(small);
    QFontMetrics metrics(small);
    for (const EditorMessage& message : messages_) {
        QTextBlock block = document()->findBlockByNumber(message.line);
        if (!block.isVisible()) continue;
        QRectF line = blockGeometry(block);
        if (line.bottom() < event->rect().top() || line.top() > event->rect().bottom()) continue;
        bool error = message.kind == EditorMessage::Kind::error;
        QColor color = theme::named(error ? NamedColor::red : NamedColor::yellow, theme_.isDark);
        int width = metrics.horizontalAdvance(message.summary) + 12;
        qreal height = qMin<qreal>(line.height(), metrics.height() + 4);
        QRectF pill(viewport()->width() - width - 6, line.top() + 1, width, height - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(color, 0.22));
        painter.drawRoundedRect(pill, 4, 4);
        painter.setPen(theme_.isDark ? color : color.darker(140));
        painter.drawText(pill, Qt::AlignCenter, message.summary);
    }
}

} // namespace tolvarine
