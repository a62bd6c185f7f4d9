#pragma once
// Counting and cutting texts in user-perceived characters (grapheme clusters), the way the assistant
// counts everything it shows or sends; long texts are only read as far as the cut needs.

#include <QString>
#include <cstdint>
#include <string_view>

namespace tolvarine {

// The first `count` characters of a UTF-8 text (all of it when it is shorter).
std::string_view firstCharacters(std::string_view text, std::int64_t count);
// The last `count` characters of a UTF-8 text (all of it when it is shorter).
std::string_view lastCharacters(std::string_view text, std::int64_t count);
std::int64_t characterCount(const QString& text);
QString firstCharacters(const QString& text, std::int64_t count);
// The text without the characters at either end for which `trimmed` holds.
QString trimmedWhere(const QString& text, bool (*trimmed)(QChar));

} // namespace tolvarine
