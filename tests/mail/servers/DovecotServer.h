#pragma once
// A Dovecot IMAP server of a test's own, on a loopback address of its own (127.0.0.4x), started through
// dovecot.py beside this file and stopped when the object goes. 993 TLS, 143 STARTTLS, a plain port.

#include "mail/core/MailTransport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tolvarine {
class ChildProcess;
}

namespace tolvarine::testing {

struct DovecotOptions {
    // The address is 127.0.0.(40 + this); one per test, so tests may run side by side.
    int addressSuffix = 1;
    // .eml files, each optionally followed by ":" and maildir flags (S seen, T deleted); all fixtures
    // of tests/mail/messages when empty.
    std::vector<std::string> messages;
    bool withoutUidplus = false;
    // No TLS at all: no 993, no STARTTLS on 143.
    bool withoutTls = false;
};

class DovecotServer {
public:
    static constexpr int kPlainPort = 10143;

    explicit DovecotServer(DovecotOptions options);
    ~DovecotServer();

    // Why no server runs, or "" when it is running.
    const std::string& unavailable() const { return reason; }
    // True when this machine cannot run one at all (not root, no dovecot): the test is skipped; a server
    // that should start and does not fails it.
    bool cannotRunHere() const { return missingHere; }
    std::string address() const;
    // The account on one of its ports.
    MailServer account(std::int64_t port = kPlainPort) const;
    // Options that trust the server's certificate.
    MailTransportOptions transportOptions() const;
    // How many logins the server's log shows, waiting (up to 30 s) while it shows fewer than `expected`.
    // Dovecot writes its log through a process of its own, which may come to a login's line only after
    // the client has had its answers: read at once, the log can lag behind what the test just did.
    int logins(int expected) const;
    const std::filesystem::path& folder() const { return directory; }

    // The fixture messages folder, and one fixture by name.
    static std::filesystem::path messagesFolder();

private:
    DovecotOptions options;
    // Held while the server runs: another test run on this machine wanting the same address waits for it.
    int addressLock = -1;
    std::filesystem::path directory;
    std::string reason;
    bool missingHere = false;
    std::unique_ptr<ChildProcess> process;
};

} // namespace tolvarine::testing
