#pragma once
// What the network tests talk to: servers on 127.0.0.1 that the test starts, plain or TLS with a
// self-signed certificate made at test time. Nothing here reaches another machine.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace tolvarine::testing {

// A key and a self-signed certificate for 127.0.0.1 and localhost, written to a temporary folder.
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    const std::filesystem::path& certificateFile() const { return certificate; }
    const std::filesystem::path& keyFile() const { return key; }
    const std::filesystem::path& folder() const { return directory; }

private:
    std::filesystem::path directory, certificate, key;
};

// How long a server waits for a client's next bytes before it gives the connection up: a ceiling for a
// client that is gone, never a pace. The sanitizers and a loaded machine slow a client's TLS handshake
// and request to many seconds, and a server that gave up sooner failed the test by chance.
constexpr int kPeerPatienceMs = 60000;

// The test's end of one accepted connection.
class Peer {
public:
    // `ending` (the listener's) cuts every wait short when the server ends.
    Peer(int socket, SSL* ssl, const std::atomic<bool>* ending = nullptr)
        : socket(socket), ssl(ssl), ending(ending) {}
    // Up to `size` bytes; 0 at the end of the stream, when the server ends or after `timeoutMs` without
    // data.
    std::size_t read(char* buffer, std::size_t size, int timeoutMs = kPeerPatienceMs);
    void write(std::string_view bytes);
    // Ends the connection with a reset instead of an orderly close.
    void reset();
    // True when the client has hung up (waits up to `timeoutMs`, or until the server ends).
    bool clientClosed(int timeoutMs);

private:
    // Whether bytes (or the stream's end) can be read within `timeoutMs`; false when the server ends.
    bool readable(int timeoutMs);
    int socket;
    SSL* ssl;
    const std::atomic<bool>* ending;
};

// Accepts connections on 127.0.0.1 one at a time and hands each to `handler` on the server thread.
class LoopbackListener {
public:
    using Handler = std::function<void(Peer&, const std::atomic<bool>& ending)>;
    LoopbackListener(Handler handler, const TestCertificate* tls = nullptr);
    ~LoopbackListener();
    int port() const { return portNumber; }
    int accepted() const { return acceptedCount; }

private:
    void serve();
    Handler handler;
    int listener = -1;
    int portNumber = 0;
    SSL_CTX* context = nullptr;
    std::thread server;
    std::atomic<bool> ending{false};
    std::atomic<int> acceptedCount{0};
};

struct HttpExchange {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of a header, found without regard to case; nothing when it was not sent.
    std::optional<std::string> header(std::string_view name) const;
    // How often a header was sent.
    int count(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Never answer (until the client hangs up or the server ends).
    bool silent = false;
    // Sent as they stand in place of a formed response (a reply that is not HTTP, a body cut short).
    std::optional<std::string> raw{};
    // The body in these pieces, `gapMs` apart, after a header without a length (the connection's end
    // ends the body).
    std::vector<std::string> pieces{};
    int gapMs = 0;
};

// An HTTP/1.1 server (HTTPS when given a certificate) that records every request and answers with what
// `respond` returns for it (by default the reply set with `answer`).
class HttpServer {
public:
    explicit HttpServer(const TestCertificate* tls = nullptr);
    void answer(HttpReply reply);
    void respond(std::function<HttpReply(const HttpExchange&)> responder);
    std::vector<HttpExchange> requests();
    std::string base() const;

private:
    std::mutex mutex;
    HttpReply fixed;
    std::function<HttpReply(const HttpExchange&)> responder;
    std::vector<HttpExchange> received;
    bool tls;
    std::unique_ptr<LoopbackListener> listener;
};

} // namespace tolvarine::testing
