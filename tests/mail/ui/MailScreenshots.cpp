// Not a test: pictures of the mail column (unread, read, an open row with its detail, a failed sent mail),
// its no-settings and error states, and both reader windows, for a person to look at. Run under Xvfb:
//   xvfb-run -a build/bin/mail_screenshots <folder> [host port user password]
// With an account, the last picture is the column after a real fetch from that server (the test
// Dovecot started by hand, say).

#include "MailViewsTestSupport.h"
#include "mail/ui/MailInboxView.h"
#include "mail/ui/MailListView.h"
#include "mail/ui/MailReaderWindow.h"

#include <QDir>
#include <cstdio>

using namespace tolvarine;
using namespace tolvarine::testing;

namespace {

// Walks one mail column through its states by changing the AppState it was built on, and writes a
// picture after each change. save() settles the widget, waits 50 ms and settles again before it
// grabs, so that a picture shows the state set just before it. The steps depend on their order:
// the rows stay in place for the open-row and error pictures and are cleared for the loading one.
// A failed write does not end the run; it is printed and makes the exit code 1.
bool save(QWidget& widget, const QString& path) {
    settle();
    QTest::qWait(50);
    settle();
    const bool ok = widget.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    usePrivateHome();
    QApplication app(argc, argv);
    useLightLook();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::temp().filePath(QStringLiteral("mail-shots"));
    QDir().mkpath(folder);
    // Combined with &= and not &&, so save() still runs for the later pictures after one has
    // failed.
    bool ok = true;

    MailWindow window;
    AppState& state = *window.state;
    state.setProjectURL(window.dir.filePath(QStringLiteral("Demo.tolvarine")));
    MailInboxView column(state);
    column.resize(300, 760);
    column.show();
    ok &= save(column, folder + QStringLiteral("/column-no-settings.png"));

    // Has to follow the first picture, which shows the column while no host is set.
    window.settings->setImapHost(QStringLiteral("127.0.0.1"));
    storeMessages(state, 6);
    std::vector<MailMessage> inbox = listMessages(6);
    // The senders take four shapes: a quoted name with a comma in it, a plain name with an
    // address, a bare address, and an address in angle brackets without a name. The last one also
    // has no subject.
    inbox[0].from = "\"Lee, Ann\" <ann@example.org>";
    inbox[0].subject = "Lunch on Friday? The new place by the river has a garden";
    inbox[1].from = "Bob Stone <bob@example.org>";
    inbox[1].attachmentCount = 2;
    inbox[2].from = "carla@example.org";
    inbox[3].from = "<noreply@service.example>";
    inbox[3].subject.clear();
    state.setInboxMessages(inbox);
    state.setReadInboxUIDs({4, 3, 1});
    state.setOutboxMessages({sentMail(2, false), sentMail(1, true)});
    state.setReadOutboxIDs({1});
    state.setMailLastRefresh(QDateTime::currentDateTime());
    ok &= save(column, folder + QStringLiteral("/column-rows.png"));

    // Nothing is open yet, so each toggle opens its row. Neither uid 5 nor outbox id 2 is in the
    // read sets given above.
    state.toggleInboxSelection(5);
    state.toggleOutboxSelection(2);
    ok &= save(column, folder + QStringLiteral("/column-open-rows.png"));

    state.setMailError(QStringLiteral("IMAP connection failed (exit 67): curl: (67) Login denied"));
    ok &= save(column, folder + QStringLiteral("/column-error.png"));
    // The error and the inbox rows go first, so the loading picture shows neither.
    state.setMailError(QString());
    state.setInboxMessages({});
    state.setIsLoadingMail(true);
    ok &= save(column, folder + QStringLiteral("/column-loading.png"));

    MailMessage message = wholeMessage(42);
    message.from = "\"Lee, Ann\" <ann@example.org>";
    message.cc = "team@example.org, Bob Stone <bob@example.org>";
    message.attachmentCount = 2;
    message.subject = "Lunch on Friday? The new place by the river has a garden";
    message.html = "<html><body><h2>Hello!</h2><p>Shall we try the <b>new place</b> by the river?</p>"
                   "<blockquote>Last time was great.</blockquote><p><a href=\"https://example.org/menu\">The menu</a></p>"
                   "<img src=\"https://tracker.example/pixel.gif\"></body></html>";
    MailReaderWindow* reader = openMailReaderWindow(message);
    ok &= save(*reader, folder + QStringLiteral("/reader-mail.png"));
    // The same window is reused; only its tab changes between the two pictures.
    reader->switchTab(MailReaderWindow::sourceTab);
    ok &= save(*reader, folder + QStringLiteral("/reader-source.png"));
    MailReaderWindow* sent = openOutboxReaderWindow(sentMail(7, false));
    ok &= save(*sent, folder + QStringLiteral("/reader-outbox.png"));
    // The four connection values are argv[2] to argv[5], so the folder must be given as well. With
    // a folder, host and port alone argc is 4 and this part is skipped.
    if (argc > 5) {
        MailWindow live;
        live.state->setProjectURL(live.dir.filePath(QStringLiteral("Live.tolvarine")));
        live.settings->setImapHost(QString::fromLocal8Bit(argv[2]));
        live.settings->setImapPort(QString::fromLocal8Bit(argv[3]).toInt());
        live.settings->setImapUser(QString::fromLocal8Bit(argv[4]));
        live.settings->setImapPassword(QString::fromLocal8Bit(argv[5]));
        MailInboxView liveColumn(*live.state);
        liveColumn.resize(300, 760);
        liveColumn.show();
        live.state->fetchMail();
        // Waits at most 60 seconds. This relies on fetchMail() having set the loading flag by the
        // time it returns; otherwise the wait would end at once.
        waitUntil([&] { return !live.state->isLoadingMail(); }, 60000);
        // front() needs a message, so an empty inbox is pictured without an open row.
        if (!live.state->inboxMessages().empty()) live.state->toggleInboxSelection(live.state->inboxMessages().front().uid);
        // A fetch error is only printed: the exit code depends on the pictures alone.
        std::printf("fetched %zu, error: %s\n", live.state->inboxMessages().size(), qPrintable(live.state->mailError()));
        ok &= save(liveColumn, folder + QStringLiteral("/column-live.png"));
    }
    return ok ? 0 : 1;
}
