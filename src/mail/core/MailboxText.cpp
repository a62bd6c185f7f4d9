#include "mail/core/MailboxText.h"

#include "mail/core/MailText.h"
#include "mail/core/MimeDecoding.h"
#include "platform/Uuid.h"

#include <cerrno>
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

// The most bytes one name in a folder may hold (NAME_MAX of Linux file systems).
constexpr std::size_t kMaxFileNameBytes = 255;
// An extension longer than this is part of the name, not something to keep whole.
constexpr std::size_t kLongestKeptExtension = 32;

// A name split before its extension ("report" and ".txt"); a leading dot (".profile") starts none.
std::pair<std::string_view, std::string_view> stemAndExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestKeptExtension)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// `stem` and then `ending`, the stem cut at a character's start so that the whole fits in one name.
std::string fittedName(std::string_view stem, std::string_view ending) {
    const std::size_t room = kMaxFileNameBytes > ending.size() ? kMaxFileNameBytes - ending.size() : 0;
    std::size_t end = 0;
    while (end < stem.size()) {
        std::size_t length;
        characterAt(stem, end, length);
        if (end + length > room) break;
        end += length;
    }
    return std::string(stem.substr(0, end)) + std::string(ending);
}

} // namespace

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
    for (std::size_t i = 0; i < last.size() && !control;) {
        std::size_t length;
        control = isMailControlCharacter(characterAt(last, i, length));
        i += length;
    }
    if (last.empty() || last == "." || last == ".." || control) return "attachment_" + std::to_string(number);
    if (last.size() <= kMaxFileNameBytes) return std::string(last);
    const auto [stem, extension] = stemAndExtension(last);
    return fittedName(stem, extension);
}

std::string distinctFileName(const std::string& name, const std::set<std::string>& taken) {
    if (!taken.count(name)) return name;
    // "report.txt" becomes "report (2).txt"; a name near the limit gives up the end of its stem, so the
    // number never makes it too long to be written.
    const auto [stem, extension] = stemAndExtension(name);
    for (int number = 2;; ++number) {
        std::string candidate = fittedName(stem, " (" + std::to_string(number) + ")" + std::string(extension));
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
