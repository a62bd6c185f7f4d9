/*
 * Builds what the mail state tests run on: message texts with their headers, numbered .eml files
 * for the server's options, and a window's state over a temporary directory. A test fills a
 * mailbox, starts a server with its options, then points the window at that server's account and
 * drives the state. Settings and project lie in the window's directory, so the state can be closed
 * and opened again on the same data. The remaining helpers read back what a run left in the log,
 * the store and the project folder.
 */
#include "MailStateSupport.h"

#include "TestSupport.h"
#include "assistant/ChatConversation.h"
#include "platform/SqliteLibrary.h"

#include <QDir>
#include <fstream>
#include <gtest/gtest.h>

namespace tolvarine::testing {

namespace {

// The counter runs for the whole process, so no two messages share a Message-ID, even across
// mailboxes. The text ends with the blank line that closes the header, and callers append the body
// directly.
std::string headers(const std::string& from, const std::string& subject, const std::string& contentType) {
    static int serial = 0;
    return "From: " + from + "\r\nTo: tester@example.com\r\nSubject: " + subject +
           "\r\nDate: Sun, 13 Dec 2026 08:00:00 +0000\r\nMessage-ID: <m" + std::to_string(++serial) +
           "@example.com>\r\nContent-Type: " + contentType + "\r\n\r\n";
}

} // namespace

std::string plainMessage(const std::string& from, const std::string& subject, const std::string& body) {
    return headers(from, subject, "text/plain; charset=utf-8") + body + "\r\n";
}

std::string htmlMessage(const std::string& from, const std::string& subject, const std::string& html) {
    return headers(from, subject, "text/html; charset=utf-8") + html + "\r\n";
}

void Mailbox::add(const std::string& message) {
    const std::string path = dir.filePath(QStringLiteral("%1.eml").arg(files.size() + 1)).toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is listed. Binary mode keeps the CRLF line ends as they are.
    std::ofstream(path, std::ios::binary) << message;
    files.push_back(path);
}

// Numbering starts at 1 on each call, so "Message 5" is 5.eml only in a mailbox that was empty
// before.
void Mailbox::addNumbered(int count) {
    for (int i = 1; i <= count; ++i)
        add(plainMessage("Sender " + std::to_string(i) + " <sender" + std::to_string(i) + "@example.com>",
                         "Message " + std::to_string(i), "Body " + std::to_string(i)));
}

DovecotOptions Mailbox::options(int addressSuffix) const {
    DovecotOptions options;
    options.addressSuffix = addressSuffix;
    options.messages = files;
    return options;
}

std::function<void()> MagicCodePrompts::askMagicCodeMail(const QString& from, const QString& request,
                                                         std::function<void(std::optional<bool>)> answered) {
    asked.push_back({from, request});
    // With an answer set, the callback runs before this returns, and the empty function handed
    // back means there is nothing to withdraw. Otherwise the test answers later through open.
    if (answer) {
        answered(answer);
        return {};
    }
    open = std::move(answered);
    return [this] {
        ++withdrawn;
        open = nullptr;
    };
}

MailWindow::MailWindow(const HttpServer* assistant, const TestCertificate* certificate)
    : assistant(assistant), certificate(certificate) {
    settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("settings")));
    settings->setEmailFrom(QString::fromLatin1(kOwnAddress));
    // A certificate must come with the assistant, because it is dereferenced here without a check.
    if (assistant) {
        settings->setApiKey(QStringLiteral("sk-test-key"));
        settings->setApiModel(QStringLiteral("claude-test-model"));
        settings->setApiEndpoint(QString::fromStdString(assistant->base()));
        settings->setApiCertificates(QString::fromStdString(certificate->certificateFile().string()));
    }
    project = dir.filePath(QStringLiteral("Demo.tolvarine"));
    writeText(project + QStringLiteral("/Main.code"), QStringLiteral("Print \"main\"\n"));
    open();
}

MailWindow::~MailWindow() {
    // The state was given plain pointers to settings and prompts, so it goes while both still
    // exist.
    state.reset();
}

void MailWindow::open() {
    AppStateOptions options;
    options.settings = settings.get();
    options.prompts = &prompts;
    if (assistant) options.mailQuestion = sendMailQuestion;
    state = std::make_unique<AppState>(std::move(options));
    state->openProject(project);
    // Every entry of the log is written.
    ProjectConfig config = state->project().projectConfig();
    config.settings.logLevel = LogLevel::info;
    state->project().setProjectConfig(config);
}

void MailWindow::reopen() {
    // Assigning in open() alone would build the new state while the old one still ran on the same
    // project.
    state.reset();
    open();
}

void MailWindow::useAccount(const MailServer& account) {
    settings->setImapHost(QString::fromStdString(account.host));
    settings->setImapPort(account.port);
    settings->setImapUser(QString::fromStdString(account.user));
    // Stored as the settings window stores it.
    settings->setImapPassword(
        QString::fromStdString(settings->secretCodec()->encryptValue(account.password)));
}

QString MailWindow::appLog() const {
    const QString text = readText(project + QStringLiteral("/Project-Logs/app.log"));
    // The placeholder for a missing file becomes an empty string, so a test can compare an
    // unwritten log with "".
    return text == QLatin1String("<missing>") ? QString() : text;
}

// True means that the fetch ended, not that it succeeded, so callers check mailError() as well. It
// is also true when no fetch was running.
bool MailWindow::waitForFetch() {
    return waitUntil([this] { return !state->mail().isLoadingMail(); }, 60000);
}

ProcessedMark processedMark(const MailStore& store, std::int64_t uid) {
    // The defaults are returned unchanged when the store does not open or has no row for the UID.
    ProcessedMark mark;
    std::optional<MailStoreConnection> connection = store.openGlobalStore();
    if (!connection) return mark;
    const SqliteLibrary& sqlite = connection->library();
    sqlite3_stmt* select = nullptr;
    const std::string sql =
        "SELECT ai_prompt_processed, generated_file FROM incoming WHERE uid = " + std::to_string(uid);
    if (sqlite.prepareV2(connection->handle(), sql.c_str(), -1, &select, nullptr) == SQLITE_OK &&
        sqlite.step(select) == SQLITE_ROW) {
        mark.processed = sqlite.columnInt64(select, 0) == 1;
        mark.generatedFile = reinterpret_cast<const char*>(sqlite.columnText(select, 1));
    }
    // Finalizing comes before the return, while the connection is still open. SQLite accepts a
    // null statement here, as after a failed prepare.
    sqlite.finalize(select);
    return mark;
}

QStringList generatedFiles(const QString& project) {
    QStringList names = QDir(project).entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name);
    names.removeAll(QStringLiteral("Main.code"));
    return names;
}

} // namespace tolvarine::testing
