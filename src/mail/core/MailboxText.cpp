#include "mail/core/MailboxText.h"

#include "mail/core/MailText.h"
#include "mail/core/MimeDecoding.h"
#include "platform/Uuid.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tolvarine {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

// Writes the bytes to a new file beside `target` and renames it over `target`.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path temporary =
        target.parent_path() / (".tolvarine-attachment-" + Uuid::make().text() + ".part");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// A quoted string from `text` at its opening quote: the unescaped text and the position after it.
std::optional<std::string> quotedString(std::string_view text, std::size_t& at) {
    std::string out;
    for (++at; at < text.size(); ++at) {
        if (text[at] == '"') {
            ++at;
            return out;
        }
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        out += text[at];
    }
    return std::nullopt;
}

void skipSpaces(std::string_view text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
}

} // namespace

std::optional<std::string> subjectSearchCriteria(std::string_view subject) {
    if (subject.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return std::nullopt;
    bool ascii = true;
    std::string quoted = "\"";
    for (char c : subject) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return (ascii ? "SUBJECT " : "CHARSET UTF-8 SUBJECT ") + quoted;
}

std::vector<std::int64_t> searchResultNumbers(std::string_view response) {
    std::vector<std::int64_t> numbers;
    LineReader lines(response);
    for (std::string_view line; lines.next(line);) {
        line = trimSpacesAndLineBreaks(line);
        if (!line.starts_with("* SEARCH")) continue;
        std::string_view rest = line.substr(8);
        while (!rest.empty()) {
            const std::size_t space = rest.find(' ');
            const std::string_view piece = rest.substr(0, space);
            rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            if (piece.empty()) continue;
            std::string_view digits = piece;
            if (digits.front() == '+') digits.remove_prefix(1);
            std::int64_t number = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) numbers.push_back(number);
        }
    }
    return numbers;
}

std::optional<std::string> listedMailboxName(std::string_view line) {
    line = trimSpacesAndLineBreaks(line);
    if (!line.starts_with("* LIST") && !line.starts_with("* LSUB")) return std::nullopt;
    std::size_t at = 6;
    skipSpaces(line, at);
    // The attributes in parentheses, then the hierarchy delimiter (a quoted string or NIL).
    if (at >= line.size() || line[at] != '(') return std::nullopt;
    const std::size_t close = line.find(')', at);
    if (close == std::string_view::npos) return std::nullopt;
    at = close + 1;
    skipSpaces(line, at);
    if (line.substr(at, 1) == "\"") {
        if (!quotedString(line, at)) return std::nullopt;
    } else {
        while (at < line.size() && line[at] != ' ') ++at;
    }
    skipSpaces(line, at);
    if (at >= line.size() || line[at] == '{') return std::nullopt;
    if (line[at] == '"') {
        std::optional<std::string> name = quotedString(line, at);
        return name && at == line.size() ? name : std::nullopt;
    }
    return std::string(line.substr(at));
}

std::vector<std::string> listedMailboxNames(std::string_view response) {
    std::vector<std::string> names;
    LineReader lines(response);
    for (std::string_view line; lines.next(line);)
        if (std::optional<std::string> name = listedMailboxName(line)) names.push_back(std::move(*name));
    return names;
}

std::string attachmentFileName(std::string_view givenName, int number) {
    const std::size_t slash = givenName.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? givenName : givenName.substr(slash + 1);
    bool control = false;
    for (char c : last) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (last.empty() || last == "." || last == ".." || control) return "attachment_" + std::to_string(number);
    return std::string(last);
}

std::string distinctFileName(const std::string& name, const std::set<std::string>& taken) {
    if (!taken.count(name)) return name;
    // "report.txt" becomes "report (2).txt"; a leading dot (".profile") starts no extension.
    const std::size_t dot = name.rfind('.');
    const bool extension = dot != std::string::npos && dot > 0;
    const std::string stem = extension ? name.substr(0, dot) : name;
    const std::string suffix = extension ? name.substr(dot) : std::string();
    for (int number = 2;; ++number) {
        std::string candidate = stem + " (" + std::to_string(number) + ")" + suffix;
        if (!taken.count(candidate)) return candidate;
    }
}

int saveAttachmentFiles(std::string_view raw, const std::filesystem::path& folder) {
    int written = 0;
    std::set<std::string> taken;
    for (const AttachmentPiece& piece : attachmentPieces(raw)) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error || !std::filesystem::is_directory(folder, error)) continue;
        // Two attachments of one name are two files: a later one never replaces an earlier one.
        const std::string name = distinctFileName(attachmentFileName(piece.fileName, written + 1), taken);
        taken.insert(name);
        if (replaceFile(folder / name, piece.bytes)) ++written;
    }
    return written;
}

} // namespace tolvarine
