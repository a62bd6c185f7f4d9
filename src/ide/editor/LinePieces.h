#pragma once
// How the code editor's document holds a line too long for the text engine: as blocks of at most
// kLongestBlock characters, each after the first marked as continuing the line. Qt lays out and redraws a
// block whole (for a line of millions of characters, seconds a pass, several passes an edit), and only the
// blocks on show are laid out. The text (what is saved, run, copied, compared) joins the pieces: a marked
// block's separator is no line end. Line numbers count lines, not blocks.

#include <QString>
#include <QTextBlock>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace tolvarine {

inline constexpr int kLongestBlock = 50'000;

// Which blocks of one document continue the line of the block before. Made afresh after a change of the
// document (it reads the document's formats once, so that a walk over many blocks stays cheap).
class LinePieces {
public:
    explicit LinePieces(const QTextDocument& document);
    // Whether any block of the document may continue a line; when not, blocks are lines.
    bool any() const { return !marked.empty(); }
    bool continues(const QTextBlock& block) const;
    // The zero-based line `block` belongs to.
    int lineOf(const QTextBlock& block) const;
    // The first block of a zero-based line; the last line's for a line beyond the text.
    QTextBlock firstBlockOf(int line) const;
    int lineCount() const;
    // The position in the text of a position in the document, and back (a position at the seam of two
    // pieces goes to the end of the earlier one).
    int textPosition(int documentPosition) const;
    int documentPosition(int textPosition) const;

private:
    const QTextDocument& document;
    std::vector<int> marked; // indexes of the block formats that carry the mark
};

// The document's text with its pieces joined, every character as it stands (a no-break space, a line
// separator), each block separator a line feed.
QString documentText(const QTextDocument& document);
// The selected text with its pieces joined.
QString selectedText(const QTextCursor& cursor);
// Inserts `text` at the cursor (in place of its selection): lines longer than kLongestBlock go in as
// pieces, and each line end is a line end whatever block it is typed in.
void insertTextInPieces(QTextCursor& cursor, const QString& text);
// Whether a document given `text` gives it back as it stands (see documentText): not when it holds a
// carriage return, or a paragraph or frame separator (given back as a line feed).
bool givenBackWhole(const QString& text);
// Whether `text` holds a line longer than `length`.
bool hasLineLongerThan(const QString& text, qsizetype length);
// `format` without the mark of a piece, for a block that starts a line.
QTextBlockFormat asLineStart(QTextBlockFormat format);
// Makes `document` hold `text` with no step in its undo history (as QTextDocument::setPlainText).
void setTextInPieces(QTextDocument& document, const QString& text);

// Finding in the text, letter case ignored, with the pieces joined: a match may span a seam (a search
// block by block, as QTextDocument::find does, never sees it).
// The first match after `from`'s selection (`backward`: the last that begins before it), selected in the
// document; null when there is none.
QTextCursor findInText(const QTextDocument& document, const QString& needle, const QTextCursor& from,
                       bool backward);
int countInText(const QTextDocument& document, const QString& needle);
// Replaces every match with `replacement` as one step of the undo history; the number replaced.
int replaceInText(QTextDocument& document, const QString& needle, const QString& replacement);

} // namespace tolvarine
