#pragma once
// The IDE's IMAP client: the newest messages of the inbox, and the deletion of one message, over the mail
// transport. Each operation is one session with one login; progress goes to a log callback as lines that
// begin "[MAIL] ", on the calling thread, which the operation blocks.

#include "mail/core/MailRecords.h"
#include "mail/core/MailTransport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

using MailLog = std::function<void(const std::string&)>;

class IMAPClient {
public:
    explicit IMAPClient(MailTransportOptions options = {}) : options(std::move(options)) {}

    struct SearchResult {
        std::vector<std::int64_t> uids;
        std::optional<std::string> error;
        // How many messages the mailbox holds, where the search asked (newestMessageUids).
        std::optional<std::int64_t> mailboxSize;
    };
    struct FetchResult {
        std::vector<MailMessage> messages; // newest first
        std::optional<std::string> error;
    };

    // "UID SEARCH " + criteria in `mailbox`.
    SearchResult search(const MailServer& server, std::string_view mailbox, std::string_view criteria) const;

    // The last `limit` UIDs of "INBOX", fetched newest first and parsed. Fetching leaves every message's
    // \Seen flag as it was: the unread ones are noted before and marked unread again after. A message
    // that comes back empty, cut off or as another UID than the one asked for is left out and counted in
    // the last log line; a message over kMaxMailReplyBytes, and a server that stops answering (which ends
    // the fetch), set the error beside the messages fetched.
    FetchResult fetchInbox(const MailServer& server, std::int64_t limit, const MailLog& log) const;

    // Flags the message \Deleted and expunges it: with UIDPLUS that message alone; without, the whole
    // mailbox's EXPUNGE, but only when no other message carries \Deleted (else the flag stays and an
    // error says why). Nothing on success, else the error text.
    std::optional<std::string> deleteMessage(const MailServer& server, std::string_view mailbox,
                                             std::int64_t uid, const MailLog& log) const;

private:
    MailTransportOptions options;
};

// The UIDs of the newest `limit` messages of `mailbox`, oldest first. The count of messages comes from
// STATUS and the search names their sequence numbers ("39996:*"), so the answer stays as short as
// `limit` however large the mailbox is. "UID SEARCH ALL" is asked instead, and its newest `limit` taken,
// when STATUS is refused or gives no count, and when the range finds fewer messages than the count
// promises (a count larger than the mailbox).
IMAPClient::SearchResult newestMessageUids(MailSession& session, std::string_view mailbox,
                                           std::int64_t limit);

// "IMAP connection failed (exit N): " + the detail of a failed command.
std::string imapFailure(const MailReply& reply);

// The numbers of every "* SEARCH" line of a command's output, in order; other lines, pieces that are
// not decimal integers and numbers below 1 (which no UID is) are passed over.
std::vector<std::int64_t> parseSearchResponse(std::string_view output);

// The error detail of a failed command: its trimmed error line, or "Unknown error" when that is not UTF-8.
std::string mailFailureDetail(const MailReply& reply);

// Search criteria matching a subject: "SUBJECT" and the text as an IMAP quoted string ("\" and the double
// quote escaped), after "CHARSET UTF-8" when the text is not ASCII. Nothing for a text with CR, LF or NUL,
// which no quoted string can hold.
std::optional<std::string> imapSubjectCriteria(std::string_view text);

} // namespace tolvarine
