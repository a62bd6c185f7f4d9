/*
 * Gives programs a TCP object whose Connect returns a connection object with Send, Receive and
 * Close. Connecting resolves the host on a helper thread, tries its addresses in turn and, if
 * asked, runs a TLS handshake, all under one deadline. The socket is non-blocking: an operation
 * that cannot go on waits in `waitFor`, which looks for a Stop between short polls, and is then
 * tried again. Errors travel as plain texts, with the empty text for success, and become a
 * dictionary with an "error" entry only at the edge to the program. The methods share one
 * `TcpConnection`, which owns the socket and the TLS state.
 */
#include "stdlib/net/TcpConnection.h"

#include "platform/OpenSslError.h"
#include "platform/OpenSslLibrary.h"
#include "platform/QuietPipe.h"
#include "platform/Utf8.h"
#include "stdlib/core/ModuleSupport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace tolvarine {

namespace {

using Clock = std::chrono::steady_clock;
// Every wait on the network lasts at most this long.
constexpr auto kWaitLimit = std::chrono::seconds(10);
constexpr std::int64_t kDefaultReceiveLength = 4096;
// 16 MiB. It bounds the buffer `receive` allocates up front and keeps its size within the `int`
// that the TLS read takes.
constexpr std::int64_t kLargestReceiveLength = std::int64_t(16) << 20;

const char* const kTimedOut = "The operation timed out.";
const char* const kStopped = "The run was stopped.";
const char* const kClosed = "Connection closed";

// Programs see a failure as a returned value, a dictionary with the single key "error".
TolvarineValue errorDictionary(std::string message) {
    Dictionary entries;
    entries.set("error", TolvarineValue::makeText(std::move(message)));
    return TolvarineValue::makeDictionary(std::move(entries));
}

// Waits until the socket is ready for `events`, the deadline passes or the run is stopped. Returns
// the empty text when ready, else the reason.
std::string waitFor(const Interpreter& interpreter, int socket, short events, Clock::time_point deadline) {
    for (;;) {
        if (interpreter.stopRequested()) return kStopped;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return kTimedOut;
        pollfd waiting{socket, events, 0};
        // Slices of at most 50 ms keep a Stop from waiting for the deadline: with 9970 ms left
        // this polls for 50, with 20 ms left for 20.
        const int ready = poll(&waiting, 1, int(std::min<long long>(left, 50)));
        // `poll` also reports errors and hang-ups as ready, whatever events were asked for. Ready
        // therefore means only that the caller should try its operation again, which then gives
        // the actual error.
        if (ready > 0) return {};
        if (ready < 0 && errno != EINTR) return std::strerror(errno);
    }
}

// Host names resolve on a helper thread: the resolver cannot be interrupted, and the program must not
// wait for it longer than its limit or past a Stop.
struct Resolution {
    // Guards `finished`, `status` and `addresses` while the helper thread may still write them.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int status = 0;
    addrinfo* addresses = nullptr;
    // Runs when the last holder lets go, either the caller or a helper that finishes after the
    // caller gave up, so the list is freed once in both cases.
    ~Resolution() {
        if (addresses) freeaddrinfo(addresses);
    }
};

// Returns the finished resolution, which owns the address list, or null with `error` set. The
// caller must hold on to it while walking the list.
std::shared_ptr<Resolution> resolve(const Interpreter& interpreter, const std::string& host, int port,
                                    Clock::time_point deadline, std::string& error) {
    auto resolution = std::make_shared<Resolution>();
    // The thread is detached and may outlast this call, so it shares ownership of the resolution
    // and has its own copies of host and port text.
    std::thread([resolution, host, service = std::to_string(port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        // Taken only after the lookup, so the waiting side can keep checking for a Stop and the
        // deadline while the resolver blocks.
        std::lock_guard lock(resolution->mutex);
        resolution->status = status;
        resolution->addresses = found;
        resolution->finished = true;
        resolution->done.notify_all();
    }).detach();
    std::unique_lock lock(resolution->mutex);
    while (!resolution->finished) {
        if (interpreter.stopRequested()) {
            error = kStopped;
            return nullptr;
        }
        if (Clock::now() >= deadline) {
            error = kTimedOut;
            return nullptr;
        }
        // Releases the lock while waiting. The helper's notification ends the wait early; the 50
        // ms bound is there for Stop, which does not signal this condition.
        resolution->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (resolution->status != 0) {
        error = resolution->status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(resolution->status);
        return nullptr;
    }
    return resolution;
}

bool isAddressLiteral(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// OpenSSL writes to the socket itself, without MSG_NOSIGNAL: its writes run under a QuietPipe.

class TcpConnection {
public:
    ~TcpConnection() { close(); }

    // Empty text when connected, else why not.
    std::string open(const Interpreter& interpreter, const std::string& host, int port, bool tls) {
        // Shared by the lookup, every address tried and the handshake, so a host with many
        // addresses does not get 10 seconds for each.
        const Clock::time_point deadline = Clock::now() + kWaitLimit;
        std::string error;
        const std::shared_ptr<Resolution> resolution = resolve(interpreter, host, port, deadline, error);
        if (!resolution) return error;
        // Stands only if the address list is empty; otherwise each attempt replaces it.
        error = "Connection refused";
        for (addrinfo* a = resolution->addresses; a; a = a->ai_next) {
            error = connectTo(interpreter, *a, deadline);
            if (error.empty()) break;
            // A refused or unreachable address leads on to the next one, but after a Stop or the
            // shared deadline no further attempt could succeed.
            if (error == kStopped || error == kTimedOut) return error;
        }
        if (!error.empty()) return error;
        if (tls) error = handshake(interpreter, host, deadline);
        if (!error.empty()) close();
        return error;
    }

    // Empty text when all bytes left, else why not.
    std::string send(const Interpreter& interpreter, std::string_view bytes) {
        if (socket < 0) return kClosed;
        if (!failure.empty()) return failure;
        // Covers the whole text, however many writes it takes; progress does not extend it.
        const Clock::time_point deadline = Clock::now() + kWaitLimit;
        while (!bytes.empty()) {
            ssize_t n;
            if (ssl) {
                // `getError` also looks at this thread's OpenSSL error queue, so an entry left by
                // an earlier call could be mistaken for a failure of this one.
                tls->crypto->errClearError();
                const QuietPipe quiet;
                // Capped at 1 MiB a call so the length fits an `int`: 2,500,000 bytes are offered
                // as 1,048,576, then 1,048,576, then 402,848 if each call takes all it is given.
                const int written =
                    tls->write(ssl.get(), bytes.data(), int(std::min<std::size_t>(bytes.size(), 1 << 20)));
                if (written <= 0) {
                    const int reason = tls->getError(ssl.get(), written);
                    if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE)
                        return fail(takeOpenSslError(kClosed));
                    // TLS may need to read before it can write, so the direction to wait for comes
                    // from OpenSSL. `bytes` is left unchanged, because OpenSSL expects an
                    // interrupted write to be repeated with the same data.
                    const std::string waited = waitFor(
                        interpreter, socket, reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
                    // A timeout or a Stop is returned without `fail`, so it does not mark the
                    // connection as broken for later calls.
                    if (!waited.empty()) return waited;
                    continue;
                }
                n = written;
            } else {
                // `MSG_NOSIGNAL` turns a write to a closed peer into an error return; without it
                // the process would get SIGPIPE.
                n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(std::strerror(errno));
                    const std::string waited = waitFor(interpreter, socket, POLLOUT, deadline);
                    if (!waited.empty()) return waited;
                    continue;
                }
            }
            // A write may take only part of the data; the loop goes on with the rest.
            bytes.remove_prefix(std::size_t(n));
        }
        return {};
    }

    // The next bytes as text (the empty text when none came within the limit), or the reason there
    // are none.
    std::variant<std::string, std::string> receive(const Interpreter& interpreter, std::int64_t maximum) {
        using Result = std::variant<std::string, std::string>;
        // Both alternatives are strings, so they are told apart by index: 0 is received text, 1 is
        // the reason for a failure.
        if (socket < 0) return Result(std::in_place_index<1>, kClosed);
        if (!failure.empty()) return Result(std::in_place_index<1>, failure);
        const Clock::time_point deadline = Clock::now() + kWaitLimit;
        std::string bytes(std::size_t(maximum), '\0');
        ssize_t n = 0;
        for (;;) {
            if (ssl) {
                tls->crypto->errClearError();
                const int read = tls->read(ssl.get(), bytes.data(), int(bytes.size()));
                if (read > 0) {
                    n = read;
                    break;
                }
                const int reason = tls->getError(ssl.get(), read);
                // The peer ended the TLS session in an orderly way. This is remembered like a
                // failure, so later calls report the closed connection too.
                if (reason == SSL_ERROR_ZERO_RETURN) return Result(std::in_place_index<1>, fail(kClosed));
                if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
                    const std::string why = reason == SSL_ERROR_SYSCALL && errno ? std::strerror(errno)
                                                                                 : takeOpenSslError(kClosed);
                    return Result(std::in_place_index<1>, fail(why));
                }
                const std::string waited =
                    waitFor(interpreter, socket, reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
                // Silence is not an error: the program gets an empty text and can ask again.
                if (waited == kTimedOut) return Result(std::in_place_index<0>, "");
                if (!waited.empty()) return Result(std::in_place_index<1>, waited);
            } else {
                n = ::recv(socket, bytes.data(), bytes.size(), 0);
                if (n > 0) break;
                // Zero bytes from `recv` mean that the peer has closed its side; the buffer is
                // never empty, as the caller asks for at least one byte.
                if (n == 0) return Result(std::in_place_index<1>, fail(kClosed));
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    return Result(std::in_place_index<1>, fail(std::strerror(errno)));
                const std::string waited = waitFor(interpreter, socket, POLLIN, deadline);
                if (waited == kTimedOut) return Result(std::in_place_index<0>, "");
                if (!waited.empty()) return Result(std::in_place_index<1>, waited);
            }
        }
        bytes.resize(std::size_t(n));
        // A character split between two reads waits for its other bytes.
        std::string text = std::move(carried) + bytes;
        // Everything before `whole` is returned now, and the rest is put in front of the next
        // read. With 4 bytes of text and `whole` at 3, one byte is carried over. If `whole` is 0
        // the result is empty, which looks to the program like a wait that timed out.
        const std::size_t whole = codePointStartAtOrBefore(text, text.size());
        carried = text.substr(whole);
        text.resize(whole);
        // Bytes that are not UTF-8 are kept as U+FFFD, never dropped with the text around them.
        text = replacingInvalidUtf8(text);
        return Result(std::in_place_index<0>, std::move(text));
    }

    // May be called repeatedly: the pointers are then null and the socket is -1. It serves Close,
    // the end of the object, the destructor and the start of each new connection attempt.
    void close() {
        // OpenSSL does not allow a shutdown after a fatal error on the session, so it is skipped
        // once a failure is recorded. The shutdown writes to the socket and so needs the
        // QuietPipe.
        if (ssl && failure.empty()) {
            const QuietPipe quiet;
            tls->shutdown(ssl.get());
        }
        // The session goes before its context and while the descriptor is still open. OpenSSL does
        // not close a descriptor given through `setFd`, so that is done here.
        ssl.reset();
        context.reset();
        if (socket >= 0) ::close(socket);
        socket = -1;
    }

private:
    // A TLS object exists only when the library was loaded.
    struct SslDeleter {
        void operator()(SSL* s) const { tlsLibrary()->sslFree(s); }
        void operator()(SSL_CTX* c) const { tlsLibrary()->contextFree(c); }
    };

    // Failures of the connection stay: every later call reports them.
    std::string fail(std::string why) {
        // Returns the same text it stores, so callers can record and report a failure in one step.
        failure = std::move(why);
        return failure;
    }

    std::string connectTo(const Interpreter& interpreter, const addrinfo& address,
                          Clock::time_point deadline) {
        // Drops the socket of the previous address, so a failed attempt does not leak its
        // descriptor.
        close();
        // Non-blocking, so that connect, reads and writes return to `waitFor` instead of hanging;
        // close-on-exec, so that programs started by this process do not inherit it.
        socket = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
        if (socket < 0) return std::strerror(errno);
        const int on = 1;
        // Turns off Nagle's algorithm, so small messages leave at once and do not wait for more
        // data.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(socket, address.ai_addr, address.ai_addrlen) == 0) return {};
        // A non-blocking connect normally reports EINPROGRESS and completes in the background; any
        // other error is final for this address.
        if (errno != EINPROGRESS) return std::strerror(errno);
        std::string waited = waitFor(interpreter, socket, POLLOUT, deadline);
        if (!waited.empty()) return waited;
        // The socket becomes writable both when the connection stands and when it failed. Only
        // SO_ERROR tells which: 0 means connected.
        int problem = 0;
        socklen_t length = sizeof problem;
        getsockopt(socket, SOL_SOCKET, SO_ERROR, &problem, &length);
        return problem ? std::strerror(problem) : std::string();
    }

    // Needs a connected socket. Returns the empty text once the server's certificate has been
    // checked and the session is ready; on an error `open` closes everything.
    std::string handshake(Interpreter const& interpreter, const std::string& host,
                          Clock::time_point deadline) {
        tls = tlsLibrary();
        if (!tls) return std::string("TLS is not available: ") + kTlsLibraryMissing;
        const CryptoLibrary& crypto = *tls->crypto;
        context.reset(tls->contextNew(tls->clientMethod()));
        if (!context) return takeOpenSslError("TLS is not available");
        // The system's certificates are loaded first, and the host's extra file is added to the
        // same store, so it extends them and does not replace them.
        tls->contextSetDefaultVerifyPaths(context.get());
        if (std::optional<std::string> extra = interpreter.host().setting(RunSetting::trustedCertificates);
            extra && !extra->empty())
            crypto.storeLoadFile(tls->contextGetCertStore(context.get()), extra->c_str());
        // With peer verification on and no callback, a certificate that does not verify makes the
        // handshake fail.
        tls->contextSetVerify(context.get(), SSL_VERIFY_PEER, nullptr);
        ssl.reset(tls->sslNew(context.get()));
        if (!ssl) return takeOpenSslError("TLS is not available");
        if (isAddressLiteral(host)) {
            // An address is compared with the IP entries of the certificate. No server name is
            // sent, since that TLS extension carries host names only.
            crypto.verifyParamSetIp(tls->get0Param(ssl.get()), host.c_str());
        } else {
            // The name the server chooses its certificate by (the SSL_set_tlsext_host_name macro).
            tls->ctrl(ssl.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                      const_cast<char*>(host.c_str()));
            // Makes the certificate match the requested host as well; a valid chain alone would
            // accept a certificate issued for another name.
            tls->set1Host(ssl.get(), host.c_str());
        }
        tls->setFd(ssl.get(), socket);
        for (;;) {
            crypto.errClearError();
            const int done = tls->connect(ssl.get());
            if (done == 1) return {};
            const int reason = tls->getError(ssl.get(), done);
            if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
                // The verification result is looked at first because it names the cause, such as
                // an expired certificate, more precisely than the general handshake error.
                const long verified = tls->getVerifyResult(ssl.get());
                if (verified != X509_V_OK)
                    return std::string("TLS handshake failed: ") + crypto.verifyCertErrorString(verified);
                return "TLS handshake failed: " + takeOpenSslError("the connection was closed");
            }
            std::string waited =
                waitFor(interpreter, socket, reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline);
            if (!waited.empty()) return waited;
        }
    }

    int socket = -1;
    // Set by the handshake: a plain connection never loads libssl.
    const TlsLibrary* tls = nullptr;
    // Declared before `ssl`, so the session is also destroyed first when the members are.
    std::unique_ptr<SSL_CTX, SslDeleter> context;
    std::unique_ptr<SSL, SslDeleter> ssl;
    // Empty while the connection is usable; set through `fail` and never cleared.
    std::string failure;
    // Raw bytes held back from the last read, not yet given to the program.
    std::string carried;
};

// Checks the arguments, connects and wraps the connection in an object for the program. Every
// problem is returned as an error dictionary.
TolvarineValue connect(Arguments args, Interpreter& interpreter) {
    if (args.size() < 2) return errorDictionary("TCP.Connect requires host and port");
    const std::string host = args[0].description();
    const std::optional<std::int64_t> port = args[1].asInteger();
    if (!port) return errorDictionary("Port must be an integer");
    if (*port < 0 || *port > 65535) return errorDictionary("Port must be between 0 and 65535");
    // TLS is the default: with just host and port it is on, and only a third argument that is not
    // truthy gives a plain connection.
    const bool tls = args.size() == 2 || args[2].isTruthy();

    // Shared by the three methods and the end hook below, so it lives as long as any of them.
    auto connection = std::make_shared<TcpConnection>();
    if (std::string error = connection->open(interpreter, host, int(*port), tls); !error.empty())
        return errorDictionary(std::move(error));

    InstanceRef object = TolvarineInstance::make("TCPConnection");
    object->properties.set("host", TolvarineValue::makeText(host));
    object->properties.set("port", TolvarineValue::makeInteger(*port));
    object->properties.set("connected", TolvarineValue::makeBoolean(true));
    object->addMethod("Send", "TCPConnection.Send", 1, [connection](Arguments a, Interpreter& in) {
        const std::string error = connection->send(in, a[0].description());
        return error.empty() ? TolvarineValue::makeBoolean(true) : errorDictionary(error);
    });
    object->addMethod("Receive", "TCPConnection.Receive", -1, [connection](Arguments a, Interpreter& in) {
        // A missing or non-integer size, or one below 1, becomes 4096, and larger ones are capped:
        // 0 gives 4096 and 20,000,000 gives 16,777,216.
        std::int64_t maximum =
            a.empty() ? kDefaultReceiveLength : a[0].asInteger().value_or(kDefaultReceiveLength);
        if (maximum < 1) maximum = kDefaultReceiveLength;
        maximum = std::min(maximum, kLargestReceiveLength);
        auto received = connection->receive(in, maximum);
        if (received.index() == 1) return errorDictionary(std::get<1>(std::move(received)));
        return TolvarineValue::makeText(std::get<0>(std::move(received)));
    });
    // Close holds the object weakly through the hook below: the object owns its methods.
    auto owner = std::make_shared<TolvarineInstance*>(object.get());
    object->addMethod("Close", "TCPConnection.Close", 0, [connection, owner](Arguments, Interpreter&) {
        connection->close();
        // The hook sets the shared pointer to null when the object ends, so a Close that runs
        // later does not touch a dead object.
        if (*owner) (*owner)->properties.set("connected", TolvarineValue::makeBoolean(false));
        return TolvarineValue();
    });
    // A connection the program lets go of is closed then, not when the process ends.
    whenInstanceEnds(*object, [connection, owner] {
        *owner = nullptr;
        connection->close();
    });
    return TolvarineValue::makeObject(object);
}

} // namespace

// Connect is registered with -1 and checks its argument count itself, as its third argument is
// optional.
InstanceRef makeTcpObject() {
    InstanceRef tcp = TolvarineInstance::make("TCP");
    tcp->addMethod("Connect", "Network.TCP.Connect", -1, connect);
    return tcp;
}

} // namespace tolvarine
