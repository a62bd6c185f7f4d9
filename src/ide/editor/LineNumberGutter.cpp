/*
 * Draws the numbers and marks beside the code and turns a click into a breakpoint request. It
 * keeps no marks of its own: each paint reads theme, breakpoints, messages and caret from the
 * editor, and a click only emits the editor's signal. Both paths walk the text blocks down from
 * the first visible one and use LinePieces to treat the pieces of a long line as one line. Lines
 * are counted from zero while painting, but from one in breakpoints, clicks and labels.
 */
#include "ide/editor/LineNumberGutter.h"

#include "ide/editor/CodeEditor.h"
#include "ide/editor/LinePieces.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>

namespace tolvarine {

LineNumberGutter::LineNumberGutter(CodeEditor& editor) : QWidget(&editor), editor(editor) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Click on a line number to set or remove a breakpoint"));
}

QSize LineNumberGutter::sizeHint() const {
    return {editor.gutterWidth(), 0};
}

// Only the height of the point matters. A point on a later piece of a long line gives that line's
// number, and one below the last block gives 0.
int LineNumberGutter::lineAt(QPoint point) const {
    const LinePieces pieces(*editor.document());
    for (QTextBlock block = editor.firstVisibleBlockOfView(); block.isValid(); block = block.next()) {
        QRectF r = editor.blockGeometry(block);
        if (r.top() > height()) break;
        // The bottom edge is excluded, so a point on the border of two blocks belongs to the lower
        // one.
        if (block.isVisible() && point.y() >= r.top() && point.y() < r.bottom())
            return pieces.lineOf(block) + 1;
    }
    return 0;
}

void LineNumberGutter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (int line = lineAt(event->position().toPoint())) emit editor.breakpointToggleRequested(line);
}

void LineNumberGutter::paintEvent(QPaintEvent* event) {
    const EditorTheme& theme = editor.theme();
    QPainter painter(this);
    painter.fillRect(event->rect(), theme.lineNumberBackground);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont numbers = theme.font;
    // Two pixels smaller than the code, but at least 9: 14 gives 12. A font sized in points
    // reports -1 and also gets 9.
    numbers.setPixelSize(qMax(9, theme.font.pixelSize() - 2));
    QFontMetrics metrics(numbers);
    const LinePieces pieces(*editor.document());
    const int caretLine = pieces.lineOf(editor.textCursor().block());

    std::vector<int> enabled, disabled;
    // Breakpoint lines count from one and are shifted to match n; message lines are compared as
    // they are.
    for (const BreakpointMark& mark : editor.breakpointMarks())
        (mark.enabled ? enabled : disabled).push_back(mark.line - 1);
    auto has = [](const std::vector<int>& lines, int n) {
        return std::find(lines.begin(), lines.end(), n) != lines.end();
    };
    std::vector<int> errors, paused;
    for (const EditorMessage& message : editor.messages())
        (message.kind == EditorMessage::Kind::error ? errors : paused).push_back(message.line);

    QColor red = theme::named(NamedColor::red, theme.isDark);
    QColor yellow = theme::named(NamedColor::yellow, theme.isDark);
    // A line's number stands at its first piece only.
    const QTextBlock first = editor.firstVisibleBlockOfView();
    int n = pieces.lineOf(first) - (pieces.continues(first) ? 0 : 1);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const bool continued = pieces.continues(block);
        n += continued ? 0 : 1;
        QRectF r = editor.blockGeometry(block);
        if (r.top() > event->rect().bottom()) break;
        // Skipped blocks have already been counted, so the numbers after them stay right.
        if (!block.isVisible() || continued || r.bottom() < event->rect().top()) continue;
        // Centred on the first row of a wrapped line, where its text begins.
        qreal rowHeight = block.layout() && block.layout()->lineCount() > 0
                              ? block.layout()->lineAt(0).height()
                              : r.height();
        QRectF row(0, r.top(), width(), rowHeight);
        // An enabled breakpoint wins over a disabled one on the same line: filled rather than
        // outlined.
        if (has(enabled, n) || has(disabled, n)) {
            QRectF pill(3, row.center().y() - 7, width() - 6, 14);
            bool on = has(enabled, n);
            painter.setPen(on ? QPen(Qt::NoPen) : QPen(red, 1.2));
            painter.setBrush(on ? QBrush(red) : QBrush(Qt::NoBrush));
            painter.drawRoundedRect(pill, 4, 4);
        }
        // The pause mark takes the place of an error mark, and either is painted over the
        // breakpoint's shape.
        if (has(paused, n))
            painter.drawPixmap(QPointF(3, row.center().y() - 6),
                               icons::pixmap(u"arrow.right.circle.fill", yellow, 12, devicePixelRatioF()));
        else if (has(errors, n))
            painter.drawPixmap(QPointF(3, row.center().y() - 6),
                               icons::pixmap(u"xmark.circle.fill", red, 12, devicePixelRatioF()));
        numbers.setBold(n == caretLine);
        painter.setFont(numbers);
        // White stays readable on the filled red, even on the caret's line.
        painter.setPen(has(enabled, n) ? QColor(Qt::white) : n == caretLine ? theme.text : theme.lineNumber);
        QString label = QString::number(n + 1);
        painter.drawText(QRectF(0, row.top(), width() - 8, row.height()), Qt::AlignRight | Qt::AlignVCenter,
                         label);
    }
}

} // namespace tolvarine
