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

// The characters one cluster (a character with the marks and joined characters that follow it) may
// have where a line is shown. A letter under ten thousand accents, or thousands of emoji joined into one,
// is laid out as one piece, and that takes the text engine seconds; ordinary clusters (a family emoji, a
// letter with a few accents) have no more than a dozen.
inline constexpr std::size_t kShownClusterLength = 32;

// Measures what is shown of a line that may come in pieces: at most `limit` characters, and nothing from
// the point where one cluster grows past kShownClusterLength; never half a character outside the BMP.
class ShownLineMeter {
public:
    explicit ShownLineMeter(std::size_t limit) : limit_(limit) {}
    // Takes the next characters of the line and says how many of them are shown.
    std::size_t take(std::u16string_view more);
    // Whether characters of the line were left out.
    bool cut() const { return cut_; }
    // Begins the next line.
    void restart() { *this = ShownLineMeter(limit_); }

private:
    std::size_t limit_;
    std::size_t length_ = 0;  // shown so far
    std::size_t cluster_ = 0; // of the last cluster
    bool afterJoiner_ = false;
    bool cut_ = false;
};

// How many characters of a line a console shows: within kConsoleRowDisplayLimit, and no cluster longer
// than kShownClusterLength.
inline std::size_t consoleShownLength(std::u16string_view line) {
    return ShownLineMeter(kConsoleRowDisplayLimit).take(line);
}

// The note shown after a line cut for display, for the characters left out (UTF-8).
inline std::string consoleCutNote(std::size_t leftOut) {
    return " \u2026 [" + std::to_string(leftOut) + " more characters not shown]";
}

} // namespace tolvarine
