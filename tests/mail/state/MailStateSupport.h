#pragma once
// Shared by the mail state tests: inboxes of made-up messages for the Dovecot server, and a window's state
// with its own settings and project, pointed at a server's account and, for magic-code mails, at the
// assistant's loopback server.

#include "AssistantTestSupport.h"
#include "DovecotServer.h"
#include "ide/state/AppState.h"
#include "mail/core/MailStore.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvarine::testing {

// The account's own address (the settings' sender) and one that is not.
inline constexpr const char* kOwnAddress = "Tester <tester@example.com>";
inline constexpr const char* kForeignAddress = "Mallory <mallory@example.net>";

// A plain-text message as the server stores it.
std::string plainMessage(const std::string& from, const std::string& subject, const std::string& body);
// An HTML-only message.
std::string htmlMessage(const std::string& from, const std::string& subject, const std::string& html);

// Messages written as .eml files, in the order their UIDs follow.
struct Mailbox {
    QTemporaryDir dir;
    std::vector<std::string> files;
    void add(const std::string& message);
    // `count` plain messages "Message 1" ... from a sender of their own.
    void addNumbered(int count);
    DovecotOptions options(int addressSuffix) const;
};

// The window's question about a magic-code mail: answered from `answer` at once (nothing: left open until
// withdrawn); each question asked is kept.
class MagicCodePrompts : public StatePrompts {
public:
    struct Question {
        QString from;
        QString request;
    };
    std::optional<bool> answer = true;
    std::vector<Question> asked;
    std::function<void(std::optional<bool>)> open; // the question left open
    int withdrawn = 0;

    std::function<void()> askMagicCodeMail(const QString& from, const QString& request,
                                           std::function<void(std::optional<bool>)> answered) override;
};

struct MailWindow {
    // With a server, the assistant's key and endpoint point at it and magic-code questions go to it.
    explicit MailWindow(const HttpServer* assistant = nullptr, const TestCertificate* certificate = nullptr);
    ~MailWindow();
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    MagicCodePrompts prompts;
    std::unique_ptr<AppState> state;
    QString project;

    // The incoming account of the settings.
    void useAccount(const MailServer& account);
    // A new window (the old one closed) on the same settings and project.
    void reopen();
    MailStore store() const { return state->mail().mailStore(); }
    QString appLog() const;
    // Runs the event loop until the fetch under way ends.
    bool waitForFetch();

private:
    const HttpServer* assistant;
    const TestCertificate* certificate;
    void open();
};

// The processed mark and generated file the store holds for a UID ("" and false when none).
struct ProcessedMark {
    bool processed = false;
    std::string generatedFile;
};
ProcessedMark processedMark(const MailStore& store, std::int64_t uid);

// The ".code" files of a folder other than Main.code, sorted.
QStringList generatedFiles(const QString& project);

} // namespace tolvarine::testing
