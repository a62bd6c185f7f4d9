#pragma once
// Received mail as text: the byte reader every fetched message passes through, and the small scanners the
// decoders share (white space, line breaks, ASCII case). Texts are UTF-8 throughout.

#include "platform/Utf8.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarine {

// Raw mail bytes as text: valid UTF-8 sequences stand, every other byte reads as the ISO 8859-1
// character of the same number, so no byte of a message is lost or refused.
std::string readMailBytes(std::string_view bytes);

// Decoded bytes as text: UTF-8 when the whole run is valid UTF-8, else every byte as ISO 8859-1.
std::string utf8OrLatin1(std::string bytes);

// Decoded bytes as text in the charset a message labels them with (a Content-Type's charset, an encoded
// word's, an RFC 2231 parameter's): every label ICU knows is read as it says, U+FFFD standing for a byte
// sequence the charset does not hold. UTF-8, US-ASCII, ISO 8859-1, an absent label and one ICU does not
// know are read as utf8OrLatin1 reads them, as mail has always been read here.
std::string textInCharset(std::string bytes, std::string_view charset);
// The same for a label ICU reads otherwise than utf8OrLatin1 does; nothing for every other label.
std::optional<std::string> decodedInCharset(std::string_view bytes, std::string_view charset);

// The charset parameter of a Content-Type value ("text/plain; charset=\"koi8-r\""), or "" without one.
std::string charsetParameter(std::string_view contentType);

// The character at byte `i` and its length in bytes; a byte that starts no valid UTF-8 sequence reads as
// itself, one byte long, so scanners never stop on bad input.
char32_t characterAt(std::string_view text, std::size_t i, std::size_t& length);

// Horizontal white space: the tab and every space separator (Unicode category Zs).
bool isSpaceOrTab(char32_t c);
// The line breaks: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t c);
// Characters a name taken from a mail never shows: the C0 and C1 controls, DEL, the line breaks, and
// the bidirectional embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069), which would show
// the text around them in another order than it has.
bool isMailControlCharacter(char32_t c);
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
