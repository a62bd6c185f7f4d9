#pragma once
// Received mail as text: the byte reader every fetched message passes through, and the small scanners the
// decoders share (white space, line breaks, ASCII case). Texts are UTF-8 throughout.

#include "platform/Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvarine {

// Raw mail bytes as text: valid UTF-8 sequences stand, every other byte reads as the ISO 8859-1
// character of the same number, so no byte of a message is lost or refused.
std::string readMailBytes(std::string_view bytes);

// Decoded bytes as text: UTF-8 when the whole run is valid UTF-8, else every byte as ISO 8859-1.
std::string utf8OrLatin1(std::string bytes);

// The character at byte `i` and its length in bytes; a byte that starts no valid UTF-8 sequence reads as
// itself, one byte long, so scanners never stop on bad input.
char32_t characterAt(std::string_view text, std::size_t i, std::size_t& length);

// Horizontal white space: the tab and every space separator (Unicode category Zs).
bool isSpaceOrTab(char32_t c);
// The line breaks: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t c);
inline bool isSpaceOrLineBreak(char32_t c) {
    return isSpaceOrTab(c) || isLineBreak(c);
}

std::string_view trimSpacesAndTabs(std::string_view text);
std::string_view trimSpacesAndLineBreaks(std::string_view text);

// The lines of a text, split at every line break of isLineBreak (CR LF counts as one break).
class LineReader {
public:
    explicit LineReader(std::string_view text) : text(text) {}
    // The next line without its break; false after the last one.
    bool next(std::string_view& line);

private:
    std::string_view text;
    std::size_t position = 0;
};

char asciiLower(char c);
std::string asciiLowercase(std::string_view text);
// Whether `text` contains `lowerNeedle` (already lower case, ASCII), ignoring ASCII case.
bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle);
std::size_t findIgnoringCase(std::string_view text, std::string_view lowerNeedle, std::size_t from = 0);
// The number of characters (code points) of a UTF-8 text.
std::size_t codePointCount(std::string_view text);

} // namespace tolvarine
