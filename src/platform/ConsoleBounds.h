#pragma once
// What a console keeps and shows of a program's output, whatever its lines: the IDE's console (its text
// and its rows) and the runtime window's. A hundred thousand lines of any length would fill the memory,
// and laying out a line of megabytes would hold a window for minutes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvarine {

// The characters (UTF-16 units) a console keeps at most. Earlier lines are dropped whole; a newest line
// longer than this loses its earliest part.
inline constexpr std::size_t kConsoleCharacterLimit = std::size_t(8) << 20;
// The characters of one line a console shows; the rest of a longer line is left out with a note.
inline constexpr std::size_t kConsoleRowDisplayLimit = 10000;

// How many characters at the front of a console text go so that at most `limit` stay: up to the line end
// that leaves no more than that, but never into its newest line (which may be open, without a line end),
// of which the earliest characters go instead when it alone is longer.
inline std::size_t consoleCutLength(std::u16string_view text, std::size_t limit) {
    if (text.size() <= limit) return 0;
    const std::size_t excess = text.size() - limit;
    // Where the newest line begins: after the last line end, or the one before it when the text ends with
    // one.
    const std::size_t searchFrom = !text.empty() && text.back() == u'\n' ? text.size() - 1 : text.size();
    const std::size_t lastEnd =
        searchFrom == 0 ? std::u16string_view::npos : text.rfind(u'\n', searchFrom - 1);
    const std::size_t newest = lastEnd == std::u16string_view::npos ? 0 : lastEnd + 1;
    const std::size_t lineEnd = text.find(u'\n', excess - 1);
    if (lineEnd != std::u16string_view::npos && lineEnd + 1 <= newest) return lineEnd + 1;
    return excess;
}

// How many characters of a line a console shows: all of a line within kConsoleRowDisplayLimit, else that
// many (one less where a character outside the BMP would be split).
inline std::size_t consoleShownLength(std::u16string_view line) {
    if (line.size() <= kConsoleRowDisplayLimit) return line.size();
    const char16_t last = line[kConsoleRowDisplayLimit - 1];
    return last >= 0xD800 && last <= 0xDBFF ? kConsoleRowDisplayLimit - 1 : kConsoleRowDisplayLimit;
}

// The note shown after a line cut for display, for the characters left out (UTF-8).
inline std::string consoleCutNote(std::size_t leftOut) {
    return " \u2026 [" + std::to_string(leftOut) + " more characters not shown]";
}

} // namespace tolvarine
