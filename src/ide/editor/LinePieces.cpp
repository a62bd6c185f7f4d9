#include "ide/editor/LinePieces.h"

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace tolvarine {

namespace {

constexpr int kContinuesLine = QTextFormat::UserProperty + 0x4c50;

// Where the line that starts at `from` ends: where a text cursor ends a block (a line feed, a carriage
// return, a paragraph separator or a frame mark), or at the text's end.
qsizetype lineEnd(const QString& text, qsizetype from) {
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == 0xfdd0 || c == 0xfdd1)
            return i;
    }
    return text.size();
}

// Where the next line begins after the line end at `end`: a carriage return and line feed are one.
qsizetype nextLine(const QString& text, qsizetype end) {
    return end + (text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n' ? 2 : 1);
}

} // namespace

LinePieces::LinePieces(const QTextDocument& document) : document(document) {
    const QList<QTextFormat> formats = document.allFormats();
    for (qsizetype i = 0; i < formats.size(); ++i)
        if (formats[i].isBlockFormat() && formats[i].boolProperty(kContinuesLine)) marked.push_back(int(i));
}

bool LinePieces::continues(const QTextBlock& block) const {
    return any() && block.isValid() &&
           std::find(marked.begin(), marked.end(), block.blockFormatIndex()) != marked.end();
}

int LinePieces::lineOf(const QTextBlock& block) const {
    if (!any()) return block.blockNumber();
    int line = -1;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (!continues(b)) ++line;
        if (b == block) break;
    }
    return std::max(line, 0);
}

QTextBlock LinePieces::firstBlockOf(int line) const {
    if (!any()) {
        const QTextBlock block = document.findBlockByNumber(line);
        return block.isValid() ? block : document.lastBlock();
    }
    QTextBlock found = document.begin();
    int at = -1;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (continues(b)) continue;
        found = b;
        if (++at == line) break;
    }
    return found;
}

int LinePieces::lineCount() const {
    if (!any()) return document.blockCount();
    int count = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        count += continues(b) ? 0 : 1;
    return count;
}

int LinePieces::textPosition(int position) const {
    int seams = 0;
    for (QTextBlock b = document.begin(); any() && b.isValid() && b.position() <= position; b = b.next())
        seams += continues(b) ? 1 : 0;
    return position - seams;
}

int LinePieces::documentPosition(int textPosition) const {
    int seams = 0;
    for (QTextBlock b = document.begin(); any() && b.isValid(); b = b.next()) {
        if (!continues(b)) continue;
        // The piece's first character stands at this position of the text.
        if (b.position() - seams - 1 >= textPosition) break;
        ++seams;
    }
    return textPosition + seams;
}

namespace {

// `plain` (the document's plain text from `from` on, a line end per block separator) without the line
// ends that only part pieces of a line, closed up in place (the text may be megabytes long, and this runs
// at each keystroke).
QString withoutSeams(const QTextDocument& document, QString plain, int from) {
    const LinePieces pieces(document);
    if (!pieces.any()) return plain;
    QChar* data = nullptr;
    qsizetype kept = -1; // where the next kept character goes, once a seam has gone
    qsizetype next = 0;  // the first character not yet kept
    for (QTextBlock b = document.findBlock(from).next(); b.isValid(); b = b.next()) {
        const qsizetype seam = b.position() - 1 - from;
        if (seam >= plain.size()) break;
        if (!pieces.continues(b)) continue;
        if (kept < 0) {
            data = plain.data();
            kept = seam;
        } else {
            std::copy(data + next, data + seam, data + kept);
            kept += seam - next;
        }
        next = seam + 1;
    }
    if (kept < 0) return plain;
    std::copy(data + next, data + plain.size(), data + kept);
    plain.truncate(kept + plain.size() - next);
    return plain;
}

} // namespace

QString documentText(const QTextDocument& document) {
    // The raw text, as plain text with only the block separators made line ends: the plain text gives a
    // no-break space back as a space and a line separator as a line end, and the file saved from it
    // would lose them.
    QString raw = document.toRawText();
    for (QChar& c : raw)
        if (c == QChar::ParagraphSeparator) c = QLatin1Char('\n');
    return withoutSeams(document, std::move(raw), 0);
}

QString selectedText(const QTextCursor& cursor) {
    QString plain = cursor.selectedText();
    for (QChar& c : plain)
        if (c == QChar::ParagraphSeparator) c = QLatin1Char('\n');
    return withoutSeams(*cursor.document(), plain, cursor.selectionStart());
}

bool givenBackWhole(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u'\r' || u == QChar::ParagraphSeparator || u == 0xfdd0 || u == 0xfdd1;
    });
}

bool hasLineLongerThan(const QString& text, qsizetype length) {
    for (qsizetype start = 0;;) {
        const qsizetype end = lineEnd(text, start);
        if (end - start > length) return true;
        if (end == text.size()) return false;
        start = nextLine(text, end);
    }
}

QTextBlockFormat asLineStart(QTextBlockFormat format) {
    format.clearProperty(kContinuesLine);
    return format;
}

void insertTextInPieces(QTextCursor& cursor, const QString& text) {
    QTextDocument& document = *cursor.document();
    // The block the text goes into once the selection is gone: the one where the selection begins.
    bool marked = LinePieces(document).continues(document.findBlock(cursor.selectionStart()));
    if (!marked && !hasLineLongerThan(text, kLongestBlock)) return cursor.insertText(text);
    cursor.beginEditBlock();
    if (cursor.hasSelection()) cursor.removeSelectedText();
    const QTextBlockFormat lineStart = asLineStart(cursor.block().blockFormat());
    QTextBlockFormat piece = lineStart;
    piece.setProperty(kContinuesLine, true);
    // Each block is made with its format, none formatted after (a change of its own per block, each
    // coloured and laid out again), and the text goes in where it stands (no copy of megabytes): the
    // short lines between two long ones at once (the blocks their line ends make take the format of the
    // block they are typed in, a line's start), each further piece of a long line after a block made with
    // the mark.
    const auto insert = [&](qsizetype from, qsizetype to) {
        if (to > from) cursor.insertText(QString::fromRawData(text.constData() + from, to - from));
    };
    qsizetype inserted = 0; // the first character not yet in the document
    for (qsizetype start = 0;;) {
        const qsizetype end = lineEnd(text, start);
        for (qsizetype from = start; end - start > kLongestBlock;) {
            qsizetype to = std::min(end, from + kLongestBlock);
            // A piece never ends between the two halves of a character outside the BMP.
            if (to < end && text.at(to - 1).isHighSurrogate()) --to;
            insert(inserted, to);
            inserted = to;
            if (to == end) break;
            cursor.insertBlock(piece);
            marked = true;
            from = to;
        }
        if (end == text.size()) break;
        const qsizetype next = nextLine(text, end);
        // A line end in a piece starts a line of its own, as would one typed there.
        if (marked) {
            insert(inserted, end);
            cursor.insertBlock(lineStart);
            inserted = next;
            marked = false;
        }
        start = next;
    }
    insert(inserted, text.size());
    cursor.endEditBlock();
}

void setTextInPieces(QTextDocument& document, const QString& text) {
    if (!hasLineLongerThan(text, kLongestBlock)) return document.setPlainText(text);
    document.setPlainText(QString());
    const bool undoable = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    insertTextInPieces(cursor, text);
    document.setUndoRedoEnabled(undoable);
    document.setModified(false);
}

namespace {

// Where a match of the text stands in the document.
struct DocumentRange {
    int start = 0;
    int end = 0;
};

// The text positions of the document's seams (where a piece that continues a line begins), in order, to
// place many matches in one walk over the blocks.
class Seams {
public:
    explicit Seams(const QTextDocument& document) {
        const LinePieces pieces(document);
        for (QTextBlock b = document.begin(); pieces.any() && b.isValid(); b = b.next())
            if (pieces.continues(b)) at.push_back(b.position() - 1 - int(at.size()));
    }
    // A match that begins at a seam begins after it, so that the separator of two pieces is inside a
    // match only where the match spans the seam.
    DocumentRange place(int start, int end) const {
        return {start + int(std::upper_bound(at.begin(), at.end(), start) - at.begin()),
                end + int(std::lower_bound(at.begin(), at.end(), end) - at.begin())};
    }

private:
    std::vector<int> at;
};

QTextCursor select(const QTextDocument& document, DocumentRange range) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(range.start);
    cursor.setPosition(range.end, QTextCursor::KeepAnchor);
    return cursor;
}

} // namespace

QTextCursor findInText(const QTextDocument& document, const QString& needle, const QTextCursor& from,
                       bool backward) {
    if (needle.isEmpty()) return {};
    const QString text = documentText(document);
    const LinePieces pieces(document);
    qsizetype at = -1;
    if (backward) {
        const int before = pieces.textPosition(from.selectionStart()) - 1;
        if (before >= 0) at = text.lastIndexOf(needle, before, Qt::CaseInsensitive);
    } else {
        at = text.indexOf(needle, pieces.textPosition(from.selectionEnd()), Qt::CaseInsensitive);
    }
    if (at < 0) return {};
    return select(document, Seams(document).place(int(at), int(at + needle.size())));
}

int countInText(const QTextDocument& document, const QString& needle) {
    if (needle.isEmpty()) return 0;
    return int(documentText(document).count(needle, Qt::CaseInsensitive));
}

int replaceInText(QTextDocument& document, const QString& needle, const QString& replacement) {
    if (needle.isEmpty()) return 0;
    const QString text = documentText(document);
    const Seams seams(document);
    // Every match is placed before the first edit and they are replaced from the last: an edit moves (and
    // may join pieces) only what follows it.
    std::vector<DocumentRange> matches;
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
        matches.push_back(seams.place(int(at), int(at + needle.size())));
    if (matches.empty()) return 0;
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        QTextCursor cursor = select(document, *match);
        insertTextInPieces(cursor, replacement);
    }
    edit.endEditBlock();
    return int(matches.size());
}

} // namespace tolvarine
