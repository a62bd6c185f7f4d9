// The IDE's IMAP client against a scripted server that misbehaves: a literal of absurd size, a server
// that stops answering, an inbox of 40,000 messages, messages that come back empty or cut off. Each ends
// bounded in memory and time, and none is reported as a success it was not.

#include "MailUids.h"
#include "ScriptedImapServer.h"
#include "mail/core/IMAPClient.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using testing::FetchAnswer;
using testing::ScriptedImapServer;
using testing::uidsOf;

// Keeps the log beside the result, because several of these outcomes, such as an empty message,
// show up only in the log.
struct Refresh {
    IMAPClient::FetchResult result;
    std::vector<std::string> log;
};

Refresh refresh(ScriptedImapServer& server, std::int64_t limit, MailTransportOptions options = {}) {
    Refresh done;
    const MailServer account{"127.0.0.1", server.port(), "tester", "secret"};
    // The callback appends to done.log through a reference to the local, so it is valid only until
    // this function returns.
    done.result = IMAPClient(std::move(options)).fetchInbox(account, limit, [&](const std::string& line) {
        done.log.push_back(line);
    });
    return done;
}

TEST(HostileImap, AMessageAnnouncedAtTenGigabytesIsRefusedAndTheOthersArrive) {
    // UID 2 announces the huge literal between two ordinary messages, so the test also shows that
    // the refusal does not cost UID 1, which is fetched after it.
    ScriptedImapServer server(
        3, [](std::int64_t uid) { return uid == 2 ? FetchAnswer::hugeLiteral : FetchAnswer::message; });
    const Refresh done = refresh(server, 30);
    EXPECT_EQ(uidsOf(done.result.messages), (std::vector<std::int64_t>{3, 1}));
    // An error does not mean an empty result here: the two messages that arrived are returned
    // beside it.
    ASSERT_TRUE(done.result.error);
    EXPECT_EQ(*done.result.error, "Message UID=2 is larger than 50 MB and was not fetched");
    EXPECT_EQ(done.log.back(), "[MAIL] Done: 2 messages parsed, 1 empty, cut off or refused (UID 2)");
}

TEST(HostileImap, AServerThatStopsAnsweringEndsTheRefreshWithAnErrorAfterOneMessage) {
    ScriptedImapServer server(
        30, [](std::int64_t uid) { return uid == 30 ? FetchAnswer::message : FetchAnswer::silent; });
    MailTransportOptions options;
    // One second per message keeps the test short, since the server never answers for UID 29.
    options.messageTimeoutSeconds = 1;
    const Refresh done = refresh(server, 30, options);
    EXPECT_EQ(uidsOf(done.result.messages), (std::vector<std::int64_t>{30}));
    ASSERT_TRUE(done.result.error);
    EXPECT_TRUE(done.result.error->starts_with("The mail server did not answer in time (FETCH UID=29)"))
        << *done.result.error;
    // The two fetches are UID 30 and UID 29. Going on after the first timeout would wait another
    // second for each of the 28 messages left.
    EXPECT_EQ(server.count("UID FETCH"), 2);
}

TEST(HostileImap, OneTimeBoundCoversTheWholeRefresh) {
    // Every message comes, but slowly: the refresh ends at its own bound, not at 30 times a message's.
    ScriptedImapServer server(
        30, [](std::int64_t) { return FetchAnswer::slow; }, 400);
    MailTransportOptions options;
    // Only the bound on the whole operation is lowered, so the error below cannot come from a
    // shortened limit on one message.
    options.imapOperationTimeoutSeconds = 1;
    const Refresh done = refresh(server, 30, options);
    ASSERT_TRUE(done.result.error);
    // How many messages fit into the second depends on the machine, so the test asks only for
    // fewer than 30.
    EXPECT_LT(done.result.messages.size(), 30u);
    EXPECT_LT(server.count("UID FETCH"), 30);
}

TEST(HostileImap, AnInboxOf40000MessagesGivesTheNewestWithoutSearchingThemAll) {
    ScriptedImapServer server(40000);
    const Refresh done = refresh(server, 5);
    // The streamed text is evaluated only when the assertion fails, which is when error holds a
    // value, so the dereference never meets an empty optional.
    ASSERT_FALSE(done.result.error) << *done.result.error;
    EXPECT_EQ(uidsOf(done.result.messages), (std::vector<std::int64_t>{40000, 39999, 39998, 39997, 39996}));
    EXPECT_EQ(done.result.messages[0].subject, "Message 40000");
    EXPECT_EQ(server.count("UID SEARCH ALL"), 0);
    // A command that listed thousands of UIDs would run far past 200 characters, so the bound
    // shows that the request does not grow with the mailbox.
    for (const std::string& command : server.commands())
        EXPECT_LT(command.size(), 200u) << command.substr(0, 200);
    EXPECT_EQ(done.log[1], "[MAIL] INBOX holds 40000 messages");
    EXPECT_EQ(done.log[2], "[MAIL] SEARCH returned 5 UIDs");
}

TEST(HostileImap, EmptyAndCutOffMessagesAreCountedInTheLog) {
    // UIDs 1 and 4 come whole, UID 2 comes empty and UID 3 cut off, which gives the two parsed and
    // two counted in the last log line.
    ScriptedImapServer server(4, [](std::int64_t uid) {
        return uid == 2 ? FetchAnswer::nothing : uid == 3 ? FetchAnswer::cutOff : FetchAnswer::message;
    });
    const Refresh done = refresh(server, 30);
    // Unlike a message over the size limit, an empty or cut-off one sets no error; the closing log
    // line is where it is reported.
    EXPECT_FALSE(done.result.error) << *done.result.error;
    EXPECT_EQ(uidsOf(done.result.messages), (std::vector<std::int64_t>{4, 1}));
    EXPECT_EQ(done.log.back(), "[MAIL] Done: 2 messages parsed, 2 empty, cut off or refused (UID 2,3)");
}

TEST(HostileImap, AStatusCountThatDoesNotFitTheMailboxFallsBackToSearchingItAll) {
    // Stale or lying (1000 for 40), refused, and smaller than the mailbox (a range wider than needed).
    const std::pair<std::optional<std::int64_t>, int> cases[] = {{1000, 1}, {std::nullopt, 1}, {3, 0}};
    for (const auto& [status, searchesOfAll] : cases) {
        // A new server for each case starts the command count at zero.
        ScriptedImapServer server(40);
        server.answerStatus(status);
        const Refresh done = refresh(server, 5);
        ASSERT_FALSE(done.result.error) << *done.result.error;
        EXPECT_EQ(uidsOf(done.result.messages), (std::vector<std::int64_t>{40, 39, 38, 37, 36}));
        // A count of 1000, or none at all, costs one full search. With a count of 3 the first
        // search already finds the newest five, so no full search follows.
        EXPECT_EQ(server.count("UID SEARCH ALL"), searchesOfAll);
    }
}

TEST(HostileImap, AFetchAnsweredWithAnotherUidIsNotTakenAsTheOneAskedFor) {
    ScriptedImapServer server(
        3, [](std::int64_t uid) { return uid == 2 ? FetchAnswer::otherUid : FetchAnswer::message; });
    // Puts two numbers that can be no UID into the search answer, beside the real 1, 2 and 3.
    server.addToSearchAnswers("0 -3");
    const Refresh done = refresh(server, 30);
    EXPECT_FALSE(done.result.error) << *done.result.error;
    EXPECT_EQ(uidsOf(done.result.messages), (std::vector<std::int64_t>{3, 1}));
    // The subject shows that the content under UID 1 is its own and was not shifted by the refused
    // answer before it.
    EXPECT_EQ(done.result.messages[1].subject, "Message 1");
    EXPECT_NE(std::find(done.log.begin(), done.log.end(),
                        "[MAIL] FETCH UID=2 refused: curl: (8) The server answered with UID=102 for UID=2"),
              done.log.end());
    EXPECT_EQ(done.log.back(), "[MAIL] Done: 2 messages parsed, 1 empty, cut off or refused (UID 2)");
    // The numbers below 1 of the SEARCH answer were never asked for.
    EXPECT_EQ(server.count("UID FETCH"), 3);
}

TEST(HostileImap, AFetchAnswerMustNameTheUidAskedForBeforeOrAfterItsLiteral) {
    // 2: no UID at all; 3: another UID after the literal; 4: the right UID after the literal.
    ScriptedImapServer server(4, [](std::int64_t uid) {
        // UID 4 is accepted although its number comes only after the literal, so the client has to
        // read the answer to its end before it judges it.
        return uid == 2   ? FetchAnswer::noUid
               : uid == 3 ? FetchAnswer::otherUidAfterLiteral
               : uid == 4 ? FetchAnswer::uidAfterLiteral
                          : FetchAnswer::message;
    });
    const Refresh done = refresh(server, 30);
    EXPECT_FALSE(done.result.error) << *done.result.error;
    EXPECT_EQ(uidsOf(done.result.messages), (std::vector<std::int64_t>{4, 1}));
    EXPECT_EQ(done.result.messages[0].subject, "Message 4");
    for (const char* line :
         {"[MAIL] FETCH UID=2 refused: curl: (8) The server's answer for UID=2 names no UID",
          "[MAIL] FETCH UID=3 refused: curl: (8) The server answered with UID=103 for UID=3"})
        EXPECT_NE(std::find(done.log.begin(), done.log.end(), line), done.log.end()) << line;
    EXPECT_EQ(done.log.back(), "[MAIL] Done: 2 messages parsed, 2 empty, cut off or refused (UID 2,3)");
}

TEST(HostileImap, ASearchAnswerInLowerCaseIsAnAnswer) {
    ScriptedImapServer server(3);
    server.answerSearchInLowerCase();
    server.answerStatus(std::nullopt); // the search alone finds the messages
    const Refresh done = refresh(server, 30);
    EXPECT_FALSE(done.result.error) << *done.result.error;
    EXPECT_EQ(uidsOf(done.result.messages), (std::vector<std::int64_t>{3, 2, 1}));
    // The parser is also called directly, with mixed case and two answer lines; the numbers of
    // both are joined in the order they arrive.
    EXPECT_EQ(parseSearchResponse("* search 4 7\r\n* Search 9\r\n"), (std::vector<std::int64_t>{4, 7, 9}));
}

TEST(HostileImap, AnAnswerOfAbsurdSizeToACommandIsRefused) {
    ScriptedImapServer server(1, [](std::int64_t) { return FetchAnswer::hugeLiteral; });
    // Uses the session without IMAPClient, so the reply itself can be checked before it becomes a
    // log line or a result.
    MailSession session(MailProtocol::imap, MailServer{"127.0.0.1", server.port(), "tester", "secret"});
    const MailReply reply = session.fetchMessage("INBOX", 1);
    EXPECT_TRUE(reply.tooLarge());
    // A refused message leaves no partial output, so a caller cannot mistake a beginning for the
    // whole message.
    EXPECT_TRUE(reply.output.empty());
    EXPECT_EQ(reply.error, "curl: (63) The message is larger than 50 MB and was refused");
}

} // namespace
} // namespace tolvarine
