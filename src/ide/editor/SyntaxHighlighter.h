#pragma once
// Colours a document line by line from a language configuration and an editor theme: comments,
// strings, numbers, reserved words, identifiers and operators, found by one combined pattern.

#include "ide/editor/EditorTheme.h"
#include "ide/editor/LanguageConfiguration.h"

#include <QRegularExpression>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <vector>

namespace tolvarine {

enum class TokenKind { plain, comment, string, character, number, keyword, identifier, operatorToken };

struct HighlightSpan {
    int start = 0;
    int length = 0;
    TokenKind kind = TokenKind::plain;
    friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

class SyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SyntaxHighlighter(const LanguageConfiguration& configuration, const EditorTheme& theme,
                      QTextDocument* document = nullptr);

    // Only so many characters of a line are coloured (see highlightBlock).
    static constexpr int kLongestColouredLine = 10000;

    const EditorTheme& theme() const { return theme_; }
    const QFont& font() const { return theme_.font; }
    void setTheme(const EditorTheme& theme);
    // The coloured spans of one line, left to right; text between them is plain.
    std::vector<HighlightSpan> spans(const QString& line) const;
    QColor colorOf(TokenKind kind) const;

protected:
    void highlightBlock(const QString& text) override;

private:
    QRegularExpression tokens;
    QSet<QString> reservedWords; // lower case when matched without regard to case
    bool caseInsensitive = false;
    EditorTheme theme_;
    QTextCharFormat formats[8];
};

} // namespace tolvarine
