#pragma once
// The mail transport: IMAP and SMTP through libcurl in this process, for the IDE's mail client and the
// Email module. A `MailSession` is one handle with one connection, logged in once and reused by every
// command of one operation (a whole inbox fetch; a store and its expunge; one submission).
//
// Results keep the shape of a tool run: the untagged response lines or the message text, an error line
// "curl: (N) " + the reason, and an exit status that is libcurl's result code (0 = success; -1 when
// libcurl cannot be loaded). Passwords go into libcurl's options only, never into a URL, a log or an
// error text.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

struct CurlLibrary;

enum class MailProtocol { imap, smtp };

// How a connection is secured.
// implicitTls: TLS from the start (IMAP 993, SMTP 465).
// startTls:    STARTTLS, and nothing is sent (no login) when the server does not offer it.
// plain:       no TLS; only on this machine, on the ports where the client does not ask for STARTTLS.
enum class MailTls { implicitTls, startTls, plain };

// The TLS rule per host and port: 993 (IMAP) and 465 (SMTP) implicit TLS; every other port STARTTLS,
// except on this machine (127.0.0.0/8, ::1, "localhost"), where STARTTLS is asked on 143 (IMAP) and 587
// (SMTP) only and other ports stay plain.
MailTls mailTlsFor(MailProtocol protocol, std::string_view host, std::int64_t port);

// Exit statuses of a transfer that never started.
inline constexpr int kMailNoLibrary = -1;
inline constexpr int kMailMalformedUrl = 3; // CURLE_URL_MALFORMAT
// Exit statuses of a transfer ended on purpose: the time limit (of the command, the message or the whole
// operation), and a reply larger than kMaxMailReplyBytes.
inline constexpr int kMailTimedOut = 28;      // CURLE_OPERATION_TIMEDOUT
inline constexpr int kMailReplyTooLarge = 63; // CURLE_FILESIZE_EXCEEDED
// The exit status of a command the server answered with NO or BAD.
inline constexpr int kMailCommandRefused = 21; // CURLE_QUOTE_ERROR

// The most one message, or the answer to one command, may hold: no provider accepts a larger message,
// and a server announcing more is refused before the bytes are read.
inline constexpr std::int64_t kMaxMailReplyBytes = 50LL * 1024 * 1024;

struct MailServer {
    std::string host;
    std::int64_t port = 0;
    std::string user;
    std::string password;
};

struct MailTransportOptions {
    // Looked at between waits of at most 50 ms; true ends the transfer at once.
    std::function<bool()> stopRequested;
    // An extra certificate file trusted beside the system's (a test server's own certificate).
    std::string trustedCertificates;
    long connectTimeoutSeconds = 10;
    // The whole of one command (search, store, expunge, list).
    long commandTimeoutSeconds = 30;
    // The fetch of one message.
    long messageTimeoutSeconds = 60;
    // Every IMAP transfer of one session ends by this long after the session's first: however many
    // messages an operation fetches, a server that stops answering costs this much at most. 0: no bound.
    long imapOperationTimeoutSeconds = 180;
    // A submission ends after this long without progress (no overall limit: a large message may take
    // as long as it keeps moving).
    long uploadIdleSeconds = 60;
};

struct MailReply {
    // Untagged response lines of a command (CR LF kept), or the raw bytes of a fetched message.
    std::string output;
    // "curl: (N) " + the reason; empty on success and when libcurl could not be loaded.
    std::string error;
    int exitStatus = 0;
    // The stop was asked for while the transfer ran.
    bool stopped = false;
    // A fetch the server answered with another message than the one asked for (refused).
    bool otherMessage = false;
    bool ok() const { return exitStatus == 0; }
    bool timedOut() const { return exitStatus == kMailTimedOut; }
    bool tooLarge() const { return exitStatus == kMailReplyTooLarge; }
};

class MailSession {
public:
    MailSession(MailProtocol protocol, MailServer server, MailTransportOptions options = {});
    ~MailSession();
    MailSession(const MailSession&) = delete;
    MailSession& operator=(const MailSession&) = delete;

    // IMAP: selects `mailbox` (once per connection) and sends `command` ("UID SEARCH ALL", "EXPUNGE",
    // ...). The command is sent as written; it must not hold CR, LF or NUL (refused as a malformed URL).
    MailReply command(std::string_view mailbox, std::string_view command);
    // IMAP: a command outside any mailbox ("LIST \"\" *", "CAPABILITY").
    MailReply commandWithoutMailbox(std::string_view command);
    // IMAP: the whole message with this UID (1 or more), as the server stores it. The server marks it
    // \Seen.
    MailReply fetchMessage(std::string_view mailbox, std::int64_t uid);
    // SMTP: submits `message` (the whole MIME text) from `sender` to each recipient (addresses as
    // given to MAIL FROM and RCPT TO, with or without "<>").
    MailReply send(std::string_view sender, const std::vector<std::string>& recipients,
                   std::string_view message);

    // The URL a transfer goes to (no user, no password), or "" when the host or port is not valid.
    std::string url(std::string_view mailbox = {}, std::int64_t uid = 0) const;

private:
    enum class Kind { command, message, upload };
    struct Submission {
        std::string_view sender;
        const std::vector<std::string>* recipients;
        std::string_view message;
    };
    MailReply run(Kind kind, std::string_view mailbox, std::int64_t uid, std::string_view command,
                  const Submission* submission = nullptr);

    MailProtocol protocol;
    MailServer server;
    MailTransportOptions options;
    const CurlLibrary* library;
    void* multi = nullptr;
    void* easy = nullptr;
    // When the first IMAP transfer began; the operation's time bound counts from here.
    std::chrono::steady_clock::time_point began{};
    bool hasBegun = false;
};

} // namespace tolvarine
