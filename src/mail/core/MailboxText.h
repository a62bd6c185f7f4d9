#pragma once
// What a program's mailbox requests say and what their answers hold: the criteria of a subject search,
// the UIDs of a SEARCH answer, the mailbox names of a LIST answer, and the attachments of a received
// message written into a folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

// "SUBJECT" and the text as an IMAP quoted string ("\" and the double quote escaped), preceded by
// "CHARSET UTF-8 " when the text is not plain ASCII; nothing for a text holding CR, LF or NUL, which no
// quoted string can carry.
std::optional<std::string> subjectSearchCriteria(std::string_view subject);

// The numbers of every "* SEARCH" line, in order (pieces that are no decimal integer passed over).
std::vector<std::int64_t> searchResultNumbers(std::string_view response);

// The mailbox name of one "* LIST" or "* LSUB" line: its last field, a quoted string (unescaped) or an
// atom; nothing for any other line, or one whose name is a literal.
std::optional<std::string> listedMailboxName(std::string_view line);
// The names of every such line of an answer, in order.
std::vector<std::string> listedMailboxNames(std::string_view response);

// The name an attachment is saved under: the last component of the name it came with; "attachment_" and
// `number` instead when that is empty, "." or "..", or holds a control character.
std::string attachmentFileName(std::string_view givenName, int number);

// A name not in `taken`: `name` itself, else "report (2).txt", "report (3).txt" and so on.
std::string distinctFileName(const std::string& name, const std::set<std::string>& taken);

// Writes the message's attachments into `folder` (made with its parents when missing) and returns how many
// were written; attachments of one name get distinct names. Each goes to a new temporary file in the folder
// that is then renamed over the name, so a link of that name is replaced, never followed, and nothing lands
// outside the folder.
int saveAttachmentFiles(std::string_view raw, const std::filesystem::path& folder);

} // namespace tolvarine
