#include "mail/core/MimeDecoding.h"

#include "mail/core/MailText.h"
#include "platform/Base64.h"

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

// The text after the first blank line (CR LF CR LF, else LF LF), or the whole text when there is none.
std::string_view bodyAfterBlankLine(std::string_view text) {
    if (std::size_t at = text.find("\r\n\r\n"); at != std::string_view::npos) return text.substr(at + 4);
    if (std::size_t at = text.find("\n\n"); at != std::string_view::npos) return text.substr(at + 2);
    return text;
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
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int hexValue(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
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
            joined[written++] = char(hexValue(joined[read + 1]) << 4 | hexValue(joined[read + 2]));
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

// Base64 read as text (ISO 8859-1 where the bytes are not UTF-8); nothing when it is not valid base64.
std::optional<std::string> base64Text(std::string_view encoded) {
    std::optional<Bytes> bytes = base64Decode(encoded);
    if (!bytes) return std::nullopt;
    return utf8OrLatin1(std::string(bytes->begin(), bytes->end()));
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

MultipartContent walkMultipart(std::string_view body, std::string_view contentType, int depth) {
    MultipartContent result;
    const std::optional<std::string_view> boundary = multipartBoundary(contentType);
    if (!boundary) {
        result.plainText = std::string(body);
        return result;
    }
    const std::string delimiter = "--" + std::string(*boundary);

    forEachPiece(body, delimiter, [&](std::string_view rawPiece) {
        std::string_view piece = trimSpacesAndLineBreaks(rawPiece);
        if (piece.empty() || piece == "--") return;
        const std::string type = headerValue(piece, "Content-Type");
        const std::string lowerType = asciiLowercase(type);
        const std::string_view partBody = bodyAfterBlankLine(piece);
        if (contains(lowerType, "multipart")) {
            if (depth >= kMaxMultipartDepth) return;
            MultipartContent nested = walkMultipart(partBody, type, depth + 1);
            if (result.plainText.empty()) result.plainText = std::move(nested.plainText);
            if (result.htmlText.empty()) result.htmlText = std::move(nested.htmlText);
            result.attachmentCount += nested.attachmentCount;
        } else if (contains(lowerType, "text/plain")) {
            result.plainText =
                decodeTransferEncoding(partBody, headerValue(piece, "Content-Transfer-Encoding"));
        } else if (contains(lowerType, "text/html")) {
            result.htmlText =
                decodeTransferEncoding(partBody, headerValue(piece, "Content-Transfer-Encoding"));
        } else if (contains(lowerType, "application/")) {
            ++result.attachmentCount;
        } else if (containsIgnoringCase(piece, "content-disposition: attachment")) {
            ++result.attachmentCount;
        }
    });
    return result;
}

} // namespace

std::optional<std::string_view> multipartBoundary(std::string_view contentType) {
    std::size_t at = findIgnoringCase(contentType, "boundary=");
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view parameter = contentType.substr(at + 9);
    std::string_view boundary = trimSpacesAndTabs(parameter.substr(0, parameter.find(';')));
    if (!boundary.empty() && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.size() >= 2 ? boundary.substr(1, boundary.size() - 2) : std::string_view();
    return boundary;
}

std::vector<AttachmentPiece> attachmentPieces(std::string_view raw) {
    std::vector<AttachmentPiece> pieces;
    const std::string contentType = headerValue(raw, "Content-Type");
    const std::optional<std::string_view> boundary = multipartBoundary(contentType);
    if (!boundary) return pieces;
    forEachPiece(raw, "--" + std::string(*boundary), [&](std::string_view rawPiece) {
        const std::string_view piece = trimSpacesAndLineBreaks(rawPiece);
        if (!containsIgnoringCase(piece, "content-disposition:") || !containsIgnoringCase(piece, "filename="))
            return;
        AttachmentPiece found;
        std::size_t at = findIgnoringCase(piece, "filename=") + 9;
        std::string_view value = piece.substr(at, piece.find_first_of("\r\n", at) - at);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        found.fileName = std::string(value);
        std::size_t blank = piece.find("\r\n\r\n");
        std::size_t bodyStart = blank == std::string_view::npos ? std::string_view::npos : blank + 4;
        if (bodyStart == std::string_view::npos) {
            blank = piece.find("\n\n");
            if (blank == std::string_view::npos) return;
            bodyStart = blank + 2;
        }
        std::optional<Bytes> bytes = base64Decode(withoutSpacesAndLineBreaks(piece.substr(bodyStart)));
        if (!bytes) return;
        found.bytes.assign(bytes->begin(), bytes->end());
        pieces.push_back(std::move(found));
    });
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
    return walkMultipart(body, contentType, 0);
}

std::string decodeTransferEncoding(std::string_view body, std::string_view encoding) {
    const std::string name = asciiLowercase(trimSpacesAndTabs(encoding));
    if (name == "base64") {
        if (std::optional<std::string> text = base64Text(withoutSpacesAndLineBreaks(body))) return *text;
    } else if (name == "quoted-printable") {
        return decodeQuotedPrintable(body);
    }
    // A body that holds escapes is most likely quoted-printable under a wrong label; the guess stands
    // only when it gives UTF-8, so a body with a stray "=E9" in plain text is not mangled.
    if (holdsHexEscape(body)) {
        std::string bytes = quotedPrintableBytes(body);
        if (isValidUtf8(bytes)) return bytes;
    }
    return std::string(trimSpacesAndLineBreaks(body));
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
        std::string decoded;
        if ((value[charsetEnd + 1] | 0x20) == 'b') {
            decoded = base64Text(encoded).value_or(std::string());
        } else {
            std::string spaced(encoded);
            for (char& c : spaced)
                if (c == '_') c = ' ';
            decoded = decodeQuotedPrintable(spaced);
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
            std::size_t blank = piece.find("\r\n\r\n");
            std::size_t skip = 4;
            if (blank == std::string_view::npos) blank = piece.find("\n\n"), skip = 2;
            if (blank != std::string_view::npos) {
                std::string_view partBody = piece.substr(blank + skip);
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

MailMessage parseMessage(std::string_view raw, std::int64_t uid) {
    std::string_view headers = raw, body;
    if (std::size_t at = raw.find("\r\n\r\n"); at != std::string_view::npos) {
        headers = raw.substr(0, at);
        body = raw.substr(at + 4);
    } else if (std::size_t at = raw.find("\n\n"); at != std::string_view::npos) {
        headers = raw.substr(0, at);
        body = raw.substr(at + 2);
    }

    MailMessage message;
    message.uid = uid;
    message.from = headerValue(headers, "From");
    message.to = headerValue(headers, "To");
    message.cc = headerValue(headers, "Cc");
    message.subject = decodeEncodedWords(headerValue(headers, "Subject"));
    message.date = headerValue(headers, "Date");
    message.messageId = headerValue(headers, "Message-ID");
    message.contentType = headerValue(headers, "Content-Type");
    message.receivedHeaders = headerValues(headers, "Received");
    message.rawHeaders = std::string(headers);
    message.rawMessage = std::string(raw);

    const std::string lowerType = asciiLowercase(message.contentType);
    if (contains(lowerType, "multipart")) {
        MultipartContent content = parseMultipart(body, message.contentType);
        message.body = std::move(content.plainText);
        message.html = std::move(content.htmlText);
        message.attachmentCount = content.attachmentCount;
    } else {
        std::string decoded = decodeTransferEncoding(body, headerValue(headers, "Content-Transfer-Encoding"));
        if (contains(lowerType, "text/html")) {
            message.body = htmlToText(decoded);
            message.html = std::move(decoded);
        } else {
            message.body = std::move(decoded);
        }
    }
    return message;
}

} // namespace tolvarine
