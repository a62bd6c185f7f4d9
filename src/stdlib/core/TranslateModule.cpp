#include "stdlib/core/TranslateModule.h"

#include "stdlib/core/HttpTransfer.h"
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

// The service's translation, or nothing when the request fails, the service reports an error (by its
// HTTP status or the status in its answer) or the answer carries no text.
std::optional<std::string> askService(Interpreter& interpreter, const std::string& text,
                                      const std::string& source, const std::string& target) {
    std::string base =
        interpreter.host().settingOr(RunSetting::translationService, kDefaultTranslationService);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    HttpRequest request;
    request.url =
        base + "/get?q=" + percentEncoded(text) + "&langpair=" + percentEncoded(source + "|" + target);
    // The service's own address may be plain HTTP only when it is this machine (a test service).
    request.plainHttp = PlainHttp::loopbackOnly;
    request.connectTimeoutSeconds = kConnectTimeoutSeconds;
    request.totalTimeoutSeconds = kTimeoutSeconds;
    request.largestBody = kLargestAnswer;
    const HttpResult reply = performHttp(interpreter, request);
    if (!reply.complete || reply.status < 200 || reply.status > 299) return std::nullopt;

    const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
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

const ModuleFunction kTranslateFunctions[] = {
    {"Text", -1, text},                    // Translate.Text(text, target [, source]): the translation, or Nil
    {"DetectLanguage", 1, detectLanguage}, // Translate.DetectLanguage(text): a language code, or Nil
    {"DetectLanguages", -1,
     detectLanguages}, // Translate.DetectLanguages(text [, max]): rows of language, confidence
};

} // namespace

void registerTranslateModule(Interpreter& interpreter) {
    bindModule(interpreter, "Translate", makeModuleObject("Translate", kTranslateFunctions));
}

} // namespace tolvarine
