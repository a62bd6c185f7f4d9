#include "mail/core/OutgoingMime.h"

#include "platform/Base64.h"
#include "platform/Uuid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sys/stat.h>

namespace tolvarine {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// "=?UTF-8?B?" and "?=" around at most 60 base64 characters: 72 characters, inside the limit of 75.
constexpr std::size_t kBytesPerWord = 45;

// 57 bytes make one line of 76 characters; a thousand lines are encoded at a time, so a large part is
// never held twice in base64 nor read whole before it is encoded.
constexpr std::size_t kChunk = 57 * 1000;

std::size_t base64LinesLength(std::size_t bytes) {
    return (bytes + 2) / 3 * 4 + bytes / 57 * 2;
}

// The base64 lines of one chunk of a part; `first` when it starts the part (no line break before it).
void appendBase64Chunk(std::string& out, std::string_view bytes, bool first) {
    const std::string encoded = base64Encode(bytes);
    const std::size_t lines = (encoded.size() + 75) / 76;
    const std::size_t breaks = lines - (first && lines ? 1 : 0);
    const std::size_t at = out.size();
    out.resize(at + encoded.size() + 2 * breaks);
    char* to = out.data() + at;
    for (std::size_t line = 0; line < encoded.size(); line += 76) {
        if (!first || line) {
            *to++ = '\r';
            *to++ = '\n';
        }
        const std::size_t length = std::min<std::size_t>(76, encoded.size() - line);
        std::memcpy(to, encoded.data() + line, length);
        to += length;
    }
}

// A file's base64 lines, encoded as it is read; false, with `out` as it was, when it cannot be read whole.
bool appendBase64File(std::string& out, const std::filesystem::path& path) {
    const std::size_t start = out.size();
    // Read without stream exceptions: a read error (EIO, a file that cannot be read past its start)
    // leaves the attachment out and never escapes the caller's thread.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::string buffer(kChunk, '\0');
    bool first = true;
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0; first = false)
        appendBase64Chunk(out, std::string_view(buffer.data(), got), first);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) out.resize(start);
    return !failed;
}

// The size of a regular file, or nothing (a folder, a device, a missing file).
std::optional<std::size_t> regularFileSize(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return std::size_t(info.st_size);
}

// The length of the UTF-8 sequence that starts with `lead`; 1 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

void appendTextPart(std::string& out, std::string_view contentType, std::string_view text) {
    out += "Content-Type: ";
    out += contentType;
    out += "; charset=\"UTF-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    appendBase64Lines(out, text);
    out += kLineEnd;
}

void appendAlternative(std::string& out, const OutgoingFields& fields, const std::string& boundary) {
    out += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    appendTextPart(out, "text/plain", fields.body);
    out += "--" + boundary + "\r\n";
    appendTextPart(out, "text/html", fields.html);
    out += "--" + boundary + "--\r\n";
}

bool holdsLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

MimeBoundaries MimeBoundaries::make() {
    return {"==TolvarineMixed" + Uuid::make().text().substr(0, 8) + "==",
            "==TolvarineAlt" + Uuid::make().text().substr(0, 8) + "=="};
}

void appendBase64Lines(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + base64LinesLength(bytes.size()) + 2);
    for (std::size_t at = 0; at < bytes.size(); at += kChunk)
        appendBase64Chunk(out, bytes.substr(at, kChunk), at == 0);
}

std::string base64Lines(std::string_view bytes) {
    std::string out;
    appendBase64Lines(out, bytes);
    return out;
}

std::string encodedSubject(std::string_view subject) {
    std::string out;
    std::size_t start = 0;
    do {
        std::size_t end = start;
        while (end < subject.size()) {
            const std::size_t length = sequenceLength(static_cast<unsigned char>(subject[end]));
            if (end + length - start > kBytesPerWord && end > start) break;
            end = std::min(subject.size(), end + length);
        }
        if (start) out += "\r\n ";
        out += "=?UTF-8?B?" + base64Encode(subject.substr(start, end - start)) + "?=";
        start = end;
    } while (start < subject.size());
    return out;
}

std::string quotedParameter(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += '_';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string buildMimeMessage(const OutgoingFields& fields, std::string_view date, const MimeBoundaries& boundaries) {
    std::string out;
    out += "MIME-Version: 1.0\r\n";
    out += "Date: " + std::string(date) + "\r\n";
    out += "From: " + fields.from + "\r\n";
    out += "To: " + fields.to + "\r\n";
    if (!fields.cc.empty()) out += "Cc: " + fields.cc + "\r\n";
    out += "Subject: " + encodedSubject(fields.subject) + "\r\n";

    if (fields.attachments.empty()) {
        if (fields.html.empty()) appendTextPart(out, "text/plain", fields.body);
        else appendAlternative(out, fields, boundaries.alternative);
        return out;
    }
    const std::string& mixed = boundaries.mixed;
    out += "Content-Type: multipart/mixed; boundary=\"" + mixed + "\"\r\n\r\n";
    out += "--" + mixed + "\r\n";
    if (fields.html.empty()) appendTextPart(out, "text/plain", fields.body);
    else appendAlternative(out, fields, boundaries.alternative);
    // The whole message is sized once: a large attachment is then never copied to a larger string.
    std::size_t attachmentRoom = 0;
    for (const std::filesystem::path& path : fields.attachments)
        attachmentRoom += 512 + 2 * path.native().size() + base64LinesLength(regularFileSize(path).value_or(0));
    out.reserve(out.size() + attachmentRoom + mixed.size() + 8);
    for (const std::filesystem::path& path : fields.attachments) {
        if (!regularFileSize(path)) continue;
        const std::size_t partStart = out.size();
        const std::string name = quotedParameter(path.filename().string());
        out += "--" + mixed + "\r\n";
        out += "Content-Type: application/octet-stream; name=" + name + "\r\n";
        out += "Content-Disposition: attachment; filename=" + name + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        if (!appendBase64File(out, path)) {
            out.resize(partStart);
            continue;
        }
        out += kLineEnd;
    }
    out += "--" + mixed + "--\r\n";
    return out;
}

std::vector<std::string> splitRecipients(std::string_view list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        std::string_view piece = list.substr(start, comma - start);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        if (!piece.empty()) out.emplace_back(piece);
        start = comma + 1;
    }
    return out;
}

std::string envelopeAddress(std::string_view entry) {
    const std::size_t open = entry.rfind('<');
    if (open != std::string_view::npos) {
        const std::size_t close = entry.find('>', open + 1);
        if (close != std::string_view::npos) return std::string(entry.substr(open + 1, close - open - 1));
    }
    return std::string(entry);
}

std::optional<std::string> refusedAddressField(std::string_view from, std::string_view to, std::string_view cc,
                                               std::string_view bcc) {
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"From", from}, {"To", to}, {"Cc", cc}, {"BCC", bcc}};
    for (const auto& [name, value] : fields)
        if (holdsLineBreakOrNul(value)) return "Invalid address: " + std::string(name);
    return std::nullopt;
}

} // namespace tolvarine
