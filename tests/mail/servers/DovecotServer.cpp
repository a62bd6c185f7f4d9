#include "DovecotServer.h"

#include "platform/ChildProcess.h"
#include "platform/ProgramFolder.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace tolvarine::testing {

namespace {

int connectTo(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool accepts(const std::string& address, int port) {
    const int fd = connectTo(address, port);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Whether the user "ready" of dovecot.py logs in (on the plain port). Dovecot starts its login and
// authentication processes at the first connection, which on a busy machine took over ten seconds: longer
// than a client's time to connect. A server is up once a login went through.
bool logsIn(const std::string& address, int port) {
    const int fd = connectTo(address, port);
    if (fd < 0) return false;
    const timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string received;
    auto line = [&](const std::string& start) { // the next line that begins with START
        for (;;) {
            for (std::size_t end; (end = received.find("\r\n")) != std::string::npos;) {
                const std::string text = received.substr(0, end);
                received.erase(0, end + 2);
                if (text.rfind(start, 0) == 0) return text;
            }
            char buffer[512];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return std::string();
            received.append(buffer, std::size_t(n));
        }
    };
    bool loggedIn = false;
    if (line("* OK").size()) {
        const std::string login = "a LOGIN ready ready\r\nb LOGOUT\r\n";
        loggedIn = send(fd, login.data(), login.size(), MSG_NOSIGNAL) == ssize_t(login.size()) &&
                   line("a ").rfind("a OK", 0) == 0;
    }
    close(fd);
    return loggedIn;
}

// The test servers listen on fixed loopback addresses. Two test runs on one machine (two clones, or a
// sanitizer build beside a plain one) would otherwise bind the same address, or worse, one run's client
// would talk to the other run's server. Every user of an address takes its lock first; the fixture script
// of the Email module's tables takes the same files (email_servers.sh).
int lockAddress(const std::string& address, std::string& reason) {
    const std::string path = "/tmp/tolvarine-mail-servers-" + address + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = "cannot open " + path;
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            close(fd);
            reason = "another test run on this machine held " + address + " for ten minutes (" + path + ")";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fd;
}

} // namespace

std::filesystem::path DovecotServer::messagesFolder() {
    return (besideProgram(TOLVARINE_MAIL_SERVERS) / ".." / "messages").lexically_normal();
}

DovecotServer::DovecotServer(DovecotOptions options) : options(std::move(options)) {
    if (geteuid() != 0) {
        reason = "the Dovecot test server needs root (ports 143 and 993)";
        missingHere = true;
        return;
    }
    if (access("/usr/sbin/dovecot", X_OK) != 0) {
        reason = "dovecot is not installed (scripts/setup.sh installs dovecot-imapd)";
        missingHere = true;
        return;
    }
    addressLock = lockAddress(address(), reason);
    if (addressLock < 0) return;
    char pattern[] = "/tmp/tolvarine-imap-XXXXXX";
    if (!mkdtemp(pattern)) {
        reason = "no temporary folder";
        return;
    }
    directory = pattern;
    ChildProcessOptions run;
    run.executable = "python3";
    run.arguments = {(besideProgram(TOLVARINE_MAIL_SERVERS) / "dovecot.py").string(),
                     "--address",
                     address(),
                     "--folder",
                     directory.string(),
                     "--plain-port",
                     std::to_string(kPlainPort)};
    for (const std::string& message : this->options.messages)
        run.arguments.insert(run.arguments.end(), {"--message", message});
    if (this->options.withoutUidplus) run.arguments.push_back("--no-uidplus");
    if (this->options.withoutTls) run.arguments.push_back("--no-tls");
    run.errorOutput = ChildProcessOptions::Stream::Null;
    process = std::make_unique<ChildProcess>(std::move(run));
    // Up when all three ports take connections and a login went through; a server that cannot start
    // never gets there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(accepts(address(), kPlainPort) && accepts(address(), 143) &&
             (this->options.withoutTls || accepts(address(), 993)) && logsIn(address(), kPlainPort))) {
        if (std::chrono::steady_clock::now() > deadline) {
            reason =
                "the Dovecot test server did not start (see " + (directory / "dovecot.log").string() + ")";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

DovecotServer::~DovecotServer() {
    if (process) {
        process->signalGroup(SIGTERM);
        process->wait();
    }
    std::error_code ignored;
    if (!directory.empty() && reason.empty()) std::filesystem::remove_all(directory, ignored);
    if (addressLock >= 0) close(addressLock);
}

std::string DovecotServer::address() const {
    return "127.0.0." + std::to_string(40 + options.addressSuffix);
}

MailServer DovecotServer::account(std::int64_t port) const {
    return MailServer{address(), port, "tester", "correct horse"};
}

MailTransportOptions DovecotServer::transportOptions() const {
    MailTransportOptions transport;
    transport.trustedCertificates = (directory / "cert.pem").string();
    return transport;
}

int DovecotServer::logins(int expected) const {
    const auto count = [this] {
        std::ifstream log(directory / "dovecot.log");
        int found = 0;
        for (std::string line; std::getline(log, line);)
            found += line.find("imap-login: Info: Login: user=<tester>") != std::string::npos;
        return found;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int found = count();
    while (found < expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = count();
    }
    return found;
}

} // namespace tolvarine::testing
