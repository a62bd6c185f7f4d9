// The conversation on a window's state against the loopback server: history, notices, errors, the
// repair loop and where the code goes.

#include "AssistantTestSupport.h"
#include "TestSupport.h"
#include "assistant/ChatConversation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>

namespace tolvarine::testing {
namespace {

// Parses and has none of the common mistakes, so it goes into the editor without a correction
// request. It has no line end at its end, just as extraction returns it.
const std::string kGoodCode = "Var total As Integer = 0\nPrint total";
// Built from the constant above, which works because constants of one file are initialized in
// order. With text before and after the block, a test can tell the message from the code.
const std::string kAnswerWithCode = "Here you are:\n```tolvarine\n" + kGoodCode + "\n```\nEnjoy.";

// Flattens the messages of a request to "role:content" strings, so that one comparison covers
// order, roles and text.
std::vector<std::string> roles(const HttpExchange& exchange) {
    std::vector<std::string> result;
    const nlohmann::json body = nlohmann::json::parse(exchange.body);
    for (const auto& message : body["messages"])
        result.push_back(message["role"].get<std::string>() + ":" + message["content"].get<std::string>());
    return result;
}

// The last message is what the request asks; for an automatic request it is the correction text.
std::string lastQuestion(const HttpExchange& exchange) {
    return nlohmann::json::parse(exchange.body)["messages"].back()["content"].get<std::string>();
}

// Each test drives a complete window state against its own server. Most send a question, wait
// until the window is idle and then compare four places: the messages, the editor, the files on
// disk and the requests that the server recorded.
class ConversationTest : public ::testing::Test {
protected:
    TestCertificate certificate;
    HttpServer server{&certificate};
    // Built from the server and the certificate, so it has to be declared after both; the two
    // references below point into it and come last for the same reason.
    AssistantWindow window{server, certificate};
    AppState& state = *window.state;
    ChatState& chat = state.chat();

    // Returns a marker text for a tab that isn't open, so that a missing tab differs from an empty
    // one.
    QString tabContent(const QString& name) {
        for (const EditorTab& tab : state.openTabs())
            if (tab.fileName == name) return tab.content;
        return QStringLiteral("<no tab>");
    }
    // Gives false for a missing tab as well, so a false result alone doesn't show that the tab is
    // open.
    bool tabModified(const QString& name) {
        for (const EditorTab& tab : state.openTabs())
            if (tab.fileName == name) return tab.isModified;
        return false;
    }
    // Works on a copy of the project's configuration and hands it back, which is needed before the
    // first question for claude.log to be readable later.
    void enableLog() {
        ProjectConfig config = state.project().projectConfig();
        config.settings.enableClaudeLog = true;
        state.project().setProjectConfig(config);
    }
    QString claudeLog() { return readText(window.project + QStringLiteral("/Project-Logs/claude.log")); }
};

TEST_F(ConversationTest, WithoutAUsableKeyOnlyANoticeIsAdded) {
    // An empty key and a stored one that yields no usable key must lead to the same notice.
    for (const QString& key : {QString(), QStringLiteral("ENC:00ff")}) {
        // Removes the notice of the round before, so that the count of one below holds for both.
        chat.setChatMessages({});
        window.settings->setApiKey(key);
        // False means that nothing was started. The question isn't kept either: the single message
        // is the notice.
        EXPECT_FALSE(sendChatMessage(chat, QStringLiteral("Hello"), false));
        ASSERT_EQ(chat.chatMessages().size(), 1u);
        EXPECT_EQ(chat.chatMessages()[0].role, ChatMessageRole::assistant);
        EXPECT_EQ(chat.chatMessages()[0].kind, ChatMessageKind::notice);
        EXPECT_EQ(
            chat.chatMessages()[0].content,
            QStringLiteral("No API key configured. Open Settings (Ctrl+,) to add your Anthropic API key."));
        EXPECT_FALSE(chat.isChatLoading());
    }
    EXPECT_TRUE(server.requests().empty());
}

// The full path of a successful answer: question, stream, message, code in the tab, and the file
// on disk after saving. Receiving code changes the tab alone.
TEST_F(ConversationTest, AnAnswerWithCodeGoesIntoTheEditorAsAnUnsavedEdit) {
    enableLog();
    // The second piece begins inside the code block, so the code is complete only once both have
    // been joined.
    server.answer(streamReply(eventStream({"Here you are:\n```tolvarine\nVar total As Integer = 0\n", "Print total\n```\nEnjoy."})));
    std::vector<std::int64_t> progress;
    QObject::connect(&chat, &ChatState::chatChanged, [&] {
        // Progress returns to 0 when the answer is done; leaving zeros out makes the last entry
        // the final length.
        if (chat.chatStreamProgress() > 0) progress.push_back(chat.chatStreamProgress());
    });
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Sum it"), false));
    EXPECT_TRUE(chat.isChatLoading());
    // The question and an empty answer are in the list as soon as the call returns; the stream
    // then fills the second.
    ASSERT_EQ(chat.chatMessages().size(), 2u);
    EXPECT_TRUE(chat.chatMessages()[1].content.isEmpty());
    ASSERT_TRUE(window.waitUntilIdle());

    EXPECT_EQ(window.lastMessage(), QString::fromStdString(kAnswerWithCode));
    EXPECT_EQ(chat.chatStreamProgress(), 0);
    ASSERT_FALSE(progress.empty());
    // The text is pure ASCII, so its size in bytes equals the number of characters: 74 for the
    // message, of which 36 are code. The log lines below carry the same two numbers.
    EXPECT_EQ(progress.back(), std::int64_t(kAnswerWithCode.size()));
    EXPECT_EQ(state.editor().currentFileContent(), QString::fromStdString(kGoodCode));
    EXPECT_EQ(tabContent(QStringLiteral("Main.code")), QString::fromStdString(kGoodCode));
    EXPECT_TRUE(tabModified(QStringLiteral("Main.code")));
    EXPECT_EQ(readText(window.mainFile), QStringLiteral("Print \"old\"")); // written when the user saves
    ASSERT_TRUE(state.saveFile());
    EXPECT_EQ(readText(window.mainFile), QString::fromStdString(kGoodCode));

    // The request carried the file and the project's other files in its system text.
    const nlohmann::json body = nlohmann::json::parse(server.requests()[0].body);
    // The system text shows the file as it was when the question was sent, before the answer
    // replaced it.
    EXPECT_NE(body["system"].get<std::string>().find("## Current File: Main.code\n```tolvarine\nPrint \"old\"\n```"),
              std::string::npos);
    const QString log = claudeLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[QUESTION] model=claude-test-model | \"Sum it\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("[ANSWER] (%1 chars)").arg(kAnswerWithCode.size())));
    EXPECT_TRUE(log.contains(QStringLiteral("[INSERT] %1 chars, success=true").arg(kGoodCode.size())));
}

TEST_F(ConversationTest, TheWholeHistoryGoesAlong) {
    // Set once and used for both questions, since the server repeats its answer until it is given
    // another.
    server.answer(streamReply(eventStream({"Just words."})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("One"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Two"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    const std::vector<HttpExchange> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request repeats the first question and its answer before the new question,
    // because each request has to carry the conversation itself.
    EXPECT_EQ(roles(requests[1]),
              (std::vector<std::string>{"user:One", "assistant:Just words.", "user:Two"}));
    EXPECT_EQ(state.editor().currentFileContent(),
              QStringLiteral("Print \"old\"")); // no code, nothing inserted
}

// Covers a failure before any text, where the error is the whole message, and one after a complete
// code block, where the error is appended.
TEST_F(ConversationTest, ErrorsBecomeTheAnswerAndHandNothingOver) {
    enableLog();
    HttpReply refused;
    refused.status = 401;
    refused.body = R"({"error":{"message":"invalid x-api-key"}})";
    server.answer(refused);
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Hi"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    // The same description goes to three places: the message, the application's log and the
    // assistant's log.
    EXPECT_EQ(window.lastMessage(), QStringLiteral("[ERROR] API error 401: invalid x-api-key"));
    EXPECT_TRUE(readText(window.project + QStringLiteral("/Project-Logs/app.log"))
                    .contains(QStringLiteral("[ERROR] Claude API error: API error 401: invalid x-api-key")));
    EXPECT_TRUE(claudeLog().contains(QStringLiteral("[ERROR] \"API error 401: invalid x-api-key\"")));
    EXPECT_EQ(chat.chatMessages().back().kind, ChatMessageKind::unfinished);

    // Text already received stays in front; its code is not inserted by itself.
    const std::string body = eventStream({kAnswerWithCode}, false);
    HttpReply cut;
    // Announces 100 bytes more than it sends, so the answer fails although its text is complete.
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 100) + "\r\n\r\n" + body;
    server.answer(cut);
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Again"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    EXPECT_EQ(window.lastMessage(), QString::fromStdString(kAnswerWithCode) +
                                        QStringLiteral("\n\n[ERROR] The network connection was lost."));
    // What the model is shown later is the text without the error line, unlike what the user sees.
    EXPECT_EQ(modelText(chat.chatMessages().back()), QString::fromStdString(kAnswerWithCode));
    // The block is closed and would parse, so it is the failure alone that keeps it out of the
    // editor.
    EXPECT_EQ(state.editor().currentFileContent(), QStringLiteral("Print \"old\""));
    // One request for each question: a failed answer starts no correction.
    EXPECT_EQ(server.requests().size(), 2u);
}

// The connection drops, or the body ends without the end event, inside a code block: the message says so,
// and nothing of it is inserted, checked or sent back for repair.
TEST_F(ConversationTest, AnAnswerCutInsideACodeBlockIsNeverCode) {
    // The open If would bring a correction request and an error marker if this code were checked
    // like that of a finished answer.
    const std::string body = eventStream({"Sure:\n```tolvarine\nVar x As Integer = 1\nIf x > 0 Then\n"}, false);
    HttpReply dropped;
    dropped.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size() + 100) + "\r\n\r\n" + body;
    HttpReply closed;
    closed.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
    for (const auto& [reply, why] : {std::pair{dropped, "The network connection was lost."},
                                     std::pair{closed, ClaudeService::kCutOffDescription}}) {
        // Both rounds start with an empty conversation, while the server's list of requests goes
        // on growing; hence the count taken below.
        chat.clearChat();
        const std::size_t before = server.requests().size();
        server.answer(reply);
        ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Check x"), false));
        ASSERT_TRUE(window.waitUntilIdle());
        const ChatMessage& answer = chat.chatMessages().back();
        EXPECT_EQ(answer.kind, ChatMessageKind::unfinished);
        // Of the three line feeds after "Then", the first belongs to the answer and the other two
        // separate the error from it.
        EXPECT_TRUE(answer.content.endsWith(QStringLiteral("If x > 0 Then\n\n\n[ERROR] ") + QLatin1String(why)))
            << answer.content.toStdString();
        // The condition can't come true, so this waits the full 300 ms while anything still
        // pending can run.
        waitUntil([] { return false; }, 300); // a repair would have been sent by now
        EXPECT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(state.editor().currentFileContent(), QStringLiteral("Print \"old\""));
        EXPECT_TRUE(state.program().consoleErrors().empty());
    }
}

// Follows five questions with different ends: a notice, a plain failure, a good answer, a broken
// answer and a good one. The recorded requests show what each leaves behind in the history.
TEST_F(ConversationTest, OnlyRealTurnsGoToTheProvider) {
    window.settings->setApiKey(QString());
    EXPECT_FALSE(sendChatMessage(chat, QStringLiteral("Hello"), false)); // a notice comes first
    window.settings->setApiKey(QStringLiteral("sk-test-key"));
    // The body is empty, so this answer consists of nothing but error text and leaves no assistant
    // turn.
    HttpReply refused;
    refused.status = 500;
    server.answer(refused);
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("One"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    server.answer(streamReply(eventStream({"Answer."})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Two"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    // A stopped answer goes along as far as it came; its failure text never does.
    const std::string cut = eventStream({"Half an "}, false);
    HttpReply dropped;
    dropped.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(cut.size() + 50) + "\r\n\r\n" + cut;
    server.answer(dropped);
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Three"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    server.answer(streamReply(eventStream({"Done."})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Four"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    const std::vector<HttpExchange> requests = server.requests();
    // Five questions but four requests, because the one without a key was not sent.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(roles(requests[0]), (std::vector<std::string>{"user:One"}));
    // With the failed answer left out, two user turns would follow each other; they are joined
    // into one with an empty line between them. The question that met the notice is gone
    // altogether.
    EXPECT_EQ(roles(requests[1]), (std::vector<std::string>{"user:One\n\nTwo"}));
    // The joined turn stays joined in later requests, and the broken answer is present without its
    // error line, so user and assistant alternate throughout.
    EXPECT_EQ(roles(requests[3]), (std::vector<std::string>{"user:One\n\nTwo", "assistant:Answer.", "user:Three",
                                                            "assistant:Half an ", "user:Four"}));
}

// The server gives the same answer each time, so the loop can end only by its bound: one question
// and five corrections make six requests.
TEST_F(ConversationTest, IssueCorrectionsStopAfterFive) {
    // Parses, but names a type the language does not have: five corrections, then the code goes in.
    server.answer(streamReply(eventStream({"```tolvarine\nVar d As Dictionary = {}\n```"})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Make a table"), false));
    // Between two corrections the chat can look idle for a moment, so the number of requests is
    // part of the condition.
    ASSERT_TRUE(waitUntil(
        [&] { return server.requests().size() == 6 && !chat.isChatLoading() && !chat.chatTask(); }));
    const std::vector<HttpExchange> requests = server.requests();
    EXPECT_EQ(lastQuestion(requests[1]),
              "The code has these issues:\nLine 1: 'As Dictionary' doesn't exist. Use 'As Object' for key-value "
              "pairs.\n\nPlease fix ALL issues and provide the COMPLETE corrected code.");
    EXPECT_EQ(chat.chatRetryCount(), 5);
    EXPECT_EQ(state.editor().currentFileContent(), QStringLiteral("Var d As Dictionary = {}"));
    // Six requests with an answer each. No notice is added here, since the code parses and is
    // inserted in spite of its issue.
    EXPECT_EQ(chat.chatMessages().size(), 12u);
    // A new question starts the count again.
    server.answer(streamReply(eventStream({"No code."})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Thanks"), false));
    // Read directly after sending, before the new answer can have been checked.
    EXPECT_EQ(chat.chatRetryCount(), 0);
    ASSERT_TRUE(window.waitUntilIdle());
}

// Code with a common mistake and a syntax error: five automatic requests in all, whatever their kind.
TEST_F(ConversationTest, EveryAutomaticRequestCountsAgainstOneBound) {
    // The first line has an issue and the If is left open, so both kinds of check have something
    // to report. With a count for each kind there could be more than five requests.
    server.answer(streamReply(eventStream({"```tolvarine\ncount += 1\nIf count > 0 Then\n```"})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Count"), false));
    // Thirteen messages are six questions or corrections, six answers and the closing notice.
    ASSERT_TRUE(waitUntil(
        [&] { return chat.chatMessages().size() == 13 && !chat.isChatLoading() && !chat.chatTask(); }));
    ASSERT_TRUE(window.waitUntilIdle());
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(chat.chatRetryCount(), kMaxCorrections);
    EXPECT_EQ(window.lastMessage(), QString::fromLatin1(kCorrectionsStoppedNotice));
}

TEST_F(ConversationTest, SyntaxCorrectionsStopAfterFiveWithANotice) {
    server.answer(streamReply(eventStream({"```tolvarine\nVar x As Integer = 1\nIf x > 0 Then\n    Print x\n```"})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Check x"), false));
    ASSERT_TRUE(waitUntil(
        [&] { return chat.chatMessages().size() == 13 && !chat.isChatLoading() && !chat.chatTask(); }));
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(window.lastMessage(), QString::fromLatin1(kCorrectionsStoppedNotice));
    const std::string correction = lastQuestion(server.requests()[1]);
    // Tests the beginning only, as the number that follows is the parser's.
    EXPECT_EQ(correction.rfind("The code has a syntax error:\nParse Error (line ", 0), 0u) << correction;
    // The question is the user's; the requests that follow are the IDE's own, their excerpts no code.
    EXPECT_EQ(chat.chatMessages()[0].kind, ChatMessageKind::turn);
    // Answers have the odd positions, so the even ones from 2 to 10 are the five corrections.
    for (std::size_t i : {2u, 4u, 6u, 8u, 10u})
        EXPECT_EQ(chat.chatMessages()[i].kind, ChatMessageKind::correction) << i;
    // The code is in the editor although it does not parse, its error listed at its line.
    EXPECT_EQ(state.editor().currentFileContent(),
              QStringLiteral("Var x As Integer = 1\nIf x > 0 Then\n    Print x"));
    // One marker: each check replaces the one before.
    ASSERT_EQ(state.program().consoleErrors().size(), 1u);
    EXPECT_EQ(state.program().consoleErrors().back().fileName, QStringLiteral("Main.code"));
    // The editor has been told to show a line, so the user sees the marker without searching for
    // it.
    EXPECT_TRUE(state.editor().scrollToLine().has_value());
    // An edit elsewhere keeps it; an edit of its line (or an Undo that changes it) takes it away.
    const std::int64_t line = state.program().consoleErrors().back().line;
    QStringList lines = state.editor().currentFileContent().split(QLatin1Char('\n'));
    // A line added at the end leaves the text of the marked line as it was.
    lines.append(QStringLiteral("// note"));
    state.editText(lines.join(QLatin1Char('\n')));
    EXPECT_EQ(state.program().consoleErrors().size(), 1u);
    // Marker lines count from 1 and list positions from 0.
    lines[qsizetype(line - 1)] += QStringLiteral(" // changed");
    state.editText(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(state.program().consoleErrors().empty());
}

// Covers inserting by hand, without a question before it. Code with an issue turns into a
// correction request and stays out of the editor; code that passes is inserted at once.
TEST_F(ConversationTest, InsertChecksTheCodeFirst) {
    // An answer without code, so the loop ends after a single request.
    server.answer(streamReply(eventStream({"Use a loop."})));
    validateAndInsertCode(chat, QStringLiteral("count += 1"));
    ASSERT_TRUE(window.waitUntilIdle());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(lastQuestion(server.requests()[0]).rfind("The code has these issues:\nLine 1: Compound", 0),
              0u);
    EXPECT_EQ(state.editor().currentFileContent(), QStringLiteral("Print \"old\""));

    // Starts from the form view, so that the later check proves that inserting switches to the
    // code view.
    state.editor().setEditorMode(EditorMode::form);
    // Code that parses takes the earlier markers of the file with it, also where its line reads the same.
    state.program().setConsoleErrors(
        {ConsoleError{QUuid::createUuid(), QStringLiteral("old"), 1, QStringLiteral("Main.code")},
         ConsoleError{QUuid::createUuid(), QStringLiteral("other"), 1, QStringLiteral("Other.code")}});
    // Needs no wait: the code passes both checks and is in the editor when the call returns.
    validateAndInsertCode(chat, QStringLiteral("Print \"old\"\nPrint 2"));
    EXPECT_EQ(state.editor().currentFileContent(), QStringLiteral("Print \"old\"\nPrint 2"));
    EXPECT_EQ(state.editor().editorMode(), EditorMode::code);
    ASSERT_EQ(state.program().consoleErrors().size(), 1u);
    EXPECT_EQ(state.program().consoleErrors()[0].fileName, QStringLiteral("Other.code"));
}

// The tab is fixed when the question is sent, not when the answer arrives, since the user may
// change or close tabs in the meantime.
TEST_F(ConversationTest, CodeGoesToTheTabOfTheQuestion) {
    // The 150 ms between pieces leave time to open another tab while the answer is still coming.
    server.answer(slowStream({"```tolvarine\n", "Print 7\n", "```"}, 150));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Seven"), false));
    // The opened file becomes the active tab, so inserting into the current editor would overwrite
    // the wrong file.
    window.openFile(QStringLiteral("Other.code"), QStringLiteral("Print \"other\""));
    ASSERT_TRUE(window.waitUntilIdle());
    EXPECT_EQ(state.editor().currentFileName(), QStringLiteral("Other.code"));
    EXPECT_EQ(state.editor().currentFileContent(), QStringLiteral("Print \"other\""));
    EXPECT_EQ(tabContent(QStringLiteral("Main.code")), QStringLiteral("Print 7"));
    EXPECT_TRUE(tabModified(QStringLiteral("Main.code")));

    // A closed tab takes nothing.
    server.answer(slowStream({"```tolvarine\n", "Print 8\n", "```"}, 150));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Eight"), false));
    // Closes Other.code, the tab this question belongs to. Main.code stays open and must not
    // receive the code in its place.
    ASSERT_TRUE(state.closeTab(*state.activeTabId()));
    ASSERT_TRUE(window.waitUntilIdle());
    for (const EditorTab& tab : state.openTabs())
        EXPECT_FALSE(tab.content.contains(QStringLiteral("Print 8"))) << tab.fileName.toStdString();
}

// With this target the inserted code is saved as well, provided that the tab has no unsaved edits.
// Both questions use the same target, so the edit between them makes the difference.
TEST_F(ConversationTest, AMailFileIsWrittenWhileItHasNoEdits) {
    window.openFile(QStringLiteral("20250101_120000.code"), QStringLiteral("// header"));
    const QString path = window.project + QStringLiteral("/20250101_120000.code");
    const ChatTarget target{state.activeTabId(), true};
    server.answer(streamReply(eventStream({"```tolvarine\nPrint 1\n```"})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("From mail"), false, target));
    ASSERT_TRUE(window.waitUntilIdle());
    EXPECT_EQ(readText(path), QStringLiteral("Print 1"));
    // Written and unmodified: tab and file agree, which is what lets a later answer be saved too.
    EXPECT_FALSE(tabModified(QStringLiteral("20250101_120000.code")));
    EXPECT_FALSE(state.editor().isModified());

    // Once the user edited it, it is the user's file.
    state.editText(QStringLiteral("Print 1 // mine"));
    server.answer(streamReply(eventStream({"```tolvarine\nPrint 2\n```"})));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("From mail again"), false, target));
    ASSERT_TRUE(window.waitUntilIdle());
    // The new code still replaces the text in the tab; what is held back is the write to disk.
    EXPECT_EQ(state.editor().currentFileContent(), QStringLiteral("Print 2"));
    EXPECT_EQ(readText(path), QStringLiteral("Print 1"));
    EXPECT_TRUE(state.editor().isModified());
}

// The first stream must lose its hold on the conversation at once: its later pieces may neither
// extend its message nor reach the new one or the editor.
TEST_F(ConversationTest, ANewQuestionEndsTheAnswerUnderWay) {
    // Shared with the handler, which holds its own copy of the pointer, so the counter lives as
    // long as the handler does.
    auto answered = std::make_shared<std::atomic<int>>(0);
    server.respond([answered](const HttpExchange&) {
        // The second piece is a complete code block that parses. It arrives 400 ms after the
        // first, by which time the new question has taken over.
        if ((*answered)++ == 0) return slowStream({"Partial ", "```tolvarine\nPrint 1\n```", " never"}, 400);
        return streamReply(eventStream({"Second answer."}));
    });
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("First"), false));
    // Waits for the first piece, so that there is a partial answer to keep.
    ASSERT_TRUE(waitUntil([&] { return chat.chatStreamProgress() > 0; }));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Second"), false));
    ASSERT_TRUE(window.waitUntilIdle());
    waitUntil([] { return false; }, 1500); // long enough for the first stream to have ended
    const std::vector<ChatMessage>& messages = chat.chatMessages();
    ASSERT_EQ(messages.size(), 4u);
    // Just the piece received before the second question; the code block that followed was
    // dropped.
    EXPECT_EQ(messages[1].content, QStringLiteral("Partial "));
    EXPECT_EQ(messages[3].content, QStringLiteral("Second answer."));
    EXPECT_FALSE(chat.isChatLoading());
    EXPECT_EQ(state.editor().currentFileContent(), QStringLiteral("Print \"old\""));
}

// Both calls end the stream early and differ in what stays: after a stop the text is kept and
// logged, after a clear there is neither message nor log entry.
TEST_F(ConversationTest, StopKeepsThePartialAnswerAndClearKeepsNothing) {
    enableLog();
    // The first piece already holds a whole block of valid code, so the test shows that a stopped
    // answer isn't inserted even when its code is complete.
    server.answer(slowStream({"```tolvarine\nPrint 5\n```", " and more"}, 400));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Five"), false));
    ASSERT_TRUE(waitUntil([&] { return chat.chatStreamProgress() > 0; }));
    chat.stopChat();
    // No wait in between: stopping takes effect before the call returns.
    EXPECT_FALSE(chat.isChatLoading());
    EXPECT_EQ(window.lastMessage(), QStringLiteral("```tolvarine\nPrint 5\n```"));
    EXPECT_EQ(chat.chatMessages().back().kind, ChatMessageKind::unfinished);
    EXPECT_EQ(state.editor().currentFileContent(),
              QStringLiteral("Print \"old\"")); // cut short: nothing handed over
    EXPECT_TRUE(claudeLog().contains(QStringLiteral("[ANSWER]")));

    server.answer(slowStream({"Late ", "text"}, 400));
    ASSERT_TRUE(sendChatMessage(chat, QStringLiteral("Again"), false));
    ASSERT_TRUE(waitUntil([&] { return chat.chatStreamProgress() > 0; }));
    chat.clearChat();
    EXPECT_TRUE(chat.chatMessages().empty());
    EXPECT_FALSE(chat.isChatLoading());
    // Longer than the 400 ms gap, so a late piece would have arrived by now and brought a message
    // back.
    waitUntil([] { return false; }, 1000);
    EXPECT_TRUE(chat.chatMessages().empty());
    // The one entry is from the stopped answer; the cleared one added none.
    EXPECT_EQ(claudeLog().count(QStringLiteral("[ANSWER]")), 1);
}

} // namespace
} // namespace tolvarine::testing
