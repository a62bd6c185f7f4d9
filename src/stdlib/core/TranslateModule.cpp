#include "stdlib/core/TranslateModule.h"

#include "stdlib/core/CurlLibrary.h"
#include "stdlib/core/ModuleSupport.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>
#include <cmath>
#include <cstdio> // before CLD2's header, which uses FILE without including it
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tolvarine {

namespace {

TolvarineValue text(Arguments args, Interpreter& interpreter);
TolvarineValue detectLanguage(Arguments args, Interpreter& interpreter);
TolvarineValue detectLanguages(Arguments args, Interpreter& interpreter);

const ModuleFunction kTranslateFunctions[] = {
    {"Text", -1, text},                    // Translate.Text(text, target [, source]): the translation, or Nil
    {"DetectLanguage", 1, detectLanguage}, // Translate.DetectLanguage(text): a language code, or Nil
    {"DetectLanguages", -1,
     detectLanguages}, // Translate.DetectLanguages(text [, max]): rows of language, confidence
};

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kTimeoutSeconds = 60;
// The answer is a short JSON object; anything far larger is not one.
constexpr std::size_t kLargestAnswer = 8u << 20;

// ---- Detection ------------------------------------------------------------------------------------

struct Detected {
    std::string language;
    double confidence;
};

// The languages of a text, the largest share first; CLD2 reports at most three.
std::vector<Detected> detect(const std::string& text) {
    CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language languages[3];
    int percents[3];
    double scores[3];
    int textBytes = 0, validBytes = 0;
    bool reliable = false;
    // Best effort: short texts such as a greeting are placed too, as users expect.
    CLD2::ExtDetectLanguageSummaryCheckUTF8(text.data(), int(std::min<std::size_t>(text.size(), INT32_MAX)),
                                            true, &hints, CLD2::kCLDFlagBestEffort, languages, percents,
                                            scores, nullptr, &textBytes, &reliable, &validBytes);
    std::vector<Detected> found;
    for (int i = 0; i < 3; ++i) {
        if (languages[i] == CLD2::UNKNOWN_LANGUAGE || languages[i] == CLD2::TG_UNKNOWN_LANGUAGE ||
            percents[i] <= 0)
            continue;
        std::string code = CLD2::LanguageCode(languages[i]);
        // CLD2 keeps two withdrawn codes.
        if (code == "iw") code = "he";
        if (code == "jw") code = "jv";
        found.push_back({std::move(code), percents[i] / 100.0});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Detected& a, const Detected& b) { return a.confidence > b.confidence; });
    return found;
}

TolvarineValue detectLanguage(Arguments args, Interpreter&) {
    std::vector<Detected> found = detect(args[0].description());
    if (found.empty()) return {};
    return TolvarineValue::makeText(std::move(found.front().language));
}

TolvarineValue detectLanguages(Arguments args, Interpreter&) {
    if (args.empty()) return TolvarineValue::makeArray();
    double maximum = numberArgument(args, 1, 5.0);
    if (std::isnan(maximum)) maximum = 5.0;
    maximum = std::trunc(maximum);
    std::vector<TolvarineValue> rows;
    for (Detected& d : detect(args[0].description())) {
        if (double(rows.size()) >= maximum) break;
        Dictionary row;
        row.set("language", TolvarineValue::makeText(std::move(d.language)));
        row.set("confidence", TolvarineValue::makeDouble(d.confidence));
        rows.push_back(TolvarineValue::makeDictionary(std::move(row)));
    }
    return TolvarineValue::makeArray(std::move(rows));
}

// ---- Web translation ------------------------------------------------------------------------------

// CURL and CURLM are both void to C++, so the multi handle has a deleter of its own. A handle exists
// only when the library was loaded.
struct MultiDeleter {
    void operator()(CURLM* multi) const { curlLibrary()->multiCleanup(multi); }
};

struct CurlDeleter {
    void operator()(CURL* curl) const { curlLibrary()->easyCleanup(curl); }
    void operator()(CURLU* url) const { curlLibrary()->urlCleanup(url); }
    void operator()(char* text) const { curlLibrary()->free(text); }
};

// Every byte but the unreserved ones is escaped, so "&", "=", "+", "|" and "#" arrive as text.
std::string queryEncoded(std::string_view text) {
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

// The protocol allowed for the service: "https", or "http" for an address on this machine; nothing
// for an address that is neither.
std::optional<std::string> allowedProtocol(const CurlLibrary& curl, const std::string& base) {
    std::unique_ptr<CURLU, CurlDeleter> url(curl.url());
    if (!url || curl.urlSet(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* part = nullptr;
    if (curl.urlGet(url.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return std::nullopt;
    std::unique_ptr<char, CurlDeleter> scheme(part);
    if (curl.urlGet(url.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return std::nullopt;
    std::unique_ptr<char, CurlDeleter> host(part);
    const std::string_view name = host.get();
    if (std::string_view(scheme.get()) == "https") return "https";
    const bool local = name == "localhost" || name == "[::1]" || name.starts_with("127.");
    if (std::string_view(scheme.get()) == "http" && local) return "http";
    return std::nullopt;
}

struct Transfer {
    std::string body;
};

size_t collectBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    if (transfer->body.size() + size * count > kLargestAnswer) return 0;
    transfer->body.append(data, size * count);
    return size * count;
}

// Runs the transfer, looking at the run's stop flag between short waits for the network.
CURLcode perform(const CurlLibrary& library, CURL* curl, const Interpreter& interpreter) {
    std::unique_ptr<CURLM, MultiDeleter> multi(library.multiInit());
    if (!multi || library.multiAddHandle(multi.get(), curl) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    for (int running = 1; running && !interpreter.stopRequested();) {
        if (library.multiPerform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running) {
            int queued = 0;
            CURLMsg* message = library.multiInfoRead(multi.get(), &queued);
            result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
        } else {
            library.multiPoll(multi.get(), nullptr, 0, 50, nullptr);
        }
    }
    library.multiRemoveHandle(multi.get(), curl);
    return result;
}

// The service's translation, or nothing when the request fails, the service reports an error (by its
// HTTP status or the status in its answer) or the answer carries no text.
std::optional<std::string> askService(Interpreter& interpreter, const std::string& text,
                                      const std::string& source, const std::string& target) {
    std::string base =
        interpreter.host().settingOr(RunSetting::translationService, kDefaultTranslationService);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const CurlLibrary* library = curlLibrary();
    if (!library) return std::nullopt;
    const std::optional<std::string> protocol = allowedProtocol(*library, base);
    if (!protocol) return std::nullopt;
    const std::string address =
        base + "/get?q=" + queryEncoded(text) + "&langpair=" + queryEncoded(source + "|" + target);

    std::unique_ptr<CURL, CurlDeleter> curl(library->easyInit());
    if (!curl) return std::nullopt;
    Transfer transfer;
    CURL* c = curl.get();
    library->easySetopt(c, CURLOPT_URL, address.c_str());
    library->easySetopt(c, CURLOPT_PROTOCOLS_STR, protocol->c_str());
    library->easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    library->easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    library->easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    library->easySetopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    library->easySetopt(c, CURLOPT_TIMEOUT, kTimeoutSeconds);
    library->easySetopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    library->easySetopt(c, CURLOPT_WRITEDATA, &transfer);
    if (perform(*library, c, interpreter) != CURLE_OK) return std::nullopt;
    long status = 0;
    library->easyGetinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return std::nullopt;

    const nlohmann::json answer = nlohmann::json::parse(transfer.body, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    // The service answers some errors with HTTP 200 and its own status (a number or a text).
    if (auto reported = answer.find("responseStatus"); reported != answer.end()) {
        const bool ok = (reported->is_number_integer() && reported->get<std::int64_t>() == 200) ||
                        (reported->is_string() && reported->get<std::string>() == "200");
        if (!ok) return std::nullopt;
    }
    auto data = answer.find("responseData");
    if (data == answer.end() || !data->is_object()) return std::nullopt;
    auto translated = data->find("translatedText");
    if (translated == data->end() || !translated->is_string()) return std::nullopt;
    // The text is taken as JSON gives it: decoding percent escapes again would change a translation that
    // contains "%" followed by two hexadecimal digits.
    std::string result = translated->get<std::string>();
    if (result.empty()) return std::nullopt;
    return result;
}

TolvarineValue text(Arguments args, Interpreter& interpreter) {
    if (args.size() < 2) return {};
    const std::string original = args[0].description();
    const std::string target = args[1].description();
    std::string source;
    if (args.size() > 2) {
        source = args[2].description();
    } else {
        std::vector<Detected> found = detect(original);
        source = found.empty() ? "en" : found.front().language;
    }
    // No translator runs on this machine, so the web service is the only way.
    std::optional<std::string> translated = askService(interpreter, original, source, target);
    return translated ? TolvarineValue::makeText(std::move(*translated)) : TolvarineValue();
}

} // namespace

void registerTranslateModule(Interpreter& interpreter) {
    bindModule(interpreter, "Translate", makeModuleObject("Translate", kTranslateFunctions));
}

} // namespace tolvarine
