#pragma once
// One HTTP(S) transfer through libcurl for the modules that go online (Translate, Network, AI) and the
// assistant: the one
// place that decides which protocols a transfer may use, checks certificates and host names, trusts the
// host's extra certificate file, bounds every wait and gives up when the run is stopped.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvarine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

enum class PlainHttp { never, loopbackOnly, anyHost };

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order. Names must be tokens and values free of CR, LF and NUL, else nothing is sent.
    HttpHeaders headers;
    std::optional<std::string> body;
    // Where plain HTTP may go: by default nowhere; a service address on this machine (a test service, a
    // base address from the settings); or any host the program itself names (a model server on the
    // user's network, which is sent no key).
    PlainHttp plainHttp = PlainHttp::never;
    // Redirects are followed to HTTPS addresses only; the request's own headers are dropped when the
    // host changes, so a key meant for one host never reaches another.
    int maximumRedirects = 0;
    long connectTimeoutSeconds = 15;
    // The transfer fails after this long without receiving a byte; 0: no such limit.
    long idleTimeoutSeconds = 60;
    // The whole transfer fails after this long; 0: no limit.
    long totalTimeoutSeconds = 0;
    // Collected bodies larger than this fail the transfer.
    std::size_t largestBody = std::size_t(64) << 20;
    // Receives the body instead of collecting it; false ends the transfer as failed.
    std::function<bool(std::string_view)> bodySink;
    // Told each response's status code before its body (a streaming caller reads a failure differently).
    std::function<void(long)> statusSink;
};

struct HttpResult {
    // True when a response arrived whole (whatever its status).
    bool complete = false;
    // The run was stopped while waiting.
    bool stopped = false;
    // The peer answered with something that is not an HTTP response.
    bool notHttp = false;
    // Why it did not complete, readable; never contains the request's headers.
    std::string error;
    long status = 0;
    // The final response's header fields as received, in order.
    HttpHeaders headers;
    std::string body;
};

// The protocol allowed for a URL text: "https", or "http" where `plainHttp` allows it; nothing otherwise
// (also for a text that is not an absolute URL).
std::optional<std::string> allowedHttpProtocol(const std::string& url, PlainHttp plainHttp);

// Whether a header can be sent as given: the name a token, the value without CR, LF or NUL.
bool isSendableHeader(std::string_view name, std::string_view value);

// Runs the transfer on the calling thread: `stop`, when given, is looked at between waits of at most
// 50 ms; `trustedCertificates`, when not empty, names an extra certificate file.
HttpResult performHttp(const HttpRequest& request, const std::atomic<bool>* stop,
                       const std::string& trustedCertificates);
// The same with the stop asked of a function (a run's stop flag).
HttpResult performHttp(const HttpRequest& request, const std::function<bool()>& stopRequested,
                       const std::string& trustedCertificates);

// Every byte but the unreserved ones percent-escaped, for a query value or a path segment.
std::string percentEncoded(std::string_view text);

} // namespace tolvarine
