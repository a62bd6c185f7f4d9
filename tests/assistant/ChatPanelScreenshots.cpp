// Pictures of the chat panel for a person to look at: the introduction, an answer arriving, an answer
// with code and one whose connection dropped inside its code, light and dark, against the loopback server.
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
        ClaudeChatView view(window.state->chat());
        view.resize(560, 420);
        view.show();
        ok &= saveGrab(view, look.file(QStringLiteral("chat-intro")));

        server.answer(slowStream({answer.substr(0, 90), answer.substr(90, 60), answer.substr(150)}, 400));
        view.inputField().setText(QStringLiteral("Add the numbers from 1 to 10"));
        view.sendMessage();
        waitUntil([&] { return window.state->chat().chatStreamProgress() > 90; });
        ok &= saveGrab(view, look.file(QStringLiteral("chat-streaming")));
        window.waitUntilIdle();
        view.inputField().setText(QStringLiteral("Now only even numbers"));
        ok &= saveGrab(view, look.file(QStringLiteral("chat-answer")));

        // An answer whose connection drops inside its code block.
        const std::string cut = eventStream({"Only the even ones:\n\n```tolvarine\nFor i = 2 To 10\n    If i Mod 2"}, false);
        HttpReply dropped;
        dropped.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(cut.size() + 80) + "\r\n\r\n" + cut;
        server.answer(dropped);
        view.sendMessage();
        window.waitUntilIdle();
        ok &= saveGrab(view, look.file(QStringLiteral("chat-failed")));
        return ok;
    });
}
