// Translate.Text against a translation service on this machine that the test starts: how the request is
// encoded, which answers count as a translation, and stopping a request that gets no answer.
#include "ModuleRun.h"
#include "TestRunHost.h"
#include "stdlib/core/TranslateModule.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tolvarine {
namespace {

using testing::ModuleRunOptions;
using testing::runWithModules;
using testing::stoppedAfter;
using namespace std::chrono_literals;

// A one-connection-at-a-time HTTP server on 127.0.0.1: records each request's target and answers with
// the status and body it was given (or never, when told to stay silent).
class LocalService {
public:
    // The port in the zeroed address is 0, which lets the system choose a free one; getsockname
    // then tells which. Listening begins before the thread starts, so a request made right after
    // construction waits in the queue instead of being refused.
    LocalService() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 8);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        server = std::thread([this] { serve(); });
    }
    ~LocalService() {
        // The thread looks at this flag at least every 20 ms while idle, and also while it stays
        // silent. It is joined before the listener is closed, so it never polls a closed
        // descriptor.
        ending = true;
        server.join();
        close(listener);
    }

    // The answer serves all requests from here on until the next call replaces it. The lock keeps
    // the server thread from pairing a new status with an old body.
    void answer(int newStatus, std::string newBody) {
        std::lock_guard lock(mutex);
        status = newStatus;
        body = std::move(newBody);
    }
    void staySilent() { silent = true; }
    // Returns a copy, so a test can look through the list while the server goes on adding to it.
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex);
        return requests;
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
    void serve() {
        while (!ending) {
            pollfd waiting{listener, POLLIN, 0};
            // The short timeout brings the loop back to its `ending` check when no request comes.
            if (poll(&waiting, 1, 20) <= 0) continue;
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0) continue;
            std::string request;
            char buffer[4096];
            // A GET has no body, so the empty line that ends the headers ends the request. It may
            // arrive in several pieces.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, std::size_t(n));
                // Compares only as much of "GET " as has arrived: a first piece "GE" passes, and
                // anything longer is checked against all four characters. A TLS handshake fails
                // here at once. It would otherwise keep both sides waiting, since it need never
                // contain an empty line.
                if (!request.starts_with(std::string_view("GET ").substr(0, request.size()))) break;
            }
            if (!request.starts_with("GET ")) { // not HTTP (a TLS handshake): hang up
                close(connection);
                continue;
            }
            std::string reply;
            {
                std::lock_guard lock(mutex);
                // "GET <target> HTTP/1.1"
                const std::size_t start = request.find(' ') + 1;
                // For "GET /get?q=x HTTP/1.1" start is 4 and the next space is at 12, which leaves
                // "/get?q=x". The target is recorded before the reply goes out, so a program that
                // has its answer is already in the list.
                requests.push_back(request.substr(start, request.find(' ', start) - start));
                reply =
                    "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: application/json\r\n" +
                    "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            }
            // Waits outside the lock, so answer() and targets() still work while a request is
            // being held.
            while (silent && !ending)
                std::this_thread::sleep_for(10ms);
            // The client may have hung up, as a stopped run does. MSG_NOSIGNAL turns that into a
            // failed send instead of a SIGPIPE that would end the test program.
            send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(connection);
        }
    }

    int listener = -1;
    int port = 0;
    std::thread server;
    std::atomic<bool> ending{false};
    std::atomic<bool> silent{false};
    std::mutex mutex;
    int status = 200;
    std::string body;
    std::vector<std::string> requests;
};

// Each test gets its own service and host. The service's address goes into the host's settings,
// runWithModules receives that host through onHost, and Translate.Text sends its request to the
// address found there. A test first sets the answer, then runs a program, then compares its output
// and the recorded targets.
class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override { useService(service.base()); }

    void useService(const std::string& base) { host.settings[RunSetting::translationService] = base; }
    ModuleRunOptions onHost(ModuleRunOptions options = {}) {
        options.host = &host;
        return options;
    }
    std::string run(const std::string& program) { return runWithModules(program, onHost()).output; }

    LocalService service;
    TestRunHost host;
};

TEST_F(TranslateTest, TheTextAndTheLanguagesAreEncodedWhole) {
    service.answer(200, R"({"responseData":{"translatedText":"a und b"},"responseStatus":200})");
    EXPECT_EQ(run("Print Translate.Text(\"a&b=c+d #1 50%\", \"de\", \"en\")\n"), "a und b\n");
    ASSERT_EQ(service.targets().size(), 1u);
    // Text takes the target language before the source, while langpair puts the source first:
    // "de", "en" becomes en|de, with the bar as %7C. Left unencoded, & would end the q value, #
    // would cut off the rest and + could be read as a space.
    EXPECT_EQ(service.targets()[0], "/get?q=a%26b%3Dc%2Bd%20%231%2050%25&langpair=en%7Cde");

    // Language codes cannot add query keys either.
    run("Translate.Text(\"x\", \"de&q=evil\", \"en\")\n");
    // The & and = inside the code arrive as %26 and %3D, so the service still sees just the two
    // keys q and langpair.
    EXPECT_EQ(service.targets()[1], "/get?q=x&langpair=en%7Cde%26q%3Devil");
}

TEST_F(TranslateTest, NonAsciiTextTravelsAsUtf8) {
    service.answer(
        200,
        R"({"responseData":{"translatedText":"Gr\u00fc\u00dfe aus K\u00f6ln, \u65e5\u672c"},"responseStatus":200})");
    EXPECT_EQ(run("Print Translate.Text(\"Grüße, 日本\", \"en\", \"de\")\n"), "Grüße aus Köln, 日本\n");
    EXPECT_EQ(service.targets()[0], "/get?q=Gr%C3%BC%C3%9Fe%2C%20%E6%97%A5%E6%9C%AC&langpair=de%7Cen");
}

// Decoding the percent signs again would turn "100%25" into "100%". The status is the text "200"
// here, which counts as success just like the number.
TEST_F(TranslateTest, TheAnswerIsNotDecodedASecondTime) {
    service.answer(
        200, R"({"responseData":{"translatedText":"100%25 sicher, 50% Rabatt"},"responseStatus":"200"})");
    EXPECT_EQ(run("Print Translate.Text(\"100%25 sure, 50% off\", \"de\", \"en\")\n"),
              "100%25 sicher, 50% Rabatt\n");
}

TEST_F(TranslateTest, WithoutASourceTheDetectedLanguageIsUsedElseEnglish) {
    service.answer(200, R"({"responseData":{"translatedText":"ok"},"responseStatus":200})");
    run("Translate.Text(\"Der schnelle braune Fuchs springt über den faulen Hund.\", \"en\")\n"
        "Translate.Text(\"12345\", \"fr\")\n");
    // The German sentence is recognised as de. Digits give nothing to detect, so the second
    // request falls back to en.
    const auto targets = service.targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_TRUE(targets[0].ends_with("&langpair=de%7Cen")) << targets[0];
    EXPECT_EQ(targets[1], "/get?q=12345&langpair=en%7Cfr");
}

TEST_F(TranslateTest, FailuresOfTheServiceGiveNil) {
    // The 404 body carries no status of its own, so only the HTTP status can reject it. In the two
    // entries with an error status under HTTP 200 it is the other way round: the text looks usable
    // and only responseStatus tells.
    const std::pair<int, const char*> answers[] = {
        // HTTP errors, also with a translation-shaped body
        {500, R"({"responseData":{"translatedText":"Internal error"},"responseStatus":500})"},
        {404, R"({"responseData":{"translatedText":"x"}})"},
        // the service's own error status in an HTTP 200 answer, as a number or a text
        {200,
         R"({"responseData":{"translatedText":"INVALID LANGUAGE PAIR SPECIFIED"},"responseStatus":"403"})"},
        {200, R"({"responseData":{"translatedText":"QUOTA EXCEEDED"},"responseStatus":429})"},
        // answers without a usable text
        {200, R"({"responseStatus":200})"},
        {200, R"({"responseData":{"translatedText":""},"responseStatus":200})"},
        {200, R"({"responseData":{"translatedText":42},"responseStatus":200})"},
        {200, R"({"responseData":"text","responseStatus":200})"},
        {200, "not json"},
        {200, ""},
    };
    // One service runs through all the cases, and each program sends a new request that gets the
    // answer just set.
    for (const auto& [status, body] : answers) {
        service.answer(status, body);
        EXPECT_EQ(run("Print IsNil(Translate.Text(\"Hello\", \"de\", \"en\"))\n"), "True\n")
            << status << " " << body;
    }
}

TEST_F(TranslateTest, AnAnswerWithoutAStatusIsAcceptedWhenItCarriesText) {
    service.answer(200, R"({"responseData":{"translatedText":"Hallo"}})");
    EXPECT_EQ(run("Print Translate.Text(\"Hello\", \"de\", \"en\")\n"), "Hallo\n");
}

TEST_F(TranslateTest, PlainHttpIsRefusedForOtherMachines) {
    // Plain HTTP works for the loopback address, as the other tests show, but not for another
    // host. The second address is loopback again with a different scheme, which is refused too.
    useService("http://192.0.2.1");
    EXPECT_EQ(run("Print IsNil(Translate.Text(\"Hello\", \"de\", \"en\"))\n"), "True\n");
    useService("ftp://127.0.0.1");
    EXPECT_EQ(run("Print IsNil(Translate.Text(\"Hello\", \"de\", \"en\"))\n"), "True\n");
    EXPECT_TRUE(service.targets().empty());
}

TEST_F(TranslateTest, AServiceWithoutCertificateFailsOverHttps) {
    // The local service speaks plain HTTP: an HTTPS request to it fails the handshake, and the result is Nil.
    useService("https://127.0.0.1:" + service.base().substr(service.base().rfind(':') + 1));
    EXPECT_EQ(run("Print IsNil(Translate.Text(\"Hello\", \"de\", \"en\"))\n"), "True\n");
}

// The service accepts the connection and reads the request but holds back its reply, so the run is
// waiting for an answer when the stop comes. The server thread leaves its silent loop when the
// fixture is destroyed.
TEST_F(TranslateTest, TheRunsStopEndsARequestWithoutAnswer) {
    service.staySilent();
    auto result = runWithModules("Translate.Text(\"Hello\", \"de\", \"en\")\nPrint \"not reached\"\n",
                                 onHost(stoppedAfter(300ms)));
    EXPECT_EQ(result.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(result.output, "");
    EXPECT_LT(result.secondsAfterStop, 5.0);
}

} // namespace
} // namespace tolvarine
