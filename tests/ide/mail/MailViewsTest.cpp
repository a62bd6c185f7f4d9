// The mail column, the detail views and the reader windows as real widgets on a window's state: the
// column's states, rows (read marks, selection, hover and the trash's question), details, reader tabs,
// copy and export, the pruning of closed readers, and a Mail tab that loads nothing and asks before a
// link leaves the program.

#include "MailViewsTestSupport.h"
#include "ide/state/AppState.h"
#include "mail/core/MailStore.h"
#include "mail/core/MailText.h"
#include "mail/core/MimeDecoding.h"
#include "ide/mail/MailDetailView.h"
#include "ide/mail/MailFindBar.h"
#include "ide/mail/MailInboxView.h"
#include "ide/mail/MailListView.h"
#include "ide/mail/MailReaderWindow.h"
#include "ide/mail/MailWidgets.h"
#include "ui/Divider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextBrowser>

using namespace tolvarine;
using namespace tolvarine::testing;

// Drives the mail widgets the way a user does, with clicks and keys, and checks both what they
// show and what the window's mail state holds afterwards. Most slots build a fresh Column, put
// records into its state or store, let the layout settle and then click at places asked from the
// list itself. The reader slots open windows that are kept in lists shared by the whole program,
// so they close what they open, and they swap the shared prompts for recorders and put them back
// at the end.
class MailViewsTest : public QObject {
    Q_OBJECT

    // A column on a window with a project and an incoming mail host, 320 by 700.
    struct Column {
        // The window has to be declared before the view: the view is built on the window's mail
        // state, and members are destroyed in reverse order, so the state outlives the view.
        MailViewsWindow window;
        MailInboxView view{window.state->mail()};
        // The two flags leave out the project or the host, which is how a test reaches the pages
        // shown in place of the lists.
        Column(bool project = true, bool host = true) {
            if (project)
                window.state->project().setProjectURL(window.dir.filePath(QStringLiteral("Demo.tolvarine")));
            if (host) window.settings->setImapHost(QStringLiteral("127.0.0.1"));
            view.resize(320, 700);
            view.show();
            // The tests click at positions taken from the list's layout, so the column has to be
            // on screen before they start.
            QVERIFY(QTest::qWaitForWindowExposed(&view));
        }
        MailListView& inbox() { return view.inboxList(); }
        // Gives a point on the row's own line, not in the detail below it, so a click there also
        // closes a row that is open. The position is read anew at each call, because rows move
        // when another one opens or closes.
        QPoint rowPoint(MailListView& list, int row, int dx = 0) {
            const QRect line = list.rowLineRect(row);
            return QPoint(line.left() + 80 + dx, line.center().y());
        }
    };

private Q_SLOTS:
    // One column is led through its states by changing the mail state and the settings. It is not
    // told to refresh, so each check also proves that the view follows those changes by itself.
    void columnShowsOneStateAtATime() {
        {
            // The host is set here, so a missing project is shown to take precedence over the
            // other pages.
            Column column(false, true);
            QCOMPARE(column.view.page(), MailInboxView::Page::noProject);
        }
        Column column(true, false);
        // A sent mail is present from the start. It does not bring up the lists while the host is
        // missing, and its badge shows once they appear.
        column.window.state->mail().setOutboxMessages({sentMail(1, true)});
        QCOMPARE(column.view.page(), MailInboxView::Page::noSettings);
        QCOMPARE(column.view.settingsButton().text(), QStringLiteral("Open Settings (Ctrl+,)"));
        QSignalSpy settings(&column.view, &MailInboxView::settingsRequested);
        column.view.settingsButton().click();
        QCOMPARE(settings.size(), 1);

        AppState& state = *column.window.state;
        column.window.settings->setImapHost(QStringLiteral("127.0.0.1"));
        QCOMPARE(column.view.page(), MailInboxView::Page::lists);
        QCOMPARE(column.view.inboxContent(), MailInboxView::InboxContent::empty);
        QCOMPARE(column.view.inboxBadge(), QString());
        QCOMPARE(column.view.outboxBadge(), QStringLiteral("1"));
        QCOMPARE(column.view.refreshTime(), QString());

        // A fetch on an empty inbox: the loading block, no small indicator in the header.
        state.mail().setIsLoadingMail(true);
        QCOMPARE(column.view.inboxContent(), MailInboxView::InboxContent::loading);
        QVERIFY(!column.view.headerSpinnerShown());
        QVERIFY(!column.view.inboxRefreshButton().isEnabled());
        // With records: the list, the indicator in the header, the refresh button disabled.
        state.mail().setInboxMessages(listMessages(29));
        QCOMPARE(column.view.inboxContent(), MailInboxView::InboxContent::list);
        QVERIFY(column.view.headerSpinnerShown());
        QCOMPARE(column.view.inboxBadge(), QStringLiteral("29"));
        state.mail().setIsLoadingMail(false);
        state.mail().setMailLastRefresh(QDateTime::currentDateTime());
        // The time is taken from the clock, so the test can ask only that something is shown and
        // not what.
        QVERIFY(!column.view.refreshTime().isEmpty());

        // A fetch that refused one message keeps the list of the others, with one line above it that
        // says why; the line goes with the next fetch that fails nothing.
        const QString refused = QStringLiteral("Message UID=7 is larger than 50 MB and was not fetched");
        state.mail().setMailError(refused);
        QCOMPARE(column.view.inboxContent(), MailInboxView::InboxContent::list);
        QCOMPARE(column.view.noticeText(), refused);
        QCOMPARE(column.view.inboxBadge(), QStringLiteral("29"));
        state.mail().setMailError(QString());
        QCOMPARE(column.view.noticeText(), QString());

        // With nothing to list an error takes the column; Retry fetches, which (without a user name)
        // says what is missing.
        state.mail().setInboxMessages({});
        state.mail().setMailError(QStringLiteral("IMAP connection failed (exit 7): refused"));
        QCOMPARE(column.view.inboxContent(), MailInboxView::InboxContent::error);
        QCOMPARE(column.view.errorText(), QStringLiteral("IMAP connection failed (exit 7): refused"));
        QCOMPARE(column.view.noticeText(), QString());
        column.view.retryButton().click();
        // The new error is there as soon as click returns: the missing user name is found before a
        // fetch could start, so there is nothing to wait for.
        QCOMPARE(column.view.errorText(), QString::fromLatin1(kNoMailSettingsError));

        // The outbox refresh reads the store again: what a program sent since shows.
        OutgoingMail sent = sentMail(0, false);
        // This writes to the store behind the state's back, so the outbox list knows nothing of it
        // until it is read again. The result is an error text, and empty means the record was
        // written.
        QCOMPARE(state.mail().mailStore().recordOutgoing(sent), std::string());
        column.view.outboxRefreshButton().click();
        // One record and not two: reading the store replaces the list, so the mail put in by hand
        // at the start is gone.
        QCOMPARE(state.mail().outboxMessages().size(), std::size_t(1));
        QCOMPARE(state.mail().outboxMessages().front().subject, sent.subject);
        state.mail().setOutboxMessages({});
        QVERIFY(column.view.outboxEmpty());
        QCOMPARE(column.view.outboxBadge(), QString());
    }

    void aClickMarksReadAndOpensOrClosesTheRow() {
        Column column;
        AppState& state = *column.window.state;
        // The records go into the store as well as into the list, because an open row takes its
        // full text from the store.
        storeMessages(state, 3);
        state.mail().setInboxMessages(listMessages(3));
        MailListView& list = column.inbox();
        settle();

        // The list runs from the highest number down, 3, 2, 1, so row 1 is message 2.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, column.rowPoint(list, 1));
        QCOMPARE(state.mail().selectedMailId(), QStringLiteral("2"));
        QVERIFY(state.mail().readInboxUIDs().contains(2));
        // The open row shows the whole message, loaded from the store.
        QVERIFY(waitUntil([&] { return list.detail() != nullptr && list.detail()->isVisible(); }, 60000));
        QCOMPARE(list.detail()->bodyText(), QStringLiteral("Body of message 2"));
        QVERIFY(waitUntil([&] { return list.detail()->geometry().top() >= list.rowLineRect(1).bottom(); }, 60000));
        // The row itself has to grow to hold the detail, or the rows below would be drawn under
        // it. The 40 pixels tell real room for a detail from a difference of a few pixels.
        QVERIFY(list.visualRect(list.model()->index(1, 0)).height() > list.rowLineRect(1).height() + 40);
        // The divider under "Open" is drawn across the detail, in the separator colour.
        auto* divider = list.detail()->findChild<QWidget*>(QStringLiteral("detailDivider"));
        QVERIFY(divider && divider->isVisible());
        QVERIFY(divider->y() > list.detail()->openButton().geometry().bottom());
        QVERIFY(divider->width() > list.detail()->width() / 2);
        const QImage drawn = list.viewport()->grab().toImage();
        const QPoint middle = divider->mapTo(list.viewport(), divider->rect().center());
        // The picture is in device pixels and the point in logical ones, so the point is scaled by
        // the picture's ratio. At a ratio of 2, a point at (100, 50) is read at (200, 100).
        QCOMPARE(drawn.pixelColor(middle * drawn.devicePixelRatio()).rgb(), theme::separatorColor(divider->palette()).rgb());

        // Another row moves the selection; a click on the open row closes it and leaves it read.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, column.rowPoint(list, 2));
        QCOMPARE(state.mail().selectedMailId(), QStringLiteral("1"));
        // The first click closed row 1 and so moved row 2 up. rowPoint is asked again for the
        // second click, which would otherwise aim at the old place.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, column.rowPoint(list, 2));
        QCOMPARE(state.mail().selectedMailId(), QString());
        QVERIFY(state.mail().readInboxUIDs().contains(1));
        QVERIFY(waitUntil([&] { return list.detail() == nullptr; }, 60000));

        // Outbox rows: the same, by id.
        state.mail().setOutboxMessages({sentMail(7, false), sentMail(8, true)});
        MailListView& outbox = column.view.outboxList();
        settle();
        QTest::mouseClick(outbox.viewport(), Qt::LeftButton, {}, column.rowPoint(outbox, 0));
        QCOMPARE(state.mail().selectedOutboxId(), std::optional<std::int64_t>(7));
        QVERIFY(state.mail().readOutboxIDs().contains(7));
    }

    void aStoredMessageOpensWithTheSizeOfItsWholeText() {
        Column column;
        AppState& state = *column.window.state;
        // Two messages read as a fetch reads them and stored: the list holds none of their text, and a
        // text of letters two and three bytes long counts its bytes, not its characters.
        const std::vector<std::pair<std::size_t, QString>> sizes = {{1'234'567, QStringLiteral("1.2 MB")},
                                                                    {987, QStringLiteral("987 bytes")}};
        std::vector<MailMessage> fetched;
        for (std::size_t at = 0; at < sizes.size(); ++at) {
            // The first message gets uid 2 and the second uid 1. The list puts the higher uid
            // first, so row 0 is the message of 1,234,567 bytes and row 1 the one of 987.
            const std::int64_t uid = std::int64_t(sizes.size() - at);
            std::string raw = "From: Ann Lee <ann@example.org>\r\nTo: me@example.org\r\nSubject: Gr\u00FC\u00DFe " +
                              std::to_string(uid) + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
            while (raw.size() + 24 < sizes[at].first) raw += "Gr\u00FC\u00DFe aus K\u00F6ln \u20AC.\r\n";
            // The line repeated above is 24 bytes long and is added while it fits with room to
            // spare, so 1 to 24 bytes are left to fill with "x". The headers have to be shorter
            // than the smallest size asked for, or this unsigned subtraction would wrap round.
            raw.append(sizes[at].first - raw.size(), 'x');
            fetched.push_back(parseMessage(readMailBytes(raw), uid));
            QCOMPARE(fetched.back().rawMessage.size(), sizes[at].first);
        }
        std::optional<MailStoreConnection> connection = state.mail().mailStore().openGlobalStore();
        QVERIFY(connection);
        // As with recordOutgoing, an empty text means that the write succeeded.
        QCOMPARE(MailStore::upsertIncoming(*connection, fetched), std::string());
        // The list is read back from the store and not taken from the parsed messages, so the size
        // in the status line cannot come from text the list happens to hold.
        state.mail().setInboxMessages(state.mail().mailStore().loadInboxList());
        QCOMPARE(state.mail().inboxMessages().size(), sizes.size());
        MailListView& list = column.inbox();
        settle();

        for (int row = 0; row < int(sizes.size()); ++row) {
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, column.rowPoint(list, row));
            QCOMPARE(state.mail().selectedMailId(), QString::number(sizes.size() - std::size_t(row)));
            QVERIFY(waitUntil([&] { return list.detail() != nullptr && list.detail()->isVisible(); }, 60000));
            list.detail()->openButton().click();
            // The reader of the earlier round was closed, and opening this one removed it from the
            // list, so there is one window in each round.
            QCOMPARE(mailReaderWindows().size(), std::size_t(1));
            MailReaderWindow* reader = mailReaderWindows().front();
            const QString status = reader->statusLine();
            QVERIFY2(status.startsWith(QStringLiteral("UID: %1  \u2022  %2  \u2022  ")
                                           .arg(sizes.size() - std::size_t(row))
                                           .arg(sizes[std::size_t(row)].second)),
                     qPrintable(status));
            reader->close();
            // The row closes again, so that the next row is where the list first drew it.
            state.mail().toggleInboxSelection(std::int64_t(sizes.size()) - row);
            QVERIFY(waitUntil([&] { return list.detail() == nullptr; }, 60000));
            settle();
        }
    }

    // Thirty records are far more than 700 pixels can show, so the last row starts out of view.
    // Row r holds message 30 - r: row 2 is 28 and row 29 is 1.
    void rowsOpenFromTheKeyboardAndComeIntoView() {
        Column column;
        AppState& state = *column.window.state;
        storeMessages(state, 30);
        state.mail().setInboxMessages(listMessages(30));
        MailListView& list = column.inbox();
        settle();
        list.setFocus();
        QVERIFY(waitUntil([&] { return list.hasFocus(); }, 60000));
        QCOMPARE(list.currentIndex().row(), 0);

        // Down moves, Return opens the row the keyboard is on (as a click does) and Space closes it.
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentIndex().row(), 2);
        // Moving the current row opens nothing, so the keyboard's place and the open message are
        // separate things.
        QCOMPARE(state.mail().selectedMailId(), QString());
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(state.mail().selectedMailId(), QStringLiteral("28"));
        QVERIFY(state.mail().readInboxUIDs().contains(28));
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(state.mail().selectedMailId(), QString());

        // The last row, far below the fold, opens with its detail scrolled into view.
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.currentIndex().row(), 29);
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(state.mail().selectedMailId(), QStringLiteral("1"));
        QVERIFY(waitUntil([&] { return list.detail() != nullptr && list.detail()->isVisible(); }, 60000));
        QVERIFY(waitUntil(
            [&] {
                // Both conditions are needed. A detail not yet given its room could lie inside the
                // viewport by chance, so the row must have grown as well before its place counts.
                const QRect row = list.visualRect(list.model()->index(29, 0));
                // The detail's place is turned into the viewport's coordinates, which are the ones
                // the viewport's own rectangle is compared in.
                const QRect detail(list.detail()->mapTo(list.viewport(), QPoint(0, 0)), list.detail()->size());
                return row.height() > list.rowLineRect(29).height() + 40 && list.viewport()->rect().contains(detail);
            },
            60000));
    }

    void theTrashShowsUnderThePointerAndAsksFirst() {
        Column column;
        AppState& state = *column.window.state;
        column.window.settings->setImapUser(QStringLiteral("nobody"));
        // With a user name and the local host the account is complete, and port 1 keeps the
        // deletion away from a real mail server.
        column.window.settings->setImapPort(1);
        state.mail().setInboxMessages(listMessages(3));
        MailListView& list = column.inbox();
        settle();
        const QRect trash = list.rowDelegate().trashRect(list.visualRect(list.model()->index(0, 0)));

        QTest::mouseMove(list.viewport(), column.rowPoint(list, 0));
        // The trash belongs to the row under the pointer, so the hover is checked before the click
        // on it.
        QCOMPARE(list.hoveredRow(), 0);
        QStringList asked;
        bool answer = false;
        // Stands in for the question box, which would wait for a person. It notes the subject
        // asked about and returns the answer set at that moment, because both variables are
        // captured by reference.
        list.confirmDelete = [&](QWidget*, const MailMessage& message) {
            asked << QString::fromStdString(message.subject);
            return answer;
        };
        QTest::mouseMove(list.viewport(), trash.center());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, trash.center());
        QCOMPARE(asked, QStringList{QStringLiteral("Subject 3")});
        QCOMPARE(state.mail().inboxMessages().size(), std::size_t(3)); // Cancel keeps it
        QCOMPARE(state.mail().selectedMailId(), QString());            // and the click selects nothing

        answer = true;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, trash.center());
        // The message leaves the list as soon as the question is answered, without waiting for the
        // server.
        QCOMPARE(state.mail().inboxMessages().size(), std::size_t(2));
        QCOMPARE(state.mail().inboxMessages().front().uid, std::int64_t(2));

        // Outbox rows have no trash: a click there selects the row.
        state.mail().setOutboxMessages({sentMail(5, true)});
        MailListView& outbox = column.view.outboxList();
        settle();
        // The delegate can work out the place for an outbox row too, so the click lands exactly
        // where an inbox row has its trash.
        const QRect place = outbox.rowDelegate().trashRect(outbox.visualRect(outbox.model()->index(0, 0)));
        QTest::mouseMove(outbox.viewport(), place.center());
        QTest::mouseClick(outbox.viewport(), Qt::LeftButton, {}, place.center());
        QCOMPARE(state.mail().selectedOutboxId(), std::optional<std::int64_t>(5));
    }

    // One sent record is stripped step by step, and a new view is built for each step because the
    // view gets its record when it is constructed. A received message follows.
    void detailRowsPlaceholdersAndTechnicalSection() {
        OutgoingMail sent = sentMail(1, true);
        sent.cc.clear();
        sent.bcc.clear();
        // The error text is set although the mail went out, to show that the success flag decides
        // whether the line appears.
        sent.error = "ignored when sent";
        {
            OutboxDetailView view(sent);
            QCOMPARE(view.headerRows().size(), 4);
            QVERIFY(view.headerRows()[2].startsWith(QStringLiteral("Subject: ")));
            QVERIFY(view.headerRows()[3].startsWith(QStringLiteral("Date: ")));
            QCOMPARE(view.errorLine(), QString());
            QVERIFY(view.technicalSection() != nullptr);
        }
        sent.success = false;
        sent.error = "550 mailbox unavailable";
        sent.body.clear();
        sent.cc = "c@x.org";
        sent.bcc = "b@x.org";
        {
            OutboxDetailView view(sent);
            // Cc and Bcc add a row each to the four above. An empty one gets no row.
            QCOMPARE(view.headerRows().size(), 6);
            QCOMPARE(view.errorLine(), QStringLiteral("550 mailbox unavailable"));
            // An empty body has two placeholders. This one is used while there is HTML to open,
            // the other once the HTML is cleared as well.
            QCOMPARE(view.bodyText(), QStringLiteral("(HTML content \u2014 click Open to view)"));
        }
        sent.html.clear();
        sent.rawMessage.clear();
        sent.error.clear();
        {
            OutboxDetailView view(sent);
            // A failed mail without an error text gets no empty error line.
            QCOMPARE(view.errorLine(), QString());
            QCOMPARE(view.bodyText(), QStringLiteral("(No content)"));
            // With the raw source cleared there is nothing technical to show, so the section is
            // not made at all.
            QVERIFY(view.technicalSection() == nullptr);
        }

        MailMessage message = wholeMessage(4);
        message.body.clear();
        // The first and last entries are equal on purpose: the chain counts 3, so repeated hops
        // are kept.
        message.receivedHeaders = {"from a by b", "from c by d", "from a by b"};
        MailDetailView view(message);
        view.resize(300, 400);
        view.show();
        QCOMPARE(view.headerRows(), (QStringList{QStringLiteral("From: Ann Lee <ann@example.org>"),
                                                 QStringLiteral("To: me@example.org"),
                                                 QStringLiteral("Date: Mon, 15 Jan 2024 09:05:00 +0000"),
                                                 QStringLiteral("Subject: Subject 4")}));
        QCOMPARE(view.bodyText(), QStringLiteral("(No text content)"));
        DisclosureSection* technical = view.technicalSection();
        QVERIFY(technical && !technical->isExpanded());
        technical->titleButton().click();
        QVERIFY(technical->isExpanded());
        QStringList titles;
        // findChildren looks below the section and leaves out the section itself, so the titles
        // are those of the nested ones.
        for (DisclosureSection* inner : technical->findChildren<DisclosureSection*>()) titles << inner->titleText();
        QCOMPARE(titles, (QStringList{QStringLiteral("Received Chain (3)"), QStringLiteral("Raw Headers")}));
        // The clipboard gets a known other text first, so the comparison cannot pass on something
        // left there earlier.
        QApplication::clipboard()->setText(QStringLiteral("earlier"));
        QVERIFY(view.copyButton());
        view.copyButton()->click();
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(message.rawMessage));
        QVERIFY(!QApplication::clipboard()->mimeData()->hasHtml());
    }

    void readerTabsCopyExportAndPruning() {
        MailMessage message = wholeMessage(9);
        // Without a subject the title shows the placeholder, and the export further down proposes
        // "message.eml".
        message.subject.clear();
        MailReaderWindow* reader = openMailReaderWindow(std::make_shared<const MailMessage>(message));
        QCOMPARE(reader->windowTitle(), QStringLiteral("(No Subject)"));
        QCOMPARE(reader->tabCount(), 3);
        QCOMPARE(reader->currentTab(), 0);
        QVERIFY(reader->statusLine().startsWith(QStringLiteral("UID: 9  \u2022  ")));
        // Copy takes the field of the record behind the tab, not the text on screen, so the first
        // tab gives HTML source and not what it looks like.
        const std::vector<std::pair<int, std::string>> copies = {
            {0, message.html}, {1, message.rawMessage}, {2, message.rawHeaders}};
        for (const auto& [tab, expected] : copies) {
            reader->tabButton(tab).click();
            QCOMPARE(reader->currentTab(), tab);
            reader->copyCurrentTab();
            QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(expected));
        }
        QVERIFY(reader->sourceView().toPlainText().startsWith(QStringLiteral("From: Ann Lee")));
        QVERIFY(reader->headersView()->toPlainText().contains(QStringLiteral("Subject:")));
        // The received mail's find bar finds as the text is typed; the sent mail's on Return.
        reader->tabButton(1).click();
        // Shortcuts and focus go to the active window, so the reader has to be made active before
        // the find key can reach it.
        QApplication::setActiveWindow(reader);
        reader->sourceView().setFocus();
        QVERIFY(waitUntil([&] { return reader->sourceView().hasFocus(); }, 60000));
        QTest::keySequence(reader, QKeySequence::Find);
        QVERIFY(reader->sourceFindBar().isVisible());
        QTest::keyClicks(&reader->sourceFindBar().field(), QStringLiteral("message-id"));
        // The search ignores case: "message-id" was typed and the selection holds the header's own
        // spelling.
        QCOMPARE(reader->sourceView().textCursor().selectedText(), QStringLiteral("Message-ID"));

        // Export: the proposed name, the raw message written whole; a cancelled chooser writes nothing;
        // a failed write says where and why.
        MailReaderPrompts& prompts = mailReaderPrompts();
        // The prompts are one object shared by all readers. The copy is put back below, so that
        // later tests do not call lambdas whose captured variables are gone.
        const MailReaderPrompts kept = prompts;
        QTemporaryDir folder;
        QString proposed;
        QString chosen = folder.filePath(QStringLiteral("saved.eml"));
        QStringList alerts;
        // The variables are captured by reference, so giving "chosen" a new value changes what the
        // next export is told: a good path, then one in a folder that does not exist, then an
        // empty one for a cancelled chooser.
        prompts.chooseExportFile = [&](QWidget*, const QString& name) {
            proposed = name;
            return chosen;
        };
        prompts.alert = [&](QWidget*, const QString&, const QString& text) { alerts << text; };
        reader->exportMessage();
        QCOMPARE(proposed, QStringLiteral("message.eml"));
        QCOMPARE(readBytes(chosen), QByteArray::fromStdString(message.rawMessage));
        QVERIFY(alerts.isEmpty());
        chosen = folder.filePath(QStringLiteral("missing/folder/x.eml"));
        reader->exportMessage();
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts[0].contains(chosen), qPrintable(alerts[0]));
        chosen.clear();
        reader->exportMessage();
        // Still the single alert of the failed write, so cancelling is not reported as an error.
        QCOMPARE(alerts.size(), 1);
        prompts = kept;

        // Closing keeps a window until the next one of its kind opens.
        OutgoingMail sent = sentMail(3, true);
        MailReaderWindow* outboxReader = openOutboxReaderWindow(std::make_shared<const OutgoingMail>(sent));
        QCOMPARE(outboxReader->tabCount(), 2);
        QVERIFY(outboxReader->headersView() == nullptr);
        QVERIFY(outboxReader->statusLine().startsWith(QStringLiteral("Sent  \u2022  ")));
        outboxReader->switchTab(MailReaderWindow::sourceTab);
        outboxReader->sourceFindBar().open();
        QTest::keyClicks(&outboxReader->sourceFindBar().field(), QStringLiteral("Report"));
        // Nothing is selected after typing, so the text is searched only once Return is pressed.
        // The received mail's bar has already selected by this point.
        QVERIFY(!outboxReader->sourceView().textCursor().hasSelection());
        QTest::keyClick(&outboxReader->sourceFindBar().field(), Qt::Key_Return);
        QCOMPARE(outboxReader->sourceView().textCursor().selectedText(), QStringLiteral("Report"));
        // Ctrl+W closes a reader, wherever its focus is.
        QApplication::setActiveWindow(reader);
        QVERIFY(waitUntil([&] { return reader->isActiveWindow(); }, 60000));
        // The key is sent to whichever widget has the focus, as a real key press would be, and not
        // to the window directly.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused->window() == reader);
        QTest::keyClick(focused, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!reader->isVisible());
        // Closing hides the reader but leaves it in the list, so the count stays at one until
        // another received mail is opened.
        QCOMPARE(mailReaderWindows().size(), std::size_t(1));
        openOutboxReaderWindow(std::make_shared<const OutgoingMail>(sent));
        QCOMPARE(mailReaderWindows().size(), std::size_t(1)); // the other kind keeps its own
        // The first outbox reader is still open and therefore stays next to the new one.
        QCOMPARE(outboxReaderWindows().size(), std::size_t(2));
        MailReaderWindow* second = openMailReaderWindow(std::make_shared<const MailMessage>(message));
        // Opening this window removed the one closed with Ctrl+W, so the list holds the new window
        // alone.
        QCOMPARE(mailReaderWindows(), std::vector<MailReaderWindow*>{second});
        for (MailReaderWindow* window : outboxReaderWindows()) window->close();
        second->close();

        // A message too large to lay out formatted shows its text plainly, and Copy still takes the record.
        MailMessage large = wholeMessage(12);
        large.html.clear();
        std::string report;
        // Each line is 37 bytes, so 30,000 of them make 1,110,000 bytes, which the status line
        // gives as 1.1 MB. The tags show that the plain view does not interpret them.
        for (int line = 0; line < 30000; ++line) report += "A line of a very long <b>report</b>.\n";
        setBody(large, std::move(report));
        MailReaderWindow* big = openMailReaderWindow(std::make_shared<const MailMessage>(large));
        QVERIFY2(big->statusLine().startsWith(QStringLiteral("UID: 12  \u2022  1.1 MB  \u2022  ")),
                 qPrintable(big->statusLine()));
        QVERIFY(big->mailView().toPlainText().startsWith(QStringLiteral("This message is too large")));
        QVERIFY(big->mailView().toPlainText().contains(QStringLiteral("A line of a very long <b>report</b>.")));
        // Its lines are gathered into fewer document blocks, and still read back one to a line.
        QVERIFY(big->mailView().document()->blockCount() < 30000 / 10);
        // The gathered lines still have to come back with their line breaks, including the one at
        // the very end, or text selected from the view would differ from the message.
        QVERIFY(big->mailView().toPlainText().endsWith(QString::fromStdString(large.body)));
        big->copyCurrentTab();
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(large.body));
        big->close();

        // A large text written with "\r\n" line ends reads back one line to a line in the Mail and the
        // Source tab, each gathering its lines into few blocks.
        MailMessage written = wholeMessage(13);
        written.html.clear();
        std::string lineEnds;
        for (int line = 0; line < 50000; ++line) lineEnds += "Line " + std::to_string(line) + " of a long report.\r\n";
        setBody(written, std::move(lineEnds));
        MailReaderWindow* lines = openMailReaderWindow(std::make_shared<const MailMessage>(written));
        // The view gives its text back with "\n" alone, so the expected text is converted before
        // it is compared.
        const QString shownBody = QString::fromStdString(written.body).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QVERIFY(lines->mailView().toPlainText().startsWith(QStringLiteral("This message is too large")));
        QVERIFY(lines->mailView().toPlainText().endsWith(shownBody));
        QVERIFY(lines->mailView().document()->blockCount() < 50000 / 10);
        lines->switchTab(MailReaderWindow::sourceTab);
        QVERIFY(lines->sourceView().toPlainText().startsWith(QStringLiteral("From: Ann Lee")));
        QVERIFY(lines->sourceView().toPlainText().endsWith(shownBody));
        QVERIFY(lines->sourceView().document()->blockCount() < 50000 / 10);
        lines->copyCurrentTab();
        // Copy takes the record and not the view, so the "\r\n" line ends that the view dropped
        // are still there.
        QCOMPARE(QApplication::clipboard()->text(), QString::fromStdString(written.rawMessage));
        lines->close();
    }

    // The message carries a remote style sheet and picture, a local picture, a script and two
    // links. A listener on this machine plays the remote host, so a request for the remote files
    // would be counted instead of leaving the computer.
    void theMailTabLoadsNothingAndAsksBeforeALinkLeaves() {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            // One signal may stand for several waiting connections, so they are taken until
            // nextPendingConnection returns null.
            while (QTcpSocket* socket = listener.nextPendingConnection()) {
                ++connections;
                socket->close();
            }
        });
        QTemporaryDir folder;
        const QString picture = folder.filePath(QStringLiteral("secret.png"));
        // The picture is really written to disk, so an empty resource below means that loading was
        // refused and not that the file was missing.
        QImage(4, 4, QImage::Format_RGB32).save(picture);
        const QUrl remote(QStringLiteral("http://127.0.0.1:%1/pixel.png").arg(listener.serverPort()));
        const QUrl local = QUrl::fromLocalFile(picture);
        MailMessage message = wholeMessage(11);
        // Both addresses go into a single arg call, which replaces the markers in one pass. With
        // two calls, a "%2" inside the first address would be replaced as well.
        message.html = QStringLiteral("<link rel=\"stylesheet\" href=\"%1.css\"/>"
                                      "<p>Before</p><script>document.write('SCRIPTED')</script>"
                                      "<img src=\"%1\"><img src=\"%2\">"
                                      "<p><a href=\"https://example.org/offer\">Click here</a> "
                                      "<a href=\"%2\">Local file</a></p>")
                           .arg(remote.toString(), local.toString())
                           .toStdString();

        MailReaderPrompts& prompts = mailReaderPrompts();
        const MailReaderPrompts kept = prompts;
        QList<QUrl> asked;
        QList<QUrl> opened;
        bool answer = false;
        prompts.confirmOpenLink = [&](QWidget*, const QUrl& link) {
            asked << link;
            return answer;
        };
        prompts.openLink = [&](const QUrl& link) { opened << link; };

        MailReaderWindow* reader = openMailReaderWindow(std::make_shared<const MailMessage>(message));
        QVERIFY(QTest::qWaitForWindowExposed(reader));
        QTextBrowser& browser = reader->mailView();
        const QString shown = browser.toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("Click here")), qPrintable(shown));
        QVERIFY(!shown.contains(QStringLiteral("SCRIPTED")));
        QVERIFY(browser.document()->resource(QTextDocument::ImageResource, local).isNull());
        QVERIFY(browser.document()->resource(QTextDocument::ImageResource, remote).isNull());
        // Nothing may reach the listener: give a request every chance to arrive.
        QTest::qWait(500);
        QCOMPARE(connections, 0);

        // Finds the words in the document, puts a cursor two characters into them and clicks at
        // its place, so the click falls inside the link wherever the layout has put it.
        auto clickOn = [&](const QString& words) {
            QTextCursor found = browser.document()->find(words);
            QVERIFY(!found.isNull());
            QTextCursor middle(browser.document());
            middle.setPosition(found.selectionStart() + 2);
            const QPoint point = browser.cursorRect(middle).center();
            QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, point);
        };
        clickOn(QStringLiteral("Click here"));
        QCOMPARE(asked, QList<QUrl>{QUrl(QStringLiteral("https://example.org/offer"))});
        // The answer is still no, so the link was asked about and not opened. The second click,
        // with the answer yes, opens it.
        QVERIFY(opened.isEmpty());
        answer = true;
        clickOn(QStringLiteral("Click here"));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/offer"))});
        // A link to a file is neither asked about nor followed, and the window never navigates.
        clickOn(QStringLiteral("Local file"));
        // Two questions, both for the web link: the click on the file link added none, and nothing
        // more was opened.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(opened.size(), 1);
        QVERIFY(browser.source().isEmpty());
        QVERIFY(browser.toPlainText().contains(QStringLiteral("Before")));
        QCOMPARE(connections, 0);
        prompts = kept;
        reader->close();
    }
};

int main(int argc, char** argv) {
    // The helper is handed the test class and runs it. QTEST_MAIN would define a second main, so
    // it is not used here.
    return runMailViewTests<MailViewsTest>(argc, argv);
}

#include "MailViewsTest.moc"
