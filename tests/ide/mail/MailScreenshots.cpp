// Not a test: pictures of the mail column (unread, read, an open row with its detail, a failed sent mail),
// its no-settings and error states, both reader windows and a message too large to show formatted, for a
// person to look at. Run under Xvfb:
//   xvfb-run -a build/bin/mail_screenshots OUTPUT_FOLDER [HOST PORT USER PASSWORD]
// With an account, the last picture is the column after a real fetch from that server (the test
// Dovecot started by hand, say).

#include "MailViewsTestSupport.h"
#include "ScreenshotSupport.h"
#include "ide/mail/MailInboxView.h"
#include "ide/mail/MailListView.h"
#include "ide/mail/MailReaderWindow.h"

#include <cstdio>

using namespace tolvarine;
using namespace tolvarine::testing;

int main(int argc, char** argv) {
    return runScreenshots(argc, argv, "mail_screenshots", [&](const Appearance& look) {
        // The light appearance only, with names as they have always been: "column-rows.png".
        if (look.dark) return true;
        auto file = [&](const char* stem) {
            return look.folder + QLatin1Char('/') + QLatin1String(stem) + QStringLiteral(".png");
        };
        bool ok = true;
        MailViewsWindow window;
        AppState& state = *window.state;
        state.project().setProjectURL(window.dir.filePath(QStringLiteral("Demo.tolvarine")));
        MailInboxView column(state.mail());
        column.resize(300, 760);
        column.show();
        ok &= saveGrab(column, file("column-no-settings"));

        window.settings->setImapHost(QStringLiteral("127.0.0.1"));
        storeMessages(state, 6);
        std::vector<MailMessage> inbox = listMessages(6);
        inbox[0].from = "\"Lee, Ann\" <ann@example.org>";
        inbox[0].subject = "Lunch on Friday? The new place by the river has a garden";
        inbox[1].from = "Bob Stone <bob@example.org>";
        inbox[1].attachmentCount = 2;
        inbox[2].from = "carla@example.org";
        inbox[3].from = "<noreply@service.example>";
        inbox[3].subject.clear();
        state.mail().setInboxMessages(inbox);
        state.mail().setReadInboxUIDs({4, 3, 1});
        state.mail().setOutboxMessages({sentMail(2, false), sentMail(1, true)});
        state.mail().setReadOutboxIDs({1});
        state.mail().setMailLastRefresh(QDateTime::currentDateTime());
        ok &= saveGrab(column, file("column-rows"));

        state.mail().toggleInboxSelection(5);
        state.mail().toggleOutboxSelection(2);
        ok &= saveGrab(column, file("column-open-rows"));

        state.mail().setMailError(
            QStringLiteral("IMAP connection failed (exit 67): curl: (67) Login denied"));
        ok &= saveGrab(column, file("column-error"));
        state.mail().setMailError(QString());
        state.mail().setInboxMessages({});
        state.mail().setIsLoadingMail(true);
        ok &= saveGrab(column, file("column-loading"));

        MailMessage message = wholeMessage(42);
        message.from = "\"Lee, Ann\" <ann@example.org>";
        message.cc = "team@example.org, Bob Stone <bob@example.org>";
        message.attachmentCount = 2;
        message.subject = "Lunch on Friday? The new place by the river has a garden";
        message.html = "<html><body><h2>Hello!</h2><p>Shall we try the <b>new place</b> by the river?</p>"
                       "<blockquote>Last time was great.</blockquote><p><a "
                       "href=\"https://example.org/menu\">The menu</a></p>"
                       "<img src=\"https://tracker.example/pixel.gif\"></body></html>";
        MailReaderWindow* reader = openMailReaderWindow(std::make_shared<const MailMessage>(message));
        ok &= saveGrab(*reader, file("reader-mail"));
        reader->switchTab(MailReaderWindow::sourceTab);
        ok &= saveGrab(*reader, file("reader-source"));
        MailReaderWindow* sent = openOutboxReaderWindow(std::make_shared<const OutgoingMail>(sentMail(7, false)));
        ok &= saveGrab(*sent, file("reader-outbox"));
        // A message too large to show formatted: the note saying so, then its text plainly.
        MailMessage large = wholeMessage(43);
        large.subject = "The yearly report, every line of it";
        large.html.clear();
        std::string report;
        for (int line = 1; report.size() < 1'200'000; ++line)
            report += "Line " + std::to_string(line) + " of the yearly report: the numbers of the week follow.\r\n";
        setBody(large, std::move(report));
        ok &= saveGrab(*openMailReaderWindow(std::make_shared<const MailMessage>(large)), file("reader-large"));
        if (argc > 5) {
            MailViewsWindow live;
            live.state->project().setProjectURL(live.dir.filePath(QStringLiteral("Live.tolvarine")));
            live.settings->setImapHost(QString::fromLocal8Bit(argv[2]));
            live.settings->setImapPort(QString::fromLocal8Bit(argv[3]).toInt());
            live.settings->setImapUser(QString::fromLocal8Bit(argv[4]));
            live.settings->setImapPassword(QString::fromLocal8Bit(argv[5]));
            MailInboxView liveColumn(live.state->mail());
            liveColumn.resize(300, 760);
            liveColumn.show();
            live.state->mail().fetchMail();
            waitUntil([&] { return !live.state->mail().isLoadingMail(); }, 60000);
            if (!live.state->mail().inboxMessages().empty())
                live.state->mail().toggleInboxSelection(live.state->mail().inboxMessages().front().uid);
            std::printf("fetched %zu, error: %s\n", live.state->mail().inboxMessages().size(),
                        qPrintable(live.state->mail().mailError()));
            ok &= saveGrab(liveColumn, file("column-live"));
        }
        return ok;
    });
}
