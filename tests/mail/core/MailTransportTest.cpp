// The mail transport without a mail server: which connections get TLS, which hosts and ports make a URL,
// and what a client sees from servers that answer nonsense or nothing at all.

#include "mail/core/MailTransport.h"

#include "Loopback.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace tolvarine {
namespace {

using testing::LoopbackListener;
using testing::Peer;

// The rows give the rule in order: the protocol's own TLS port means TLS from the first byte, its
// STARTTLS port means STARTTLS even on this machine, another port on a loopback host is plain, and
// another host gets STARTTLS.
TEST(MailTransport, TlsFollowsHostAndPort) {
    struct Case {
        MailProtocol protocol;
        const char* host;
        std::int64_t port;
        MailTls expected;
    };
    const Case cases[] = {
        {MailProtocol::imap, "mail.example.com", 993, MailTls::implicitTls},
        {MailProtocol::imap, "127.0.0.1", 993, MailTls::implicitTls},
        {MailProtocol::imap, "mail.example.com", 143, MailTls::startTls},
        // A server on the network never gets a login without TLS, whatever its port.
        {MailProtocol::imap, "mail.example.com", 1143, MailTls::startTls},
        {MailProtocol::imap, "192.168.1.10", 10143, MailTls::startTls},
        {MailProtocol::imap, "127.example.com", 1143, MailTls::startTls},
        {MailProtocol::imap, "127.0.0.5", 143, MailTls::startTls},
        {MailProtocol::imap, "127.0.0.5", 1143, MailTls::plain},
        {MailProtocol::imap, "localhost", 1143, MailTls::plain},
        {MailProtocol::imap, "LocalHost", 3143, MailTls::plain},
        {MailProtocol::imap, "::1", 1143, MailTls::plain},
        {MailProtocol::imap, "[::1]", 143, MailTls::startTls},
        {MailProtocol::imap, "127.0.0.1", 465, MailTls::plain},
        {MailProtocol::smtp, "smtp.example.com", 465, MailTls::implicitTls},
        {MailProtocol::smtp, "smtp.example.com", 587, MailTls::startTls},
        {MailProtocol::smtp, "smtp.example.com", 25, MailTls::startTls},
        {MailProtocol::smtp, "127.0.0.1", 587, MailTls::startTls},
        {MailProtocol::smtp, "127.0.0.1", 2525, MailTls::plain},
        {MailProtocol::smtp, "127.0.0.1", 993, MailTls::plain},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mailTlsFor(c.protocol, c.host, c.port), c.expected) << c.host << ":" << c.port;
}

TEST(MailTransport, UrlsNameOneHostAndPort) {
    struct Case {
        MailProtocol protocol;
        const char* host;
        std::int64_t port;
        const char* mailbox;
        // 0 asks for the mailbox itself and adds no UID part to the URL.
        std::int64_t uid;
        const char* expected; // "" = refused
    };
    // The scheme shows TLS from the start alone: port 143 with STARTTLS and port 1143 without TLS
    // both give imap. A bare IPv6 address gets brackets, one that has them keeps a single pair,
    // and a space in a mailbox becomes %20. Ports outside 1 to 65535 give no URL.
    const Case cases[] = {
        {MailProtocol::imap, "mail.example.com", 993, "INBOX", 0, "imaps://mail.example.com:993/INBOX"},
        {MailProtocol::imap, "mail.example.com", 143, "INBOX", 42,
         "imap://mail.example.com:143/INBOX;UID=42"},
        {MailProtocol::imap, "127.0.0.1", 1143, "Sent Items", 0, "imap://127.0.0.1:1143/Sent%20Items"},
        {MailProtocol::imap, "::1", 1143, "INBOX", 0, "imap://[::1]:1143/INBOX"},
        {MailProtocol::imap, "[::1]", 993, "", 0, "imaps://[::1]:993/"},
        {MailProtocol::smtp, "smtp.example.com", 465, "", 0, "smtps://smtp.example.com:465/"},
        {MailProtocol::smtp, "smtp.example.com", 587, "", 0, "smtp://smtp.example.com:587/"},
        // Anything that could carry a second host, a user, a path or a port of its own is refused.
        {MailProtocol::imap, "evil.com/x", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "user@evil.com", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "evil.com:25", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "evil.com?a", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "evil.com#a", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "mail example.com", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "a..b", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "[evil.com]", 993, "INBOX", 0, ""},
        {MailProtocol::imap, "mail.example.com", 0, "INBOX", 0, ""},
        {MailProtocol::imap, "mail.example.com", 65536, "INBOX", 0, ""},
        {MailProtocol::imap, "mail.example.com", -993, "INBOX", 0, ""},
    };
    for (const Case& c : cases) {
        // Building a session and asking for its URL opens no connection, so the example hosts need
        // not exist.
        MailSession session(c.protocol, MailServer{c.host, c.port, "user", "secret"});
        EXPECT_EQ(session.url(c.mailbox, c.uid), c.expected) << c.host << ":" << c.port;
    }
}

TEST(MailTransport, RefusedHostsAndCommandsFailAsMalformedUrlsWithoutConnecting) {
    // The handler has nothing to do. The listener is there to count connections, and the count
    // must still be zero at the end.
    LoopbackListener listener([](Peer&, const std::atomic<bool>&) {});
    const std::string port = std::to_string(listener.port());
    MailSession badHost(MailProtocol::imap, MailServer{"127.0.0.1/x", listener.port(), "u", "secret"});
    MailReply reply = badHost.command("INBOX", "UID SEARCH ALL");
    EXPECT_EQ(reply.exitStatus, kMailMalformedUrl);
    // The session makes this refusal itself, yet words it like the curl tool does, so callers
    // handle one form of error.
    EXPECT_TRUE(reply.error.starts_with("curl: (3) ")) << reply.error;

    MailSession session(MailProtocol::imap, MailServer{"127.0.0.1", listener.port(), "u", "secret"});
    using namespace std::string_view_literals;
    // The sv suffix keeps the full length. As a plain C string the last command would end at the
    // zero byte and pass as a valid NOOP.
    for (std::string_view command : {"UID SEARCH ALL\r\nA1 LOGOUT"sv, "NOOP\n"sv, "NOOP\0X"sv}) {
        reply = session.command("INBOX", command);
        EXPECT_EQ(reply.exitStatus, kMailMalformedUrl) << command;
    }
    // The mailbox is checked like the command, since a line break in it would also start a new
    // line in the protocol.
    EXPECT_EQ(session.command("INBOX\r\nA1 LOGOUT", "NOOP").exitStatus, kMailMalformedUrl);
    // A fetch needs a positive UID: 0 would name the whole mailbox in the URL.
    EXPECT_EQ(session.fetchMessage("INBOX", 0).exitStatus, kMailMalformedUrl);
    EXPECT_EQ(session.fetchMessage("INBOX", -5).exitStatus, kMailMalformedUrl);
    // Left alone, the line break would add a recipient that the caller did not list as one.
    reply =
        session.send("a@example.com", {"b@example.com\r\nRCPT TO:<c@example.com>"}, "Subject: x\r\n\r\nx");
    EXPECT_EQ(reply.exitStatus, kMailMalformedUrl);
    // Holds for the refusals above taken together, so a single early connection would show.
    EXPECT_EQ(listener.accepted(), 0);
}

// A greeting that is not IMAP, then whatever the client says is answered with more nonsense.
TEST(MailTransport, AServerSpeakingNonsenseFailsWithCurlsStatusAndNoPassword) {
    LoopbackListener listener([](Peer& peer, const std::atomic<bool>&) {
        peer.write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        char buffer[512];
        while (peer.read(buffer, sizeof buffer, 2000) > 0)
            peer.write("garbage\r\n");
    });
    MailTransportOptions options;
    // Ends the test even if the client keeps waiting for an answer it understands.
    options.commandTimeoutSeconds = 5;
    MailSession session(MailProtocol::imap, MailServer{"127.0.0.1", listener.port(), "user", "s3cr3t-pw"},
                        options);
    const MailReply reply = session.command("INBOX", "UID SEARCH ALL");
    EXPECT_NE(reply.exitStatus, 0);
    // Stopped is kept for transfers that the caller ended; a failure of the server must not set
    // it.
    EXPECT_FALSE(reply.stopped);
    // The number in the text has to be the exit status itself. Which status it is stays open, as
    // that depends on how curl reads the nonsense.
    EXPECT_TRUE(reply.error.starts_with("curl: (" + std::to_string(reply.exitStatus) + ") ")) << reply.error;
    EXPECT_EQ(reply.error.find("s3cr3t-pw"), std::string::npos);
    EXPECT_TRUE(reply.output.empty());
}

TEST(MailTransport, ASilentServerTimesOut) {
    // Keeps the connection open without sending a byte. The loop ends when the client leaves or
    // the listener shuts down, so the server thread does not outlive the test.
    LoopbackListener listener([](Peer& peer, const std::atomic<bool>& ending) {
        while (!ending && !peer.clientClosed(100)) {
        }
    });
    MailTransportOptions options;
    options.commandTimeoutSeconds = 1;
    MailSession session(MailProtocol::imap, MailServer{"127.0.0.1", listener.port(), "user", "pw"}, options);
    const MailReply reply = session.command("INBOX", "UID SEARCH ALL");
    EXPECT_EQ(reply.exitStatus, 28); // CURLE_OPERATION_TIMEDOUT
    EXPECT_TRUE(reply.error.starts_with("curl: (28) ")) << reply.error;
}

TEST(MailTransport, StopEndsAWaitingTransferPromptly) {
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    // Atomic because the stopper thread sets it while the transfer reads it through stopRequested
    // on the test's thread.
    std::atomic<bool> stop{false};
    LoopbackListener listener([&](Peer& peer, const std::atomic<bool>& ending) {
        {
            // Signals that the client has arrived, so the stop hits a transfer that is already
            // waiting and not one that has yet to connect.
            std::lock_guard lock(mutex);
            connected = true;
        }
        changed.notify_all();
        while (!ending && !peer.clientClosed(100)) {
        }
    });
    MailTransportOptions options;
    options.stopRequested = [&stop] { return stop.load(); };
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread stopper([&] {
        std::unique_lock lock(mutex);
        // Goes on after 20 seconds even without a connection, so the stop is still given and the
        // test can end.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return connected; });
        // Taken before the flag is raised, so the measured span covers the whole reaction.
        stoppedAt = std::chrono::steady_clock::now();
        stop = true;
    });
    MailSession session(MailProtocol::imap, MailServer{"127.0.0.1", listener.port(), "user", "pw"}, options);
    const MailReply reply = session.command("INBOX", "UID SEARCH ALL");
    const auto returnedAt = std::chrono::steady_clock::now();
    // After the join, stoppedAt can be read without the lock. The end time was taken earlier, so
    // the join does not count towards it.
    stopper.join();
    EXPECT_TRUE(reply.stopped);
    EXPECT_NE(reply.exitStatus, 0);
    // The transfer looks at the flag every 50 ms; the ceiling leaves room for a loaded machine.
    EXPECT_LT(returnedAt - stoppedAt, std::chrono::milliseconds(1000));
}

// A minimal SMTP server: every command is accepted; what arrives is recorded. With `stallAfterData` it stops
// reading once DATA is answered, so the client's upload stands still.
struct SmtpRecord {
    // Guards the two fields below: the server thread fills them while the test may be reading.
    std::mutex mutex;
    std::vector<std::string> commands;
    std::string data;
};

// The handler keeps a reference to the record, so the record has to outlive the listener; the
// tests declare it first for that reason.
LoopbackListener::Handler smtpServer(SmtpRecord& record, bool stallAfterData = false) {
    return [&record, stallAfterData](Peer& peer, const std::atomic<bool>& ending) {
        peer.write("220 test ESMTP\r\n");
        // Bytes received but not yet handled. One read may bring half a line or several lines, so
        // work is done on this text and not on single reads.
        std::string pending;
        bool inData = false;
        char buffer[65536];
        while (!ending) {
            const std::size_t n = peer.read(buffer, sizeof buffer);
            if (n == 0) return;
            pending.append(buffer, n);
            if (inData) {
                // A line with a single dot ends the message. The search covers the collected text,
                // so a marker split over two reads is still found.
                const std::size_t end = pending.find("\r\n.\r\n");
                if (end == std::string::npos) continue;
                {
                    std::lock_guard lock(record.mutex);
                    // Adding 2 keeps the line break that ends the last line. For x, CR LF, dot, CR
                    // LF the marker is found at 1, three bytes are kept, and the erase below
                    // removes six. Dots doubled by the client are not undone, so test messages
                    // need lines that do not begin with one.
                    record.data = pending.substr(0, end + 2);
                }
                pending.erase(0, end + 5);
                inData = false;
                peer.write("250 queued\r\n");
            }
            // Stops as soon as DATA has been answered, so that lines of the message are not taken
            // for commands.
            for (std::size_t line; !inData && (line = pending.find("\r\n")) != std::string::npos;) {
                const std::string command = pending.substr(0, line);
                pending.erase(0, line + 2);
                {
                    std::lock_guard lock(record.mutex);
                    record.commands.push_back(command);
                }
                if (command.starts_with("EHLO")) {
                    // The hyphen after the code says that more lines follow; a space marks the
                    // last one. No login is offered, which is why the tests give an empty user and
                    // password.
                    peer.write("250-test\r\n250 8BITMIME\r\n");
                } else if (command == "DATA") {
                    peer.write("354 go on\r\n");
                    if (stallAfterData) {
                        // Holds the connection without reading, so the buffers between the two
                        // ends fill up and the upload comes to a halt.
                        while (!ending && !peer.clientClosed(50)) {
                        }
                        return;
                    }
                    inData = true;
                } else if (command == "QUIT") {
                    peer.write("221 bye\r\n");
                    return;
                } else {
                    peer.write("250 ok\r\n");
                }
            }
        }
    };
}

TEST(MailTransport, SendsTheMessageFromMemoryToEveryRecipient) {
    SmtpRecord record;
    LoopbackListener listener(smtpServer(record));
    MailSession session(MailProtocol::smtp, MailServer{"127.0.0.1", listener.port(), "", ""});
    std::string message = "From: a@example.com\r\nSubject: Hi\r\n\r\n";
    // About 229 KB, more than the server's 64 KB buffer, so the message arrives over several reads
    // and its end has to be found across them.
    for (int i = 0; i < 20000; ++i)
        message += "line " + std::to_string(i) + "\r\n";
    // Addresses come with and without angle brackets, and both forms must reach the server with
    // exactly one pair.
    const MailReply reply = session.send("<a@example.com>", {"b@example.com", "<c@example.com>"}, message);
    ASSERT_EQ(reply.exitStatus, 0) << reply.error;
    // The server thread may still be recording the QUIT when send returns.
    std::lock_guard lock(record.mutex);
    // Skips the EHLO at index 0 and takes the next three commands: the sender and the two
    // recipients.
    const std::vector<std::string> envelope(record.commands.begin() + 1, record.commands.begin() + 4);
    EXPECT_EQ(envelope, (std::vector<std::string>{"MAIL FROM:<a@example.com>", "RCPT TO:<b@example.com>",
                                                  "RCPT TO:<c@example.com>"}));
    // Byte for byte, so a changed line ending or a lost last line would show.
    EXPECT_EQ(record.data, message);
}

TEST(MailTransport, AnUploadThatStandsStillEnds) {
    SmtpRecord record;
    LoopbackListener listener(smtpServer(record, true));
    MailTransportOptions options;
    // Limits how long an upload may stand still, as opposed to how long it may take as a whole.
    options.uploadIdleSeconds = 1;
    MailSession session(MailProtocol::smtp, MailServer{"127.0.0.1", listener.port(), "", ""}, options);
    // Larger than every buffer between the two ends, so the upload has to wait for the server.
    const std::string message(32 << 20, 'x');
    const MailReply reply = session.send("a@example.com", {"b@example.com"}, message);
    EXPECT_EQ(reply.exitStatus, 28) << reply.error; // CURLE_OPERATION_TIMEDOUT
}

} // namespace
} // namespace tolvarine
