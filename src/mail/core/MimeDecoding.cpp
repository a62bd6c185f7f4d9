#include "mail/core/MimeDecoding.h"

#include "mail/core/MailText.h"
#include "platform/Base64.h"
#include "platform/Utf8.h"

#include <charconv>
#include <map>
#include <utility>

namespace tolvarine {

namespace {

bool contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

bool startsWithSpaceOrTab(std::string_view line) {
    std::size_t length;
    return !line.empty() && isSpaceOrTab(characterAt(line, 0, length));
}

bool startsWithKeyIgnoringCase(std::string_view line, std::string_view lowerKey) {
    if (line.size() < lowerKey.size()) return false;
    for (std::size_t i = 0; i < lowerKey.size(); ++i)
        if (asciiLower(line[i]) != lowerKey[i]) return false;
    return true;
}

// Each value of the header `name`: every one when `all`, else the first only.
template <class Each>
void forEachHeaderValue(std::string_view headers, std::string_view name, bool all, Each each) {
    const std::string key = asciiLowercase(name) + ":";
    LineReader lines(headers);
    std::string_view line;
    std::string current;
    bool inValue = false;
    while (lines.next(line)) {
        if (inValue) {
            if (startsWithSpaceOrTab(line)) {
                current += ' ';
                current += trimSpacesAndTabs(line);
                continue;
            }
            each(std::move(current));
            inValue = false;
            if (!all) return;
        }
        if (startsWithKeyIgnoringCase(line, key)) {
            current = std::string(trimSpacesAndTabs(line.substr(key.size())));
            inValue = true;
        }
    }
    if (inValue) each(std::move(current));
}

// Where the header block of a message or a part ends and its body begins: at the first blank line,
// whichever line end it uses. A part whose headers end with LF LF may hold CR LF CR LF further on, in
// its text, and the split there would lose the text's first paragraph.
struct BlankLine {
    std::size_t headersEnd; // the end of the last header line, before its line end
    std::size_t bodyStart;  // just after the blank line
};
std::optional<BlankLine> firstBlankLine(std::string_view text) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        std::size_t next = at + 1;
        if (next < text.size() && text[next] == '\r') ++next;
        if (next < text.size() && text[next] == '\n')
            return BlankLine{at > 0 && text[at - 1] == '\r' ? at - 1 : at, next + 1};
    }
    return std::nullopt;
}

// Calls `each` with every piece of `text` between occurrences of `separator` (the pieces before the
// first and after the last included).
template <class Each> void forEachPiece(std::string_view text, std::string_view separator, Each each) {
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            each(text.substr(start));
            return;
        }
        each(text.substr(start, at - start));
        start = at + separator.size();
    }
}

bool isHexDigit(char c) {
    return hexDigitValue(c) >= 0;
}

// Whether the text holds "=" followed by two hexadecimal digits anywhere.
bool holdsHexEscape(std::string_view text) {
    for (std::size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1))
        if (at + 2 < text.size() && isHexDigit(text[at + 1]) && isHexDigit(text[at + 2])) return true;
    return false;
}

// Quoted-printable to bytes, before they are read as text.
std::string quotedPrintableBytes(std::string_view text) {
    // Lines joined at soft breaks, line ends as LF.
    std::string joined;
    joined.reserve(text.size());
    std::size_t i = 0;
    while (true) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        std::string_view line = text.substr(i, end - i);
        if (line.size() >= 2 && line[line.size() - 2] == '=' && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '=') {
            joined.append(line.data(), line.size() - 1);
        } else {
            joined.append(line);
            joined += '\n';
        }
        if (end == text.size()) break;
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    if (!joined.empty() && joined.back() == '\n') joined.pop_back();

    // Escapes become bytes in place: the bytes never outgrow the text they come from.
    std::size_t written = 0;
    for (std::size_t read = 0; read < joined.size();) {
        if (joined[read] == '=' && read + 2 < joined.size() && isHexDigit(joined[read + 1]) &&
            isHexDigit(joined[read + 2])) {
            joined[written++] = char(hexDigitValue(joined[read + 1]) << 4 | hexDigitValue(joined[read + 2]));
            read += 3;
        } else {
            joined[written++] = joined[read++];
        }
    }
    joined.resize(written);
    return joined;
}

std::string withoutSpacesAndLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length;
        if (!isSpaceOrLineBreak(characterAt(text, i, length))) out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

// Base64 read as text in `charset`; nothing when it is not valid base64.
std::optional<std::string> base64Text(std::string_view encoded, std::string_view charset = {}) {
    std::optional<Bytes> bytes = base64Decode(encoded);
    if (!bytes) return std::nullopt;
    return textInCharset(std::string(bytes->begin(), bytes->end()), charset);
}

// Whether base64 (white space removed) is only short of its padding, or has a group too many of it, as
// many senders write it: the alphabet throughout, "=" only at the end.
bool isBase64ShortOfPadding(std::string_view encoded) {
    const std::size_t end = encoded.find_last_not_of('=');
    if (end == std::string_view::npos) return false;
    for (std::size_t i = 0; i <= end; ++i) {
        const char c = encoded[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/';
        if (!alphabet) return false;
    }
    return true;
}

// A body decoded by its transfer encoding and read in its charset. Base64 that is only short of its
// padding is read as mail programs read it; anything else that is not base64, and every other encoding,
// is kept (trimmed) unless it plainly holds quoted-printable escapes that decode to UTF-8. A body kept as
// sent is read byte by byte as readMailBytes reads it unless its charset says otherwise.
std::string decodedText(std::string_view body, std::string_view encoding, std::string_view charset) {
    const std::string name = asciiLowercase(trimSpacesAndTabs(encoding));
    if (name == "base64") {
        const std::string encoded = withoutSpacesAndLineBreaks(body);
        if (std::optional<std::string> text = base64Text(encoded, charset)) return *text;
        if (isBase64ShortOfPadding(encoded)) return textInCharset(base64DecodeLenient(encoded), charset);
    } else if (name == "quoted-printable") {
        return textInCharset(quotedPrintableBytes(body), charset);
    }
    // A body that holds escapes is most likely quoted-printable under a wrong label; the guess stands
    // only when it gives UTF-8, so a body with a stray "=E9" in plain text is not mangled.
    if (holdsHexEscape(body)) {
        std::string bytes = quotedPrintableBytes(body);
        if (isValidUtf8(bytes)) return bytes;
    }
    const std::string_view kept = trimSpacesAndLineBreaks(body);
    if (std::optional<std::string> text = decodedInCharset(kept, charset)) return std::move(*text);
    return readMailBytes(kept);
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = text.find(from);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (; at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start);
    text = std::move(out);
}

// The header block and the body of a message or a part, split at the first blank line; without one, all
// of it is headers.
std::pair<std::string_view, std::string_view> headersAndBody(std::string_view text) {
    const std::optional<BlankLine> blank = firstBlankLine(text);
    if (!blank) return {text, {}};
    return {text.substr(0, blank->headersEnd), text.substr(blank->bodyStart)};
}

// Calls `each` with the lower-cased name and the value of every parameter of a header value
// ("attachment; filename=\"a b.txt\""), the value with its quotes removed and its escapes undone.
template <class Each> void forEachParameter(std::string_view value, Each each) {
    std::size_t at = 0;
    while (at < value.size()) {
        // To the next ";" outside quotes.
        std::size_t end = at;
        for (bool quoted = false; end < value.size() && (quoted || value[end] != ';'); ++end) {
            if (value[end] == '\\' && quoted)
                ++end;
            else if (value[end] == '"')
                quoted = !quoted;
        }
        const std::string_view parameter = value.substr(at, std::min(end, value.size()) - at);
        at = end + 1;
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string name = asciiLowercase(trimSpacesAndTabs(parameter.substr(0, equals)));
        const std::string_view raw = trimSpacesAndTabs(parameter.substr(equals + 1));
        if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') {
            each(name, std::string(raw));
            continue;
        }
        std::string unquoted;
        for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
            unquoted += raw[i];
        }
        each(name, std::move(unquoted));
    }
}

// The value of one parameter of a header value, found by its name without regard to case; nothing
// when it is absent.
std::optional<std::string> headerParameter(std::string_view value, std::string_view lowerName) {
    std::optional<std::string> found;
    forEachParameter(value, [&](const std::string& name, std::string text) {
        if (!found && name == lowerName) found = std::move(text);
    });
    return found;
}

// "%XX" escapes as bytes; a "%" without two hexadecimal digits stays.
std::string percentDecoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            bytes += char(hexDigitValue(text[i + 1]) << 4 | hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// A parameter in the extended form of RFC 2231, as mail programs write names that are not ASCII:
// "filename*=UTF-8''Ergebnisse%20%C3%BC.txt", or in numbered pieces ("filename*0*=UTF-8''a%20",
// "filename*1=b.txt") joined in their order, an asterisk after the number marking a percent-encoded
// piece. The bytes are read in the charset the value names before its first apostrophe. Nothing when
// the value holds no such form of the parameter.
std::optional<std::string> extendedParameter(std::string_view value, std::string_view lowerName) {
    const std::string whole = std::string(lowerName) + "*";
    std::optional<std::string> single;
    std::map<long, std::pair<bool, std::string>> pieces; // number: (percent-encoded, text)
    forEachParameter(value, [&](const std::string& name, std::string text) {
        if (!name.starts_with(whole)) return;
        std::string_view rest = std::string_view(name).substr(whole.size());
        if (rest.empty()) {
            if (!single) single = std::move(text);
            return;
        }
        const bool encoded = rest.ends_with('*');
        if (encoded) rest.remove_suffix(1);
        long number = -1;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        if (error != std::errc() || end != rest.data() + rest.size() || number < 0 || number > 9999) return;
        pieces.try_emplace(number, encoded, std::move(text));
    });
    // "charset'language'text": the charset before the first apostrophe, the text after the second.
    const auto charsetOf = [](std::string_view text) {
        const std::size_t first = text.find('\'');
        return first == std::string_view::npos ? std::string_view() : text.substr(0, first);
    };
    const auto withoutCharset = [](std::string_view text) {
        const std::size_t first = text.find('\'');
        const std::size_t second = first == std::string_view::npos ? first : text.find('\'', first + 1);
        return second == std::string_view::npos ? text : text.substr(second + 1);
    };
    if (single) return textInCharset(percentDecoded(withoutCharset(*single)), charsetOf(*single));
    if (pieces.empty() || pieces.begin()->first != 0) return std::nullopt;
    std::string bytes;
    const std::string_view charset =
        pieces.begin()->second.first ? charsetOf(pieces.begin()->second.second) : std::string_view();
    long expected = 0;
    for (auto& [number, piece] : pieces) {
        if (number != expected++) break; // a missing piece ends the name
        const auto& [encoded, text] = piece;
        if (!encoded)
            bytes += text;
        else
            bytes += percentDecoded(number == 0 ? withoutCharset(text) : std::string_view(text));
    }
    return textInCharset(std::move(bytes), charset);
}

// A file name parameter ("filename" of a disposition, "name" of a type): its extended form when that
// gives a name, else its plain form; nothing when it has neither.
std::optional<std::string> fileNameParameter(std::string_view value, std::string_view lowerName) {
    std::optional<std::string> extended = extendedParameter(value, lowerName);
    if (extended && !extended->empty()) return extended;
    std::optional<std::string> plain = headerParameter(value, lowerName);
    // Many mail programs write a name that is not ASCII as encoded words inside the quotes
    // ("=?UTF-8?B?...?="): decoded like the extended form, the name then meets the same safe-name rules.
    if (plain) return decodeEncodedWords(*plain);
    return extended;
}

// The media type of a Content-Type value, lower-cased: the text before its parameters, so that a
// parameter's value ("text/plain; x-note=\"application/pdf\"") never decides what the part is.
std::string mediaTypeOf(std::string_view contentType) {
    return asciiLowercase(trimSpacesAndTabs(contentType.substr(0, contentType.find(';'))));
}

// One part of a multipart body that is not itself a multipart with a boundary.
struct LeafPart {
    std::string_view headers;   // its header block
    std::string_view body;      // its body, without the white space and line breaks at its end
    std::string_view exactBody; // its body as sent, up to the line break before the next delimiter
    std::string mediaType;      // the media type of its Content-Type (mediaTypeOf); text/plain without one
};

// What a part is to the message: its plain text, its HTML text, an attachment, or nothing shown.
enum class PartRole { plainText, htmlText, attachment, none };

// Decides the role of each leaf part in the order of the walk: the first text of each kind is the
// message's (its main alternative comes first), a part that says it is attached, names a file or holds
// an application's data is an attachment. A text/plain part shown inline under a file name is the
// message's text when no text came before it, an attachment after.
class PartRoles {
public:
    PartRole roleOf(const LeafPart& part) {
        const std::string disposition = headerValue(part.headers, "Content-Disposition");
        const std::string kind =
            asciiLowercase(trimSpacesAndTabs(disposition.substr(0, disposition.find(';'))));
        const bool named = fileNameParameter(disposition, "filename") ||
                           fileNameParameter(headerValue(part.headers, "Content-Type"), "name");
        const bool plain = part.mediaType.starts_with("text/plain");
        if (plain && kind == "inline" && named && !plainTaken) return take(plainTaken, PartRole::plainText);
        if (kind == "attachment" || named || part.mediaType.starts_with("application/"))
            return PartRole::attachment;
        if (plain) return plainTaken ? PartRole::none : take(plainTaken, PartRole::plainText);
        if (part.mediaType.starts_with("text/html"))
            return htmlTaken ? PartRole::none : take(htmlTaken, PartRole::htmlText);
        return PartRole::none;
    }

private:
    static PartRole take(bool& taken, PartRole role) {
        taken = true;
        return role;
    }
    bool plainTaken = false;
    bool htmlTaken = false;
};

// Whether the first line of a part reads as a header field ("Name: value"); a part whose first line
// does not is all body, as a sender that wrote no headers meant it.
bool startsWithHeaderField(std::string_view text) {
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (char c : line.substr(0, colon))
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

std::string_view withoutTrailingSpace(std::string_view text) {
    const std::string_view trimmed = trimSpacesAndLineBreaks(text);
    return trimmed.empty() ? std::string_view()
                           : text.substr(0, std::size_t(trimmed.data() + trimmed.size() - text.data()));
}

// Calls `each` with every leaf part of a multipart body in order, following nested multiparts up to
// kMaxMultipartDepth; the pieces before the first delimiter and after the last hold no part. A part
// without a Content-Type is text/plain, except in a digest, where it is a message (RFC 2046).
template <class Each>
void forEachLeafPart(std::string_view body, std::string_view boundary, bool digest, int depth, Each& each) {
    const std::string delimiter = "--" + std::string(boundary);
    bool preamble = true;
    forEachPiece(body, delimiter, [&](std::string_view rawPiece) {
        // The close delimiter ends in "--"; the text before the first delimiter and after the close
        // delimiter is no part.
        if (std::exchange(preamble, false) || rawPiece.starts_with("--")) return;
        // The rest of the delimiter line is padding; a part begins on the next line, with its headers
        // or, when it has none, with the blank line that ends them.
        std::string_view content = rawPiece;
        const std::size_t lineEnd = content.find('\n');
        if (trimSpacesAndLineBreaks(content.substr(0, lineEnd)).empty())
            content = lineEnd == std::string_view::npos ? std::string_view() : content.substr(lineEnd + 1);
        else
            content = trimSpacesAndLineBreaks(content); // a part written on the delimiter's line
        if (trimSpacesAndLineBreaks(content).empty()) return;
        std::string_view headers, partBody;
        if (content.starts_with("\r\n") || content.starts_with("\n")) {
            partBody = content.substr(content.find('\n') + 1);
        } else if (const std::optional<BlankLine> blank = firstBlankLine(content)) {
            headers = content.substr(0, blank->headersEnd);
            partBody = content.substr(blank->bodyStart);
        } else if (startsWithHeaderField(content)) {
            headers = withoutTrailingSpace(content); // headers alone: an empty part
        } else {
            partBody = content;
        }
        const std::string type = headerValue(headers, "Content-Type");
        std::string mediaType = mediaTypeOf(type);
        if (mediaType.empty()) mediaType = digest ? "message/rfc822" : "text/plain";
        LeafPart part{headers, withoutTrailingSpace(partBody), partBody, std::move(mediaType)};
        if (part.mediaType.starts_with("multipart")) {
            if (const std::optional<std::string> inner = multipartBoundary(type)) {
                if (depth < kMaxMultipartDepth)
                    forEachLeafPart(part.body, *inner, part.mediaType == "multipart/digest", depth + 1, each);
                return;
            }
        }
        // The body as sent runs on to the end of the raw piece, less the line break that belongs to the
        // next delimiter.
        if (part.exactBody.ends_with("\r\n"))
            part.exactBody.remove_suffix(2);
        else if (part.exactBody.ends_with("\n"))
            part.exactBody.remove_suffix(1);
        each(part);
    });
}

// The decoded text of a part, read in the charset its Content-Type names.
std::string partText(const LeafPart& part) {
    return decodedText(part.body, headerValue(part.headers, "Content-Transfer-Encoding"),
                       charsetParameter(headerValue(part.headers, "Content-Type")));
}

MultipartContent walkMultipart(std::string_view body, std::string_view contentType) {
    MultipartContent result;
    const std::optional<std::string> boundary = multipartBoundary(contentType);
    if (!boundary) {
        result.plainText = readMailBytes(body);
        return result;
    }
    PartRoles roles;
    const auto each = [&](const LeafPart& part) {
        switch (roles.roleOf(part)) {
        case PartRole::attachment:
            ++result.attachmentCount;
            break;
        case PartRole::plainText:
            result.plainText = partText(part);
            break;
        case PartRole::htmlText:
            result.htmlText = partText(part);
            break;
        case PartRole::none:
            // A multipart without a boundary: its body as it stands.
            if (part.mediaType.starts_with("multipart") && result.plainText.empty())
                result.plainText = readMailBytes(part.body);
            break;
        }
    };
    forEachLeafPart(body, *boundary, mediaTypeOf(contentType) == "multipart/digest", 0, each);
    return result;
}

} // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
    if (std::optional<std::string> extended = extendedParameter(contentType, "boundary");
        extended && !extended->empty())
        return extended;
    std::size_t at = findIgnoringCase(contentType, "boundary=");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view parameter = contentType.substr(at + 9);
    std::string_view boundary = trimSpacesAndTabs(parameter.substr(0, parameter.find(';')));
    if (!boundary.empty() && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.size() >= 2 ? boundary.substr(1, boundary.size() - 2) : std::string_view();
    return std::string(boundary);
}

std::vector<AttachmentPiece> attachmentPieces(std::string_view raw) {
    std::vector<AttachmentPiece> pieces;
    const auto [headers, body] = headersAndBody(raw);
    const std::string contentType = headerValue(headers, "Content-Type");
    const std::optional<std::string> boundary = multipartBoundary(contentType);
    if (!boundary) return pieces;
    PartRoles roles;
    const auto each = [&](const LeafPart& part) {
        if (roles.roleOf(part) != PartRole::attachment) return;
        AttachmentPiece found;
        const std::string disposition = headerValue(part.headers, "Content-Disposition");
        std::optional<std::string> name = fileNameParameter(disposition, "filename");
        if (!name || name->empty()) name = fileNameParameter(headerValue(part.headers, "Content-Type"), "name");
        found.fileName = readMailBytes(name.value_or(""));
        const std::string encoding =
            asciiLowercase(trimSpacesAndTabs(headerValue(part.headers, "Content-Transfer-Encoding")));
        if (encoding == "base64") {
            found.bytes = base64DecodeLenient(part.exactBody);
        } else if (encoding == "quoted-printable") {
            found.bytes = quotedPrintableBytes(part.exactBody);
        } else {
            found.bytes = std::string(part.exactBody); // 7bit, 8bit, binary: as sent
        }
        pieces.push_back(std::move(found));
    };
    forEachLeafPart(body, *boundary, mediaTypeOf(contentType) == "multipart/digest", 0, each);
    return pieces;
}

std::string headerValue(std::string_view headers, std::string_view name) {
    std::string value;
    forEachHeaderValue(headers, name, false, [&](std::string found) { value = std::move(found); });
    return value;
}

std::vector<std::string> headerValues(std::string_view headers, std::string_view name) {
    std::vector<std::string> values;
    forEachHeaderValue(headers, name, true, [&](std::string found) { values.push_back(std::move(found)); });
    return values;
}

MultipartContent parseMultipart(std::string_view body, std::string_view contentType) {
    return walkMultipart(body, contentType);
}

std::string decodeTransferEncoding(std::string_view body, std::string_view encoding) {
    return decodedText(body, encoding, {});
}

std::string decodeQuotedPrintable(std::string_view text) {
    return utf8OrLatin1(quotedPrintableBytes(text));
}

std::string decodeEncodedWords(std::string_view value) {
    // Matches of =\?([^?]+)\?([BbQq])\?([^?]+)\?= from left to right; none can overlap another.
    std::string out;
    std::size_t copied = 0;
    std::size_t lastWordEnd = std::string_view::npos;
    std::size_t start = value.find("=?");
    while (start != std::string_view::npos) {
        std::size_t charsetEnd = value.find('?', start + 2);
        auto isEncodingLetter = [](char c) { return c == 'B' || c == 'b' || c == 'Q' || c == 'q'; };
        bool match = charsetEnd != std::string_view::npos && charsetEnd > start + 2 &&
                     charsetEnd + 2 < value.size() && isEncodingLetter(value[charsetEnd + 1]) &&
                     value[charsetEnd + 2] == '?';
        std::size_t textEnd = match ? value.find('?', charsetEnd + 3) : std::string_view::npos;
        match = match && textEnd != std::string_view::npos && textEnd > charsetEnd + 3 &&
                textEnd + 1 < value.size() && value[textEnd + 1] == '=';
        if (!match) {
            start = value.find("=?", start + 1);
            continue;
        }
        std::string_view encoded = value.substr(charsetEnd + 3, textEnd - charsetEnd - 3);
        // "charset*language" (RFC 2231): the language is no part of the charset.
        std::string_view charset = value.substr(start + 2, charsetEnd - start - 2);
        charset = charset.substr(0, charset.find('*'));
        std::string decoded;
        if ((value[charsetEnd + 1] | 0x20) == 'b') {
            decoded = base64Text(encoded, charset).value_or(std::string());
        } else {
            std::string spaced(encoded);
            for (char& c : spaced)
                if (c == '_') c = ' ';
            decoded = textInCharset(quotedPrintableBytes(spaced), charset);
        }
        const std::size_t end = textEnd + 2;
        if (!decoded.empty()) {
            // White space between two adjacent encoded words only separates them: a sender folds one
            // long text into several words, and the reader sees it whole.
            const std::string_view gap = value.substr(copied, start - copied);
            const bool betweenWords = copied == lastWordEnd &&
                                      gap.find_first_not_of(" \t\r\n") == std::string_view::npos;
            if (!betweenWords) out.append(gap);
            out += decoded;
            copied = end;
            lastWordEnd = end;
        }
        start = value.find("=?", end);
    }
    out.append(value.substr(copied));
    return out;
}

namespace {

// A phrase without its quoting: the double quotes of quoted strings removed, their escapes undone.
std::string unquotedPhrase(std::string_view phrase) {
    std::string text;
    text.reserve(phrase.size());
    bool quoted = false;
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        if (phrase[i] == '"') {
            quoted = !quoted;
        } else if (quoted && phrase[i] == '\\' && i + 1 < phrase.size()) {
            text += phrase[++i];
        } else {
            text += phrase[i];
        }
    }
    return text;
}

// A decoded name stands in the header only when it cannot be read as anything but a name: no angle
// bracket that would make an address of it, no control character or line break, and no bidirectional
// override that would show its text, or the address after it, in another order than it has.
bool isPlainName(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length;
        const char32_t c = characterAt(name, i, length);
        if (c == '<' || c == '>' || isMailControlCharacter(c)) return false;
        i += length;
    }
    return true;
}

// A name as a phrase writes it: as it is, or as a quoted string when it holds a character that would end
// or split the phrase ("Müller, Jürgen" is one name, not two addresses).
std::string phraseOfName(std::string_view name) {
    if (name.find_first_of("\",;:@()[]\\") == std::string_view::npos) return std::string(name);
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string decodeAddressNames(std::string_view value) {
    std::string out;
    std::size_t copied = 0;
    // The phrase before an address in angle brackets runs from the start of its entry (the value's start,
    // a comma, or a group's colon or semicolon) to the "<".
    std::size_t phraseStart = 0;
    bool quoted = false;
    int commentDepth = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted || commentDepth > 0) {
            if (c == '\\')
                ++i;
            else if (quoted && c == '"')
                quoted = false;
            else if (!quoted && c == '(')
                ++commentDepth;
            else if (!quoted && c == ')')
                --commentDepth;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            commentDepth = 1;
        } else if (c == ',' || c == ':' || c == ';') {
            phraseStart = i + 1;
        } else if (c == '<') {
            const std::string_view phrase = trimSpacesAndTabs(value.substr(phraseStart, i - phraseStart));
            if (phrase.find("=?") != std::string_view::npos) {
                const std::string plain = unquotedPhrase(phrase);
                const std::string name = decodeEncodedWords(plain);
                if (name != plain && isPlainName(name)) {
                    const std::size_t start = std::size_t(phrase.data() - value.data());
                    out.append(value.substr(copied, start - copied));
                    out += phraseOfName(name);
                    copied = start + phrase.size();
                }
            }
            // The address stays as sent, whatever it holds.
            const std::size_t close = value.find('>', i + 1);
            if (close == std::string_view::npos) break;
            i = close;
            phraseStart = close + 1;
        }
    }
    out.append(value.substr(copied));
    return out;
}

std::string htmlToText(std::string_view html) {
    // Every match of <[^>]+> removed: a "<" up to the next ">", with at least one character between.
    std::string text;
    text.reserve(html.size());
    std::size_t from = 0;
    while (from < html.size()) {
        std::size_t open = html.find('<', from);
        if (open == std::string_view::npos) break;
        std::size_t close = html.find('>', open + 1);
        if (close == std::string_view::npos) break;
        if (close == open + 1) {
            text.append(html.substr(from, close - from));
            from = close;
            continue;
        }
        text.append(html.substr(from, open - from));
        from = close + 1;
    }
    text.append(html.substr(from));
    // In this order, so an escaped entity such as "&amp;lt;" ends up as "<".
    replaceAll(text, "&amp;", "&");
    replaceAll(text, "&lt;", "<");
    replaceAll(text, "&gt;", ">");
    replaceAll(text, "&quot;", "\"");
    replaceAll(text, "&#39;", "'");
    replaceAll(text, "&nbsp;", " ");
    return text;
}

std::optional<std::string> extractHtmlPart(std::string_view text) {
    if (!contains(text, "Content-Type:") || !contains(text, "--")) return std::nullopt;
    std::string_view boundaryLine;
    LineReader lines(text);
    std::string_view line;
    while (lines.next(line)) {
        std::string_view trimmed = trimSpacesAndLineBreaks(line);
        if (trimmed.starts_with("--") && !trimmed.starts_with("---") && codePointCount(trimmed) > 4) {
            boundaryLine = trimmed;
            break;
        }
    }
    if (boundaryLine.empty()) return std::nullopt;
    std::string_view boundary = boundaryLine.substr(2);
    if (boundary.ends_with("--")) boundary.remove_suffix(2);

    std::optional<std::string> result;
    const std::string delimiter = "--" + std::string(boundary);
    std::size_t start = 0;
    while (!result) {
        std::size_t at = text.find(delimiter, start);
        std::string_view piece = text.substr(start, at == std::string_view::npos ? at : at - start);
        if (containsIgnoringCase(piece, "content-type:") && containsIgnoringCase(piece, "text/html")) {
            if (const std::optional<BlankLine> blank = firstBlankLine(piece)) {
                std::string_view partBody = piece.substr(blank->bodyStart);
                if (containsIgnoringCase(piece, "base64")) {
                    result = base64Text(withoutSpacesAndLineBreaks(partBody));
                } else if (containsIgnoringCase(piece, "quoted-printable")) {
                    result = decodeQuotedPrintable(partBody);
                } else {
                    result = std::string(trimSpacesAndLineBreaks(partBody));
                }
            }
        }
        if (at == std::string_view::npos) break;
        start = at + delimiter.size();
    }
    return result;
}

namespace {

// A subject shown on one line: the line breaks an encoded word may hold become spaces, a run of them one.
std::string oneLine(std::string text) {
    std::string out;
    out.reserve(text.size());
    bool lastWasBreak = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length;
        const bool lineBreak = isLineBreak(characterAt(text, i, length));
        if (!lineBreak)
            out.append(text, i, length);
        else if (!lastWasBreak)
            out += ' ';
        lastWasBreak = lineBreak;
        i += length;
    }
    return out;
}

} // namespace

MailMessage parseMessage(std::string_view raw, std::int64_t uid) {
    // The raw bytes stay raw until a part's charset is known; header fields are read byte by byte.
    // Named views, not a structured binding: the lambda below captures them (clang 14 refuses a binding).
    const std::pair<std::string_view, std::string_view> parts = headersAndBody(raw);
    const std::string_view headers = parts.first;
    const std::string_view body = parts.second;
    const auto field = [&](std::string_view name) { return readMailBytes(headerValue(headers, name)); };

    MailMessage message;
    message.uid = uid;
    message.from = decodeAddressNames(field("From"));
    message.to = decodeAddressNames(field("To"));
    message.cc = decodeAddressNames(field("Cc"));
    message.subject = oneLine(decodeEncodedWords(field("Subject")));
    message.date = field("Date");
    message.messageId = field("Message-ID");
    message.contentType = field("Content-Type");
    for (const std::string& received : headerValues(headers, "Received"))
        message.receivedHeaders.push_back(readMailBytes(received));
    message.rawHeaders = readMailBytes(headers);
    message.rawMessage = readMailBytes(raw);

    const std::string mediaType = mediaTypeOf(message.contentType);
    if (mediaType.starts_with("multipart")) {
        MultipartContent content = parseMultipart(body, message.contentType);
        message.body = std::move(content.plainText);
        message.html = std::move(content.htmlText);
        message.attachmentCount = content.attachmentCount;
    } else {
        std::string decoded = decodedText(body, headerValue(headers, "Content-Transfer-Encoding"),
                                          charsetParameter(message.contentType));
        if (mediaType.starts_with("text/html")) {
            message.body = htmlToText(decoded);
            message.html = std::move(decoded);
        } else {
            message.body = std::move(decoded);
        }
    }
    return message;
}

} // namespace tolvarine
