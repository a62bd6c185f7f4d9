#include "Loopback.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvarine::testing {

TestCertificate::TestCertificate() {
    // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array.
    char pattern[] = "/tmp/tolvarine-net-XXXXXX";
    directory = mkdtemp(pattern);
    certificate = directory / "server.pem";
    key = directory / "server.key";

    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x509 = X509_new();
    // Versions are counted from zero: 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), long(std::rand() % 100000 + 1));
    X509_gmtime_adj(X509_getm_notBefore(x509), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600L * 24);
    X509_set_pubkey(x509, pkey);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate self-signed.
    X509_set_issuer_name(x509, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, x509, x509, nullptr, nullptr, 0);
    const std::pair<const char*, const char*> extensions[] = {
        {"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
        {"basicConstraints", "critical,CA:TRUE"},
        {"keyUsage", "critical,digitalSignature,keyCertSign"},
    };
    for (auto [extensionName, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf(nullptr, &v3, extensionName, value);
        // X509_add_ext stores a copy at the end (-1), so the extension is still ours to free.
        X509_add_ext(x509, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // The signature covers the fields and extensions set above, so it has to come after them.
    X509_sign(x509, pkey, EVP_sha256());
    FILE* out = std::fopen(certificate.c_str(), "w");
    PEM_write_X509(out, x509);
    std::fclose(out);
    out = std::fopen(key.c_str(), "w");
    PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(x509);
    EVP_PKEY_free(pkey);
}

TestCertificate::~TestCertificate() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

bool Peer::readable(int timeoutMs) {
    // In slices, so that the server's end is seen at once however long the wait may be.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (ending && *ending) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{socket, POLLIN, 0};
        // With 120 ms left the waits are about 50, 50 and 20 ms; a timeout of zero still polls
        // once before giving up.
        const int ready = poll(&waiting, 1, int(std::clamp<long long>(left.count(), 0, 50)));
        if (ready > 0) return true;
        if ((ready < 0 && errno != EINTR) || left.count() <= 0) return false;
    }
}

std::size_t Peer::read(char* buffer, std::size_t size, int timeoutMs) {
    // Bytes already decrypted inside the SSL object no longer show on the socket, so a poll would
    // wait although data is there.
    if (ssl && SSL_pending(ssl) > 0) return std::size_t(std::max(0, SSL_read(ssl, buffer, int(size))));
    if (!readable(timeoutMs)) return 0;
    if (ssl) return std::size_t(std::max(0, SSL_read(ssl, buffer, int(size))));
    const ssize_t n = recv(socket, buffer, size, 0);
    return n > 0 ? std::size_t(n) : 0;
}

void Peer::write(std::string_view bytes) {
    if (ssl) {
        SSL_write(ssl, bytes.data(), int(bytes.size()));
    } else {
        send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
}

void Peer::reset() {
    // Lingering for zero seconds makes the close in serve() drop unsent data and send a reset.
    linger hard{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    shutdown(socket, SHUT_RD);
}

bool Peer::clientClosed(int timeoutMs) {
    if (!readable(timeoutMs)) return false;
    char byte;
    // Peeking leaves a received byte for the next read; 0 is an orderly end and a negative result
    // an error such as a reset.
    return recv(socket, &byte, 1, MSG_PEEK) <= 0;
}

LoopbackListener::LoopbackListener(Handler h, const TestCertificate* tls) : handler(std::move(h)) {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 8);
    socklen_t length = sizeof address;
    // The address was bound with port 0, so the system chose a free port, which is read back here.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    portNumber = ntohs(address.sin_port);
    if (tls) {
        context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(context, tls->certificateFile().c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(context, tls->keyFile().c_str(), SSL_FILETYPE_PEM);
    }
    // Started last, since serve() uses the listening socket and the context at once.
    server = std::thread([this] { serve(); });
}

LoopbackListener::~LoopbackListener() {
    ending = true;
    // The thread must be gone before the socket and the context it uses are released.
    server.join();
    close(listener);
    if (context) SSL_CTX_free(context);
}

void LoopbackListener::serve() {
    // Writing to a client that hung up must not end the test process. Only this thread is spared: the
    // code under test has to cope with SIGPIPE on its own.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!ending) {
        pollfd waiting{listener, POLLIN, 0};
        // A wait of 20 ms bounds how long an idle server takes to notice `ending`.
        if (poll(&waiting, 1, 20) <= 0) continue;
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0) continue;
        ++acceptedCount;
        // A blocking read (the TLS handshake's) gives up only after the peer's patience.
        timeval limit{kPeerPatienceMs / 1000, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SSL* ssl = nullptr;
        bool ready = true;
        if (context) {
            ssl = SSL_new(context);
            SSL_set_fd(ssl, connection);
            ready = SSL_accept(ssl) == 1;
        }
        if (ready) {
            Peer peer(connection, ssl, &ending);
            handler(peer, ending);
            if (ssl) SSL_shutdown(ssl);
        }
        if (ssl) SSL_free(ssl);
        close(connection);
    }
}

std::optional<std::string> HttpExchange::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), std::string(name).c_str()) == 0) return value;
    }
    return std::nullopt;
}

int HttpExchange::count(std::string_view name) const {
    int n = 0;
    for (const auto& header : headers)
        n += strcasecmp(header.first.c_str(), std::string(name).c_str()) == 0;
    return n;
}

namespace {

std::optional<HttpExchange> readRequest(Peer& peer) {
    std::string data;
    char buffer[8192];
    std::size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        const std::size_t n = peer.read(buffer, sizeof buffer);
        if (n == 0) return std::nullopt;
        data.append(buffer, n);
    }
    HttpExchange exchange;
    std::size_t lineEnd = data.find("\r\n");
    const std::string first = data.substr(0, lineEnd);
    const std::size_t space = first.find(' ');
    exchange.method = first.substr(0, space);
    // "GET /a HTTP/1.1" has its first space at 3 and the next at 6, so two characters from 4 give
    // "/a".
    exchange.target = first.substr(space + 1, first.find(' ', space + 1) - space - 1);
    // The last header's line end is at `end` itself, so `at` then becomes end + 2 and the loop
    // stops.
    for (std::size_t at = lineEnd + 2; at < end; at = lineEnd + 2) {
        lineEnd = data.find("\r\n", at);
        const std::string line = data.substr(at, lineEnd - at);
        const std::size_t colon = line.find(':');
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        exchange.headers.emplace_back(line.substr(0, colon), value);
    }
    // A read may bring the start of the body along with the header; the loop below fetches the
    // rest.
    exchange.body = data.substr(end + 4);
    const std::size_t length = std::stoul(exchange.header("Content-Length").value_or("0"));
    while (exchange.body.size() < length) {
        const std::size_t n = peer.read(buffer, sizeof buffer);
        if (n == 0) break;
        exchange.body.append(buffer, n);
    }
    return exchange;
}

} // namespace

HttpServer::HttpServer(const TestCertificate* certificate) : tls(certificate != nullptr) {
    // `listener` is the last member declared, so it is destroyed first and joins the thread while
    // the mutex, the replies and the records this handler uses still exist.
    listener = std::make_unique<LoopbackListener>(
        [this](Peer& peer, const std::atomic<bool>& ending) {
            std::optional<HttpExchange> exchange = readRequest(peer);
            if (!exchange) return;
            HttpReply reply;
            {
                // The responder runs with the mutex held, so it must not call answer(), respond()
                // or requests() on this server, which would lock it again.
                std::lock_guard lock(mutex);
                received.push_back(*exchange);
                reply = responder ? responder(*exchange) : fixed;
            }
            if (reply.silent) {
                while (!ending && !peer.clientClosed(20)) {
                }
                return;
            }
            if (reply.raw) {
                peer.write(*reply.raw);
                return;
            }
            std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
            for (const auto& [name, value] : reply.headers)
                text += name + ": " + value + "\r\n";
            if (!reply.pieces.empty()) {
                peer.write(text + "Connection: close\r\n\r\n");
                for (const std::string& piece : reply.pieces) {
                    // clientClosed doubles as the pause between pieces: a quiet client makes it
                    // wait the full gap.
                    if (ending || peer.clientClosed(reply.gapMs)) return;
                    peer.write(piece);
                }
                return;
            }
            text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            peer.write(text + reply.body);
        },
        certificate);
}

void HttpServer::answer(HttpReply reply) {
    std::lock_guard lock(mutex);
    fixed = std::move(reply);
}

void HttpServer::respond(std::function<HttpReply(const HttpExchange&)> r) {
    std::lock_guard lock(mutex);
    responder = std::move(r);
}

std::vector<HttpExchange> HttpServer::requests() {
    std::lock_guard lock(mutex);
    return received;
}

std::string HttpServer::base() const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(listener->port());
}

} // namespace tolvarine::testing
