#pragma once
// Received mail decoded into a MailMessage: header block and body, header lookup, the multipart walk,
// transfer encodings and encoded words, and the HTML reductions the reader windows and the Email module
// share. Pure functions: nothing fails, every problem has a fixed fallback. Decoded bytes are read in the
// charset their label names (textInCharset): UTF-8, or ISO 8859-1 where they are not, unless the label
// names another charset. A message is parsed from its raw bytes, so that a part sent as 8-bit text in its
// own charset is read in that charset; parsing text already read by readMailBytes gives the same fields
// for every part in UTF-8 or ISO 8859-1.

#include "mail/core/MailRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

// The whole message, from its raw bytes: header fields (the display names of From, To and Cc decoded by
// decodeAddressNames, the subject on one line), the plain and HTML bodies and the attachment count.
MailMessage parseMessage(std::string_view raw, std::int64_t uid);

// The first value of a header (folded lines joined by one space, trimmed), or "" when absent. The name
// matches a line's start, ignoring case, right before the colon.
std::string headerValue(std::string_view headers, std::string_view name);
// Every value of a header, in the order they stand.
std::vector<std::string> headerValues(std::string_view headers, std::string_view name);

struct MultipartContent {
    std::string plainText;
    std::string htmlText;
    int attachmentCount = 0;

    bool operator==(const MultipartContent&) const = default;
};

// How deep the walk follows multiparts inside multiparts; deeper parts are passed over.
inline constexpr int kMaxMultipartDepth = 32;

// The plain text, the HTML text and the attachments of a multipart body, walked into nested multiparts.
// A part is an attachment when its disposition says "attachment", when it names a file (a filename or
// name parameter) or when its media type is an application's (a parameter's value is not its type); of
// the other parts, the first text/plain is the plain text and the first text/html the HTML (the main
// alternative comes first). A part without a Content-Type is text/plain, and a text/plain part shown
// inline under a file name is the plain text when none came before it. A part's header block ends at its
// first blank line, whichever line end that uses; a part without headers begins with that blank line.
MultipartContent parseMultipart(std::string_view body, std::string_view contentType);

// The boundary parameter of a Content-Type value (its extended form of RFC 2231 when it has one, else
// found without regard to case, cut at ";", trimmed, the quotes removed), or nothing when it has none.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// An attachment of a message: its file name as the part gives it (the filename parameter of its
// disposition, else the name parameter of its type, each in its extended form of RFC 2231 when it has one
// ("filename*=UTF-8''a%20b.txt", or in numbered pieces); quotes removed, "" when it has none) and its
// bytes.
struct AttachmentPiece {
    std::string fileName;
    std::string bytes;
};

// Every part that parseMultipart counts as an attachment, nested ones included, in order, decoded by its
// Content-Transfer-Encoding (base64, quoted-printable; any other as sent). Base64 is read leniently, as
// mail programs read it (characters outside its alphabet passed over, an "=" inside ending one run of
// groups), so every counted attachment has its bytes.
std::vector<AttachmentPiece> attachmentPieces(std::string_view raw);

// A body decoded by its Content-Transfer-Encoding (base64, read leniently when it is only short of its
// padding; quoted-printable; anything else is kept, trimmed, unless it plainly holds quoted-printable
// escapes that decode to UTF-8).
std::string decodeTransferEncoding(std::string_view body, std::string_view encoding);

// Quoted-printable: soft line breaks joined, "=XX" escapes as bytes, an "=" without two hexadecimal
// digits kept; line ends become LF.
std::string decodeQuotedPrintable(std::string_view text);

// A header value with its encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") decoded, each read in
// its charset; a word that does not decode, or decodes to nothing, stays as it is.
std::string decodeEncodedWords(std::string_view value);

// An address header (From, To, Cc) with the encoded words of its display names decoded: each name before
// an address in angle brackets, quoted as a phrase when it holds a comma or another character that would
// split the list. The addresses stay as sent, and so does a name that would decode to an angle bracket or
// a character of isMailControlCharacter.
std::string decodeAddressNames(std::string_view value);

// HTML reduced to text: tags removed, the six common entities replaced; nothing else changes.
std::string htmlToText(std::string_view html);

// The decoded HTML part of a text holding a raw MIME body, or nothing when there is none.
std::optional<std::string> extractHtmlPart(std::string_view text);

} // namespace tolvarine
