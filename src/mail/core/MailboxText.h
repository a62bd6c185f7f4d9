#pragma once
// What a program's mailbox answers hold: the mailbox names of a LIST answer, and the attachments of a
// received message written into a folder. (Subject criteria and SEARCH answers: IMAPClient.h.)

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

// The mailbox name of one "* LIST" or "* LSUB" line: its last field, a quoted string (unescaped) or an
// atom; nothing for any other line, or one whose name is a literal.
std::optional<std::string> listedMailboxName(std::string_view line);
// The names of every such line of an answer, in order.
std::vector<std::string> listedMailboxNames(std::string_view response);

// The name an attachment is saved under: the last component of the name it came with, its stem cut (at a
// character's start, the extension kept) when it is longer than the 255 bytes a name may hold;
// "attachment_" and `number` instead when that is empty, "." or "..", or holds a character of
// isMailControlCharacter (a control, a line break, a bidirectional override that would disguise the
// name's extension).
std::string attachmentFileName(std::string_view givenName, int number);

// A name not in `taken`: `name` itself, else "report (2).txt", "report (3).txt" and so on, the stem cut
// where the number would make the name longer than 255 bytes.
std::string distinctFileName(const std::string& name, const std::set<std::string>& taken);

// Writes the message's attachments into `folder` (made with its parents when missing) and returns how many
// were written; attachments of one name get distinct names. Each goes to a new temporary file in the folder
// that is then renamed over the name, so a link of that name is replaced, never followed, and nothing lands
// outside the folder.
int saveAttachmentFiles(std::string_view raw, const std::filesystem::path& folder);

} // namespace tolvarine
