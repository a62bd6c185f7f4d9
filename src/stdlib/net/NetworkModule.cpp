// Network: blocking HTTPS requests, downloads and sessions with stored headers, and TCP connections
// (Network.TCP.Connect, TcpConnection.cpp). Failures answer a Response with status 0 and an "Error: "
// body, or False for a download; nothing here throws or writes to the console.
#include "platform/ProcessUmask.h"
#include "stdlib/core/HttpTransfer.h"
#include "stdlib/core/JSONModule.h"
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/net/TcpConnection.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unistd.h>

namespace tolvarine {

namespace {

// Requests end after 30 seconds, however slowly a server trickles its answer; downloads, which may be
// large, give up after a minute without data, as the AI requests do.
constexpr long kRequestSeconds = 30;
constexpr long kDownloadIdleSeconds = 60;
constexpr int kRedirects = 10;
// A download never writes more than 2 GiB, a size a classroom's disk survives, nor more than the free
// space of the destination's disk less 128 MiB for everything else: an endless body ends with False.
constexpr std::uint64_t kLargestDownload = std::uint64_t(2) << 30;
constexpr std::uint64_t kFreeSpaceKept = std::uint64_t(128) << 20;

enum class Method { get, post, put, del };

struct MethodInfo {
    const char* verb;
    bool hasBody;
    const char* invalidUrl;
};

MethodInfo info(Method method) {
    switch (method) {
    case Method::get:
        return {"GET", false, "Error: Invalid URL"};
    case Method::post:
        return {"POST", true, "Error: Invalid URL or missing body"};
    case Method::put:
        return {"PUT", true, "Error: Invalid URL or missing body"};
    case Method::del:
        break;
    }
    return {"DELETE", false, "Error: Invalid URL"};
}

TolvarineValue makeResponse(long status, std::string body, const HttpHeaders& headers) {
    InstanceRef response = TolvarineInstance::make("Response");
    response->properties.set("StatusCode", TolvarineValue::makeInteger(status));
    response->properties.set("Body", TolvarineValue::makeText(std::move(body)));
    response->properties.set("OK", TolvarineValue::makeBoolean(status >= 200 && status < 300));
    Dictionary fields;
    for (const auto& [name, value] : headers)
        fields.set(name, TolvarineValue::makeText(value));
    response->properties.set("Headers", TolvarineValue::makeDictionary(std::move(fields)));
    return TolvarineValue::makeObject(response);
}

TolvarineValue errorResponse(std::string text) {
    return makeResponse(0, std::move(text), {});
}

bool sameHeaderName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Header names are looked up without regard to case, as HTTP says; a later value replaces an earlier one.
HttpHeaders::iterator findHeader(HttpHeaders& headers, std::string_view name) {
    return std::find_if(headers.begin(), headers.end(),
                        [&](const auto& header) { return sameHeaderName(header.first, name); });
}

void setHeader(HttpHeaders& headers, std::string name, std::string value) {
    auto found = findHeader(headers, name);
    if (found != headers.end()) {
        found->second = std::move(value);
    } else {
        headers.emplace_back(std::move(name), std::move(value));
    }
}

// The URL text's scheme as written ("HTTPS" stays "HTTPS"), or nothing for a text without one. Nothing
// either when the text holds characters no URL may hold.
struct ReadUrl {
    bool isUrl = false;
    std::string scheme;
};

ReadUrl readUrl(std::string_view text) {
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    ReadUrl read;
    if (text.empty()) return read;
    for (unsigned char c : text) {
        const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric && kAllowed.find(char(c)) == std::string_view::npos) return read;
    }
    read.isUrl = true;
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return read;
    const std::string_view scheme = text.substr(0, colon);
    const bool letterFirst = (scheme[0] >= 'A' && scheme[0] <= 'Z') || (scheme[0] >= 'a' && scheme[0] <= 'z');
    if (letterFirst &&
        scheme.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-.") ==
            std::string_view::npos)
        read.scheme = std::string(scheme);
    return read;
}

// The URL when it may be requested, else the error text of the method (and of the module functions'
// Get, which names the way out).
std::optional<std::string> checkedUrl(const std::string& text, Method method, bool moduleFunction,
                                      std::string& error) {
    const ReadUrl read = readUrl(text);
    if (!read.isUrl) {
        error = info(method).invalidUrl;
        return std::nullopt;
    }
    if (read.scheme != "https") {
        error = method == Method::get && moduleFunction ? "Error: Only HTTPS is allowed. Use https:// URLs."
                                                        : "Error: Only HTTPS is allowed.";
        return std::nullopt;
    }
    if (!allowedHttpProtocol(text, PlainHttp::never)) {
        error = info(method).invalidUrl;
        return std::nullopt;
    }
    return text;
}

// A dictionary or array body is sent as the JSON its content type announces; everything else as its text.
std::string bodyText(const TolvarineValue& value) {
    if (value.isDictionary() || value.isArray()) {
        if (std::optional<std::string> json = compactJson(value)) return *json;
    }
    return value.description();
}

// The charset parameter of a Content-Type value ("text/html; charset=ISO-8859-1"), lower-cased; "" when
// it names none.
std::string charsetOf(std::string_view contentType) {
    std::string lower(contentType);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    std::size_t at = lower.find("charset=");
    if (at == std::string::npos) return {};
    at += 8;
    std::size_t end = lower.find_first_of("; \t", at);
    std::string name = lower.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    return name;
}

// The body as text: decoded from the charset the response names, else read as UTF-8; bytes that do not
// decode become U+FFFD rather than costing the whole body.
std::string decodedBody(const std::string& body, const HttpHeaders& headers) {
    std::string charset;
    for (const auto& [name, value] : headers)
        if (sameHeaderName(name, "Content-Type")) charset = charsetOf(value);
    if (!charset.empty() && charset != "utf-8" && charset != "utf8" && charset != "us-ascii") {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(charset.c_str(), &status);
        if (U_SUCCESS(status) && converter) {
            ucnv_close(converter);
            const icu::UnicodeString decoded(body.data(), std::int32_t(std::min<std::size_t>(body.size(), INT32_MAX)),
                                             charset.c_str());
            if (!decoded.isBogus()) {
                std::string text;
                decoded.toUTF8String(text);
                return text;
            }
        }
    }
    return replacingInvalidUtf8(body);
}

using SessionHeaders = std::vector<std::pair<std::string, std::string>>;

TolvarineValue request(Arguments args, Interpreter& interpreter, Method method,
                       const SessionHeaders* stored) {
    const MethodInfo m = info(method);
    const std::size_t needed = m.hasBody ? 2 : 1;
    if (args.size() < needed) return errorResponse(m.invalidUrl);
    std::string error;
    std::optional<std::string> url = checkedUrl(args[0].description(), method, stored == nullptr, error);
    if (!url) return errorResponse(std::move(error));

    HttpRequest http;
    http.method = m.verb;
    http.url = std::move(*url);
    http.maximumRedirects = kRedirects;
    http.idleTimeoutSeconds = kRequestSeconds;
    http.totalTimeoutSeconds = kRequestSeconds;
    if (m.hasBody) {
        http.body = bodyText(args[1]);
        setHeader(http.headers, "Content-Type", "application/json");
    }
    const std::size_t headerIndex = m.hasBody ? 2 : 1;
    if (args.size() > headerIndex && args[headerIndex].isDictionary()) {
        for (const auto& entry : args[headerIndex].dictionaryEntries())
            setHeader(http.headers, entry.key, entry.value.description());
    }
    if (stored) {
        for (const auto& [name, value] : *stored) {
            if (findHeader(http.headers, name) == http.headers.end()) http.headers.emplace_back(name, value);
        }
    }
    HttpResult result = performHttp(interpreter, http);
    if (!result.complete) return errorResponse("Error: " + result.error);
    std::string body = decodedBody(result.body, result.headers);
    return makeResponse(result.status, std::move(body), result.headers);
}

TolvarineValue get(Arguments args, Interpreter& interpreter) {
    return request(args, interpreter, Method::get, nullptr);
}
TolvarineValue post(Arguments args, Interpreter& interpreter) {
    return request(args, interpreter, Method::post, nullptr);
}
TolvarineValue put(Arguments args, Interpreter& interpreter) {
    return request(args, interpreter, Method::put, nullptr);
}
TolvarineValue deleteRequest(Arguments args, Interpreter& interpreter) {
    return request(args, interpreter, Method::del, nullptr);
}

// A file beside the destination that receives the download; it replaces the destination only when the
// download is complete, and is removed otherwise, so a failure never costs the old file.
class PartialFile {
public:
    explicit PartialFile(const std::filesystem::path& destination) {
        name = destination.string() + ".partial-XXXXXX";
        descriptor = mkstemp(name.data());
    }
    ~PartialFile() {
        if (descriptor >= 0) close(descriptor);
        if (!kept) unlink(name.c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool isOpen() const { return descriptor >= 0; }
    // The most bytes it takes: a write past them fails.
    void setLimit(std::uint64_t bytes) { limit = bytes; }
    // The bytes it may still take on its disk: the free space less what is kept for everything else.
    std::uint64_t roomOnDisk() const {
        struct statvfs disk {};
        if (fstatvfs(descriptor, &disk) != 0) return kLargestDownload; // unknown: the writes will tell
        const std::uint64_t free = std::uint64_t(disk.f_bavail) * disk.f_frsize;
        return free > kFreeSpaceKept ? free - kFreeSpaceKept : 0;
    }
    bool write(std::string_view data) {
        if (data.size() > limit - written) return false;
        written += data.size();
        while (!data.empty()) {
            const ssize_t n = ::write(descriptor, data.data(), data.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.remove_prefix(std::size_t(n));
        }
        return true;
    }
    bool replace(const std::filesystem::path& destination) {
        // The new file gets the permissions a newly created file would have, not mkstemp's 0600.
        fchmod(descriptor, 0666 & ~processUmask());
        // A full disk can first show at the flush or the close: the old file then stays.
        const bool flushed = fsync(descriptor) == 0;
        const bool closed = close(descriptor) == 0 && flushed;
        descriptor = -1;
        kept = closed && std::rename(name.c_str(), destination.c_str()) == 0;
        return kept;
    }

private:
    std::string name;
    int descriptor = -1;
    bool kept = false;
    std::uint64_t limit = kLargestDownload;
    std::uint64_t written = 0;
};

// The most a download may write to `partial`: the smallest of 2 GiB, the room on its disk and the bytes
// that TOLVARINE_DOWNLOAD_LIMIT names, when set (tests lower it).
std::uint64_t downloadLimit(const PartialFile& partial) {
    std::uint64_t limit = std::min(kLargestDownload, partial.roomOnDisk());
    if (const char* set = std::getenv("TOLVARINE_DOWNLOAD_LIMIT"); set && *set) {
        const std::string_view text(set);
        std::uint64_t bytes = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
        if (error == std::errc() && end == text.data() + text.size()) limit = std::min(limit, bytes);
    }
    return limit;
}

TolvarineValue download(Arguments args, Interpreter& interpreter) {
    std::string error;
    const std::optional<std::string> url = checkedUrl(args[0].description(), Method::get, false, error);
    if (!url) return TolvarineValue::makeBoolean(false);
    const std::filesystem::path destination = resolveProgramPath(interpreter, args[1].description());
    PartialFile partial(destination);
    if (!partial.isOpen()) return TolvarineValue::makeBoolean(false);
    partial.setLimit(downloadLimit(partial));
    HttpRequest http;
    http.url = *url;
    http.maximumRedirects = kRedirects;
    http.idleTimeoutSeconds = kDownloadIdleSeconds;
    http.bodySink = [&partial](std::string_view data) { return partial.write(data); };
    const HttpResult result = performHttp(interpreter, http);
    // An error page is not the file that was asked for.
    const bool ok = result.complete && result.status >= 200 && result.status < 300;
    return TolvarineValue::makeBoolean(ok && partial.replace(destination));
}

TolvarineValue session(Arguments, Interpreter&) {
    auto headers = std::make_shared<SessionHeaders>();
    InstanceRef object = TolvarineInstance::make("Session");
    object->addMethod("SetHeader", "Session.SetHeader", 2, [headers](Arguments args, Interpreter&) {
        std::string name = args[0].description();
        std::string value = args[1].description();
        auto found =
            std::find_if(headers->begin(), headers->end(), [&](const auto& h) { return h.first == name; });
        if (found != headers->end()) {
            found->second = std::move(value);
        } else {
            headers->emplace_back(std::move(name), std::move(value));
        }
        return TolvarineValue();
    });
    object->addMethod("RemoveHeader", "Session.RemoveHeader", 1, [headers](Arguments args, Interpreter&) {
        const std::string name = args[0].description();
        std::erase_if(*headers, [&](const auto& h) { return h.first == name; });
        return TolvarineValue();
    });
    const std::pair<const char*, Method> requests[] = {
        {"Get", Method::get}, {"Post", Method::post}, {"Put", Method::put}, {"Delete", Method::del}};
    for (const auto& [name, kind] : requests) {
        // A copy of the binding for the capture (clang 14 captures no structured binding).
        const Method method = kind;
        object->addMethod(name, std::string("Session.") + name, -1,
                          [headers, method](Arguments args, Interpreter& interpreter) {
                              return request(args, interpreter, method, headers.get());
                          });
    }
    return TolvarineValue::makeObject(object);
}

const ModuleFunction kNetworkFunctions[] = {
    {"Get", -1, get},              // Network.Get(url [, headers]): a Response
    {"Post", -1, post},            // Network.Post(url, body [, headers])
    {"Put", -1, put},              // Network.Put(url, body [, headers])
    {"Delete", -1, deleteRequest}, // Network.Delete(url [, headers])
    {"Download", 2, download},     // Network.Download(url, path): True or False
    {"Session", 0, session},       // Network.Session(): a Session with stored headers
};

} // namespace

void registerNetworkModule(Interpreter& interpreter) {
    InstanceRef module = makeModuleObject("Network", kNetworkFunctions);
    module->properties.set("TCP", TolvarineValue::makeObject(makeTcpObject()));
    bindModule(interpreter, "Network", module);
}

} // namespace tolvarine
