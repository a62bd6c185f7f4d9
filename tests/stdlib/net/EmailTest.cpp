// The Email module's mailbox reading against a scripted IMAP server on 127.0.0.1 that misbehaves: what a
// program gets back is the newest messages, an error text, or a message with empty texts, never an empty
// success that hides a failure. (The well-behaved paths run against Dovecot in the program tables.)

#include "NetRun.h"
#include "ScriptedImapServer.h"

#include <gtest/gtest.h>

namespace tolvarine {
namespace {

using namespace testing;

std::string fetchProgram(const ScriptedImapServer& server, const std::string& call) {
    return "Var imap As Object = Email.IMAP(\"127.0.0.1\", " + std::to_string(server.port()) +
           ", \"tester\", \"secret\")\n"
           "Var mails As Object = " +
           call +
           "\n"
           "If TypeOf(mails) = \"String\" Then\n  Print mails\nElse\n"
           "  For Each m In mails\n    Print m.UID + \" | \" + m.Subject + \" | \" + m.Body\n  Next\nEnd "
           "If\n";
}

TEST(EmailModule, FetchFromAnInboxOf40000MessagesGivesTheNewest) {
    ScriptedImapServer server(40000);
    SettingsHost host;
    EXPECT_EQ(runProgramWith(fetchProgram(server, "imap.Fetch(3)"), host).output,
              "39998 | Message 39998 | Body of message 39998.\n"
              "39999 | Message 39999 | Body of message 39999.\n"
              "40000 | Message 40000 | Body of message 40000.\n");
    EXPECT_EQ(server.count("UID SEARCH ALL"), 0);
}

TEST(EmailModule, EmptyAndCutOffMessagesComeBackWithEmptyTexts) {
    ScriptedImapServer server(4, [](std::int64_t uid) {
        return uid == 2 ? FetchAnswer::nothing : uid == 3 ? FetchAnswer::cutOff : FetchAnswer::message;
    });
    SettingsHost host;
    EXPECT_EQ(runProgramWith(fetchProgram(server, "imap.Fetch()"), host).output,
              "1 | Message 1 | Body of message 1.\n"
              "2 |  | \n"
              "3 |  | \n"
              "4 | Message 4 | Body of message 4.\n");
}

// One message the transport refuses (over 50 MB, or answered as another UID) is a mail with its UID and
// empty texts beside the others, as a cut-off one is.
TEST(EmailModule, ARefusedMessageComesBackWithEmptyTextsBesideTheOthers) {
    ScriptedImapServer server(4, [](std::int64_t uid) {
        return uid == 2 ? FetchAnswer::hugeLiteral : uid == 3 ? FetchAnswer::otherUid : FetchAnswer::message;
    });
    SettingsHost host;
    EXPECT_EQ(runProgramWith(fetchProgram(server, "imap.Fetch(5)"), host).output,
              "1 | Message 1 | Body of message 1.\n"
              "2 |  | \n"
              "3 |  | \n"
              "4 | Message 4 | Body of message 4.\n");
}

TEST(EmailModule, TheNewestComeWhateverStatusSaysAndNoUidBelowOneIsFetched) {
    ScriptedImapServer server(40);
    server.answerStatus(1000);
    server.addToSearchAnswers("0 -3");
    SettingsHost host;
    EXPECT_EQ(runProgramWith(fetchProgram(server, "imap.Fetch(3)"), host).output,
              "38 | Message 38 | Body of message 38.\n"
              "39 | Message 39 | Body of message 39.\n"
              "40 | Message 40 | Body of message 40.\n");
    server.answerStatus(std::nullopt);
    EXPECT_EQ(runProgramWith(fetchProgram(server, "imap.Fetch(1)") + "Print imap.FetchUnread().Count\n", host).output,
              "40 | Message 40 | Body of message 40.\n0\n");
    EXPECT_EQ(server.count("UID FETCH"), 4);
}

TEST(EmailModule, AFailedSearchIsAnErrorNotAnEmptyInbox) {
    // Nothing listens on the port once the server is gone.
    int port = 0;
    {
        ScriptedImapServer gone(1);
        port = gone.port();
    }
    SettingsHost host;
    const std::string output = runProgramWith("Print Email.IMAP(\"127.0.0.1\", " + std::to_string(port) +
                                                  ", \"tester\", \"secret\").FetchUnread()\n",
                                              host)
                                   .output;
    EXPECT_TRUE(output.starts_with("[Error: IMAP connection failed (exit 7): curl: (7) ")) << output;
}

} // namespace
} // namespace tolvarine
