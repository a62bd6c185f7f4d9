#pragma once
// Colours for the code shown in a chat message: comments, text literals, the language's keywords and
// numbers, found by four passes of patterns over the whole text (not the lexer, so any text works).
// Ranges are in UTF-16 units of the text.

#include <QColor>
#include <QString>
#include <vector>

class QTextDocument;

namespace tolvarine {

enum class CodeColor { comment, string, keyword, number };

struct ColorRange {
    qsizetype start = 0;
    qsizetype length = 0;
    CodeColor color = CodeColor::comment;
    friend bool operator==(const ColorRange&, const ColorRange&) = default;
};

// The ranges to colour, in the order they are applied (a later range wins where two overlap).
std::vector<ColorRange> highlightRanges(const QString& code);

// The colour of each kind (sRGB; gray is the named gray of the appearance).
QColor codeColor(CodeColor color, bool dark);

// Sets `document` to `code` coloured.
void highlightCode(QTextDocument& document, const QString& code, bool dark);

} // namespace tolvarine
