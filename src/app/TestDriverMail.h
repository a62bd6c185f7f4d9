#pragma once
// The test driver's mail commands: the mail column's rows and their "Open" button, clicked with mouse
// events, and the reader window they open, used with mouse and key events as a person uses it.
// The verbs are the rows of the table in TestDriverMail.cpp.

#include <QPointer>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace tolvarine {

class MailListView;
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
    // Each mail verb with what it takes and does, in the table's order, as the driver's help prints them.
    static std::vector<std::pair<QString, QString>> verbUsage();

private:
    struct Verb;
    static const std::vector<Verb>& verbs();
    MailListView* openList(MainWindow& main) const;

    bool outboxList = false; // the list of the last row clicked
    QPointer<MailReaderWindow> reader;
};

} // namespace tolvarine
