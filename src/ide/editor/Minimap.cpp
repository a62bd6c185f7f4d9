/*
 * Draws the editor's document as rows of tiny bars and turns clicks and drags into scrolling.
 * Painting and hit testing both start from the same first drawn block, worked out afresh from the
 * editor's scroll position and the widget's height, so a row on screen and the block a click finds
 * agree. Nothing is cached here: the text, the colours and the visible range are read from the
 * editor on each call. Rows stand for blocks, so a wrapped block still takes one row.
 */
#include "ide/editor/Minimap.h"

#include "ide/editor/CodeEditor.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace tolvarine {

Minimap::Minimap(CodeEditor& editor) : QWidget(&editor), editor(editor) {
    setCursor(Qt::PointingHandCursor);
}

// Walks from the editor's top block until one starts below the viewport. The result is at least 1,
// even for a view with nothing to count.
int Minimap::visibleBlockCount() const {
    QTextBlock first = editor.firstVisibleBlockOfView();
    int count = 0;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (editor.blockGeometry(block).top() > editor.viewport()->height()) break;
        ++count;
    }
    return qMax(1, count);
}

// With a height of 400, 200 rows fit. For 1000 blocks, 50 of them visible and block 475 at the
// top, the fraction is 475 / 950 = 0.5 and drawing starts at 0.5 * 800 = 400. At the end of the
// text, block 950, it starts at 800 and the last row drawn is the last block.
int Minimap::firstDrawnBlock() const {
    int total = editor.blockCount();
    int fits = height() / kLineHeight;
    if (total <= fits) return 0;
    // Scroll in step with the editor: its top block at the same fraction of the text.
    int first = editor.firstVisibleBlockOfView().blockNumber();
    int scrollable = qMax(1, total - visibleBlockCount());
    double fraction = std::clamp(double(first) / scrollable, 0.0, 1.0);
    return int(fraction * (total - fits));
}

// In the example above the band starts at (475 - 400) * 2 = 150 and is 100 high.
QRect Minimap::visibleBand() const {
    int first = editor.firstVisibleBlockOfView().blockNumber();
    return {0, (first - firstDrawnBlock()) * kLineHeight, width(), visibleBlockCount() * kLineHeight};
}

// A drag can leave the widget, so y may be negative or past the last row; the clamp keeps the
// result a real block number.
int Minimap::blockAt(int y) const {
    return std::clamp(firstDrawnBlock() + y / kLineHeight, 0, qMax(0, editor.blockCount() - 1));
}

void Minimap::paintEvent(QPaintEvent*) {
    const EditorTheme& theme = editor.theme();
    QPainter painter(this);
    painter.fillRect(rect(), theme.background);
    painter.setPen(theme::withOpacity(theme.lineNumber, 0.25));
    painter.drawLine(0, 0, 0, height());
    QRect band = visibleBand();
    painter.fillRect(band, theme::withOpacity(theme.text, theme.isDark ? 0.10 : 0.07));

    const qreal charWidth = 1.0;
    int y = 0;
    for (QTextBlock block = editor.document()->findBlockByNumber(firstDrawnBlock());
         block.isValid() && y < height(); block = block.next(), y += kLineHeight) {
        const QString text = block.text();
        const QList<QTextLayout::FormatRange> formats =
            block.layout() ? block.layout()->formats() : QList<QTextLayout::FormatRange>();
        // Takes the first highlighter range that covers the position; text outside the ranges gets
        // the theme's plain colour.
        auto colorAt = [&](int position) {
            for (const QTextLayout::FormatRange& range : formats)
                if (position >= range.start && position < range.start + range.length)
                    return range.format.foreground().color();
            return theme.text;
        };
        int column = 0;
        int i = 0;
        // Bounds the work for a long block: characters past the widget's width are not scanned.
        const int limit = qMin<int>(text.size(), int((width() - 6) / charWidth));
        while (i < limit) {
            QChar c = text[i];
            if (c == '\t') {
                // Moves to the next multiple of four: from column 5 a tab adds 3 and lands on 8.
                // From here on the column runs ahead of the character index, so the two are kept
                // apart.
                column += 4 - column % 4;
                ++i;
                continue;
            }
            if (c.isSpace()) {
                ++column;
                ++i;
                continue;
            }
            int start = i;
            int startColumn = column;
            while (i < limit && !text[i].isSpace()) {
                ++i;
                ++column;
            }
            // The whole word takes the colour of its first character.
            QColor color = colorAt(start);
            color.setAlphaF(0.75f);
            painter.fillRect(
                QRectF(4 + startColumn * charWidth, y, (i - start) * charWidth, kLineHeight - 0.5), color);
        }
    }
}

void Minimap::scrollEditorTo(int y) {
    // Half the visible blocks are taken off so that the clicked block lands in the middle of the
    // view, not at its top.
    int target = blockAt(y) - visibleBlockCount() / 2;
    QTextBlock block = editor.document()->findBlockByNumber(qMax(0, target));
    // The scroll bar counts laid-out lines, not blocks; the two differ once an earlier block
    // wraps.
    editor.verticalScrollBar()->setValue(block.firstLineNumber());
    update();
}

void Minimap::mousePressEvent(QMouseEvent* event) {
    scrollEditorTo(event->position().toPoint().y());
}

void Minimap::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) scrollEditorTo(event->position().toPoint().y());
}

} // namespace tolvarine
