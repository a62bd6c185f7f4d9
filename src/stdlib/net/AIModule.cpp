// AI: text generation through web chat providers (Anthropic, Google, OpenAI and a local
// chat-completions server) and the on-device model, which this system does not have. Every method
// answers a text: the model's answer, "[Error: ...]", or the empty text for a reply with neither.
#include "stdlib/core/HttpTransfer.h"
#include "stdlib/core/ModuleSupport.h"
#include "stdlib/net/PictureAnalysis.h"

#include <nlohmann/json.hpp>

namespace tolvarine {

namespace {

// A reply that sends nothing for this long has failed.
constexpr long kIdleSeconds = 60;
// The on-device provider's text methods give this as a finished reply, in the same bracketed form
// as a failed web request, so a program can test for both alike.
const char* const kNoOnDeviceModel = "[Error: On-device language model is not available]";

// The value picks the row in info(), the URL and headers in chat(), the body in requestBody() and
// the answer's path in readReply(); a new one needs a case in each.
enum class Provider { claude, google, openAI, local };

struct ProviderInfo {
    const char* className;
    const char* defaultModel;
    RunSetting baseSetting;
    const char* defaultBase;
};

// The local row stands after the switch, so every path returns a value. Its baseSetting is not
// read by chat(), because local() has already settled that provider's base.
ProviderInfo info(Provider provider) {
    switch (provider) {
    case Provider::claude:
        return {"ClaudeAI", "claude-sonnet-4-5-latest", RunSetting::aiAnthropicBase,
                "https://api.anthropic.com"};
    case Provider::google:
        return {"GoogleAI", "gemini-2.0-flash", RunSetting::aiGeminiBase,
                "https://generativelanguage.googleapis.com"};
    case Provider::openAI:
        return {"OpenAI", "gpt-4o", RunSetting::aiOpenAIBase, "https://api.openai.com"};
    case Provider::local:
        break;
    }
    return {"LocalAI", "", RunSetting::aiOpenAIBase, "http://localhost:11434"};
}

// What a provider object sends with every request, fixed when it is made.
struct Binding {
    Provider provider;
    std::string keyOrBase; // the API key; the base URL for the local provider
    std::string model;
};

// Without a system text that part is left out of the body; an empty one, as from
// GenerateWith(prompt, ""), is still sent.
struct ChatRequest {
    std::string prompt;
    std::optional<std::string> system;
};

// The callers append paths that begin with a slash, so "base//" must become "base" or the URL
// would hold doubled slashes. A text of slashes alone becomes empty.
std::string withoutTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// The key never appears in what the program or a log sees, also where a transfer error quotes the URL.
std::string withoutSecret(std::string text, const std::string& secret) {
    // An empty secret, as the local provider has, would match at every position, and the loop
    // below would insert marks without end.
    if (secret.empty()) return text;
    // The Google URL carries the key percent-encoded, so a quoted URL can hold a spelling that a
    // search for the raw key would miss.
    for (const std::string& form : {secret, percentEncoded(secret)}) {
        for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at))
            text.replace(at, form.size(), "…");
    }
    return text;
}

// Follows a path of object keys and array elements (the first element, which must be an object) to a text.
const nlohmann::json* follow(const nlohmann::json& root, std::initializer_list<const char*> path) {
    const nlohmann::json* at = &root;
    for (const char* step : path) {
        // A step starting with "0" means the first array element, any other an object key. With
        // "content", "0", "text", the reply {"content":[{"text":"Hi"}]} leads from the object to
        // the array, to its first element, then to "Hi".
        if (*step == '0') {
            if (!at->is_array() || at->empty() || !(*at)[0].is_object()) return nullptr;
            at = &(*at)[0];
        } else {
            if (!at->is_object()) return nullptr;
            auto found = at->find(step);
            if (found == at->end()) return nullptr;
            at = &*found;
        }
    }
    // The result points into root, so it is good only while the caller's parsed reply lives. A
    // null or a number at the end of the path counts as not found.
    return at->is_string() ? at : nullptr;
}

// The answer is looked for before the error message, so a reply holding both gives the answer. The
// HTTP status plays no part here: a refused request shows through error.message in its body.
std::string readReply(Provider provider, const std::string& body) {
    // The last argument turns parse exceptions off; broken JSON comes back as a discarded value,
    // which the next test catches.
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded() || !(reply.is_object() || reply.is_array()))
        return "[Error: The data couldn't be read because it isn't in the correct format.]";
    // An array or an empty object is readable but holds no answer, so it gives empty text, while a
    // bare value such as 42 was already reported as unreadable.
    if (!reply.is_object() || reply.empty()) return "";
    const nlohmann::json* answer = nullptr;
    switch (provider) {
    case Provider::claude:
        answer = follow(reply, {"content", "0", "text"});
        break;
    case Provider::google:
        answer = follow(reply, {"candidates", "0", "content", "parts", "0", "text"});
        break;
    case Provider::openAI:
    case Provider::local:
        answer = follow(reply, {"choices", "0", "message", "content"});
        break;
    }
    if (answer) return answer->get<std::string>();
    if (const nlohmann::json* message = follow(reply, {"error", "message"}))
        return "[Error: " + message->get<std::string>() + "]";
    return "";
}

// The system text has a different place for each provider: a top-level field for Claude, a
// systemInstruction object for Google, and a message of its own for the other two.
nlohmann::ordered_json requestBody(const Binding& binding, const ChatRequest& chat) {
    using Json = nlohmann::ordered_json;
    switch (binding.provider) {
    case Provider::claude: {
        // This API requires max_tokens. An answer that reaches 4096 tokens stops there, and
        // readReply() returns it like a complete one.
        Json body{{"model", binding.model},
                  {"max_tokens", 4096},
                  {"messages", Json::array({Json{{"role", "user"}, {"content", chat.prompt}}})}};
        if (chat.system) body["system"] = *chat.system;
        return body;
    }
    case Provider::google: {
        // Json::array is spelled out because braces alone are ambiguous: a list made up of pairs
        // that each start with a text becomes an object, not an array.
        Json body{{"contents", Json::array({Json{{"parts", Json::array({Json{{"text", chat.prompt}}})}}})}};
        if (chat.system)
            body["systemInstruction"] = Json{{"parts", Json::array({Json{{"text", *chat.system}}})}};
        return body;
    }
    case Provider::openAI:
    case Provider::local:
        break;
    }
    Json messages = Json::array();
    if (chat.system) messages.push_back(Json{{"role", "system"}, {"content", *chat.system}});
    messages.push_back(Json{{"role", "user"}, {"content", chat.prompt}});
    return Json{{"model", binding.model}, {"messages", std::move(messages)}};
}

// Every outcome becomes a text: a rejected URL and an incomplete transfer give bracketed errors,
// and a complete transfer goes through readReply().
std::string chat(Interpreter& interpreter, const Binding& binding, const ChatRequest& chat) {
    const ProviderInfo provider = info(binding.provider);
    HttpRequest http;
    http.method = "POST";
    http.idleTimeoutSeconds = kIdleSeconds;
    std::string secret;
    if (binding.provider == Provider::local) {
        // The program names the server itself; it is sent no key.
        http.url = binding.keyOrBase + "/v1/chat/completions";
        http.plainHttp = PlainHttp::anyHost;
    } else {
        secret = binding.keyOrBase;
        // The run's setting, when it has a value, replaces the built-in base address.
        const std::string base = withoutTrailingSlashes(
            interpreter.host().setting(provider.baseSetting).value_or(provider.defaultBase));
        http.plainHttp = PlainHttp::loopbackOnly;
        switch (binding.provider) {
        case Provider::claude:
            http.url = base + "/v1/messages";
            http.headers = {{"x-api-key", secret}, {"anthropic-version", "2023-06-01"}};
            break;
        case Provider::google:
            // Here the key is part of the URL and not a header. It and the model name are encoded
            // so that a character such as & or / in them cannot change the query or the path.
            http.url = base + "/v1beta/models/" + percentEncoded(binding.model) +
                       ":generateContent?key=" + percentEncoded(secret);
            break;
        default:
            http.url = base + "/v1/chat/completions";
            http.headers = {{"Authorization", "Bearer " + secret}};
            break;
        }
    }
    // Added last, since the assignments to http.headers above replace the whole list and would
    // drop an earlier entry.
    http.headers.emplace_back("content-type", "application/json");
    if (!allowedHttpProtocol(http.url, http.plainHttp)) {
        // A text no URL parser takes, or a scheme that is not allowed for it.
        return "[Error: Invalid URL]";
    }
    // A program's text may hold bytes that are not valid UTF-8. By default dump() throws on them;
    // this handler writes the replacement character instead.
    http.body = requestBody(binding, chat).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    HttpResult result = performHttp(interpreter, http);
    if (!result.complete) return withoutSecret("[Error: " + result.error + "]", secret);
    return readReply(binding.provider, result.body);
}

// The four text methods; `answer` turns one chat request into the reply text.
template <class Answer>
void addTextMethods(TolvarineInstance& object, const std::string& className, Answer answer) {
    // This helper captures by reference because it is used only while addTextMethods() runs. The
    // lambda it stores copies answer and build, since the methods are called later.
    const auto method = [&](const char* name, std::int64_t arity, auto build) {
        object.addMethod(name, className + "." + name, arity,
                         [answer, build](Arguments args, Interpreter& in) {
                             return TolvarineValue::makeText(answer(in, build(args)));
                         });
    };
    method("Generate", 1, [](Arguments a) { return ChatRequest{a[0].description(), std::nullopt}; });
    method("GenerateWith", 2, [](Arguments a) {
        return ChatRequest{a[0].description(), a[1].description()};
    });
    method("Summarize", 1, [](Arguments a) {
        return ChatRequest{"Summarize the following text concisely:\n\n" + a[0].description(),
                           "You are a helpful assistant that summarizes text clearly and concisely."};
    });
    // The text comes first and the language second: Translate("Hello", "French") asks to translate
    // to French, then gives "Hello" after a blank line.
    method("Translate", 2, [](Arguments a) {
        return ChatRequest{"Translate the following text to " + a[1].description() + ":\n\n" +
                               a[0].description(),
                           "You are a translator. Output only the translation, nothing else."};
    });
}

TolvarineValue apple(Arguments, Interpreter&) {
    InstanceRef object = TolvarineInstance::make("AppleAI");
    object->addMethod("IsAvailable", "AppleAI.IsAvailable", 0,
                      [](Arguments, Interpreter&) { return TolvarineValue::makeBoolean(false); });
    addTextMethods(*object, "AppleAI",
                   [](Interpreter&, const ChatRequest&) { return std::string(kNoOnDeviceModel); });
    return TolvarineValue::makeObject(object);
}

// The arguments are the key and then the model. No arguments give Nil, further ones are ignored,
// and an empty model text is kept, not replaced by the default.
TolvarineValue webProvider(Arguments args, Interpreter&, Provider provider) {
    if (args.empty()) return {};
    const ProviderInfo i = info(provider);
    Binding binding{provider, args[0].description(),
                    args.size() >= 2 ? args[1].description() : i.defaultModel};
    InstanceRef object = TolvarineInstance::make(i.className);
    // This copy is for the program to read. Requests use the binding captured below, so changing
    // Model later does not change what is sent.
    object->properties.set("Model", TolvarineValue::makeText(binding.model));
    addTextMethods(*object, i.className, [binding](Interpreter& in, const ChatRequest& request) {
        return chat(in, binding, request);
    });
    return TolvarineValue::makeObject(object);
}

TolvarineValue claude(Arguments args, Interpreter& in) {
    return webProvider(args, in, Provider::claude);
}
TolvarineValue google(Arguments args, Interpreter& in) {
    return webProvider(args, in, Provider::google);
}
TolvarineValue openAI(Arguments args, Interpreter& in) {
    return webProvider(args, in, Provider::openAI);
}

// The order differs from the web providers: the model comes first, then the base URL, which goes
// into keyOrBase.
TolvarineValue local(Arguments args, Interpreter&) {
    if (args.empty()) return {};
    std::string base = info(Provider::local).defaultBase;
    if (args.size() >= 2) {
        base = args[1].description();
        // Slashes are trimmed at both ends, so "/base/" becomes "base". A text with nothing but
        // slashes finds no first character and gives an empty base.
        const std::size_t first = base.find_first_not_of('/');
        base = first == std::string::npos ? std::string() : withoutTrailingSlashes(base.substr(first));
    }
    Binding binding{Provider::local, base, args[0].description()};
    InstanceRef object = TolvarineInstance::make("LocalAI");
    object->properties.set("Model", TolvarineValue::makeText(binding.model));
    object->properties.set("URL", TolvarineValue::makeText(base));
    addTextMethods(*object, "LocalAI", [binding](Interpreter& in, const ChatRequest& request) {
        return chat(in, binding, request);
    });
    return TolvarineValue::makeObject(object);
}

// The rows with -1 have optional arguments, so their functions check the size of args themselves.
const ModuleFunction kAIFunctions[] = {
    {"Apple", 0, apple},    // AI.Apple(): the on-device provider
    {"Claude", -1, claude}, // AI.Claude(key [, model])
    {"Google", -1, google}, // AI.Google(key [, model])
    {"OpenAI", -1, openAI}, // AI.OpenAI(key [, model])
    {"Local", -1, local},   // AI.Local(model [, base URL])
};

} // namespace

void registerAIModule(Interpreter& interpreter) {
    bindModule(interpreter, "AI", makeModuleObject("AI", kAIFunctions));
    // Pictures analyse themselves on the device; the AI module brings the methods.
    addPictureAnalysisMethods(interpreter);
}

} // namespace tolvarine
