#include "mail/core/MailTransport.h"

#include "mail/core/MailText.h"
#include "platform/CurlLibrary.h"
#include "platform/HostNames.h"
#include "platform/HttpTransfer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

namespace tolvarine {

namespace {

bool isImplicitTlsPort(MailProtocol protocol, std::int64_t port) {
    return port == (protocol == MailProtocol::imap ? 993 : 465);
}

bool hasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// libcurl reads a custom IMAP request URL-decoded: a "%" of the command itself goes as "%25".
std::string escapedPercent(std::string_view command) {
    std::string out;
    out.reserve(command.size());
    for (char c : command) {
        if (c == '%')
            out += "%25";
        else
            out += c;
    }
    return out;
}

struct Upload {
    std::string_view rest;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* context) {
    auto* upload = static_cast<Upload*>(context);
    const std::size_t length = std::min(size * count, upload->rest.size());
    std::memcpy(buffer, upload->rest.data(), length);
    upload->rest.remove_prefix(length);
    return length;
}

// The reply as it arrives, refused past kMaxMailReplyBytes; a message whose announced size is already
// larger is refused at its first bytes, before anything of it is kept.
struct Collected {
    const CurlLibrary* library;
    CURL* easy;
    std::string* output;
    bool tooLarge = false;
};

size_t collect(char* data, size_t size, size_t count, void* context) {
    auto* collected = static_cast<Collected*>(context);
    const std::size_t length = size * count;
    if (collected->output->empty()) {
        curl_off_t announced = -1;
        if (collected->library->easyGetinfo(collected->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                                            &announced) == CURLE_OK &&
            announced > kMaxMailReplyBytes)
            collected->tooLarge = true;
    }
    if (collected->tooLarge || collected->output->size() + length > std::size_t(kMaxMailReplyBytes)) {
        collected->tooLarge = true;
        return 0; // ends the transfer
    }
    collected->output->append(data, length);
    return length;
}

// The untagged FETCH answer around the message's literal: the line that opens it ("* 3 FETCH (UID 17
// BODY[] {2048}") and the line that ends it (")", or " UID 17)": IMAP lets the items come in any order),
// which libcurl hands to the header callback with every other response line. The UID they name is
// checked against the one asked for.
struct FetchAnswerLines {
    std::string opening;
    std::string closing;
    bool closingSeen = false;
};

size_t keepFetchLines(char* data, size_t size, size_t count, void* context) {
    auto* lines = static_cast<FetchAnswerLines*>(context);
    const std::string_view text(data, size * count);
    if (lines->opening.empty()) {
        if (text.starts_with("* ") && text.find('{') != std::string_view::npos &&
            findIgnoringCase(text, " fetch ") != std::string_view::npos)
            lines->opening.assign(text.substr(0, 1000));
    } else if (!lines->closingSeen) {
        lines->closing.assign(text.substr(0, 1000));
        lines->closingSeen = true;
    }
    return size * count;
}

// The UID item of a piece of a FETCH answer, or nothing when it names none.
std::optional<std::int64_t> uidItem(std::string_view text) {
    for (std::size_t at = findIgnoringCase(text, "uid "); at != std::string_view::npos;
         at = findIgnoringCase(text, "uid ", at + 1)) {
        // A whole item name: after "(" or a space.
        if (at == 0 || (text[at - 1] != '(' && text[at - 1] != ' ')) continue;
        std::string_view digits = text.substr(at + 4);
        std::int64_t uid = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), uid);
        if (error == std::errc() && end != digits.data()) return uid;
    }
    return std::nullopt;
}

// The UID a FETCH answer names, before its literal or after it, or nothing when it names none.
std::optional<std::int64_t> fetchAnswerUid(const FetchAnswerLines& lines) {
    const std::size_t open = lines.opening.find('(');
    if (open == std::string::npos) return std::nullopt;
    const std::string_view items =
        std::string_view(lines.opening).substr(open, lines.opening.find('{') - open);
    if (std::optional<std::int64_t> uid = uidItem(items)) return uid;
    // The closing line continues the item list: " UID 17)".
    return uidItem(" " + lines.closing.substr(0, lines.closing.find(')')));
}

MailReply failed(const CurlLibrary& library, CURLcode code, const char* detail = "") {
    MailReply reply;
    reply.exitStatus = int(code);
    reply.error = "curl: (" + std::to_string(int(code)) + ") " +
                  (detail && *detail ? std::string(detail) : std::string(library.easyStrerror(code)));
    return reply;
}

} // namespace

MailTls mailTlsFor(MailProtocol protocol, std::string_view host, std::int64_t port) {
    if (isImplicitTlsPort(protocol, port)) return MailTls::implicitTls;
    if (!isLoopbackHost(host)) return MailTls::startTls;
    return port == (protocol == MailProtocol::imap ? 143 : 587) ? MailTls::startTls : MailTls::plain;
}

MailSession::MailSession(MailProtocol protocol, MailServer server, MailTransportOptions options)
    : protocol(protocol), server(std::move(server)), options(std::move(options)), library(curlLibrary()) {}

MailSession::~MailSession() {
    if (easy) library->easyCleanup(static_cast<CURL*>(easy));
    if (multi) library->multiCleanup(static_cast<CURLM*>(multi));
}

std::string MailSession::url(std::string_view mailbox, std::int64_t uid) const {
    if (!isHostNameOrAddress(server.host) || server.port < 1 || server.port > 65535) return {};
    const bool implicitTls = isImplicitTlsPort(protocol, server.port);
    std::string text = protocol == MailProtocol::imap ? (implicitTls ? "imaps://" : "imap://")
                                                      : (implicitTls ? "smtps://" : "smtp://");
    const bool bareIPv6 = server.host.find(':') != std::string::npos && server.host.front() != '[';
    // Appended piece by piece (GCC 12 warns wrongly about ":" + text + "/" in a Release build).
    if (bareIPv6) text += '[';
    text += server.host;
    if (bareIPv6) text += ']';
    text += ':';
    text += std::to_string(server.port);
    text += '/';
    if (protocol == MailProtocol::imap) {
        text += percentEncoded(mailbox);
        if (uid > 0) {
            text += ";UID=";
            text += std::to_string(uid);
        }
    }
    return text;
}

MailReply MailSession::command(std::string_view mailbox, std::string_view command) {
    return run(Kind::command, mailbox, 0, command);
}

MailReply MailSession::commandWithoutMailbox(std::string_view command) {
    return run(Kind::command, {}, 0, command);
}

MailReply MailSession::fetchMessage(std::string_view mailbox, std::int64_t uid) {
    // Without a UID the URL would name the mailbox itself, and libcurl would list it.
    if (uid <= 0) return library ? failed(*library, CURLE_URL_MALFORMAT) : MailReply{{}, {}, kMailNoLibrary};
    return run(Kind::message, mailbox, uid, {});
}

MailReply MailSession::send(std::string_view sender, const std::vector<std::string>& recipients,
                            std::string_view message) {
    if (!library) return MailReply{{}, {}, kMailNoLibrary};
    // An address that could end the command line early would let the text after it speak to the server.
    bool sendable = !hasLineBreakOrNul(sender) && !recipients.empty();
    for (const std::string& recipient : recipients)
        sendable = sendable && !hasLineBreakOrNul(recipient);
    if (!sendable) return failed(*library, CURLE_URL_MALFORMAT);
    const Submission submission{sender, &recipients, message};
    return run(Kind::upload, {}, 0, {}, &submission);
}

MailReply MailSession::run(Kind kind, std::string_view mailbox, std::int64_t uid, std::string_view command,
                           const Submission* submission) {
    if (!library) return MailReply{{}, {}, kMailNoLibrary};
    const std::string address = url(mailbox, uid);
    if (address.empty() || hasLineBreakOrNul(command) || hasLineBreakOrNul(mailbox))
        return failed(*library, CURLE_URL_MALFORMAT);
    std::unique_ptr<CURLU, CurlDeleter> parsed(library->url());
    if (!parsed || library->urlSet(parsed.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return failed(*library, CURLE_URL_MALFORMAT);

    if (!multi) multi = library->multiInit();
    if (!easy) easy = library->easyInit();
    if (!multi || !easy) return failed(*library, CURLE_FAILED_INIT);
    CURL* c = static_cast<CURL*>(easy);
    // Options are set anew for every command; the connection and its login stay with the multi handle.
    library->easyReset(c);

    MailReply reply;
    char detail[CURL_ERROR_SIZE] = "";
    const std::string custom = escapedPercent(command);
    Upload remaining{submission ? submission->message : std::string_view()};
    const std::string sender(submission ? submission->sender : std::string_view());
    std::unique_ptr<curl_slist, CurlDeleter> recipients;

    library->easySetopt(c, CURLOPT_CURLU, parsed.get());
    library->easySetopt(c, CURLOPT_PROTOCOLS_STR,
                        protocol == MailProtocol::imap ? "imap,imaps" : "smtp,smtps");
    if (!server.user.empty()) {
        library->easySetopt(c, CURLOPT_USERNAME, server.user.c_str());
        library->easySetopt(c, CURLOPT_PASSWORD, server.password.c_str());
    }
    const MailTls tls = mailTlsFor(protocol, server.host, server.port);
    library->easySetopt(c, CURLOPT_USE_SSL, long(tls == MailTls::plain ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    verifyPeer(*library, c, options.trustedCertificates);
    library->easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    library->easySetopt(c, CURLOPT_ERRORBUFFER, detail);
    library->easySetopt(c, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    Collected collected{library, c, &reply.output};
    FetchAnswerLines fetchLines;
    library->easySetopt(c, CURLOPT_WRITEFUNCTION, collect);
    library->easySetopt(c, CURLOPT_WRITEDATA, &collected);
    // An IMAP transfer ends at its own limit or at the end of the operation's, whichever comes first.
    const auto limited = [&](long seconds) {
        long milliseconds = seconds * 1000;
        if (protocol == MailProtocol::imap && options.imapOperationTimeoutSeconds > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (!hasBegun) began = now, hasBegun = true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                began + std::chrono::seconds(options.imapOperationTimeoutSeconds) - now);
            milliseconds = std::min<long>(milliseconds, long(left.count()));
        }
        return milliseconds;
    };
    const long timeLeft =
        limited(kind == Kind::command ? options.commandTimeoutSeconds : options.messageTimeoutSeconds);
    if (kind != Kind::upload && timeLeft <= 0)
        return failed(*library, CURLE_OPERATION_TIMEDOUT,
                      ("The mail server did not finish within " +
                       std::to_string(options.imapOperationTimeoutSeconds) + " seconds")
                          .c_str());
    switch (kind) {
    case Kind::command:
        library->easySetopt(c, CURLOPT_CUSTOMREQUEST, custom.c_str());
        library->easySetopt(c, CURLOPT_TIMEOUT_MS, timeLeft);
        break;
    case Kind::message:
        library->easySetopt(c, CURLOPT_TIMEOUT_MS, timeLeft);
        library->easySetopt(c, CURLOPT_HEADERFUNCTION, keepFetchLines);
        library->easySetopt(c, CURLOPT_HEADERDATA, &fetchLines);
        break;
    case Kind::upload:
        library->easySetopt(c, CURLOPT_MAIL_FROM, sender.c_str());
        for (const std::string& recipient : *submission->recipients) {
            curl_slist* list = recipients.release();
            curl_slist* longer = library->slistAppend(list, recipient.c_str());
            recipients.reset(longer ? longer : list);
            if (!longer) return failed(*library, CURLE_OUT_OF_MEMORY);
        }
        library->easySetopt(c, CURLOPT_MAIL_RCPT, recipients.get());
        library->easySetopt(c, CURLOPT_UPLOAD, 1L);
        library->easySetopt(c, CURLOPT_READFUNCTION, readUpload);
        library->easySetopt(c, CURLOPT_READDATA, &remaining);
        library->easySetopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(submission->message.size()));
        library->easySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        library->easySetopt(c, CURLOPT_LOW_SPEED_TIME, options.uploadIdleSeconds);
        break;
    }

    const CURLcode code =
        runCurlTransfer(*library, static_cast<CURLM*>(multi), c, options.stopRequested, reply.stopped);
    // Nothing of this transfer may point into this frame once it is over (a LOGOUT at the handle's
    // cleanup still reads response lines).
    library->easySetopt(c, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    library->easySetopt(c, CURLOPT_HEADERFUNCTION, static_cast<curl_write_callback>(nullptr));
    library->easySetopt(c, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
    if (collected.tooLarge) {
        MailReply failure =
            failed(*library, CURLE_FILESIZE_EXCEEDED,
                   kind == Kind::message ? "The message is larger than 50 MB and was refused"
                                         : "The server's answer is larger than 50 MB and was refused");
        failure.stopped = reply.stopped;
        return failure;
    }
    if (code != CURLE_OK) {
        MailReply failure = failed(*library, code, detail);
        failure.stopped = reply.stopped;
        return failure;
    }
    // A server that answers with another message than the one asked for (its UID in the FETCH answer)
    // would have that message stored and shown under the wrong UID, and deleted in its place; an answer
    // to UID FETCH names the UID of what it sends (RFC 3501), so one that names none is no answer to it.
    if (kind == Kind::message && !reply.output.empty()) {
        const std::optional<std::int64_t> answered = fetchAnswerUid(fetchLines);
        if (!answered || *answered != uid) {
            MailReply failure =
                failed(*library, CURLE_WEIRD_SERVER_REPLY,
                       (answered ? "The server answered with UID=" + std::to_string(*answered) +
                                       " for UID=" + std::to_string(uid)
                                 : "The server's answer for UID=" + std::to_string(uid) + " names no UID")
                           .c_str());
            failure.otherMessage = true;
            return failure;
        }
    }
    return reply;
}

} // namespace tolvarine
