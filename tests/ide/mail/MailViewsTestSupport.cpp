/*
 * Builds the fixtures that mail view tests measure against: a window state over temporary
 * settings, received and sent mail records, and a fixed look. Message text derives from the UID,
 * so a test can work out what a view should show. The same records reach a view as bare list rows
 * or, through the store, as whole messages. The look is set after the application exists and
 * before the tests run.
 */
#include "MailViewsTestSupport.h"

#include "mail/core/MailStore.h"
#include "ui/Theme.h"

#include <QFile>
#include <clocale>

namespace tolvarine::testing {

// The options carry a bare pointer to the settings, so these are made first. Members are destroyed
// in reverse order: the state, then the settings, then the directory.
MailViewsWindow::MailViewsWindow() {
    settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("user/Tolvarine IDE")));
    AppStateOptions options;
    options.settings = settings.get();
    state = std::make_unique<AppState>(std::move(options));
}

MailMessage wholeMessage(std::int64_t uid) {
    MailMessage message;
    message.uid = uid;
    message.from = "Ann Lee <ann@example.org>";
    message.to = "me@example.org";
    message.subject = "Subject " + std::to_string(uid);
    message.date = "Mon, 15 Jan 2024 09:05:00 +0000";
    message.html = "<p>Hello " + std::to_string(uid) + "</p>";
    message.messageId = "<m" + std::to_string(uid) + "@example.org>";
    message.contentType = "text/plain; charset=utf-8";
    message.rawHeaders = "From: " + message.from + "\r\nTo: " + message.to + "\r\nSubject: " + message.subject +
                         "\r\nDate: " + message.date + "\r\nMessage-ID: " + message.messageId +
                         "\r\nContent-Type: " + message.contentType;
    setBody(message, "Body of message " + std::to_string(uid));
    return message;
}

// Needs the raw headers filled in already, since the raw text is rebuilt from them. They end
// without a line break, so the two CRLF pairs end the last header and add the blank line.
void setBody(MailMessage& message, std::string body) {
    message.body = std::move(body);
    message.rawMessage = message.rawHeaders + "\r\n\r\n" + message.body;
}

std::vector<MailMessage> listMessages(int count) {
    std::vector<MailMessage> list;
    for (int uid = count; uid >= 1; --uid) {
        MailMessage message = wholeMessage(uid);
        message.body.clear();
        message.html.clear();
        message.rawHeaders.clear();
        message.rawMessage.clear();
        list.push_back(std::move(message));
    }
    return list;
}

void storeMessages(AppState& state, int count) {
    std::vector<MailMessage> whole;
    for (int uid = 1; uid <= count; ++uid) whole.push_back(wholeMessage(uid));
    std::optional<MailStoreConnection> connection = state.mail().mailStore().openGlobalStore();
    if (connection) (void)MailStore::upsertIncoming(*connection, whole);
}

OutgoingMail sentMail(std::int64_t id, bool success) {
    OutgoingMail mail;
    mail.id = id;
    mail.from = "me@example.org";
    mail.to = "\"Bo Berg\" <bo@example.org>";
    mail.cc = "cc@example.org";
    mail.subject = "Report " + std::to_string(id);
    mail.body = "The weekly report.";
    mail.html = "<p>The weekly report.</p>";
    mail.success = success;
    mail.error = success ? "" : "SMTP send failed (exit 67): login denied";
    mail.createdAt = "2024-01-15 08:00:00";
    mail.rawMessage = "From: me@example.org\r\nTo: bo@example.org\r\nSubject: " + mail.subject + "\r\n\r\n" + mail.body;
    return mail;
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    // The marker tells a file that can't be opened from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void useLightLook() {
    // On Unix, QApplication takes the locale from the environment, so setting this any earlier
    // would be undone.
    std::setlocale(LC_NUMERIC, "C");
    theme::apply(*qApp, false);
}

int runMailViewTests(int argc, char** argv, QObject& test) {
    useLightLook();
    return QTest::qExec(&test, argc, argv);
}

} // namespace tolvarine::testing
