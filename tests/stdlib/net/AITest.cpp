// The AI module's web providers against servers on 127.0.0.1 standing in for each provider: the exact
// request each sends, how replies become texts, and that keys stay out of what the program sees.
#include "NetRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvarine {
namespace {

using namespace testing;
using Json = nlohmann::json;

// Starts an HTTPS server and points the base addresses of all three web providers at it, so
// programs use their ordinary calls while the requests end up here. The run's settings also name
// the server's own certificate, without which the connection would not be accepted.
class AITest : public ::testing::Test {
protected:
    // The server takes the certificate's address while it is being constructed. Members are built
    // in the order they are declared, so `certificate` has to stay above `server`.
    AITest() : server(&certificate) {
        host.settings[RunSetting::trustedCertificates] = certificate.certificateFile().string();
        for (RunSetting base :
             {RunSetting::aiAnthropicBase, RunSetting::aiOpenAIBase, RunSetting::aiGeminiBase})
            host.settings[base] = server.base() + "/";
    }
    std::string run(const std::string& program) { return runProgramWith(program, host).output; }
    HttpExchange only() {
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? HttpExchange{} : requests.back();
    }

    TestCertificate certificate;
    HttpServer server;
    SettingsHost host;
};

TEST_F(AITest, EachProviderSendsItsRequest) {
    // One program and the request it must cause. `headers` lists just the ones to check, so an
    // empty list checks none and extra headers in the request do no harm.
    struct Case {
        const char* program;
        const char* target;
        std::vector<std::pair<const char*, const char*>> headers;
        const char* body;
    };
    // Setting Model after creation does not change what is sent: the first case still expects the
    // default model. A number as prompt becomes text, and a third argument to Claude has no
    // effect. An empty system text is still sent, unlike one that was not given. Google's model
    // and key travel in the URL and are percent-encoded, so "k/e y&" becomes k%2Fe%20y%26; a bare
    // "&" would end the key early.
    const Case cases[] = {
        {"Var c As Object = AI.Claude(\"sk-1\")\nc.Model = \"other\"\nc.Generate(42)\n",
         "/v1/messages",
         {{"x-api-key", "sk-1"}, {"anthropic-version", "2023-06-01"}, {"content-type", "application/json"}},
         R"({"max_tokens":4096,"messages":[{"content":"42","role":"user"}],"model":"claude-sonnet-4-5-latest"})"},
        {"AI.Claude(\"k\", \"m\", \"ignored\").GenerateWith(\"p\", \"\")\n",
         "/v1/messages",
         {{"x-api-key", "k"}},
         R"({"max_tokens":4096,"messages":[{"content":"p","role":"user"}],"model":"m","system":""})"},
        {"AI.OpenAI(\"k\").Translate(\"Hello, how are you?\", \"German\")\n",
         "/v1/chat/completions",
         {{"Authorization", "Bearer k"}, {"content-type", "application/json"}},
         R"({"messages":[{"content":"You are a translator. Output only the translation, nothing else.","role":"system"},)"
         R"({"content":"Translate the following text to German:\n\nHello, how are you?","role":"user"}],"model":"gpt-4o"})"},
        {"AI.OpenAI(\"k\", \"mini\").Generate(\"p\")\n",
         "/v1/chat/completions",
         {},
         R"({"messages":[{"content":"p","role":"user"}],"model":"mini"})"},
        {"AI.Google(\"k/e y&\", \"gem ini\").Summarize(\"Long text\")\n",
         "/v1beta/models/gem%20ini:generateContent?key=k%2Fe%20y%26",
         {{"content-type", "application/json"}},
         R"({"contents":[{"parts":[{"text":"Summarize the following text concisely:\n\nLong text"}]}],)"
         R"("systemInstruction":{"parts":[{"text":"You are a helpful assistant that summarizes text clearly and concisely."}]}})"},
        {"AI.Google(\"k\").GenerateWith(\"p\", \"\")\n",
         "/v1beta/models/gemini-2.0-flash:generateContent?key=k",
         {},
         R"({"contents":[{"parts":[{"text":"p"}]}],"systemInstruction":{"parts":[{"text":""}]}})"},
    };
    for (const Case& c : cases) {
        // A new server for each case means its request list starts empty, so exactly one entry
        // proves the program sent one request. Its address differs each time, so the bases are set
        // again.
        HttpServer fresh(&certificate);
        for (RunSetting base :
             {RunSetting::aiAnthropicBase, RunSetting::aiOpenAIBase, RunSetting::aiGeminiBase})
            host.settings[base] = fresh.base();
        // The output is dropped because this test is about what was sent; replies are covered
        // further down.
        run(c.program);
        const auto requests = fresh.requests();
        // Has to be an ASSERT: the lines after it index the first request, which does not exist if
        // the program sent none.
        ASSERT_EQ(requests.size(), 1u) << c.program;
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].target, c.target) << c.program;
        for (auto [name, value] : c.headers)
            EXPECT_EQ(requests[0].header(name), value) << c.program << name;
        // Holds when the header is absent or the target is Claude's path, so a key header on an
        // OpenAI or Google request fails here.
        EXPECT_FALSE(requests[0].header("x-api-key") && std::string(c.target) != "/v1/messages");
        // Both sides are parsed before they are compared, so the order of keys and the spacing do
        // not matter, while a missing or additional field does.
        EXPECT_EQ(Json::parse(requests[0].body), Json::parse(c.body)) << c.program;
    }
}

TEST_F(AITest, TheLocalProviderTalksToTheServerItIsGiven) {
    // Built without the certificate, in contrast to the fixture's server: the local provider is
    // reached over plain HTTP at the address the program gives.
    HttpServer local;
    local.answer({200, {}, R"({"choices":[{"message":{"content":"hi"}}]})"});
    // The three slashes at the end must be gone from l.URL, and the request path below must begin
    // with a single one.
    EXPECT_EQ(run("Var l As Object = AI.Local(\"llama\", \"" + local.base() +
                  "///\")\n"
                  "Print l.URL\nPrint l.Generate(\"p\")\n"),
              local.base() + "\nhi\n");
    const auto requests = local.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/v1/chat/completions");
    // AI.Local takes no key, so no Authorization header may be sent, not even an empty one.
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_EQ(Json::parse(requests[0].body),
              Json::parse(R"({"messages":[{"content":"p","role":"user"}],"model":"llama"})"));
    // A bad address comes back as the text of the answer and not as a runtime error, so the
    // program carries on and prints it.
    EXPECT_EQ(run("Print AI.Local(\"m\", \"not a url\").Generate(\"p\")\n"), "[Error: Invalid URL]\n");
}

TEST_F(AITest, RepliesBecomeTexts) {
    // The first text block wins and keeps its white space. Without one, error.message is used, and
    // without that the answer is empty, as when "error" is a plain string. An empty body or a bare
    // JSON string counts as unreadable, whereas [] and {} merely hold nothing. The status does not
    // show in the text: the 500 reply gives the format message because its body is empty.
    const std::pair<HttpReply, const char*> replies[] = {
        {{200, {}, R"({"content":[{"type":"text","text":"  Hello\n"},{"text":"second"}]})"}, "  Hello\n"},
        {{401,
          {},
          R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"},
         "[Error: invalid x-api-key]"},
        {{200, {}, R"({"content":[{"type":"tool_use"}],"error":{"message":"m"}})"}, "[Error: m]"},
        {{200, {}, R"({"content":[{"type":"tool_use"}]})"}, ""},
        {{200, {}, R"({"error":"text"})"}, ""},
        {{200, {}, "[]"}, ""},
        {{200, {}, "{}"}, ""},
        {{500, {}, ""}, "[Error: The data couldn't be read because it isn't in the correct format.]"},
        {{200, {}, "\"just text\""},
         "[Error: The data couldn't be read because it isn't in the correct format.]"},
    };
    for (const auto& [reply, expected] : replies) {
        server.answer(reply);
        // Print adds its own line end, so the first reply, which already ends in one, comes out
        // with two.
        EXPECT_EQ(run("Print AI.Claude(\"k\").Generate(\"p\")\n"), std::string(expected) + "\n")
            << reply.body;
    }
    // Two parts and a second candidate make sure that the first part of the first candidate is
    // taken and nothing is joined to it.
    server.answer(
        {200, {}, R"({"candidates":[{"content":{"parts":[{"text":"g"},{"text":"x"}]}},{"content":{}}]})"});
    EXPECT_EQ(run("Print AI.Google(\"k\").Generate(\"p\")\n"), "g\n");
    server.answer({200, {}, R"({"choices":[{"message":{"content":"o"}},{"message":{"content":"x"}}]})"});
    EXPECT_EQ(run("Print AI.OpenAI(\"k\").Generate(\"p\")\n"), "o\n");
}

TEST_F(AITest, KeysNeverShowInErrors) {
    // Nothing listens on port 1: the transfer error must not quote the URL that carries the key.
    host.settings[RunSetting::aiGeminiBase] = "http://127.0.0.1:1";
    // The second key contains a line break that would start a header of its own. It must be
    // refused with an error before it can split the request.
    const std::string out = run("Print AI.Google(\"secret-key-123\").Generate(\"p\")\n"
                                "Print AI.Claude(\"a\\r\\nX-Evil: 1\").Generate(\"p\")\n");
    EXPECT_EQ(out.find("secret-key-123"), std::string::npos) << out;
    // The wording of a refused connection is left open; just the error form is fixed, besides the
    // absence of the key checked above.
    EXPECT_TRUE(out.starts_with("[Error: ")) << out;
    EXPECT_TRUE(out.ends_with("\n[Error: Invalid header field]\n")) << out;
    // A base address that is plain HTTP to another machine is never used.
    host.settings[RunSetting::aiOpenAIBase] = "http://192.0.2.1";
    EXPECT_EQ(run("Print AI.OpenAI(\"k\").Generate(\"p\")\n"), "[Error: Invalid URL]\n");
}

TEST_F(AITest, TheRunsStopEndsAWaitForASilentProvider) {
    server.answer({200, {}, "", true});
    const NetRun result =
        runProgramWith("AI.Claude(\"k\").Generate(\"p\")\nPrint \"not reached\"\n", host,
                       [&] { return server.requests().size() == 1; });
    EXPECT_EQ(result.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(result.output, "");
    EXPECT_LT(result.secondsAfterStop, 5.0);
}

} // namespace
} // namespace tolvarine
