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

QPlainTextEdit* currentTextView(MailReaderWindow& reader) {
    if (reader.currentTab() == MailReaderWindow::sourceTab) return &reader.sourceView();
    if (reader.currentTab() == MailReaderWindow::headersTab) return reader.headersView();
    return nullptr;
}

MailDriverStep failed(const QString& why) {
    MailDriverStep step;
    step.handled = true;
    step.failure = why;
    return step;
}

MailDriverStep waitFor(std::function<bool()> condition, qint64 limit = 15000) {
    MailDriverStep step;
    step.handled = true;
    step.until = std::move(condition);
    step.limit = limit;
    return step;
}

MailDriverStep done() {
    MailDriverStep step;
    step.handled = true;
    return step;
}

} // namespace

MailDriverStep MailDriver::run(const QString& verb, const QString& argument, MainWindow& main) {
    AppState& state = main.state();
    if (verb == QLatin1String("mail-wait")) {
        const std::size_t inbox = argument.section(QLatin1Char(' '), 0, 0).toULongLong();
        const std::size_t outbox = argument.section(QLatin1Char(' '), 1, 1).toULongLong();
        // A fetch over the network on a busy machine.
        return waitFor(
            [&state, inbox, outbox] {
                return !state.mail().isLoadingMail() && state.mail().inboxMessages().size() >= inbox &&
                       state.mail().outboxMessages().size() >= outbox;
            },
            60000);
    }
    if (verb == QLatin1String("mail-refresh")) {
        auto* column = main.findChild<MailInboxView*>();
        if (!column || !column->isVisible()) return failed(QStringLiteral("the mail column is not shown"));
        QAbstractButton& refresh = column->inboxRefreshButton();
        if (!refresh.isVisible() || !refresh.isEnabled()) return failed(QStringLiteral("no refresh button to press"));
        input::click(refresh);
        return done();
    }
    if (verb == QLatin1String("expect-outbox-error")) {
        return waitFor([&state, argument] {
            for (const OutgoingMail& mail : state.mail().outboxMessages())
                if (!mail.success && QString::fromStdString(mail.error).contains(argument)) return true;
            return false;
        });
    }
    if (verb == QLatin1String("mail-row")) {
        auto* column = main.findChild<MailInboxView*>();
        if (!column || !column->isVisible()) return failed(QStringLiteral("the mail column is not shown"));
        outboxList = argument.section(QLatin1Char(' '), 0, 0) == QLatin1String("outbox");
        MailListView& list = outboxList ? column->outboxList() : column->inboxList();
        const int row = argument.section(QLatin1Char(' '), 1, 1).toInt();
        if (row < 0 || row >= list.listModel().rowCount()) return failed(QStringLiteral("no such row"));
        list.scrollTo(list.listModel().index(row));
        const QRect line = list.rowLineRect(row);
        // On the avatar: away from the trash button.
        input::click(*list.viewport(), QPoint(line.left() + 30, line.center().y()));
        return waitFor([&list, row] { return list.detail() && list.listModel().selectedRow() == row; });
    }
    if (verb == QLatin1String("expect-inbox-row")) {
        // "ROW NAME|INITIAL": what the row shows of its sender, beside the avatar and in it.
        auto* column = main.findChild<MailInboxView*>();
        if (!column) return failed(QStringLiteral("no mail column"));
        const int row = argument.section(QLatin1Char(' '), 0, 0).toInt();
        const QString name = argument.section(QLatin1Char(' '), 1).section(QLatin1Char('|'), 0, 0);
        const QString initial = argument.section(QLatin1Char('|'), 1, 1);
        MailListModel& model = column->inboxList().listModel();
        return waitFor([&model, row, name, initial] {
            return row < model.rowCount() && model.rowText(row).name == name && model.rowText(row).initial == initial;
        });
    }
    if (verb == QLatin1String("expect-detail-row")) {
        // "From: Jürgen Müller <juergen@school.test>": a header line of the open row's detail.
        auto* column = main.findChild<MailInboxView*>();
        MailListView* list = column ? (outboxList ? &column->outboxList() : &column->inboxList()) : nullptr;
        if (!list) return failed(QStringLiteral("no mail column"));
        return waitFor([list, argument] { return list->detail() && list->detail()->headerRows().contains(argument); });
    }
    if (verb == QLatin1String("mail-open")) {
        auto* column = main.findChild<MailInboxView*>();
        MailListView* list = column ? (outboxList ? &column->outboxList() : &column->inboxList()) : nullptr;
        if (!list || !list->detail()) return failed(QStringLiteral("no row is open"));
        QAbstractButton& open = list->detail()->openButton();
        if (!open.isVisible()) return failed(QStringLiteral("the Open button is not shown"));
        input::click(open);
        return done();
    }
    if (verb == QLatin1String("wait-reader")) {
        const bool outbox = argument == QLatin1String("outbox");
        return waitFor([this, outbox] {
            const std::vector<MailReaderWindow*> windows = outbox ? outboxReaderWindows() : mailReaderWindows();
            if (windows.empty() || !windows.back()->isVisible()) return false;
            reader = windows.back();
            // Without a window manager (Xvfb) nothing activates windows: the driver does what a click would.
            QApplication::setActiveWindow(reader);
            return true;
        });
    }
    if (!verb.startsWith(QLatin1String("reader-")) && !verb.startsWith(QLatin1String("expect-reader-")) &&
        verb != QLatin1String("expect-clipboard-file"))
        return {};
    if (verb == QLatin1String("expect-clipboard-file")) {
        QFile file(argument);
        if (!file.open(QIODevice::ReadOnly)) return failed(QStringLiteral("cannot read ") + argument);
        const QString expected = QString::fromUtf8(file.readAll());
        return waitFor([expected] { return QApplication::clipboard()->text() == expected; });
    }
    if (!reader) return failed(QStringLiteral("no reader window (wait-reader first)"));
    MailReaderWindow& window = *reader;
    if (verb == QLatin1String("reader-click")) {
        static const QStringList kTabs = {QStringLiteral("mail"), QStringLiteral("source"), QStringLiteral("headers")};
        const int tab = int(kTabs.indexOf(argument));
        if (tab >= 0) {
            if (tab >= window.tabCount()) return failed(QStringLiteral("this reader has no such tab"));
            input::click(window.tabButton(tab));
            return waitFor([&window, tab] { return window.currentTab() == tab; });
        }
        auto* button = window.findChild<QAbstractButton*>(argument + QStringLiteral("Button"));
        if (!button) return failed(QStringLiteral("no button ") + argument);
        input::click(*button);
        return done();
    }
    if (verb == QLatin1String("reader-key")) {
        const QKeySequence sequence(argument);
        if (sequence.isEmpty()) return failed(QStringLiteral("not a shortcut"));
        const QKeyCombination combination = sequence[0];
        input::pressKey(window, int(combination.key()), combination.keyboardModifiers(),
                        input::keyText(int(combination.key()), combination.keyboardModifiers()));
        return done();
    }
    if (verb == QLatin1String("reader-type")) {
        QString text = argument;
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        input::typeText(window, text);
        return done();
    }
    if (verb == QLatin1String("expect-reader-selection")) {
        return waitFor([&window, argument] {
            QPlainTextEdit* view = currentTextView(window);
            return view && view->textCursor().selectedText() == argument;
        });
    }
    if (verb == QLatin1String("reader-export-to")) {
        mailReaderPrompts().chooseExportFile = [argument](QWidget*, const QString&) { return argument; };
        return done();
    }
    if (verb == QLatin1String("expect-reader-sender")) {
        // "NAME|LETTER|ADDRESS": the reader's header names the sender, its avatar shows the letter and
        // the address stands beside the name.
        const QStringList parts = argument.split(QLatin1Char('|'));
        if (parts.size() != 3) return failed(QStringLiteral("expect-reader-sender NAME|LETTER|ADDRESS"));
        return waitFor([&window, parts] {
            bool name = false, address = false, letter = false;
            for (const QLabel* label : window.findChildren<QLabel*>()) {
                name = name || label->text() == parts[0];
                address = address || label->text() == parts[2];
            }
            for (const AvatarMark* avatar : window.findChildren<AvatarMark*>())
                letter = letter || avatar->shownLetter() == parts[1];
            return name && letter && address;
        });
    }
    if (verb == QLatin1String("reader-close")) {
        window.close();
        return waitFor([&window] { return !window.isVisible(); });
    }
    return failed(QStringLiteral("unknown reader command"));
}

} // namespace tolvarine
