// Pictures of the chat panel for a person to look at: the introduction, an answer arriving and an answer
// with code, light and dark, against the loopback server.
//   chat_panel_screenshots OUTPUT_FOLDER

#include "AssistantTestSupport.h"
#include "TestSupport.h"
#include "assistant/ChatConversation.h"
#include "assistant/ClaudeChatView.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <cstdio>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

void save(QWidget& widget, const QString& folder, const QString& name) {
    QApplication::processEvents();
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    std::printf("%s/%s.png\n", qPrintable(folder), qPrintable(name));
}

} // namespace

int main(int argc, char** argv) {
    usePrivateHome();
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    const std::string answer =
        "Here is a loop that adds the numbers from 1 to 10:\n\n```tolvarine\n"
        "// Sum of the first ten numbers\nVar total As Integer = 0\nFor i = 1 To 10\n    total = total + i\n"
        "End For\nPrint \"Total: \" + total.ToString()\n```\n\nRun it with Ctrl+R.";
    for (bool dark : {false, true}) {
        theme::apply(app, dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        TestCertificate certificate;
        HttpServer server(&certificate);
        AssistantWindow window(server, certificate);
        ClaudeChatView view(*window.state);
        view.resize(560, 420);
        view.show();
        save(view, folder, QStringLiteral("chat-intro") + suffix);

        server.answer(slowStream({std::string(700, ' '), std::string(900, ' '), answer}, 400));
        view.inputField().setText(QStringLiteral("Add the numbers from 1 to 10"));
        view.sendMessage();
        waitUntil([&] { return window.state->chatStreamProgress() > 1024; });
        save(view, folder, QStringLiteral("chat-streaming") + suffix);
        window.waitUntilIdle();
        window.state->stopChat();
        // The answer as it would read without the padding the stream used to show progress.
        std::vector<ChatMessage> messages = window.state->chatMessages();
        messages.back().content = QString::fromStdString(answer);
        window.state->setChatMessages(messages);
        view.inputField().setText(QStringLiteral("Now only even numbers"));
        save(view, folder, QStringLiteral("chat-answer") + suffix);
    }
    return 0;
}
