/*
 * Counts and cuts text in user-perceived characters, whose boundaries come from forEachCharacter.
 * The two view functions look at a window of bytes at one end of the text and widen it fourfold
 * until it settles the cut. Their results point into the caller's buffer, while the QString cut
 * works on a UTF-8 copy and returns a new string.
 */
#include "assistant/TextCuts.h"

#include "language/values/UnicodeText.h"
#include "platform/Utf8.h"

#include <algorithm>

namespace tolvarine {

std::string_view firstCharacters(std::string_view text, std::int64_t count) {
    if (count <= 0) return text.substr(0, 0);
    // A window that holds more than `count` characters has the same first `count` as the whole text.
    for (std::size_t window = std::size_t(count) * 4;; window *= 4) {
        const std::string_view part = text.substr(0, std::min(window, text.size()));
        std::int64_t seen = 0;
        std::size_t cut = part.size();
        forEachCharacter(part, [&](std::size_t begin, std::size_t) {
            // For "abcd" and a count of 2, the third character begins at byte 2, so `cut` becomes
            // 2 and "ab" is returned.
            if (seen++ == count) cut = std::min(cut, begin);
        });
        if (seen > count || part.size() == text.size()) return text.substr(0, seen > count ? cut : part.size());
    }
}

std::string_view lastCharacters(std::string_view text, std::int64_t count) {
    if (count <= 0) return text.substr(text.size());
    for (std::size_t window = std::size_t(count) * 4;; window *= 4) {
        const std::size_t start = codePointStartAtOrBefore(text, text.size() > window ? text.size() - window : 0);
        const std::string_view part = text.substr(start);
        std::vector<std::size_t> begins;
        forEachCharacter(part, [&](std::size_t begin, std::size_t) { begins.push_back(begin); });
        // The window's first character may be cut in two; one spare character makes up for it.
        if (start == 0 && begins.size() <= std::size_t(count)) return text;
        // For "abcde" and a count of 2, begins[5 - 2] is 3, which gives "de". With `start` at 0
        // the return above has left more than `count` entries, so the index stays in range.
        if (begins.size() > std::size_t(count) + 1 || start == 0)
            return part.substr(begins[begins.size() - std::size_t(count)]);
    }
}

std::int64_t characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    return tolvarine::characterCount(text.toStdString());
}

QString firstCharacters(const QString& text, std::int64_t count) {
    const std::string bytes = text.toStdString();
    return QString::fromStdString(std::string(firstCharacters(std::string_view(bytes), count)));
}

// Tests single UTF-16 units, so `trimmed` sees a surrogate pair as two halves.
QString trimmedWhere(const QString& text, bool (*trimmed)(QChar)) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && trimmed(text[begin]))
        ++begin;
    while (end > begin && trimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace tolvarine
