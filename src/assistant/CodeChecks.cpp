/*
 * Takes chat messages apart at their code fences and tests the code found there. parseContent does
 * the splitting, and extractCodeBlock picks from its parts. The two tests work independently on
 * plain code: checkCommonMistakes matches patterns line by line without parsing, while syntaxError
 * runs the lexer and parser and reports the first exception. Problems come back as texts for
 * display, and no state is kept between calls apart from the compiled patterns.
 */
#include "assistant/CodeChecks.h"

#include "assistant/TextCuts.h"
#include "language/syntax/Lexer.h"
#include "language/syntax/Parser.h"

#include <QRegularExpression>

namespace tolvarine {

namespace {

const QString kCodeFence = QStringLiteral("```");
constexpr std::int64_t kLongestTag = 19;

// Covers LF, VT, FF and CR as one range, then NEL and the Unicode line and paragraph separators.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// CR is not included, so a line of CR LF text keeps it at its end; the \s in the patterns below
// accepts it.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimLineBreaks(const QString& text) {
    return trimmedWhere(text, isLineBreak);
}

// Lines at each line feed that is a character of its own: a CR LF pair is one character, not a line end.
QStringList fencedLines(const QString& block) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < block.size(); ++i) {
        // For example, "a\r\nb\nc" gives two lines, "a\r\nb" and "c".
        if (block[i] == QLatin1Char('\n') && (i == 0 || block[i - 1] != QLatin1Char('\r'))) {
            lines << block.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << block.mid(start);
    return lines;
}

// Accepts letters, hyphens and the marks that follow them, so "visual-basic" is a tag, while "x =
// 1" is not and stays part of the code.
bool isLanguageTag(const QString& line) {
    if (line.isEmpty()) return false;
    bool previousWasBase = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char32_t code = line.at(i).isHighSurrogate() && i + 1 < line.size()
                                  ? QChar::surrogateToUcs4(line[i], line[i + 1])
                                  : line[i].unicode();
        // A code point above 0xFFFF takes two UTF-16 units, so the second one is skipped.
        if (code > 0xFFFF) ++i;
        if (code == U'-' || QChar::isLetter(code)) {
            previousWasBase = true;
        } else if (QChar::isMark(code) && previousWasBase) {
            continue; // an accent on a letter belongs to that letter's character
        } else {
            return false;
        }
    }
    // The limit counts characters, not UTF-16 units: 19 pass, 20 do not.
    return characterCount(line) <= kLongestTag;
}

} // namespace

// Splitting at the fences puts text at even indexes and code at odd ones. "Hi```Basic\nx =
// 1\n```bye" gives the text "Hi", the code "x = 1" with language "basic", and the text "bye". A
// message that starts with a fence yields an empty first piece, which keeps the alternation right
// and adds no part.
std::vector<ContentPart> parseContent(const QString& content) {
    std::vector<ContentPart> parts;
    const QStringList pieces = content.split(kCodeFence);
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        if (index % 2 == 0) {
            QString text = trimLineBreaks(pieces[index]);
            if (!text.isEmpty()) parts.push_back({ContentPart::Kind::text, {}, std::move(text)});
            continue;
        }
        QStringList lines = fencedLines(pieces[index]);
        QString language;
        // fencedLines returns at least one line, even for an empty block, so first() is valid
        // here.
        if (isLanguageTag(lines.first())) language = lines.takeFirst().toLower();
        // Only line breaks are trimmed, so the first code line keeps its indentation.
        QString code = trimLineBreaks(lines.join(QLatin1Char('\n')));
        if (!code.isEmpty()) parts.push_back({ContentPart::Kind::code, std::move(language), std::move(code)});
    }
    return parts;
}

std::optional<QString> extractCodeBlock(const QString& answer) {
    std::optional<QString> code;
    // Each code part replaces the one before, which leaves the last; without any, the result stays
    // empty.
    for (ContentPart& part : parseContent(answer))
        if (part.kind == ContentPart::Kind::code) code = std::move(part.text);
    return code;
}

QStringList checkCommonMistakes(const QString& code) {
    static const QRegularExpression kCompound(QStringLiteral("[+\\-*/]="));
    // The word boundaries keep a longer name such as "DictionaryItem" from matching.
    static const QRegularExpression kDictionary(QStringLiteral("\\bAs\\s+Dictionary\\b"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::UseUnicodePropertiesOption);
    // Matches only when the word stands alone on its line; "Next i" is not reported.
    static const QRegularExpression kNext(QStringLiteral("^\\s*Next\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    QStringList issues;
    const QStringList lines = code.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = trimmedWhere(lines[index], isBlank);
        if (line.startsWith(QLatin1String("//"))) continue;
        // Skipped comment lines and blank lines still count, so the number, starting at 1, fits
        // the code as given.
        const QString prefix = QStringLiteral("Line ") + QString::number(index + 1);
        // Only an operator outside a text literal counts: an even number of quotes stands before it.
        const QRegularExpressionMatch compound = kCompound.match(line);
        // In s = "a += b" one quote precedes the operator, so it is ignored; in x += 1 none does,
        // so it is reported. A doubled quote inside a literal adds two and leaves the parity
        // unchanged.
        if (compound.hasMatch() && line.left(compound.capturedStart()).count(QLatin1Char('"')) % 2 == 0)
            issues << prefix +
                          QStringLiteral(
                              ": Compound operators (+=, -=, *=, /=) don't exist. Use 'x = x + 1' instead.");
        if (kDictionary.match(line).hasMatch())
            issues << prefix + QStringLiteral(
                                   ": 'As Dictionary' doesn't exist. Use 'As Object' for key-value pairs.");
        if (kNext.match(line).hasMatch())
            issues << prefix + QStringLiteral(": Use 'End For' instead of 'Next' to end For loops.");
        if (line.contains(QLatin1String("FileAndFolder.TempDirectory()")))
            issues << prefix + QStringLiteral(": FileAndFolder.TempDirectory is a property, not a function. "
                                              "Remove the parentheses ().");
    }
    return issues;
}

std::optional<QString> syntaxError(const QString& code) {
    try {
        // The parsed program is discarded; only whether an exception is thrown matters.
        Parser(tokenize(code.toStdString())).parseProgram();
    } catch (const ParseError& error) {
        return QStringLiteral("Parse Error (line ") + QString::number(error.line) + QStringLiteral("): ") +
               QString::fromStdString(error.message);
    } catch (const std::exception& error) {
        // Any other standard exception carries no line number here, so its text is returned alone.
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

} // namespace tolvarine
