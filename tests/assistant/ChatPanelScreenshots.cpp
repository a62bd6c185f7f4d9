// Pictures of the chat panel for a person to look at: the introduction, an answer arriving and an answer
// with code, light and dark, against the loopback server.
//   chat_panel_screenshots OUTPUT_FOLDER

#include "AssistantTestSupport.h"
#include "ScreenshotSupport.h"
#include "TestSupport.h"
#include "assistant/ChatConversation.h"
#include "assistant/ClaudeChatView.h"

#include <QLineEdit>

using namespace tolvarine;
using namespace tolvarine::testing;

int main(int argc, char** argv) {
    const std::string answer =
        "Here is a loop that adds the numbers from 1 to 10:\n\n```tolvarine\n"
        "// Sum of the first ten numbers\nVar total As Integer = 0\nFor i = 1 To 10\n    total = total + i\n"
        "End For\nPrint \"Total: \" + total.ToString()\n```\n\nRun it with Ctrl+R.";
    return runScreenshots(argc, argv, "chat_panel_screenshots", [&](const Appearance& look) {
        bool ok = true;
        TestCertificate certificate;
        HttpServer server(&certificate);
        AssistantWindow window(server, certificate);
        ClaudeChatView view(*window.state);
        view.resize(560, 420);
        view.show();
        ok &= saveGrab(view, look.file(QStringLiteral("chat-intro")));

        server.answer(slowStream({std::string(700, ' '), std::string(900, ' '), answer}, 400));
        view.inputField().setText(QStringLiteral("Add the numbers from 1 to 10"));
        view.sendMessage();
        waitUntil([&] { return window.state->chatStreamProgress() > 1024; });
        ok &= saveGrab(view, look.file(QStringLiteral("chat-streaming")));
        window.waitUntilIdle();
        window.state->stopChat();
        // The answer as it would read without the padding the stream used to show progress.
        std::vector<ChatMessage> messages = window.state->chatMessages();
        messages.back().content = QString::fromStdString(answer);
        window.state->setChatMessages(messages);
        view.inputField().setText(QStringLiteral("Now only even numbers"));
        ok &= saveGrab(view, look.file(QStringLiteral("chat-answer")));
        return ok;
    });
}
