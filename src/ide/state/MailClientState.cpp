#include "ide/state/MailClientState.h"

#include "ide/state/LogWriter.h"
#include "mail/core/IMAPClient.h"
#include "mail/core/MailStore.h"
#include "mail/core/MailText.h"
#include "mail/core/MimeDecoding.h"
#include "mail/core/OutgoingMime.h"

#include <QDir>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace tolvarine {

namespace {

constexpr const char* kInbox = "INBOX";
const QString kMagicConsoleLine = QStringLiteral("[MAGIC CODE] Processing mail from ");
// Names a generated file may take in one second before the handling gives up.
constexpr int kGeneratedNameTries = 1000;

// The columns the lists show: the bodies, raw texts and Received headers stay in the store.
MailMessage listColumns(MailMessage message) {
    message.body.clear();
    message.body.shrink_to_fit();
    message.html.clear();
    message.html.shrink_to_fit();
    message.rawHeaders.clear();
    message.rawHeaders.shrink_to_fit();
    message.rawMessage.clear();
    message.rawMessage.shrink_to_fit();
    message.receivedHeaders.clear();
    message.receivedHeaders.shrink_to_fit();
    return message;
}

// The address of a From header or setting ("Name <a@b>" or "a@b"), lower-cased; "" when none.
std::string mailAddress(std::string_view text) {
    const std::string address = envelopeAddress(trimSpacesAndLineBreaks(text));
    return asciiLowercase(trimSpacesAndLineBreaks(address));
}

// The text on one line: each line break becomes a space. A decoded header may hold line breaks, which
// must not start lines of their own in the generated file (as code) or on the console.
QString oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t c = characterAt(text, i, length);
        if (isLineBreak(c))
            line += ' ';
        else
            line.append(text.substr(i, length));
        i += length;
    }
    return QString::fromStdString(line);
}

// The subject is one of the two code words, trimmed and lower-cased.
bool isMagicCodeSubject(std::string_view subject) {
    const std::string word = asciiLowercase(trimSpacesAndLineBreaks(subject));
    return word == "zaubercode" || word == "magic code";
}

// Makes a new file `base` + ".code" in `folder`, or `base` + "_2.code" and on when the name is in use,
// and writes `content` to it. The path, or nothing (and why in `error`).
std::optional<QString> createGeneratedFile(const QString& folder, const QString& base,
                                           const QByteArray& content, QString& error) {
    for (int attempt = 1; attempt <= kGeneratedNameTries; ++attempt) {
        const QString name = attempt == 1 ? base + QStringLiteral(".code")
                                          : QStringLiteral("%1_%2.code").arg(base).arg(attempt);
        const QString path = folder + QLatin1Char('/') + name;
        const QByteArray local = QFile::encodeName(path);
        const int descriptor = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            error = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        qsizetype written = 0;
        while (written < content.size()) {
            const ssize_t step =
                ::write(descriptor, content.constData() + written, size_t(content.size() - written));
            if (step < 0 && errno == EINTR) continue;
            if (step <= 0) {
                error = QString::fromLocal8Bit(std::strerror(errno));
                ::close(descriptor);
                return path; // the file exists: it opens with what it holds, the answer replaces it
            }
            written += step;
        }
        ::close(descriptor);
        return path;
    }
    error = QStringLiteral("every name for this second is in use");
    return std::nullopt;
}

} // namespace

MailClientState::MailClientState(MailClientWindow window, AppSettings& settings)
    : window(std::move(window)), settings_(settings) {}

MailClientState::~MailClientState() {
    stopped->store(true);
    withdrawMagicCodeQuestion();
    workers.waitForDone();
}

bool MailClientState::hasProject() const {
    return window.projectFolder().has_value();
}

MailStore MailClientState::mailStore() const {
    return MailStore(settings_.folder().toStdString());
}

bool MailClientState::hasMailSettings() const {
    return !settings_.imapHost().isEmpty() && !settings_.imapUser().isEmpty();
}

void MailClientState::mailLog(const QString& message, LogLevel level) const {
    writeAppLog(message, level, window.logThreshold(), window.projectFolder());
}

// ---- Refresh ------------------------------------------------------------------------------------------

void MailClientState::restartMailRefreshTimer() {
    timer.reset();
    if (stopped->load()) return;
    fetchMail();
    const std::int64_t seconds = settings_.mailRefreshInterval();
    if (seconds < 1) return;
    timer = std::make_unique<QTimer>();
    timer->setInterval(std::chrono::milliseconds(std::min<std::int64_t>(seconds, INT_MAX / 1000) * 1000));
    connect(timer.get(), &QTimer::timeout, this, &MailClientState::fetchMail);
    timer->start();
}

bool MailClientState::hasMailRefreshTimer() const {
    return timer != nullptr;
}

void MailClientState::stopMail() {
    timer.reset();
    stopped->store(true);
    withdrawMagicCodeQuestion();
    fetching = false;
}

// ---- Fetch --------------------------------------------------------------------------------------------

void MailClientState::fetchMail() {
    // One fetch at a time: a second request (a timer tick, the Refresh button) while one runs is dropped.
    if (fetching || stopped->load()) return;
    if (!hasMailSettings()) {
        setMailError(QString::fromLatin1(kNoMailSettingsError));
        return;
    }
    MailServer server{settings_.imapHost().toStdString(), settings_.imapPort(),
                      settings_.imapUser().toStdString(),
                      settings_.secretCodec()->decryptValue(settings_.imapPassword().toStdString())};
    mailLog(QStringLiteral("Mail fetch starting: %1:%2 user=%3")
                .arg(settings_.imapHost())
                .arg(settings_.imapPort())
                .arg(settings_.imapUser()),
            LogLevel::info);
    fetching = true;
    fields.isLoadingMail = true;
    fields.mailError.clear();
    Q_EMIT mailChanged();

    // The worker fetches, decodes and stores; the window gets only the list columns and the outbox.
    workers.start([this, server = std::move(server), stopped = stopped, store = mailStore(),
                   folder = window.projectFolder(), threshold = window.logThreshold()] {
        MailTransportOptions transport;
        transport.stopRequested = [stopped] { return stopped->load(); };
        const MailLog log = [folder, threshold](const std::string& line) {
            writeAppLog(QString::fromStdString(line), LogLevel::info, threshold, folder);
        };
        IMAPClient::FetchResult result = IMAPClient(transport).fetchInbox(server, kMailFetchLimit, log);
        if (stopped->load()) return;
        std::vector<OutgoingMail> outbox;
        // A refresh that ends with an error (a refused message, a server that stopped answering) may still
        // bring messages: they are listed, so they are stored too, or their reader could not load them.
        if (!result.error || !result.messages.empty()) {
            if (std::optional<MailStoreConnection> connection = store.openGlobalStore())
                (void)MailStore::upsertIncoming(*connection, result.messages);
            outbox = store.loadOutboxList();
        }
        std::vector<MailMessage> rows;
        rows.reserve(result.messages.size());
        for (MailMessage& message : result.messages)
            rows.push_back(listColumns(std::move(message)));
        // The state outlives its workers (its pool waits for them), and a call queued to it is dropped
        // when it goes.
        QMetaObject::invokeMethod(
            this,
            [this, rows = std::move(rows), error = std::move(result.error),
             outbox = std::move(outbox)]() mutable {
                fetchMailCompleted(std::move(rows), std::move(error), std::move(outbox));
            },
            Qt::QueuedConnection);
    });
}

void MailClientState::fetchMailCompleted(std::vector<MailMessage> messages, std::optional<std::string> error,
                                         std::vector<OutgoingMail> outbox) {
    if (stopped->load()) return;
    fetching = false;
    const std::size_t count = messages.size();
    fields.inboxMessages = std::move(messages);
    fields.isLoadingMail = false;
    fields.mailLastRefresh = QDateTime::currentDateTime();
    if (error) {
        fields.mailError = QString::fromStdString(*error);
        Q_EMIT mailChanged();
        mailLog(QStringLiteral("Mail fetch failed: ") + fields.mailError, LogLevel::error);
        // The worker read the outbox only when it stored messages; otherwise the shown one stays. The
        // messages it did bring (one refused as too large stops none of the others) are handled as after
        // a fetch without error.
        if (count == 0) return;
        processMagicCodeMails();
        setOutboxMessages(std::move(outbox));
        return;
    }
    fields.mailError.clear();
    Q_EMIT mailChanged();
    mailLog(QStringLiteral("Mail fetch complete: %1 messages").arg(count), LogLevel::info);
    processMagicCodeMails();
    setOutboxMessages(std::move(outbox));
}

// ---- Delete -------------------------------------------------------------------------------------------

void MailClientState::deleteMail(std::int64_t uid) {
    if (!hasMailSettings() || stopped->load()) return;
    MailServer server{settings_.imapHost().toStdString(), settings_.imapPort(),
                      settings_.imapUser().toStdString(),
                      settings_.secretCodec()->decryptValue(settings_.imapPassword().toStdString())};
    mailLog(QStringLiteral("Mail delete starting: UID=%1").arg(uid), LogLevel::info);
    std::erase_if(fields.inboxMessages, [uid](const MailMessage& message) { return message.uid == uid; });
    if (fields.selectedMailId == QString::number(uid)) fields.selectedMailId.clear();
    Q_EMIT mailChanged();

    workers.start([this, server = std::move(server), uid, stopped = stopped, folder = window.projectFolder(),
                   threshold = window.logThreshold()] {
        MailTransportOptions transport;
        transport.stopRequested = [stopped] { return stopped->load(); };
        const MailLog log = [folder, threshold](const std::string& line) {
            writeAppLog(QString::fromStdString(line), LogLevel::info, threshold, folder);
        };
        const std::optional<std::string> error =
            IMAPClient(transport).deleteMessage(server, kInbox, uid, log);
        if (!error) {
            writeAppLog(QStringLiteral("Mail delete complete: UID=%1").arg(uid), LogLevel::info, threshold,
                        folder);
            return;
        }
        const QString text = QString::fromStdString(*error);
        writeAppLog(QStringLiteral("Mail delete failed: ") + text, LogLevel::error, threshold, folder);
        if (stopped->load()) return;
        QMetaObject::invokeMethod(
            this, [this, text] { deleteMailFailed(text); }, Qt::QueuedConnection);
    });
}

void MailClientState::deleteMailFailed(const QString& error) {
    if (stopped->load()) return;
    setMailError(error);
}

// ---- Read marks and selection -------------------------------------------------------------------------

void MailClientState::markInboxRead(std::int64_t uid) {
    fields.readInboxUIDs.insert(uid);
    Q_EMIT mailChanged();
    (void)mailStore().markInboxRead(uid);
}

void MailClientState::markOutboxRead(std::int64_t id) {
    fields.readOutboxIDs.insert(id);
    Q_EMIT mailChanged();
    (void)mailStore().markOutboxRead(id);
}

void MailClientState::toggleInboxSelection(std::int64_t uid) {
    markInboxRead(uid);
    const QString id = QString::number(uid);
    setSelectedMailId(fields.selectedMailId == id ? QString() : id);
}

void MailClientState::toggleOutboxSelection(std::int64_t id) {
    markOutboxRead(id);
    setSelectedOutboxId(fields.selectedOutboxId == id ? std::nullopt : std::optional<std::int64_t>(id));
}

// ---- Stored mail --------------------------------------------------------------------------------------

void MailClientState::reloadOutbox() {
    setOutboxMessages(mailStore().loadOutboxList());
}

void MailClientState::loadStoredInbox() {
    std::vector<MailMessage> stored = mailStore().loadInboxList();
    if (stored.empty()) return;
    fields.inboxMessages = std::move(stored);
    fields.mailLastRefresh.reset();
    Q_EMIT mailChanged();
}

void MailClientState::loadStoredMail(const QString& projectFolder) {
    // An older store of the project joins the user's store once; then the window shows what is stored.
    const MailStore store = mailStore();
    storeKept = store.openGlobalStore();
    (void)store.importProjectStoreIfEmpty(projectFolder.toStdString());
    loadStoredInbox();
    fields.outboxMessages = store.loadOutboxList();
    fields.readInboxUIDs = store.loadReadInboxUIDs();
    fields.readOutboxIDs = store.loadReadOutboxIDs();
    Q_EMIT mailChanged();
}

std::optional<MailMessage> MailClientState::loadMailMessage(std::int64_t uid) const {
    return mailStore().loadInboxMessage(uid);
}

std::optional<OutgoingMail> MailClientState::loadOutboxMail(std::int64_t id) const {
    return mailStore().loadOutboxMail(id);
}

// ---- Magic-code mails ---------------------------------------------------------------------------------

namespace {

// The request a magic-code mail makes: its plain text, else the text of its HTML, trimmed; empty when it
// has none.
std::string magicCodeRequest(const MailMessage& message) {
    std::string request(trimSpacesAndLineBreaks(message.body));
    if (request.empty() && !message.html.empty())
        request = std::string(trimSpacesAndLineBreaks(htmlToText(message.html)));
    return request;
}

} // namespace

void MailClientState::processMagicCodeMails() {
    // One question at a time: the fetches meanwhile wait for its answer.
    if (askingAbout || stopped->load()) return;
    const std::optional<QString> folder = window.projectFolder();
    if (!folder || !window.askQuestion || !window.confirmMagicCode) return;
    if (settings_.secretCodec()->decryptValue(settings_.apiKey().toStdString()).empty()) return;
    if (fields.inboxMessages.empty()) return;
    // Only mail the account sent itself is offered: its own address, or the login when that is one. A
    // From header proves nothing, so the user is asked before any is acted on.
    std::string own = mailAddress(settings_.emailFrom().toStdString());
    if (own.find('@') == std::string::npos) own = mailAddress(settings_.imapUser().toStdString());
    if (own.find('@') == std::string::npos) own.clear();

    std::optional<MailStoreConnection> connection;
    const MailStore store = mailStore();
    for (const MailMessage& row : fields.inboxMessages) {
        if (!isMagicCodeSubject(row.subject) || declinedMails.contains(row.uid)) continue;
        if (!connection) {
            connection = store.openGlobalStore();
            if (!connection) return;
        }
        if (MailStore::isProcessed(*connection, row.uid)) continue;
        if (own.empty() || mailAddress(row.from) != own) {
            if (refusedSenders.insert(row.uid).second)
                mailLog(
                    QStringLiteral("Magic code mail ignored: UID=%1 from %2 is not from this account's own "
                                   "address")
                        .arg(row.uid)
                        .arg(oneLine(row.from)),
                    LogLevel::info);
            continue;
        }
        std::optional<MailMessage> message = store.loadInboxMessage(row.uid);
        if (!message) continue;
        const std::string request = magicCodeRequest(*message);
        if (request.empty()) continue;
        connection.reset();
        const std::int64_t uid = row.uid;
        askingAbout = uid;
        QPointer<MailClientState> alive(this);
        std::function<void()> withdraw = window.confirmMagicCode(
            oneLine(message->from), QString::fromStdString(request), [alive, uid](std::optional<bool> agreed) {
                if (alive) alive->magicCodeAnswered(uid, agreed);
            });
        // An answer given at once has settled the question already.
        if (askingAbout == uid) withdrawQuestion = std::move(withdraw);
        return;
    }
}

void MailClientState::withdrawMagicCodeQuestion() {
    askingAbout.reset();
    if (std::function<void()> withdraw = std::exchange(withdrawQuestion, {})) withdraw();
}

void MailClientState::magicCodeAnswered(std::int64_t uid, std::optional<bool> agreed) {
    if (askingAbout != uid) return;
    askingAbout.reset();
    withdrawQuestion = {};
    // No one to ask: the mail waits for a later fetch.
    if (!agreed || stopped->load()) return;
    if (!*agreed) {
        declinedMails.insert(uid);
        mailLog(QStringLiteral("Magic code mail declined: UID=%1").arg(uid), LogLevel::info);
        return;
    }
    actOnMagicCodeMail(uid);
}

void MailClientState::actOnMagicCodeMail(std::int64_t uid) {
    // The window may have changed while the user read the question: it is checked again.
    const std::optional<QString> folder = window.projectFolder();
    if (!folder || !window.askQuestion) return;
    if (settings_.secretCodec()->decryptValue(settings_.apiKey().toStdString()).empty()) return;
    const MailStore store = mailStore();
    std::optional<MailStoreConnection> connection = store.openGlobalStore();
    if (!connection || MailStore::isProcessed(*connection, uid)) return;
    std::optional<MailMessage> message = store.loadInboxMessage(uid);
    if (!message) return;
    const std::string request = magicCodeRequest(*message);
    if (request.empty()) return;

    const QString from = oneLine(message->from);
    const QString header = QStringLiteral("// Magic Code: ") + oneLine(message->subject) +
                           QStringLiteral("\n// From: ") + from + QStringLiteral("\n\n");
    QString error;
    const std::optional<QString> path = createGeneratedFile(
        *folder, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")), header.toUtf8(),
        error);
    if (!path) {
        // Without its own file the answer would have nowhere to go but another file: the mail stays
        // pending for the next fetch.
        window.reportFileError(QStringLiteral("[ERROR] Could not create file: "),
                               QStringLiteral("File create error: "),
                               QStringLiteral("for the magic code mail from ") + from + QStringLiteral(": ") +
                                   error);
        return;
    }
    const std::optional<QUuid> tabId = window.openGeneratedFile(*path);
    window.appendConsoleLine(kMagicConsoleLine + from);
    (void)MailStore::markProcessed(*connection, *message, QFileInfo(*path).fileName().toStdString());
    connection.reset();
    if (!tabId) return; // the new file did not open (reported): no answer may go elsewhere
    window.askQuestion(QString::fromStdString(request), *tabId);
}

} // namespace tolvarine
