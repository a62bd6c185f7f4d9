// Received mail from any bytes: the byte reader always gives UTF-8 and leaves UTF-8 as it is; decoding
// the message, its HTML part, its encoded words and its quoted-printable text never fails; decoded display
// names leave every address where it was; read from the raw bytes, every field is UTF-8 and the subject
// one line; the attachment walk never fails and every name it saves under
// is one plain file name that fits; Base64 round-trips, and its lenient reading takes any text.

#include "mail/core/MailText.h"
#include "mail/core/MailboxText.h"
#include "mail/core/MimeDecoding.h"
#include "platform/Base64.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tolvarine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text = readMailBytes(bytes);
    if (!isValidUtf8(text)) std::abort();
    if (isValidUtf8(bytes) && text != bytes) std::abort();

    MailMessage message = parseMessage(text, 1);
    if (message.rawMessage != text || message.attachmentCount < 0) std::abort();
    // The reader takes the raw bytes as they come: every text it gives is UTF-8, whatever the charsets.
    const MailMessage fromBytes = parseMessage(bytes, 1);
    for (const std::string* field : {&fromBytes.subject, &fromBytes.from, &fromBytes.body, &fromBytes.html})
        if (!isValidUtf8(*field)) std::abort();
    if (fromBytes.rawMessage != text || fromBytes.subject.find_first_of("\r\n") != std::string::npos)
        std::abort();
    for (const AttachmentPiece& piece : attachmentPieces(bytes))
        if (!isValidUtf8(piece.fileName)) std::abort();
    (void)extractHtmlPart(text);
    (void)extractHtmlPart(message.body);
    (void)decodeEncodedWords(text);
    (void)decodeQuotedPrintable(text);
    (void)htmlToText(text);
    // Decoded display names never bring an angle bracket, so no name becomes an address.
    const std::string names = decodeAddressNames(text);
    for (char bracket : {'<', '>'})
        if (std::count(names.begin(), names.end(), bracket) > std::count(text.begin(), text.end(), bracket))
            std::abort();
    int number = 0;
    for (const AttachmentPiece& piece : attachmentPieces(text)) {
        const std::string name = attachmentFileName(piece.fileName, ++number);
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.size() > 255)
            std::abort();
    }
    (void)base64DecodeLenient(bytes);

    std::optional<Bytes> back = base64Decode(base64Encode(bytes));
    if (!back || std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) != bytes)
        std::abort();
    return 0;
}
