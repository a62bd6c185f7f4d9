#pragma once
// The assistant's code: splitting a message at its fences, taking the code out of an answer, and the two
// tests it must pass before it reaches the editor (the language's own lexer and parser, and a line check
// for constructs the language does not have). Pure functions; nothing here changes state or fails.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tolvarine {

// A stretch of a message outside code fences, or a code block with its language tag (lower case, or
// empty when none was given).
struct ContentPart {
    enum class Kind { text, code };
    Kind kind = Kind::text;
    QString language;
    QString text;
    friend bool operator==(const ContentPart&, const ContentPart&) = default;
};

// The message split at every "```": text parts trimmed of line breaks, code parts with their tag line
// taken off; empty parts are left out.
std::vector<ContentPart> parseContent(const QString& content);

// The code of the answer's last non-empty fenced block (an unclosed fence runs to the end), or nothing.
std::optional<QString> extractCodeBlock(const QString& answer);

// "Line N: ..." for each construct the language does not have, by line and, within a line, by rule.
QStringList checkCommonMistakes(const QString& code);

// The first parse error's description ("Parse Error (line N): message"), or nothing when the code parses.
std::optional<QString> syntaxError(const QString& code);

} // namespace tolvarine
