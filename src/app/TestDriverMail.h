#pragma once
// The test driver's mail commands: the mail column's rows and their "Open" button, clicked with mouse
// events, and the reader window they open, used with mouse and key events as a person uses it.
//   mail-refresh (a click on the inbox's refresh button)
//   mail-wait INBOX OUTBOX (until a fetch has ended with at least so many rows in each list)
//   expect-outbox-error TEXT (an outbox row failed with a reason holding it)
//   mail-row inbox|outbox ROW (a click on the row line)   mail-open (a click on the open row's "Open")
//   expect-inbox-row ROW NAME|INITIAL (the sender's name and avatar letter the row shows)
//   expect-detail-row TEXT (a header line of the open row's detail, as "From: Ann <ann@x>")
//   wait-reader inbox|outbox (the newest reader window of the kind, shown)
//   reader-click mail|source|headers|copy|export (its button, clicked)   reader-key SHORTCUT
//   reader-type TEXT (typed where the reader's focus is; \n is Return)
//   expect-reader-selection TEXT (the current tab's text view has it selected)
//   expect-reader-sender NAME|LETTER|ADDRESS (the reader's header: sender, avatar letter, address)
//   expect-clipboard-file PATH (the clipboard holds the file's text)   reader-export-to PATH (the file
//   the next Export writes)   reader-close (its window closed)

#include <QPointer>
#include <QString>
#include <functional>

namespace tolvarine {

class MailReaderWindow;
class MainWindow;

// What a mail command asks of the driver: nothing when it is not one, else a failure, a condition to
// wait for, or neither (done).
struct MailDriverStep {
    bool handled = false;
    QString failure;
    std::function<bool()> until;
    qint64 limit = 15000;
};

class MailDriver {
public:
    MailDriverStep run(const QString& verb, const QString& argument, MainWindow& main);

private:
    bool outboxList = false; // the list of the last row clicked
    QPointer<MailReaderWindow> reader;
};

} // namespace tolvarine
