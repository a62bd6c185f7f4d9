// The mail client of a window's state against the tests' Dovecot server (and a scripted one for a refresh
// that ends in an error): fetch, failures, overlapping requests, delete, read marks, a window closing
// during a fetch, and the stored mail a project opens with.

#include "Loopback.h"
#include "MailStateSupport.h"
#include "MailUids.h"
#include "ScriptedImapServer.h"
#include "TestSupport.h"
#include "mail/core/MimeDecoding.h"

#include <QSignalSpy>
#include <chrono>
#include <gtest/gtest.h>

namespace tolvarine::testing {
namespace {

using testing::DovecotServer;
using testing::FetchAnswer;
using testing::ScriptedImapServer;

// A macro rather than a function, because GTEST_SKIP and ASSERT_EQ return from the function they
// stand in, which has to be the test itself. The server is also declared in the test's own scope
// and so runs until the test ends. A machine that cannot run Dovecot skips the test, while another
// reason for being unavailable fails it.
#define START_DOVECOT(server, mailbox, suffix)                                                               \
    DovecotServer server((mailbox).options(suffix));                                                         \
    if (server.cannotRunHere()) GTEST_SKIP() << server.unavailable();                                        \
    ASSERT_EQ(server.unavailable(), "")

// The body and the raw text differ from the subject and from each other, so a test can tell which
// column it got back. The id is left unset, and tests take it from the outbox list.
OutgoingMail sentMail(const std::string& subject) {
    OutgoingMail mail;
    mail.from = "tester@example.com";
    mail.to = "friend@example.com";
    mail.subject = subject;
    mail.body = "sent body";
    mail.rawMessage = "raw text";
    mail.success = true;
    return mail;
}

TEST(MailState, AFetchShowsTheNewestThirtyStoresThemWholeAndLogs) {
    Mailbox mailbox;
    mailbox.addNumbered(32);
    START_DOVECOT(server, mailbox, 71);
    MailWindow window;
    window.useAccount(server.account(DovecotServer::kPlainPort));
    // Writing straight to the store goes round the state, so its outbox list stays empty until the
    // fetch ends.
    ASSERT_EQ(window.store().recordOutgoing(sentMail("Report")), "");
    AppState& state = *window.state;
    EXPECT_TRUE(state.mail().outboxMessages().empty()); // recorded after the project opened

    state.mail().fetchMail();
    // The loading flag is set inside fetchMail() itself, before the event loop runs.
    // waitForFetch() relies on this, since it would otherwise return before the fetch had begun.
    EXPECT_TRUE(state.mail().isLoadingMail());
    ASSERT_TRUE(window.waitForFetch());
    ASSERT_EQ(state.mail().mailError(), "");
    std::vector<std::int64_t> expected;
    // UIDs 32 down to 3 are 32 - 3 + 1 = 30 messages, newest first, so the two oldest, 1 and 2,
    // are left out.
    for (std::int64_t uid = 32; uid >= 3; --uid)
        expected.push_back(uid);
    EXPECT_EQ(uidsOf(state.mail().inboxMessages()), expected);
    EXPECT_EQ(state.mail().inboxMessages().front().subject, "Message 32");
    EXPECT_TRUE(state.mail().readInboxUIDs().empty());
    ASSERT_TRUE(state.mail().mailLastRefresh());
    EXPECT_LE(state.mail().mailLastRefresh()->secsTo(QDateTime::currentDateTime()), 60);

    // The list holds the list columns; the whole message comes from the store by UID.
    EXPECT_EQ(state.mail().inboxMessages().front().body, "");
    EXPECT_EQ(state.mail().inboxMessages().front().rawMessage, "");
    const std::optional<MailMessage> whole = state.mail().loadMailMessage(32);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body, "Body 32");
    EXPECT_NE(whole->rawMessage.find("Subject: Message 32"), std::string::npos);
    EXPECT_EQ(window.store().loadInboxList().size(), 30u);
    // UID 2 is on the server but outside the newest thirty, and opening a message looks in the
    // store without asking the server.
    EXPECT_FALSE(state.mail().loadMailMessage(2)); // never fetched

    // The outbox follows the store at the end of the fetch, without bodies.
    ASSERT_EQ(state.mail().outboxMessages().size(), 1u);
    EXPECT_EQ(state.mail().outboxMessages()[0].subject, "Report");
    EXPECT_EQ(state.mail().outboxMessages()[0].body, "");
    // The id in the list row is the key to the whole mail, whose body the list leaves empty.
    EXPECT_EQ(state.mail().loadOutboxMail(state.mail().outboxMessages()[0].id)->body, "sent body");

    const QString log = window.appLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] Mail fetch starting: %1:10143 user=tester\n")
                                 .arg(QString::fromStdString(server.address()))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [MAIL] Fetching 30 messages...\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] Mail fetch complete: 30 messages\n")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("correct horse")));
}

TEST(MailState, AWrongPasswordEmptiesTheListAndKeepsTheOutbox) {
    Mailbox mailbox;
    mailbox.addNumbered(2);
    START_DOVECOT(server, mailbox, 72);
    MailWindow window;
    MailServer account = server.account(DovecotServer::kPlainPort);
    account.password = "wrong-password-123";
    window.useAccount(account);
    AppState& state = *window.state;
    MailMessage shown;
    shown.uid = 9;
    // UID 9 is not in the mailbox of two, so this row can come only from here, and its absence
    // later shows that the failed fetch emptied the list.
    state.mail().setInboxMessages({shown});
    state.mail().setOutboxMessages({sentMail("kept")});

    state.mail().fetchMail();
    ASSERT_TRUE(window.waitForFetch());
    // Exit code 67 is curl's code for a refused login.
    EXPECT_TRUE(
        state.mail().mailError().startsWith(QStringLiteral("IMAP connection failed (exit 67): curl: (67) ")))
        << state.mail().mailError().toStdString();
    EXPECT_TRUE(state.mail().inboxMessages().empty());
    // The refresh time is set by a failed fetch too, so it tells when a fetch last ended, not when
    // one last succeeded.
    EXPECT_TRUE(state.mail().mailLastRefresh());
    // No outgoing mail was recorded in the store, so the row surviving shows that a failed login
    // does not reload the outbox from it.
    ASSERT_EQ(state.mail().outboxMessages().size(), 1u);
    EXPECT_EQ(state.mail().outboxMessages()[0].subject, "kept");
    EXPECT_TRUE(window.appLog().contains(QStringLiteral("[ERROR] Mail fetch failed: ") +
                                         state.mail().mailError() + "\n"));
    EXPECT_FALSE(window.appLog().contains(QStringLiteral("wrong-password-123")));
    EXPECT_TRUE(window.store().loadInboxList().empty());

    // The next fetch clears the error when it starts.
    window.useAccount(server.account(DovecotServer::kPlainPort));
    state.mail().fetchMail();
    // Checked before the event loop runs again, so the old error is gone as soon as fetchMail()
    // returns.
    EXPECT_EQ(state.mail().mailError(), "");
    ASSERT_TRUE(window.waitForFetch());
    EXPECT_EQ(uidsOf(state.mail().inboxMessages()), (std::vector<std::int64_t>{2, 1}));
}

TEST(MailState, AFetchEndingInAnErrorStoresTheMessagesItBrought) {
    // The newest message is refused as too large; the other arrives and must open like any other.
    ScriptedImapServer server(
        2, [](std::int64_t uid) { return uid == 2 ? FetchAnswer::hugeLiteral : FetchAnswer::message; });
    MailWindow window;
    window.useAccount(MailServer{"127.0.0.1", server.port(), "tester", "secret"});
    ASSERT_EQ(window.store().recordOutgoing(sentMail("Report")), "");
    AppState& state = *window.state;

    state.mail().fetchMail();
    ASSERT_TRUE(window.waitForFetch());
    // An error and a filled list stand side by side here, unlike after a refused login, where the
    // list is emptied.
    EXPECT_EQ(state.mail().mailError(), "Message UID=2 is larger than 50 MB and was not fetched");
    EXPECT_EQ(uidsOf(state.mail().inboxMessages()), (std::vector<std::int64_t>{1}));
    const std::optional<MailMessage> whole = state.mail().loadMailMessage(1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->subject, "Message 1");
    EXPECT_EQ(window.store().loadInboxList().size(), 1u);
    // The outbox is read from the store even though this fetch ended in an error, so the mail
    // recorded above shows up.
    ASSERT_EQ(state.mail().outboxMessages().size(), 1u);
    EXPECT_EQ(state.mail().outboxMessages()[0].subject, "Report");
}

TEST(MailState, WithoutHostOrUserNothingStarts) {
    struct Case {
        const char* host;
        const char* user;
    };
    for (const Case& c : {Case{"", "tester"}, Case{"127.0.0.1", ""}, Case{"", ""}}) {
        // A new window for each case gives it an empty log and an unset refresh time, which the
        // checks below depend on.
        MailWindow window;
        window.settings->setImapHost(QString::fromLatin1(c.host));
        window.settings->setImapUser(QString::fromLatin1(c.user));
        AppState& state = *window.state;
        MailMessage shown;
        shown.uid = 5;
        state.mail().setInboxMessages({shown});
        state.mail().fetchMail();
        // No wait is needed, because the missing setting is found inside the call. The row shown
        // before stays in the list.
        EXPECT_EQ(state.mail().mailError(), QString::fromLatin1(kNoMailSettingsError));
        EXPECT_FALSE(state.mail().isLoadingMail());
        // An unset refresh time tells a fetch that did not start from one that failed, which would
        // have set it.
        EXPECT_FALSE(state.mail().mailLastRefresh());
        EXPECT_EQ(window.appLog(), "");
        // A delete quietly does nothing.
        state.mail().setMailError(QString());
        state.mail().deleteMail(5);
        // The row stays, whereas with a complete account deleteMail() takes it out before the
        // server has answered.
        EXPECT_EQ(state.mail().inboxMessages().size(), 1u);
        EXPECT_EQ(state.mail().mailError(), "");
    }
}

TEST(MailState, RequestsWhileAFetchRunsStartNothing) {
    Mailbox mailbox;
    mailbox.addNumbered(3);
    START_DOVECOT(server, mailbox, 73);
    MailWindow window;
    window.useAccount(server.account(DovecotServer::kPlainPort));
    window.settings->setMailRefreshInterval(1);
    AppState& state = *window.state;

    state.mail().restartMailRefreshTimer(); // fetches now
    EXPECT_TRUE(state.mail().hasMailRefreshTimer());
    // The restart above has already begun a fetch, so these two calls arrive while it runs and are
    // dropped rather than queued.
    state.mail().fetchMail();
    state.mail().fetchMail();
    ASSERT_TRUE(window.waitForFetch());
    // The server's login count and the log both show a single fetch for the three requests.
    EXPECT_EQ(server.logins(1), 1);
    EXPECT_EQ(window.appLog().count(QStringLiteral("Mail fetch starting")), 1);
    EXPECT_EQ(uidsOf(state.mail().inboxMessages()), (std::vector<std::int64_t>{3, 2, 1}));

    // The timer fetches again once the first fetch has ended.
    ASSERT_TRUE(waitUntil([&] { return window.appLog().count(QStringLiteral("Mail fetch complete")) >= 2; }));

    // Closing stops the timer; no fetch starts afterwards.
    state.mail().stopMail();
    EXPECT_FALSE(state.mail().hasMailRefreshTimer());
    // Stopping lasts for the life of the state: a later fetchMail() does nothing, even with a
    // complete account.
    state.mail().fetchMail();
    EXPECT_FALSE(state.mail().isLoadingMail());

    // An interval of 0 or less makes no timer.
    window.reopen();
    for (std::int64_t interval : {0, -5}) {
        window.settings->setMailRefreshInterval(interval);
        window.state->mail().restartMailRefreshTimer();
        EXPECT_FALSE(window.state->mail().hasMailRefreshTimer());
        // A fetch that the restart may have begun ends here, before the next interval is tried.
        ASSERT_TRUE(window.waitForFetch());
    }
}

TEST(MailState, DeletingRemovesTheRowAtOnceAndTheMessageFromTheServer) {
    Mailbox mailbox;
    mailbox.addNumbered(4);
    START_DOVECOT(server, mailbox, 74);
    MailWindow window;
    window.useAccount(server.account(DovecotServer::kPlainPort));
    AppState& state = *window.state;
    state.mail().fetchMail();
    ASSERT_TRUE(window.waitForFetch());
    ASSERT_EQ(state.mail().inboxMessages().size(), 4u);

    // The selected message: its selection goes with it.
    state.mail().toggleInboxSelection(4);
    EXPECT_EQ(state.mail().selectedMailId(), "4");
    state.mail().deleteMail(4);
    // Checked before the event loop runs, so the row goes within the call. The server's part ends
    // later and is seen in the log, which is why the test waits for that line before it goes on.
    EXPECT_EQ(uidsOf(state.mail().inboxMessages()), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(state.mail().selectedMailId(), "");
    ASSERT_TRUE(
        waitUntil([&] { return window.appLog().contains(QStringLiteral("Mail delete complete: UID=4\n")); }));

    // Another message: the selection stays.
    state.mail().toggleInboxSelection(3);
    // Row 3 is selected while row 2 goes, so the selection is cleared only when it names the
    // deleted message.
    state.mail().deleteMail(2);
    EXPECT_EQ(state.mail().selectedMailId(), "3");
    ASSERT_TRUE(
        waitUntil([&] { return window.appLog().contains(QStringLiteral("Mail delete complete: UID=2\n")); }));
    EXPECT_TRUE(window.appLog().contains(QStringLiteral("[INFO] Mail delete starting: UID=2\n")));

    state.mail().fetchMail();
    ASSERT_TRUE(window.waitForFetch());
    // A fresh fetch takes its list from the server, so the absence of 4 and 2 shows they were
    // really removed there.
    EXPECT_EQ(uidsOf(state.mail().inboxMessages()), (std::vector<std::int64_t>{3, 1}));

    // A failed delete keeps the row out and shows the error; the store still has it for the next opening.
    MailServer wrong = server.account(DovecotServer::kPlainPort);
    wrong.password = "not it";
    // The account is read from the settings when the delete starts, so the wrong password takes
    // effect without a new window.
    window.useAccount(wrong);
    state.mail().deleteMail(3);
    ASSERT_TRUE(waitUntil([&] { return !state.mail().mailError().isEmpty(); }));
    EXPECT_TRUE(state.mail().mailError().contains(QStringLiteral("curl: (67) ")))
        << state.mail().mailError().toStdString();
    EXPECT_EQ(uidsOf(state.mail().inboxMessages()), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(
        window.appLog().contains(QStringLiteral("[ERROR] Mail delete failed: ") + state.mail().mailError()));
    window.reopen();
    // Deleting does not touch the store's rows, and neither does the later fetch that no longer
    // finds them. Reopening therefore lists all four, including 4 and 2, which the server has
    // already removed.
    EXPECT_EQ(uidsOf(window.state->mail().inboxMessages()), (std::vector<std::int64_t>{4, 3, 2, 1}));
}

TEST(MailState, ReadMarksAreAnnouncedKeptAndLoadedWithTheProject) {
    MailWindow window;
    AppState& state = *window.state;
    MailMessage a, b;
    a.uid = 7;
    b.uid = 8;
    state.mail().setInboxMessages({b, a});
    EXPECT_TRUE(state.mail().readInboxUIDs().empty());
    QSignalSpy changes(&state.mail(), &MailClientState::mailChanged);
    state.mail().markInboxRead(7);
    state.mail().markInboxRead(7);
    // The second call changes nothing in the set but is announced as well, giving two signals for
    // one UID.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(state.mail().readInboxUIDs(), (std::set<std::int64_t>{7}));

    // A click marks read before it selects, and a second click on the row closes it (still read).
    state.mail().toggleInboxSelection(8);
    EXPECT_EQ(state.mail().selectedMailId(), "8");
    state.mail().toggleInboxSelection(8);
    EXPECT_EQ(state.mail().selectedMailId(), "");
    EXPECT_EQ(state.mail().readInboxUIDs(), (std::set<std::int64_t>{7, 8}));

    state.mail().toggleOutboxSelection(3);
    // The outbox selection is an optional number, where the inbox selection is a string that is
    // empty for none.
    EXPECT_EQ(state.mail().selectedOutboxId(), std::optional<std::int64_t>(3));
    state.mail().toggleOutboxSelection(3);
    EXPECT_FALSE(state.mail().selectedOutboxId());
    EXPECT_EQ(state.mail().readOutboxIDs(), (std::set<std::int64_t>{3}));

    window.reopen();
    EXPECT_EQ(window.state->mail().readInboxUIDs(), (std::set<std::int64_t>{7, 8}));
    // No outgoing mail was recorded in this test, so a read mark is kept without a mail behind it.
    EXPECT_EQ(window.state->mail().readOutboxIDs(), (std::set<std::int64_t>{3}));
}

// A server that takes the connection and never answers, and notes when the client hangs up.
struct SilentServer {
    // Declared before the listener, whose handler writes it, so it exists before the handler can
    // run and outlives the listener. It is atomic because the handler and the test use it at the
    // same time.
    std::atomic<bool> hungUp = false;
    LoopbackListener listener{[this](Peer& peer, const std::atomic<bool>& ending) {
        // The loop ends when the client closes or when the listener is shut down, and both set the
        // flag. A test must therefore read hungUp while the server still exists, or it proves
        // nothing about the client.
        while (!ending.load() && !peer.clientClosed(50)) {
        }
        hungUp = true;
    }};
    MailServer account() const { return MailServer{"127.0.0.1", listener.port(), "tester", "secret"}; }
};

TEST(MailState, ClosingAWindowAbandonsItsFetch) {
    MailWindow window;
    AppState& state = *window.state;
    {
        SilentServer silent;
        window.useAccount(silent.account());
        MailMessage shown;
        shown.uid = 3;
        state.mail().setInboxMessages({shown});
        state.mail().fetchMail();
        // Stopping has to hit a transfer that is under way, so the test first waits until the
        // server has taken the connection.
        ASSERT_TRUE(waitUntil([&] { return silent.listener.accepted() >= 1; }));
        state.mail().stopMail();
        ASSERT_TRUE(waitUntil([&] { return silent.hungUp.load(); }));
        // Nothing of the abandoned fetch is applied.
        QCoreApplication::processEvents();
        // A late result would have been delivered by the events just processed. The row set by
        // hand, the unset refresh time and the silent log show that none was.
        EXPECT_EQ(uidsOf(state.mail().inboxMessages()), (std::vector<std::int64_t>{3}));
        EXPECT_FALSE(state.mail().mailLastRefresh());
        EXPECT_FALSE(window.appLog().contains(QStringLiteral("Mail fetch failed")));
    }
    {
        // A window that goes while its fetch waits on the server does not wait for it.
        SilentServer silent;
        // The first state was stopped and starts no more fetches, so this part needs a new one.
        window.reopen();
        window.useAccount(silent.account());
        window.state->mail().fetchMail();
        ASSERT_TRUE(waitUntil([&] { return silent.listener.accepted() >= 1; }));
        const auto start = std::chrono::steady_clock::now();
        // Destroying the state without calling stopMail() first checks that its destruction
        // abandons the transfer by itself.
        window.state.reset();
        // Far below the transfer's own time-outs (10 s to connect, 30 s per command).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        // The server notices the closed connection in its own polling, so the flag may be set a
        // little after the state is gone.
        EXPECT_TRUE(silent.hungUp.load() || waitUntil([&] { return silent.hungUp.load(); }));
    }
}

TEST(MailState, OpeningAProjectShowsTheStoredMail) {
    MailWindow window;
    // An older store of the project, imported on opening while the user's store is empty.
    {
        // The connection closes with this block, before the project is opened again and the import
        // reads the same store.
        std::optional<MailStoreConnection> old = MailStore::openProjectStore(window.project.toStdString());
        ASSERT_TRUE(old);
        MailMessage message = parseMessage(plainMessage(kOwnAddress, "From the old store", "old body"), 41);
        ASSERT_EQ(MailStore::upsertIncoming(*old, {message}), "");
    }
    ASSERT_EQ(window.store().recordOutgoing(sentMail("Weekly")), "");
    // The store numbers outgoing mail from 1, so this marks the mail recorded just above.
    ASSERT_EQ(window.store().markOutboxRead(1), "");
    window.reopen();
    AppState& state = *window.state;
    // The outgoing mail already in the user's store does not hold back the import of the incoming
    // one.
    ASSERT_EQ(uidsOf(state.mail().inboxMessages()), (std::vector<std::int64_t>{41}));
    EXPECT_EQ(state.mail().inboxMessages()[0].subject, "From the old store");
    EXPECT_EQ(state.mail().inboxMessages()[0].body, "");
    EXPECT_EQ(state.mail().loadMailMessage(41)->body, "old body");
    // Mail shown from the store does not count as a refresh, so the time stays unset until a fetch
    // ends.
    EXPECT_FALSE(state.mail().mailLastRefresh());
    ASSERT_EQ(state.mail().outboxMessages().size(), 1u);
    EXPECT_EQ(state.mail().outboxMessages()[0].subject, "Weekly");
    EXPECT_EQ(state.mail().readOutboxIDs(), (std::set<std::int64_t>{1}));
}

} // namespace
} // namespace tolvarine::testing
