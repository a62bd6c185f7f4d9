/*
 * Turns source text into coloured ranges and paints them into a text document. highlightRanges
 * looks for comments first, then text literals, and keeps both lists so that the keyword and
 * number passes can leave out matches lying inside them. highlightCode replaces the document's
 * text, then applies the ranges in the order they were found, taking each colour from codeColor.
 */
#include "assistant/CodeHighlighter.h"

#include "language/syntax/Token.h"
#include "ui/Theme.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

namespace tolvarine {

namespace {

struct Range {
    qsizetype start, length;
};

// A match counts as inside only when it lies wholly within one range, and it may touch the range's
// end. With a range at 4 of length 6, a match at 8 of length 2 is inside (10 <= 10), one of length
// 3 is not.
bool inside(const Range& match, const std::vector<Range>& ranges) {
    for (const Range& r : ranges)
        if (match.start >= r.start && match.start + match.length <= r.start + r.length) return true;
    return false;
}

QRegularExpression pattern(const QString& text) {
    return QRegularExpression(text, QRegularExpression::UseUnicodePropertiesOption);
}

const std::vector<QRegularExpression>& keywordPatterns() {
    // Compiled once, on first use, since the whole list is run over each text. The word boundaries
    // keep a keyword from matching within a longer word.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> list;
        for (std::string_view word : kKeywordTexts)
            list.push_back(pattern(QStringLiteral("\\b") +
                                   QRegularExpression::escape(QString::fromLatin1(word.data(), qsizetype(word.size()))) +
                                   QStringLiteral("\\b")));
        return list;
    }();
    return patterns;
}

// A match that splits a surrogate pair cannot be coloured: it does not fall on whole characters.
bool onCharacters(const QString& code, const Range& range) {
    const auto splits = [&code](qsizetype at) {
        return at > 0 && at < code.size() && code[at].isLowSurrogate() && code[at - 1].isHighSurrogate();
    };
    return !splits(range.start) && !splits(range.start + range.length);
}

} // namespace

std::vector<ColorRange> highlightRanges(const QString& code) {
    static const QRegularExpression kComment = pattern(QStringLiteral("//[^\n]*"));
    static const QRegularExpression kString = pattern(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\""));
    // "3.14" is one match; the digit of "x2" is none, as no word boundary lies between a letter
    // and a digit.
    static const QRegularExpression kNumber = pattern(QStringLiteral("\\b\\d+\\.?\\d*\\b"));
    std::vector<ColorRange> colored;
    std::vector<Range> comments, strings;
    const auto add = [&](const Range& range, CodeColor color) {
        if (onCharacters(code, range)) colored.push_back({range.start, range.length, color});
    };
    for (auto it = kComment.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const Range range{m.capturedStart(), m.capturedLength()};
        // Recorded apart from add, which may drop the range: later passes must skip the comment's
        // text even when it gets no colour.
        comments.push_back(range);
        add(range, CodeColor::comment);
    }
    for (auto it = kString.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const Range range{m.capturedStart(), m.capturedLength()};
        // A quoted piece within a comment stays a comment. A literal holding slashes is kept, as
        // it starts before them: in "a//b" the literal starts at 0 and the comment range at 2, so
        // the literal is painted over it.
        if (inside(range, comments)) continue;
        strings.push_back(range);
        add(range, CodeColor::string);
    }
    const auto outsideLiterals = [&](const QRegularExpression& expression, CodeColor color) {
        for (auto it = expression.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const Range range{m.capturedStart(), m.capturedLength()};
            if (!inside(range, comments) && !inside(range, strings)) add(range, color);
        }
    };
    for (const QRegularExpression& keyword : keywordPatterns())
        outsideLiterals(keyword, CodeColor::keyword);
    outsideLiterals(kNumber, CodeColor::number);
    return colored;
}

QColor codeColor(CodeColor color, bool dark) {
    switch (color) {
    case CodeColor::comment:
        return theme::named(NamedColor::gray, dark);
    case CodeColor::string:
        return QColor::fromRgbF(0.76f, 0.24f, 0.16f);
    case CodeColor::keyword:
        return dark ? QColor::fromRgbF(0.45f, 0.55f, 1.0f) : QColor::fromRgbF(0.2f, 0.2f, 0.75f);
    case CodeColor::number:
        return QColor::fromRgbF(0.1f, 0.55f, 0.55f);
    }
    return {};
}

void highlightCode(QTextDocument& document, const QString& code, bool dark) {
    document.setPlainText(code);
    QTextCursor cursor(&document);
    for (const ColorRange& range : highlightRanges(code)) {
        // The ranges were measured on the text just set, so they serve as cursor positions;
        // KeepAnchor then selects from start to end.
        cursor.setPosition(int(range.start));
        cursor.setPosition(int(range.start + range.length), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(codeColor(range.color, dark));
        cursor.mergeCharFormat(format);
    }
}

} // namespace tolvarine
