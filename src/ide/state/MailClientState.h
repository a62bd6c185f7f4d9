#pragma once
// The mail client of one main IDE window: the inbox and outbox lists, their read marks and selection, the
// fetches and deletes on its workers and the refresh timer. The mail views take this and nothing else of
// the window; the window (AppState) owns it, and it reaches back to the window only through
// MailClientWindow: the project (its log, its folder) and a magic-code mail's file and question. GUI
// thread, like the window.

#include "ide/state/AppSettings.h"
#include "ide/state/StateFields.h"
#include "mail/core/MailRecords.h"
#include "mail/core/MailStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QTimer;

namespace tolvarine {

enum class LogLevel;

// Lists of messages have no equality: every assignment of them announces.
inline bool fieldEquals(const std::vector<MailMessage>&, const std::vector<MailMessage>&) {
    return false;
}
inline bool fieldEquals(const std::vector<OutgoingMail>&, const std::vector<OutgoingMail>&) {
    return false;
}

// X(type, field, setter, default)
#define TOLVARINE_MAIL_CLIENT_FIELDS(X)                                                                      \
    /* Received mail, highest UID first: the list columns only (no bodies, raw texts or Received */          \
    /* headers); loadMailMessage gives a whole one. */                                                       \
    X(std::vector<MailMessage>, inboxMessages, setInboxMessages, {})                                         \
    X(bool, isLoadingMail, setIsLoadingMail, false)                                                          \
    X(QString, mailError, setMailError, QString()) /* empty: none */                                         \
    X(std::optional<QDateTime>, mailLastRefresh, setMailLastRefresh, std::nullopt)                           \
    X(QString, selectedMailId, setSelectedMailId, QString()) /* a MailMessage id; empty: none */             \
    /* Mail that programs sent, highest id first: without bodies and raw texts (loadOutboxMail). */          \
    X(std::vector<OutgoingMail>, outboxMessages, setOutboxMessages, {})                                      \
    X(std::optional<std::int64_t>, selectedOutboxId, setSelectedOutboxId, std::nullopt)                      \
    X(std::set<std::int64_t>, readInboxUIDs, setReadInboxUIDs, {})                                           \
    X(std::set<std::int64_t>, readOutboxIDs, setReadOutboxIDs, {})

// The text the mail column shows while no incoming mail account is set.
inline constexpr const char* kNoMailSettingsError =
    "No IMAP settings configured. Open Settings (Ctrl+,) to add IMAP credentials.";
// A fetch brings the newest this many messages of the inbox.
inline constexpr std::int64_t kMailFetchLimit = 30;

// What the mail client needs of its window, handed over when the window makes it.
struct MailClientWindow {
    // The open project's folder; none without a project.
    std::function<std::optional<QString>()> projectFolder;
    // The project's log level: entries below it are not written.
    std::function<LogLevel()> logThreshold;
    // A console line `consoleText` + `reason` and, with a project, an Error entry `logText` + `reason`.
    std::function<void(const QString& consoleText, const QString& logText, const QString& reason)>
        reportFileError;
    // Lists the project again and opens the file at `path` in the editor: the tab it shows in, none when
    // it did not open (that is reported).
    std::function<std::optional<QUuid>(const QString& path)> openGeneratedFile;
    // A line of the IDE's own on the console.
    std::function<void(const QString& line)> appendConsoleLine;
    // Hands a magic-code mail's question to the assistant, with the tab of the file made for it; none:
    // such mails are left for a later fetch.
    std::function<void(const QString& question, const QUuid& tabId)> askQuestion;
    // Whether the user lets a magic-code mail be acted on (StatePrompts::askMagicCodeMail): `answered`
    // later, or at once with nothing when there is no one to ask; the function returned withdraws the
    // question. None: such mails are left as they are.
    std::function<std::function<void()>(const QString& from, const QString& request,
                                        std::function<void(std::optional<bool>)> answered)>
        confirmMagicCode;
};

class MailClientState : public QObject {
    Q_OBJECT
public:
    MailClientState(MailClientWindow window, AppSettings& settings);
    // Every transfer under way is abandoned, and its worker waited for (a stop ends one within 50 ms).
    ~MailClientState() override;

#define TOLVARINE_MAIL_CLIENT_ACCESSORS(type, name, setter, fallback)                                        \
    TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, mailChanged)
    TOLVARINE_MAIL_CLIENT_FIELDS(TOLVARINE_MAIL_CLIENT_ACCESSORS)
#undef TOLVARINE_MAIL_CLIENT_ACCESSORS

    AppSettings& settings() const {
        return settings_;
    }
    // Whether the window has a project open: without one there is no mail to show.
    bool hasProject() const;

    // The per-user mail store (beside the settings).
    MailStore mailStore() const;
    // Whether an incoming mail account is set (host and user).
    bool hasMailSettings() const;
    // Fetches now and, with a refresh interval of 1 s or more, every so many seconds from now on (a
    // timer made earlier is stopped first).
    void restartMailRefreshTimer();
    bool hasMailRefreshTimer() const;
    // Fetches the newest messages of the inbox on a worker; the list, store and outbox follow when it
    // ends. Nothing starts while a fetch of this window runs (a timer tick is skipped then).
    void fetchMail();
    // Removes the message from the list at once and deletes it on the server (for good; the trash button
    // asks first). A failure shows in `mailError`; the row does not come back until the next fetch.
    void deleteMail(std::int64_t uid);
    void deleteMail(const MailMessage& message) {
        deleteMail(message.uid);
    }
    // The read marks, kept in the store too; announced even when the mark was there.
    void markInboxRead(std::int64_t uid);
    void markOutboxRead(std::int64_t id);
    // A click on a row: marks it read, then selects it, or deselects it when it was selected.
    void toggleInboxSelection(std::int64_t uid);
    void toggleOutboxSelection(std::int64_t id);
    // The outbox from the store again (what programs sent since).
    void reloadOutbox();
    // The stored inbox in place of the list, when the store holds any; then no refresh has happened yet.
    void loadStoredInbox();
    // A project opened: an older store of the project at `projectFolder` joins the user's store once,
    // then the lists and read marks are what is stored.
    void loadStoredMail(const QString& projectFolder);
    // A whole message (bodies, raw text, Received headers) from the store, for the detail views and
    // reader windows; nothing when the store does not hold it.
    std::optional<MailMessage> loadMailMessage(std::int64_t uid) const;
    std::optional<OutgoingMail> loadOutboxMail(std::int64_t id) const;
    // The window is closing: the refresh timer stops and every transfer under way is abandoned; nothing
    // of theirs is applied or stored afterwards. Never waits for a server.
    void stopMail();
    // After a successful fetch: the user is asked about the first pending magic-code mail of the inbox
    // (at most one per call, and none while a question is open); once agreed, it becomes a new file and a
    // question to the assistant. A mail the user refused is left as it is, and not asked about again by
    // this window.
    void processMagicCodeMails();

Q_SIGNALS:
    void mailChanged();
    // The window's project changed (`hasProject` may have); the window emits it.
    void projectChanged();

private:
    struct Fields {
#define TOLVARINE_MAIL_CLIENT_MEMBER(type, name, setter, fallback) type name = fallback;
        TOLVARINE_MAIL_CLIENT_FIELDS(TOLVARINE_MAIL_CLIENT_MEMBER)
#undef TOLVARINE_MAIL_CLIENT_MEMBER
    };

    void fetchMailCompleted(std::vector<MailMessage> messages, std::optional<std::string> error,
                            std::vector<OutgoingMail> outbox);
    void deleteMailFailed(const QString& error);
    void mailLog(const QString& message, LogLevel level) const;
    void magicCodeAnswered(std::int64_t uid, std::optional<bool> agreed);
    void actOnMagicCodeMail(std::int64_t uid);
    void withdrawMagicCodeQuestion();

    MailClientWindow window;
    AppSettings& settings_;
    Fields fields;
    // Fetches and deletes run here; the pool goes (after its workers) with the client.
    QThreadPool workers;
    std::unique_ptr<QTimer> timer;
    // Set when the window closes: transfers end at once, and nothing of theirs is stored or applied.
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    // A fetch of this window is under way.
    bool fetching = false;
    // Magic-code mails from other senders whose refusal was logged by this window.
    std::set<std::int64_t> refusedSenders;
    // Magic-code mails the user refused in this window.
    std::set<std::int64_t> declinedMails;
    // The magic-code mail the user is being asked about, and how to withdraw that question.
    std::optional<std::int64_t> askingAbout;
    std::function<void()> withdrawQuestion;
    // The user's store, held open while the window shows it and never used: the connection of each
    // operation is then never the store's last, so closing it neither copies the log into the store nor
    // starts a new log, and a fetch is stored with one write of its pages and one sync.
    std::optional<MailStoreConnection> storeKept;
};

} // namespace tolvarine
