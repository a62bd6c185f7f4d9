#include "ide/editor/SyntaxHighlighter.h"

#include "ide/editor/LinePieces.h"
#include "platform/ConsoleBounds.h"

#include <algorithm>

namespace tolvarine {

namespace {

// Group names of the combined pattern, in the order they are tried at one position.
constexpr const char* kComment = "comment";
constexpr const char* kString = "string";
constexpr const char* kCharacter = "character";
constexpr const char* kNumber = "number";
constexpr const char* kIdentifier = "identifier";
constexpr const char* kOperator = "operator";

QString group(const char* name, const QString& pattern) {
    return QStringLiteral("(?<%1>%2)").arg(QLatin1String(name), pattern);
}

// Whether one character of the line, with its marks and joined characters, is too long to lay out
// quickly (as a console shows no such cluster whole).
bool hasCostlyCluster(const QString& line) {
    // No character before the combining marks joins the one before it: most lines are read no further.
    if (std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x300; })) return false;
    ShownLineMeter meter(std::size_t(-1));
    meter.take(
        std::u16string_view(reinterpret_cast<const char16_t*>(line.utf16()), std::size_t(line.size())));
    return meter.cut();
}

} // namespace

SyntaxHighlighter::SyntaxHighlighter(const LanguageConfiguration& configuration, const EditorTheme& theme,
                                     QTextDocument* document)
    : QSyntaxHighlighter(document), caseInsensitive(configuration.caseInsensitiveReservedWords) {
    QStringList alternatives;
    if (!configuration.lineCommentPrefix.isEmpty())
        alternatives << group(kComment, QRegularExpression::escape(configuration.lineCommentPrefix) + ".*");
    alternatives << group(kString, configuration.stringPattern);
    if (!configuration.characterPattern.isEmpty())
        alternatives << group(kCharacter, configuration.characterPattern);
    alternatives << group(kNumber, configuration.numberPattern)
                 << group(kIdentifier, configuration.identifierPattern)
                 << group(kOperator, configuration.operatorPattern);
    tokens.setPattern(alternatives.join('|'));
    tokens.optimize();
    for (const QString& word : configuration.reservedWords)
        reservedWords.insert(caseInsensitive ? word.toLower() : word);
    setTheme(theme);
}

void SyntaxHighlighter::setTheme(const EditorTheme& theme) {
    theme_ = theme;
    for (int kind = 0; kind < 8; ++kind) {
        formats[kind] = QTextCharFormat();
        formats[kind].setForeground(colorOf(TokenKind(kind)));
    }
    if (document()) rehighlight();
}

QColor SyntaxHighlighter::colorOf(TokenKind kind) const {
    switch (kind) {
    case TokenKind::comment:
        return theme_.comment;
    case TokenKind::string:
        return theme_.string;
    case TokenKind::character:
        return theme_.character;
    case TokenKind::number:
        return theme_.number;
    case TokenKind::keyword:
        return theme_.keyword;
    case TokenKind::identifier:
        return theme_.identifier;
    case TokenKind::operatorToken:
        return theme_.operatorColor;
    case TokenKind::plain:
        break;
    }
    return theme_.text;
}

std::vector<HighlightSpan> SyntaxHighlighter::spans(const QString& line) const {
    std::vector<HighlightSpan> result;
    QRegularExpressionMatchIterator it = tokens.globalMatch(line);
    while (it.hasNext()) {
        QRegularExpressionMatch match = it.next();
        TokenKind kind = TokenKind::plain;
        if (match.hasCaptured(kComment))
            kind = TokenKind::comment;
        else if (match.hasCaptured(kString))
            kind = TokenKind::string;
        else if (match.hasCaptured(kCharacter))
            kind = TokenKind::character;
        else if (match.hasCaptured(kNumber))
            kind = TokenKind::number;
        else if (match.hasCaptured(kIdentifier)) {
            QString word = match.captured();
            kind = reservedWords.contains(caseInsensitive ? word.toLower() : word) ? TokenKind::keyword
                                                                                   : TokenKind::identifier;
        } else if (match.hasCaptured(kOperator))
            kind = TokenKind::operatorToken;
        if (match.capturedLength() > 0)
            result.push_back({int(match.capturedStart()), int(match.capturedLength()), kind});
    }
    return result;
}

void SyntaxHighlighter::highlightBlock(const QString& text) {
    // A very long line is coloured at its start only: a format per token of a line of a million
    // characters costs the text layout time that grows with the square of their number.
    const QString shown = text.size() > kLongestColouredLine ? text.left(kLongestColouredLine) : text;
    // A letter under thousands of accents is one cluster, and placing its marks one by one takes the text
    // engine tens of milliseconds a line (seconds for a screen of such lines): such a line is drawn
    // without that placing, each mark as its font draws it alone. Only what is drawn changes.
    const bool unshaped = hasCostlyCluster(text);
    if (unshaped) {
        QTextCharFormat format;
        format.setFontStyleStrategy(QFont::PreferNoShaping);
        setFormat(0, int(text.size()), format);
    }
    // A later piece of a long line is past its coloured start.
    if (LinePieces(*document()).continues(currentBlock())) return;
    for (const HighlightSpan& span : spans(shown)) {
        QTextCharFormat format = formats[int(span.kind)];
        if (unshaped) format.setFontStyleStrategy(QFont::PreferNoShaping);
        setFormat(span.start, span.length, format);
    }
}

} // namespace tolvarine
