/*
 * Runs an HTTP request as a chain of single curl transfers, one per redirect hop. Curl's own
 * redirect following is off: the loop in performHttp reads the next address itself, so that each
 * hop passes the protocol check again and the request's headers can be dropped on the way. During
 * a transfer the two receive callbacks fill the shared result through an Exchange, which also
 * carries back why a callback broke the transfer off. Headers are checked before the first
 * connection.
 */
#include "platform/HttpTransfer.h"

#include "platform/CurlLibrary.h"
#include "platform/HostNames.h"

#include <memory>

namespace tolvarine {

namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

// Splits the URL with curl's own parser, so the checks see the same parts the transfer will use.
// Nothing is returned unless scheme, host and port can all be had.
std::optional<UrlParts> urlParts(const CurlLibrary& curl, const std::string& text) {
    std::unique_ptr<CURLU, CurlDeleter> url(curl.url());
    if (!url || curl.urlSet(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    UrlParts parts;
    const std::pair<CURLUPart, std::string*> wanted[] = {
        {CURLUPART_SCHEME, &parts.scheme}, {CURLUPART_HOST, &parts.host}, {CURLUPART_PORT, &parts.port}};
    for (auto [part, into] : wanted) {
        char* found = nullptr;
        const unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
        if (curl.urlGet(url.get(), part, &found, flags) != CURLUE_OK) return std::nullopt;
        std::unique_ptr<char, CurlDeleter> owned(found);
        *into = found;
    }
    return parts;
}

// Other 3xx codes, such as 304, are not followed and count as final answers.
bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one hop, handed to both callbacks as their context. The two failure flags are needed
// because curl reports a callback's refusal only as a write error, without its cause.
struct Exchange {
    const HttpRequest* request = nullptr;
    HttpResult* result = nullptr;
    bool willFollowRedirects = false;
    long currentStatus = 0;
    bool sinkRefused = false;
    bool tooLarge = false;
};

// Called by curl once per header line. It returns the full length even for lines it ignores, since
// any other value would abort the transfer.
size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto* exchange = static_cast<Exchange*>(context);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new response (after a 100 Continue or a redirect): its fields replace the earlier ones.
        exchange->result->headers.clear();
        const std::size_t space = line.find(' ');
        // "HTTP/1.1 200 OK" gives 200, and a status line without a space gives 0. The sink
        // therefore also hears interim responses and redirects, not just the final status.
        exchange->currentStatus = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
        if (exchange->request->statusSink) exchange->request->statusSink(exchange->currentStatus);
        return size * count;
    }
    const std::size_t colon = line.find(':');
    // Skips lines that are not fields, among them the blank line that ends the header block.
    if (colon == std::string_view::npos || colon == 0) return size * count;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    exchange->result->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    return size * count;
}

// Takes one piece of the body. Returning 0 for a piece that holds data makes curl end the
// transfer, and the flag set just before tells performHttp which message to give.
size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    auto* exchange = static_cast<Exchange*>(context);
    const std::size_t length = size * count;
    // The body of a redirect that is followed is not the answer.
    if (exchange->willFollowRedirects && isRedirect(exchange->currentStatus)) return length;
    if (exchange->request->bodySink) {
        if (!exchange->request->bodySink(std::string_view(data, length))) {
            exchange->sinkRefused = true;
            return 0;
        }
        return length;
    }
    std::string& body = exchange->result->body;
    // Tested before appending, so the collected body never grows past the limit. A body sent to a
    // sink is not limited here.
    if (body.size() + length > exchange->request->largestBody) {
        exchange->tooLarge = true;
        return 0;
    }
    body.append(data, length);
    return length;
}

// Picks a readable message for a failed transfer. `detail` is curl's error buffer, which may be
// empty; then the general text for the code is used.
std::string describe(const CurlLibrary& library, CURLcode code, const char* detail) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return "The request timed out.";
    // The library's own wording ("transfer closed with outstanding read data remaining") means nothing to
    // a user; these say what happened.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return "The network connection was lost.";
    case CURLE_COULDNT_CONNECT:
        return "Could not connect to the server.";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "A server with the specified hostname could not be found.";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "The certificate for this server is invalid." + std::string(*detail ? " (" : "") + detail +
               (*detail ? ")" : "");
    default:
        break;
    }
    return *detail ? std::string(detail) : std::string(library.easyStrerror(code));
}

} // namespace

// Also gives nothing when the curl library is not available, so a caller can't tell that case from
// a refused URL.
std::optional<std::string> allowedHttpProtocol(const std::string& url, PlainHttp plainHttp) {
    const CurlLibrary* library = curlLibrary();
    if (!library) return std::nullopt;
    const std::optional<UrlParts> parts = urlParts(*library, url);
    if (!parts) return std::nullopt;
    if (parts->scheme == "https") return "https";
    if (parts->scheme == "http" && (plainHttp == PlainHttp::anyHost ||
                                    (plainHttp == PlainHttp::loopbackOnly && isLoopbackHost(parts->host))))
        return "http";
    return std::nullopt;
}

bool isSendableHeader(std::string_view name, std::string_view value) {
    static constexpr std::string_view kTokenPunctuation = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (unsigned char c : name) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric && kTokenPunctuation.find(char(c)) == std::string_view::npos) return false;
    }
    // The length is spelled out because the NUL in the literal would otherwise end the set early.
    // A line break in a value would start a further header line.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Works on bytes, so each byte of a UTF-8 character is escaped by itself: "é" becomes "%C3%A9".
// The loop variable is unsigned so that the shift gives an index from 0 to 15.
std::string percentEncoded(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

HttpResult performHttp(const HttpRequest& request, const std::atomic<bool>* stop,
                       const std::string& trustedCertificates) {
    // A null `stop` means the run can't be stopped. Relaxed order is enough, as only the flag
    // itself is read.
    return performHttp(
        request, [stop] { return stop && stop->load(std::memory_order_relaxed); }, trustedCertificates);
}

HttpResult performHttp(const HttpRequest& request, const std::function<bool()>& stopRequested,
                       const std::string& trusted) {
    HttpResult result;
    const CurlLibrary* library = curlLibrary();
    if (!library) {
        result.error = "The network library could not be loaded.";
        return result;
    }
    for (const auto& [name, value] : request.headers) {
        if (!isSendableHeader(name, value)) {
            result.error = "Invalid header field";
            return result;
        }
    }
    std::string url = request.url;
    std::string method = request.method;
    std::optional<std::string> body = request.body;
    bool keepHeaders = true;
    // Stays the first address throughout, so every later hop is compared with the host the headers
    // were meant for.
    std::optional<UrlParts> origin = urlParts(*library, url);
    for (int redirects = 0;; ++redirects) {
        // Only the first address gets the caller's plain HTTP permission. A loopback service that
        // redirects to another plain HTTP address is refused, even on the same host.
        const std::optional<std::string> protocol =
            allowedHttpProtocol(url, redirects == 0 ? request.plainHttp : PlainHttp::never);
        if (!protocol) {
            result.error = redirects == 0 ? "unsupported URL"
                                          : "A redirect to an address that is not HTTPS was refused.";
            return result;
        }
        std::unique_ptr<CURL, CurlDeleter> curl(library->easyInit());
        if (!curl) {
            result.error = "The network library could not start a transfer.";
            return result;
        }
        CURL* c = curl.get();
        char detail[CURL_ERROR_SIZE] = "";
        // With a maximum of 2, the first two responses may be followed and a third redirect is
        // returned as the answer, complete and with its body. With 0 that holds for the first one.
        Exchange exchange{&request, &result, redirects < request.maximumRedirects};
        result.headers.clear();
        result.body.clear();
        library->easySetopt(c, CURLOPT_URL, url.c_str());
        // Binds curl to the one protocol just approved for this hop.
        library->easySetopt(c, CURLOPT_PROTOCOLS_STR, protocol->c_str());
        library->easySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        verifyPeer(*library, c, trusted);
        library->easySetopt(c, CURLOPT_NOSIGNAL, 1L);
        library->easySetopt(c, CURLOPT_ERRORBUFFER, detail);
        library->easySetopt(c, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
        if (request.totalTimeoutSeconds > 0)
            library->easySetopt(c, CURLOPT_TIMEOUT, request.totalTimeoutSeconds);
        if (request.idleTimeoutSeconds > 0) {
            // Together these fail the transfer when it stays below one byte per second for the
            // whole idle time.
            library->easySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            library->easySetopt(c, CURLOPT_LOW_SPEED_TIME, request.idleTimeoutSeconds);
        }
        library->easySetopt(c, CURLOPT_HEADERFUNCTION, receiveHeader);
        library->easySetopt(c, CURLOPT_HEADERDATA, &exchange);
        library->easySetopt(c, CURLOPT_WRITEFUNCTION, receiveBody);
        library->easySetopt(c, CURLOPT_WRITEDATA, &exchange);
        if (method == "GET") {
            library->easySetopt(c, CURLOPT_HTTPGET, 1L);
        } else {
            library->easySetopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (body) {
            // The explicit size lets the body hold NUL bytes. Curl keeps only the pointer to the
            // data, so `body` must not change until the transfer is over.
            library->easySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
            library->easySetopt(c, CURLOPT_POSTFIELDS, body->data());
        }
        // "Expect:" keeps curl from waiting for a 100 Continue that small servers never send.
        std::unique_ptr<curl_slist, CurlDeleter> headers(library->slistAppend(nullptr, "Expect:"));
        if (keepHeaders) {
            for (const auto& [name, value] : request.headers) {
                // "Name;" is curl's way of sending a header whose value is empty.
                const std::string line = value.empty() ? name + ";" : name + ": " + value;
                // Appending may return a new head, or null on failure with the old list intact.
                // Ownership is released first and taken back either way, so the list is freed
                // exactly once.
                curl_slist* list = headers.release();
                curl_slist* longer = library->slistAppend(list, line.c_str());
                headers.reset(longer ? longer : list);
            }
        }
        library->easySetopt(c, CURLOPT_HTTPHEADER, headers.get());

        const CURLcode code = runCurlTransfer(*library, c, stopRequested, result.stopped);
        // Looked at before the code, so that a stop is reported as a stop and not as a network
        // failure.
        if (result.stopped) {
            result.error = "The run was stopped.";
            return result;
        }
        if (code != CURLE_OK) {
            // The protocol was checked before sending, so an unsupported one here is the reply's own.
            result.notHttp = code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_UNSUPPORTED_PROTOCOL;
            result.error = exchange.tooLarge      ? "The response is too large."
                           : exchange.sinkRefused ? "The data could not be written."
                                                  : describe(*library, code, detail);
            return result;
        }
        library->easyGetinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        char* next = nullptr;
        // A redirect that names no target is handed back as a complete response. `next` belongs to
        // the curl handle, so it is copied into `url` before this pass ends and frees the handle.
        if (!exchange.willFollowRedirects || !isRedirect(result.status) ||
            library->easyGetinfo(c, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) {
            result.complete = true;
            return result;
        }
        url = next;
        const std::optional<UrlParts> target = urlParts(*library, url);
        // Once dropped, the headers stay dropped, even if a later hop leads back to the first
        // host.
        if (!target || !origin || target->host != origin->host || target->port != origin->port)
            keepHeaders = false;
        // A 303 always continues as a GET without a body, a 301 or 302 only after a POST. So a PUT
        // answered with 302, or any request answered with 307 or 308, is repeated with its method
        // and body.
        if (result.status == 303 || ((result.status == 301 || result.status == 302) && method == "POST")) {
            method = "GET";
            body.reset();
        }
    }
}

} // namespace tolvarine
