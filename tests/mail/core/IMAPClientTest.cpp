// The IDE's IMAP client against a real Dovecot server of the test's own: what a refresh fetches and logs,
// that it leaves read marks alone, that no byte of a message is refused, and what a delete removes.

#include "mail/core/IMAPClient.h"

#include "DovecotServer.h"
#include "MailUids.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using testing::DovecotOptions;
using testing::DovecotServer;
using testing::uidsOf;

// An empty list of messages does not give an empty mailbox: the first test passes none and finds
// six. The servers in this file use the suffixes 1 to 12, each once, and a new one should keep to
// that.
DovecotOptions dovecotOptions(int addressSuffix, std::vector<std::string> messages = {},
                              bool withoutUidplus = false, bool withoutTls = false) {
    return DovecotOptions{addressSuffix, std::move(messages), withoutUidplus, withoutTls};
}

// This has to be a macro used directly in a test body: GTEST_SKIP and ASSERT_EQ return from the
// function they stand in, and the server must live until the test ends. The order matters too,
// since a machine that cannot run Dovecot skips the test, while any other reason for having no
// server fails it.
#define START_DOVECOT(server, ...)                                                                           \
    DovecotServer server(dovecotOptions(__VA_ARGS__));                                                       \
    if (server.cannotRunHere()) GTEST_SKIP() << server.unavailable();                                        \
    ASSERT_EQ(server.unavailable(), "")

// Appends the flags after a colon, so plain-lf.eml with S becomes the file's path followed by
// ":S". Without flags the path stands alone. S marks a message as read, T as deleted.
std::string fixture(const char* name, const char* flags = "") {
    std::string entry = (DovecotServer::messagesFolder() / name).string();
    return *flags ? entry + ":" + flags : entry;
}

struct Log {
    std::vector<std::string> lines;
    // The callback holds a pointer to this Log, so the Log must stay in place for as long as a
    // client may still call it.
    MailLog callback() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

TEST(IMAPClient, FetchesTheNewestMessagesNewestFirstWithOneLogin) {
    START_DOVECOT(server, 1);
    Log log;
    const IMAPClient client(server.transportOptions());
    const IMAPClient::FetchResult result = client.fetchInbox(server.account(993), 4, log.callback());
    ASSERT_FALSE(result.error) << *result.error;
    // Of the six messages the limit of 4 keeps the highest UIDs, 6 down to 3, so index 1 below is
    // UID 5.
    EXPECT_EQ(uidsOf(result.messages), (std::vector<std::int64_t>{6, 5, 4, 3}));
    EXPECT_EQ(result.messages[1].subject, "Grüße aus Zürich");
    const std::string at = server.address() + ":993";
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "[MAIL] SEARCH starting on " + at, "[MAIL] INBOX holds 6 messages",
                             "[MAIL] SEARCH returned 4 UIDs", "[MAIL] Fetching 4 messages...",
                             "[MAIL] FETCH 1/4 UID=6", "[MAIL] FETCH 2/4 UID=5", "[MAIL] FETCH 3/4 UID=4",
                             "[MAIL] FETCH 4/4 UID=3", "[MAIL] Done: 4 messages parsed"}));
    // The count, the search and the four fetches share one login.
    EXPECT_EQ(server.logins(1), 1);

    // An empty mailbox is no failure; a limit of 0 fetches nothing.
    log.lines.clear();
    EXPECT_TRUE(client.fetchInbox(server.account(143), 0, log.callback()).messages.empty());
    // With a limit of 0 this line stands at index 2 instead of 3, so one of the two lines that
    // come before it in a normal refresh is not logged.
    EXPECT_EQ(log.lines[2], "[MAIL] Fetching 0 messages...");
}

TEST(IMAPClient, ARefreshLeavesReadMarksAsTheyWere) {
    // UIDs follow the order of this list, so 1 and 3 start as read, 2 and 4 as unread.
    START_DOVECOT(server, 2,
                  {fixture("plain-lf.eml", "S"), fixture("plain-crlf.eml"), fixture("html-only.eml", "S"),
                   fixture("no-boundary.eml")});
    const IMAPClient client(server.transportOptions());
    const auto ignore = [](const std::string&) {};
    ASSERT_EQ(client.fetchInbox(server.account(143), 30, ignore).messages.size(), 4u);
    // The search runs after all four messages were fetched. A fetch that set the read mark would
    // leave nothing unseen here.
    EXPECT_EQ(client.search(server.account(143), "INBOX", "UNSEEN").uids, (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(client.search(server.account(143), "INBOX", "SEEN").uids, (std::vector<std::int64_t>{1, 3}));
}

TEST(IMAPClient, AStoppedRefreshStillGivesBackTheUnreadMarks) {
    START_DOVECOT(server, 11,
                  {fixture("plain-lf.eml"), fixture("plain-crlf.eml"), fixture("no-boundary.eml")});
    // Declared before the options because their callback refers to it, and it must outlive the
    // refresh that polls it.
    std::atomic<bool> stop{false};
    MailTransportOptions options = server.transportOptions();
    options.stopRequested = [&stop] { return stop.load(); };
    Log log;
    // The stop comes as the second message is about to be fetched (the log runs on the fetching thread).
    const IMAPClient::FetchResult result =
        IMAPClient(options).fetchInbox(server.account(), 30, [&](const std::string& line) {
            log.lines.push_back(line);
            // By the time this line is logged UID 3 has arrived, and the stop takes effect before
            // UID 2 does, so exactly one message is returned.
            if (line.starts_with("[MAIL] FETCH 2/")) stop = true;
        });
    EXPECT_EQ(uidsOf(result.messages), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(log.lines.back(), "[MAIL] Done: 1 messages parsed");
    // stop is still true, so the check needs a client with fresh options. UID 3 must be unseen as
    // well, although it was fetched.
    EXPECT_EQ(IMAPClient(server.transportOptions()).search(server.account(), "INBOX", "UNSEEN").uids,
              (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(IMAPClient, MessagesThatAreNotUtf8AreKept) {
    START_DOVECOT(server, 3, {fixture("plain-lf.eml"), fixture("latin1-8bit.eml")});
    Log log;
    const IMAPClient::FetchResult result =
        IMAPClient(server.transportOptions()).fetchInbox(server.account(), 30, log.callback());
    // An assertion rather than an expectation, because the lines below index into the messages.
    // The Latin-1 message is UID 2 and therefore comes first.
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.messages[0].subject, "Café crème ü");
    EXPECT_EQ(result.messages[0].body, "Grüße aus München");
    // The line has no part about empty or refused messages, so the 8-bit bytes cost nothing.
    EXPECT_EQ(log.lines.back(), "[MAIL] Done: 2 messages parsed");
}

TEST(IMAPClient, FailuresNameCurlsStatusAndNeverThePassword) {
    START_DOVECOT(server, 4);
    struct Case {
        MailServer account;
        // True runs the client with the test server's own options, false with the defaults, under
        // which its certificate fails the check.
        bool trusted;
        std::string expectedStart;
    };
    // Only the password differs from the working account, so curl's status 67, a denied login, can
    // have no other cause.
    MailServer wrongPassword = server.account(993);
    wrongPassword.password = "wrong-password-123";
    const Case cases[] = {
        {wrongPassword, true, "IMAP connection failed (exit 67): curl: (67) "},
        // The certificate is checked on every port that uses TLS.
        {server.account(993), false, "IMAP connection failed (exit 60): curl: (60) "},
        {server.account(143), false, "IMAP connection failed (exit 60): curl: (60) "},
        {MailServer{"127.0.0.1/evil", 993, "tester", "correct horse"}, true,
         "IMAP connection failed (exit 3): curl: (3) "},
    };
    for (const Case& c : cases) {
        Log log;
        const IMAPClient client(c.trusted ? server.transportOptions() : MailTransportOptions{});
        const IMAPClient::FetchResult result = client.fetchInbox(c.account, 30, log.callback());
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->starts_with(c.expectedStart)) << *result.error;
        // The last log line is this same error behind a prefix, so the check covers that line too.
        EXPECT_EQ(result.error->find(c.account.password), std::string::npos);
        EXPECT_EQ(log.lines.back(), "[MAIL] SEARCH failed: " + *result.error);
        EXPECT_TRUE(result.messages.empty());
    }
}

TEST(IMAPClient, AServerWithoutStartTlsOn143GetsNoLogin) {
    // The two flags keep UIDPLUS and turn TLS off.
    START_DOVECOT(server, 10, {fixture("plain-lf.eml")}, false, true);
    Log log;
    const IMAPClient client(server.transportOptions());
    const IMAPClient::FetchResult refused = client.fetchInbox(server.account(143), 30, log.callback());
    ASSERT_TRUE(refused.error);
    // Status 64 is curl's answer when the TLS it was told to require cannot be had; it gives up
    // before sending a name or password.
    EXPECT_TRUE(refused.error->starts_with("IMAP connection failed (exit 64): curl: (64) "))
        << *refused.error;
    // Has to be checked before the next refresh, which does log in.
    EXPECT_EQ(server.logins(0), 0);
    // Another port on this machine keeps plain IMAP.
    EXPECT_EQ(client.fetchInbox(server.account(), 30, log.callback()).messages.size(), 1u);
    EXPECT_EQ(server.logins(1), 1);
}

// The mailbox of each delete: UID 2 carries \Deleted from another client.
std::vector<std::string> deleteFixture() {
    // The delete tests here aim at UID 3, so UID 2 shows whether a message flagged by someone else
    // is swept away with it.
    return {fixture("plain-lf.eml"), fixture("plain-crlf.eml", "T"), fixture("no-boundary.eml")};
}

TEST(IMAPClient, DeleteWithUidplusRemovesThatMessageAlone) {
    START_DOVECOT(server, 5, deleteFixture());
    Log log;
    const IMAPClient client(server.transportOptions());
    // An empty optional means success; otherwise it holds the error text.
    EXPECT_EQ(client.deleteMessage(server.account(), "INBOX", 3, log.callback()), std::nullopt);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"[MAIL] DELETE: STORE \\Deleted on UID=3",
                                                   "[MAIL] DELETE: EXPUNGE on INBOX",
                                                   "[MAIL] DELETE: UID=3 deleted successfully"}));
    EXPECT_EQ(client.search(server.account(), "INBOX", "ALL").uids, (std::vector<std::int64_t>{1, 2}));
    // UID 2 is still there and still flagged. A plain EXPUNGE removes every flagged message in the
    // mailbox and would have taken it along with UID 3.
    EXPECT_EQ(client.search(server.account(), "INBOX", "DELETED").uids, (std::vector<std::int64_t>{2}));
    // One login for the delete and one for each of the two searches, so marking and expunging
    // share a connection.
    EXPECT_EQ(server.logins(3), 3);
}

TEST(IMAPClient, DeleteWithoutUidplusNeverExpungesAnotherFlaggedMessage) {
    START_DOVECOT(server, 6, deleteFixture(), true);
    Log log;
    const IMAPClient client(server.transportOptions());
    const std::optional<std::string> error =
        client.deleteMessage(server.account(), "INBOX", 3, log.callback());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with("Marked as deleted but EXPUNGE failed: ")) << *error;
    // 38 is the length of "Marked as deleted but EXPUNGE failed: ", so both texts must end in the
    // same reason.
    EXPECT_EQ(log.lines.back(), "[MAIL] DELETE EXPUNGE failed: " + error->substr(38));
    EXPECT_EQ(client.search(server.account(), "INBOX", "ALL").uids, (std::vector<std::int64_t>{1, 2, 3}));
    // The mark set on UID 3 is not taken back when the expunge is refused, so the message stays in
    // the mailbox as deleted.
    EXPECT_EQ(client.search(server.account(), "INBOX", "DELETED").uids, (std::vector<std::int64_t>{2, 3}));

    // Once no other message is flagged, the mailbox's EXPUNGE removes the one asked for.
    START_DOVECOT(alone, 7, {fixture("plain-lf.eml"), fixture("plain-crlf.eml"), fixture("no-boundary.eml")},
                  true);
    const IMAPClient clientOfAlone(alone.transportOptions());
    // The same missing UIDPLUS, but UID 2 is now the only flagged message, so a plain EXPUNGE can
    // remove nothing else.
    EXPECT_EQ(clientOfAlone.deleteMessage(alone.account(), "INBOX", 2, log.callback()), std::nullopt);
    EXPECT_EQ(clientOfAlone.search(alone.account(), "INBOX", "ALL").uids, (std::vector<std::int64_t>{1, 3}));
}

TEST(IMAPClient, AFailedStoreSendsNoExpunge) {
    START_DOVECOT(server, 8, deleteFixture());
    Log log;
    MailServer wrong = server.account();
    wrong.password = "nope";
    const std::optional<std::string> error =
        IMAPClient(server.transportOptions()).deleteMessage(wrong, "INBOX", 3, log.callback());
    ASSERT_TRUE(error);
    // The wording differs from that of a failed expunge, so a caller can tell that the message was
    // not even marked.
    EXPECT_TRUE(error->starts_with("Failed to mark as deleted: curl: (67) ")) << *error;
    // A delete that succeeds logs three lines; this one ends after the second, without reaching
    // the EXPUNGE.
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(IMAPClient(server.transportOptions()).search(server.account(), "INBOX", "ALL").uids.size(), 3u);
}

TEST(IMAPClient, SearchResponsesAndSubjectCriteria) {
    // The x is skipped without ending the line, +4 counts as 4, the EXISTS line adds nothing, and
    // a double space does no harm.
    EXPECT_EQ(parseSearchResponse("* OK hi\r\n* SEARCH 3 x 17 +4\r\n* 5 EXISTS\r\n* SEARCH  9\r\n"),
              (std::vector<std::int64_t>{3, 17, 4, 9}));
    // A bare line feed ends a line as well as CRLF does.
    EXPECT_EQ(parseSearchResponse("* SEARCH 1  2 x 3\n* SEARCH 4\n"),
              (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(parseSearchResponse("* SEARCH\r\n").empty());
    EXPECT_TRUE(parseSearchResponse("").empty());
    // A number too large for 64 bits is dropped, and 1e3 is dropped whole rather than read as 1.
    EXPECT_TRUE(parseSearchResponse("* SEARCH 99999999999999999999 1e3\r\n").empty());
    // No UID is 0 or negative: such a number would be fetched as a message that is none.
    EXPECT_EQ(parseSearchResponse("* SEARCH 0 -3 +0 5 -0\r\n"), (std::vector<std::int64_t>{5}));

    using namespace std::string_view_literals;
    // Quotes and backslashes are escaped so that the text stays inside its quoted string, and text
    // beyond ASCII also names its charset. A line break would end the command and start another,
    // so CR, LF and NUL give no criteria at all. The sv suffix keeps the NUL in the last case,
    // where a plain literal would stop after the a.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"Invoice", "SUBJECT \"Invoice\""},
        {"say \"hi\" \\o/", "SUBJECT \"say \\\"hi\\\" \\\\o/\""},
        {"Grüße", "CHARSET UTF-8 SUBJECT \"Grüße\""},
        {"C:\\temp", "SUBJECT \"C:\\\\temp\""},
        {"x\" OR ALL \"", "SUBJECT \"x\\\" OR ALL \\\"\""},
        {"", "SUBJECT \"\""},
        {"a\r\nA1 LOGOUT", std::nullopt},
        {"a\nb", std::nullopt},
        {"a\0b"sv, std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(imapSubjectCriteria(text), expected) << text;
}

TEST(IMAPClient, SubjectSearchWithQuotesAndUmlautsOnDovecot) {
    START_DOVECOT(server, 9);
    const IMAPClient client(server.transportOptions());
    // The criteria can be dereferenced unchecked because the text holds no line break or NUL.
    EXPECT_EQ(client.search(server.account(), "INBOX", *imapSubjectCriteria("Grüße")).uids,
              (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(client.search(server.account(), "INBOX", *imapSubjectCriteria("100% \"sure\"")).uids,
              (std::vector<std::int64_t>{}));
}

// Ordinary shapes other readers show, as Dovecot hands them over byte for byte: an empty text beside an
// attachment, a part without a type, a text shown inline under a file name, base64 short of its padding,
// and the charsets of the labels (windows-1252, ISO-2022-JP, KOI8-R sent as 8-bit bytes).
TEST(IMAPClient, OrdinaryShapesAndCharsetsReadThroughDovecot) {
    // The shapes folder lies beside the messages folder, hence the step up.
    const auto shape = [](const char* name) {
        return (DovecotServer::messagesFolder() / ".." / "shapes" / name).string();
    };
    START_DOVECOT(server, 12,
                  {shape("empty-text-and-attachment.eml"), shape("untyped-part.eml"),
                   shape("inline-named-text.eml"), shape("unpadded-cp1252.eml"), shape("koi8-8bit.eml")});
    const IMAPClient client(server.transportOptions());
    const IMAPClient::FetchResult result =
        client.fetchInbox(server.account(143), 30, [](const std::string&) {});
    ASSERT_FALSE(result.error) << *result.error;
    // The loop below indexes the messages by the expected rows, so there must be exactly five, in
    // this order.
    ASSERT_EQ(uidsOf(result.messages), (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
    struct Expected {
        const char* from;
        const char* subject;
        const char* body;
        int attachments;
    };
    // The rows run from UID 5 down to UID 1, the reverse of the files given to the server; a new
    // file at the end of that list needs its row at the top. The named inline text counts as both
    // body and attachment, and the empty text stays empty instead of being filled from the
    // attachment.
    const Expected expected[] = {
        {"Привет <privet@school.test>", "にほんご", "Привет, мир", 0},
        {"\u201cSmart\u201d Office <office@school.test>", "\u201cSmart\u201d \u20acuro",
         "\u201cSmart\u201d \u20acuro!", 0},
        {"Office <office@school.test>", "Inline", "Dear parents, the trip is on Friday.", 1},
        {"Office <office@school.test>", "No type", "The room changes to Büro 4.", 1},
        {"Office <office@school.test>", "Timetable", "", 1},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const MailMessage& message = result.messages[i];
        EXPECT_EQ(message.from, expected[i].from) << message.uid;
        EXPECT_EQ(message.subject, expected[i].subject) << message.uid;
        EXPECT_EQ(message.body, expected[i].body) << message.uid;
        EXPECT_EQ(message.attachmentCount, expected[i].attachments) << message.uid;
    }
}

} // namespace
} // namespace tolvarine
