#pragma once
// The mail column of a main window, shown on the navigator's mail side: the inbox (received mail) in the
// upper half and the outbox (what programs sent) in the lower, each with a header (title, count badge,
// refresh) and its list; or, without a project, "No project open", and without an incoming mail host, the
// way to the settings. It owns no data: everything comes from the window's mail client state and the
// settings, and every action calls a mail operation of that state.
//
// Signals:
//   settingsRequested()   "Open Settings (Ctrl+,)" was pressed: the window opens the settings

#include <QWidget>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace tolvarine {

class MailClientState;
class MailListView;
class Spinner;

class MailInboxView : public QWidget {
    Q_OBJECT
public:
    enum class Page { noProject, noSettings, lists };
    enum class InboxContent { loading, error, empty, list };

    explicit MailInboxView(MailClientState& state, QWidget* parent = nullptr);

    // For tests and screenshots.
    Page page() const;
    InboxContent inboxContent() const;
    bool outboxEmpty() const;
    MailListView& inboxList() const { return *inbox; }
    MailListView& outboxList() const { return *outbox; }
    QAbstractButton& inboxRefreshButton() const { return *inboxRefresh; }
    QAbstractButton& outboxRefreshButton() const { return *outboxRefresh; }
    QAbstractButton& retryButton() const { return *retry; }
    QAbstractButton& settingsButton() const { return *openSettings; }
    // The badge's number, empty when it is hidden.
    QString inboxBadge() const;
    QString outboxBadge() const;
    QString refreshTime() const;
    QString errorText() const;
    // The line above the list that says why the last fetch did not bring everything; empty when hidden.
    QString noticeText() const;
    bool headerSpinnerShown() const;

Q_SIGNALS:
    void settingsRequested();

private:
    QWidget* buildInbox(QWidget* parent);
    QWidget* buildOutbox(QWidget* parent);
    void follow();

    MailClientState& state;
    QStackedWidget* pages;
    QStackedWidget* inboxPages;
    QStackedWidget* outboxPages;
    MailListView* inbox;
    MailListView* outbox;
    QLabel* inboxCount;
    QLabel* outboxCount;
    QLabel* time;
    QLabel* error;
    QLabel* notice;
    Spinner* spinner;
    QAbstractButton* inboxRefresh;
    QAbstractButton* outboxRefresh;
    QAbstractButton* retry;
    QAbstractButton* openSettings;
};

} // namespace tolvarine
