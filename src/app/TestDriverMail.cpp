/*
 * Runs the mail verbs of a test script: each verb is a row of one table, and a driver looks the
 * row up by name and calls its handler. A handler checks what it needs, sends input to the real
 * widgets and returns a step, which either failed, is done, or carries a condition to poll until
 * it holds. Two choices are kept in the driver between verbs: the list last clicked by mail-row
 * and the reader window last found by wait-reader. So mail-row comes before the verbs on the open
 * row, and wait-reader before the reader verbs.
 */
#include "app/TestDriverMail.h"
#include "app/TestInput.h"

#include "app/MainWindow.h"
#include "ide/state/AppState.h"
#include "ide/mail/MailInboxView.h"
#include "ide/mail/MailListView.h"
#include "ide/mail/MailReaderWindow.h"
#include "ide/mail/MailWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>

namespace tolvarine {

namespace {

// Null on the mail tab, which has no plain text view here, so callers must test the result before
// they use it.
QPlainTextEdit* currentTextView(MailReaderWindow& reader) {
    if (reader.currentTab() == MailReaderWindow::sourceTab) return &reader.sourceView();
    if (reader.currentTab() == MailReaderWindow::headersTab) return reader.headersView();
    return nullptr;
}

// A failure still counts as handled: the verb was known, but could not do its work. That keeps it
// apart from the untouched step that run() returns for an unknown verb.
MailDriverStep failed(const QString& why) {
    MailDriverStep step;
    step.handled = true;
    step.failure = why;
    return step;
}

// The condition runs after the handler has returned, so it must capture the argument and other
// locals by value; references are only for objects that outlive the step, such as the main
// window's state.
MailDriverStep waitFor(std::function<bool()> condition, qint64 limit = 15000) {
    MailDriverStep step;
    step.handled = true;
    step.until = std::move(condition);
    step.limit = limit;
    return step;
}

// For verbs with nothing to wait for: neither a condition nor a failure is set.
MailDriverStep done() {
    MailDriverStep step;
    step.handled = true;
    return step;
}

} // namespace

// A row of the table: the verb, what it takes and does, and what runs it.
struct MailDriver::Verb {
    QString name;
    QString usage;
    // The driver is passed in on each call and not captured, because the one static table serves
    // every MailDriver.
    std::function<MailDriverStep(MailDriver& mail, const QString& argument, MainWindow& main)> handler;
};

const std::vector<MailDriver::Verb>& MailDriver::verbs() {
    // The reader verbs act on the window the last wait-reader found.
    const auto onReader =
        [](std::function<MailDriverStep(MailReaderWindow & window, const QString& argument)> act) {
            // Holds its own copy of act, since the row outlives the call that built the table. The
            // null test runs each time the verb runs, so a script without wait-reader gets a
            // failure and not a null dereference.
            return [act](MailDriver& mail, const QString& argument, MainWindow&) {
                if (!mail.reader) return failed(QStringLiteral("no reader window (wait-reader first)"));
                return act(*mail.reader, argument);
            };
        };
    // Built on the first call and shared from then on, so handlers must not capture anything that
    // belongs to that one call.
    static const std::vector<Verb> table = {
        {"mail-wait", "INBOX OUTBOX (until a fetch has ended with at least so many rows in each list)",
         [](MailDriver&, const QString& argument, MainWindow& main) {
             AppState& state = main.state();
             // "2 1" asks for 2 inbox rows and 1 outbox row. With "2" alone the second section is
             // empty and converts to 0, so any outbox will do.
             const std::size_t inbox = argument.section(QLatin1Char(' '), 0, 0).toULongLong();
             const std::size_t outbox = argument.section(QLatin1Char(' '), 1, 1).toULongLong();
             // A fetch over the network on a busy machine.
             return waitFor(
                 [&state, inbox, outbox] {
                     // The counts alone are not enough: rows from an earlier fetch could meet them
                     // while a new one is still running.
                     return !state.mail().isLoadingMail() && state.mail().inboxMessages().size() >= inbox &&
                            state.mail().outboxMessages().size() >= outbox;
                 },
                 60000);
         }},
        {"mail-refresh", "(a click on the inbox's refresh button)",
         [](MailDriver&, const QString&, MainWindow& main) {
             auto* column = main.findChild<MailInboxView*>();
             if (!column || !column->isVisible())
                 return failed(QStringLiteral("the mail column is not shown"));
             QAbstractButton& refresh = column->inboxRefreshButton();
             if (!refresh.isVisible() || !refresh.isEnabled())
                 return failed(QStringLiteral("no refresh button to press"));
             // The step ends with the click and does not wait for the fetch; a script uses
             // mail-wait for that.
             input::click(refresh);
             return done();
         }},
        {"expect-outbox-error", "TEXT (an outbox row failed with a reason holding it)",
         [](MailDriver&, const QString& argument, MainWindow& main) {
             AppState& state = main.state();
             return waitFor([&state, argument] {
                 // The reason only has to contain the text, and a message that succeeded never
                 // matches. The outbox is read again at each poll, so a row that fails later is
                 // still found.
                 for (const OutgoingMail& mail : state.mail().outboxMessages())
                     if (!mail.success && QString::fromStdString(mail.error).contains(argument)) return true;
                 return false;
             });
         }},
        {"mail-row", "inbox|outbox ROW (a click on the row line)",
         [](MailDriver& mail, const QString& argument, MainWindow& main) {
             auto* column = main.findChild<MailInboxView*>();
             if (!column || !column->isVisible())
                 return failed(QStringLiteral("the mail column is not shown"));
             // Remembered for openList(), so that expect-detail-row and mail-open look in the same
             // list. Any word other than "outbox" means the inbox.
             mail.outboxList = argument.section(QLatin1Char(' '), 0, 0) == QLatin1String("outbox");
             MailListView& list = mail.outboxList ? column->outboxList() : column->inboxList();
             const int row = argument.section(QLatin1Char(' '), 1, 1).toInt();
             if (row < 0 || row >= list.listModel().rowCount()) return failed(QStringLiteral("no such row"));
             // Scrolling has to come before the rectangle is taken: the click lands in viewport
             // coordinates, and they change when the list scrolls.
             list.scrollTo(list.listModel().index(row));
             const QRect line = list.rowLineRect(row);
             // On the avatar: away from the trash button.
             input::click(*list.viewport(), QPoint(line.left() + 30, line.center().y()));
             // An open detail alone could still belong to a row clicked before, so the selected
             // row must match as well.
             return waitFor([&list, row] { return list.detail() && list.listModel().selectedRow() == row; });
         }},
        {"expect-inbox-row", "ROW NAME|INITIAL (the sender's name and avatar letter the row shows)",
         [](MailDriver&, const QString& argument, MainWindow& main) {
             // What the row shows of its sender, beside the avatar and in it.
             auto* column = main.findChild<MailInboxView*>();
             if (!column) return failed(QStringLiteral("no mail column"));
             const int row = argument.section(QLatin1Char(' '), 0, 0).toInt();
             // The name may hold spaces: "0 Ann Lee|A" gives row 0, then "Ann Lee|A" from the
             // second section on, which the bar splits into "Ann Lee" and "A".
             const QString name = argument.section(QLatin1Char(' '), 1).section(QLatin1Char('|'), 0, 0);
             const QString initial = argument.section(QLatin1Char('|'), 1, 1);
             MailListModel& model = column->inboxList().listModel();
             return waitFor([&model, row, name, initial] {
                 // The row count is tested first, so a row that has not arrived yet means waiting
                 // on and not reading past the model's end.
                 return row < model.rowCount() && model.rowText(row).name == name &&
                        model.rowText(row).initial == initial;
             });
         }},
        {"expect-detail-row", "TEXT (a header line of the open row's detail, as \"From: Ann <ann@x>\")",
         [](MailDriver& mail, const QString& argument, MainWindow& main) {
             MailListView* list = mail.openList(main);
             if (!list) return failed(QStringLiteral("no mail column"));
             // The detail is fetched anew at each poll, as it may not be there yet. The argument
             // must equal a whole header row, not a part of it.
             return waitFor([list, argument] {
                 return list->detail() && list->detail()->headerRows().contains(argument);
             });
         }},
        {"mail-open", "(a click on the open row's \"Open\")",
         [](MailDriver& mail, const QString&, MainWindow& main) {
             MailListView* list = mail.openList(main);
             if (!list || !list->detail()) return failed(QStringLiteral("no row is open"));
             QAbstractButton& open = list->detail()->openButton();
             if (!open.isVisible()) return failed(QStringLiteral("the Open button is not shown"));
             input::click(open);
             return done();
         }},
        {"wait-reader", "inbox|outbox (the newest reader window of the kind, shown)",
         [](MailDriver& mail, const QString& argument, MainWindow&) {
             const bool outbox = argument == QLatin1String("outbox");
             return waitFor([&mail, outbox] {
                 const std::vector<MailReaderWindow*> windows =
                     outbox ? outboxReaderWindows() : mailReaderWindows();
                 // A window that exists but is not yet visible keeps the wait going, and the
                 // driver's reader stays as it was until one is shown.
                 if (windows.empty() || !windows.back()->isVisible()) return false;
                 mail.reader = windows.back();
                 // Without a window manager (Xvfb) nothing activates windows: the driver does what a click
                 // would.
                 QApplication::setActiveWindow(mail.reader);
                 return true;
             });
         }},
        {"expect-clipboard-file", "PATH (the clipboard holds the file's text)",
         [](MailDriver&, const QString& argument, MainWindow&) {
             QFile file(argument);
             if (!file.open(QIODevice::ReadOnly)) return failed(QStringLiteral("cannot read ") + argument);
             // The file is read once, before the wait; only the clipboard is polled. It is opened
             // without text mode, so line ends are compared as they stand in the file.
             const QString expected = QString::fromUtf8(file.readAll());
             return waitFor([expected] { return QApplication::clipboard()->text() == expected; });
         }},
        {"reader-click", "mail|source|headers|copy|export (its button, clicked)",
         onReader([](MailReaderWindow& window, const QString& argument) {
             static const QStringList kTabs = {QStringLiteral("mail"), QStringLiteral("source"),
                                               QStringLiteral("headers")};
             // The order of kTabs must match the reader's tab indexes, because the position is
             // used as the index: "source" gives 1. "copy" and "export" give -1 and fall through
             // to the buttons.
             const int tab = int(kTabs.indexOf(argument));
             if (tab >= 0) {
                 // A reader may have fewer tabs than the list has names: with two tabs, "headers"
                 // gives 2 and fails here before tabButton() is asked for it.
                 if (tab >= window.tabCount()) return failed(QStringLiteral("this reader has no such tab"));
                 input::click(window.tabButton(tab));
                 return waitFor([&window, tab] { return window.currentTab() == tab; });
             }
             // Found by object name, so "copy" needs a button named "copyButton"; renaming it in
             // the reader breaks the verb.
             auto* button = window.findChild<QAbstractButton*>(argument + QStringLiteral("Button"));
             if (!button) return failed(QStringLiteral("no button ") + argument);
             input::click(*button);
             return done();
         })},
        {"reader-key", "SHORTCUT (pressed in the reader window)",
         onReader([](MailReaderWindow& window, const QString& argument) {
             const QKeySequence sequence(argument);
             if (sequence.isEmpty()) return failed(QStringLiteral("not a shortcut"));
             // Only the first chord is pressed: "Ctrl+K, Ctrl+C" would send Ctrl+K. The empty test
             // above guarantees that there is one.
             const QKeyCombination combination = sequence[0];
             input::pressKey(window, int(combination.key()), combination.keyboardModifiers(),
                             input::keyText(int(combination.key()), combination.keyboardModifiers()));
             return done();
         })},
        {"reader-type", "TEXT (typed where the reader's focus is; \\n is Return)",
         onReader([](MailReaderWindow& window, const QString& argument) {
             QString text = argument;
             // The script's backslash and n are two characters; here they become one real newline
             // before the text is typed.
             text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
             input::typeText(window, text);
             return done();
         })},
        {"expect-reader-selection", "TEXT (the current tab's text view has it selected)",
         onReader([](MailReaderWindow& window, const QString& argument) {
             return waitFor([&window, argument] {
                 QPlainTextEdit* view = currentTextView(window);
                 // Qt separates the lines of a selection with U+2029 and not with a newline, so
                 // the text to compare should lie within one line.
                 return view && view->textCursor().selectedText() == argument;
             });
         })},
        {"reader-export-to", "PATH (the file the next Export writes)",
         onReader([](MailReaderWindow&, const QString& argument) {
             // Answers the export's file question with the path at once, so no dialog stops the
             // script. It has to run before "reader-click export".
             mailReaderPrompts().chooseExportFile = [argument](QWidget*, const QString&) { return argument; };
             return done();
         })},
        {"expect-reader-sender", "NAME|LETTER|ADDRESS (the reader's header: sender, avatar letter, address)",
         onReader([](MailReaderWindow& window, const QString& argument) {
             // The reader's header names the sender, its avatar shows the letter and the address stands
             // beside the name.
             const QStringList parts = argument.split(QLatin1Char('|'));
             if (parts.size() != 3) return failed(QStringLiteral("expect-reader-sender NAME|LETTER|ADDRESS"));
             return waitFor([&window, parts] {
                 // All three start at false at every poll, so name, letter and address must be
                 // found in the same pass. Labels must match in full, wherever they are in the
                 // window.
                 bool name = false, address = false, letter = false;
                 for (const QLabel* label : window.findChildren<QLabel*>()) {
                     name = name || label->text() == parts[0];
                     address = address || label->text() == parts[2];
                 }
                 // The avatar declares no meta-object of its own, so findChildren<AvatarMark*> would
                 // hand back every widget: each is asked for its real type.
                 for (const QWidget* widget : window.findChildren<QWidget*>())
                     if (const auto* avatar = dynamic_cast<const AvatarMark*>(widget))
                         letter = letter || avatar->shownLetter() == parts[1];
                 return name && letter && address;
             });
         })},
        {"reader-close", "(its window closed)", onReader([](MailReaderWindow& window, const QString&) {
             window.close();
             return waitFor([&window] { return !window.isVisible(); });
         })},
    };
    return table;
}

// The list of the last row clicked, in the mail column.
MailListView* MailDriver::openList(MainWindow& main) const {
    // Looked up on each call and not stored. Null means that there is no mail column; whether a
    // row is open is for the caller to test through detail().
    auto* column = main.findChild<MailInboxView*>();
    return column ? (outboxList ? &column->outboxList() : &column->inboxList()) : nullptr;
}

MailDriverStep MailDriver::run(const QString& verb, const QString& argument, MainWindow& main) {
    for (const Verb& row : verbs())
        if (row.name == verb) return row.handler(*this, argument, main);
    // No row has this name, so the step goes back with handled not set here. The match is exact,
    // including case.
    return {};
}

// Pairs of name and usage in table order, taken from the same rows that run() searches, so a new
// verb is listed without further work.
std::vector<std::pair<QString, QString>> MailDriver::verbUsage() {
    std::vector<std::pair<QString, QString>> rows;
    for (const Verb& row : verbs())
        rows.emplace_back(row.name, row.usage);
    return rows;
}

} // namespace tolvarine
