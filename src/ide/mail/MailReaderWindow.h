#pragma once
// A mail record in a window of its own: a painted header (subject, sender, recipient, date or sending
// state), the tabs "Mail" (the message as an HTML document that loads nothing and follows no link by
// itself), "Source" (the raw message, header names in blue) and, for received mail, "Headers"; "Copy"
// takes the text behind the current tab and "Export" saves the raw message as an ".eml" file; Ctrl+W
// closes the window.
//
// Reader windows are not released when they close: each kind keeps its list, and opening a window of a
// kind first drops that kind's closed ones. Every call opens a new window.

#include "mail/core/MailRecords.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTextBrowser;

namespace tolvarine {

class MailFindBar;
class MailPillButton;

// What a reader asks of the person, replaceable for tests: the file to export to (empty: cancelled), the
// question before a link leaves for the browser, opening it, and the alert of a failed export.
struct MailReaderPrompts {
    std::function<QString(QWidget* parent, const QString& proposedName)> chooseExportFile;
    std::function<bool(QWidget* parent, const QUrl& link)> confirmOpenLink;
    std::function<void(const QUrl& link)> openLink;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> alert;
};
// The prompts every reader window uses; the desktop's dialogs until a test replaces them.
MailReaderPrompts& mailReaderPrompts();

class MailReaderWindow : public QWidget {
    Q_OBJECT
public:
    enum Tab { mailTab = 0, sourceTab = 1, headersTab = 2 };

    // The window shares the record it is given and never changes it: a message of megabytes is not copied
    // for each window opened on it.
    MailReaderWindow(std::shared_ptr<const MailMessage> message, QWidget* parent = nullptr);
    MailReaderWindow(std::shared_ptr<const OutgoingMail> mail, QWidget* parent = nullptr);
    ~MailReaderWindow() override;

    bool isInbox() const { return inbox; }
    int currentTab() const { return current; }
    void switchTab(int tab);
    // The text behind the current tab onto the clipboard.
    void copyCurrentTab();
    // Asks for a file and writes the raw message there in one piece; a failed write says why.
    void exportMessage();

    // For tests and screenshots.
    QTextBrowser& mailView() const { return *browser; }
    QPlainTextEdit& sourceView() const { return *source; }
    QPlainTextEdit* headersView() const { return headers; }
    QString statusLine() const;
    MailPillButton& tabButton(int tab) const { return *tabButtons.at(std::size_t(tab)); }
    int tabCount() const { return int(tabButtons.size()); }
    MailFindBar& sourceFindBar() const { return *sourceFind; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Content;
    MailReaderWindow(std::unique_ptr<Content> content, QWidget* parent);
    void build();
    QWidget* buildHeader();
    QWidget* buildTabBar();
    QWidget* textTab(QPlainTextEdit*& view, MailFindBar*& find);
    void fillText(int tab);
    void showTabLook();

    std::unique_ptr<Content> content;
    bool inbox;
    int current = mailTab;
    QTextBrowser* browser = nullptr;
    QPlainTextEdit* source = nullptr;
    QPlainTextEdit* headers = nullptr;
    MailFindBar* sourceFind = nullptr;
    MailFindBar* headersFind = nullptr;
    QStackedWidget* tabs = nullptr;
    QLabel* status = nullptr;
    std::vector<MailPillButton*> tabButtons;
    std::vector<bool> filled;
};

// Opens a reader window for the record and adds it to its kind's list, after dropping that list's
// closed windows.
MailReaderWindow* openMailReaderWindow(std::shared_ptr<const MailMessage> message);
MailReaderWindow* openOutboxReaderWindow(std::shared_ptr<const OutgoingMail> mail);
// The windows each kind keeps, in the order they opened (closed ones included until the next opening).
std::vector<MailReaderWindow*> mailReaderWindows();
std::vector<MailReaderWindow*> outboxReaderWindows();

} // namespace tolvarine
