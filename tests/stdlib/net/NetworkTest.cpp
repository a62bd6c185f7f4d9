// Network requests against HTTPS servers on 127.0.0.1 that the tests start with a certificate made at
// test time: what is sent, how answers become Response objects, which certificates, redirects and
// headers are refused, and downloads that replace a file only when they are complete.
#include "FileSizeCeiling.h"
#include "NetRun.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace tolvarine {
namespace {

using namespace testing;

// A missing file reads as an empty text, so comparing with "old" also proves that the file still
// exists. Binary mode keeps the bytes as they are.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers one request with a body that never ends: `piece` again and again, `pauseMs` apart, until the
// client hangs up.
LoopbackListener::Handler endlessBody(std::string piece, int pauseMs) {
    // The piece and the pause are captured by value because the handler is used after this
    // function has returned.
    return [piece, pauseMs](Peer& peer, const std::atomic<bool>& ending) {
        char request[4096];
        peer.read(request, sizeof request);
        // The promised length of ten billion bytes is far beyond what a test sends, so the client
        // cannot take the body for complete.
        peer.write("HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\n");
        while (!ending && !peer.clientClosed(pauseMs))
            peer.write(piece);
    };
}

// The download size limit lowered for one test (the environment names it for the whole process).
class ScopedDownloadLimit {
public:
    // The last argument makes `setenv` replace a value that is already there, which lets a limit
    // be set inside the scope of another.
    explicit ScopedDownloadLimit(const char* bytes) { setenv("TOLVARINE_DOWNLOAD_LIMIT", bytes, 1); }
    ~ScopedDownloadLimit() { unsetenv("TOLVARINE_DOWNLOAD_LIMIT"); }
    // The destructor of a copy would remove the variable while the first object still needed it.
    ScopedDownloadLimit(const ScopedDownloadLimit&) = delete;
    ScopedDownloadLimit& operator=(const ScopedDownloadLimit&) = delete;
};

// The server is given the certificate's address, so `certificate` has to be declared before
// `server`: members are built in that order and destroyed in reverse. The host trusts this same
// certificate, and a test that wants an untrusted server takes the setting away.
class NetworkTest : public ::testing::Test {
protected:
    NetworkTest() : server(&certificate) {
        host.settings[RunSetting::trustedCertificates] = certificate.certificateFile().string();
    }
    // No program folder is passed here; a test that depends on a relative path calls
    // `runProgramWith` itself.
    std::string run(const std::string& program) { return runProgramWith(program, host).output; }
    std::string url(const std::string& path) const { return server.base() + path; }

    TestCertificate certificate;
    HttpServer server;
    SettingsHost host;
};

// An answer with an error status is still an answer: OK is False, but status, body and headers are
// the server's. A request that gets no usable answer has status 0 and an error text as its body,
// as later tests show.
TEST_F(NetworkTest, AnErrorStatusKeepsItsBodyAndHeaders) {
    server.answer({404, {{"X-Reason", "gone away"}}, "<h1>Not here</h1>"});
    EXPECT_EQ(run("Var r As Object = Network.Get(\"" + url("/missing?x=1") +
                  "\")\nPrint r.StatusCode\nPrint r.OK\nPrint r.Body\nPrint r.Headers[\"X-Reason\"]\n"),
              "404\nFalse\n<h1>Not here</h1>\ngone away\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/missing?x=1");
}

TEST_F(NetworkTest, BodiesAreDecodedByTheirCharsetAndOtherBytesBecomeReplacementCharacters) {
    // The type sent, the raw bytes and the UTF-8 text expected. Byte E9 is é in ISO-8859-1, hence
    // C3 A9; byte 80 is the euro sign in windows-1252, hence E2 82 AC. Without a known charset the
    // bytes are read as UTF-8, and an invalid one such as FF, or a C3 cut off at the end, becomes
    // EF BF BD. The literals are split before "cd" because c and d are hex digits and would be
    // taken into the escape.
    const struct {
        const char* contentType;
        std::string body;
        std::string text;
    } cases[] = {
        {"text/plain; charset=ISO-8859-1", "caf\xe9", "caf\xc3\xa9"},
        {"text/html; charset=\"windows-1252\"", "\x80 5", "\xe2\x82\xac 5"},
        {"text/plain", "ab\xff" "cd", "ab\xef\xbf\xbd" "cd"},
        {"text/plain; charset=no-such-charset", "ok\xc3", "ok\xef\xbf\xbd"},
        {"image/png", std::string("\x89PNG\r\n", 6), "\xef\xbf\xbdPNG\r\n"},
        {"text/plain; charset=utf-8", "fine \xc3\xa9", "fine \xc3\xa9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        server.answer({200, {{"Content-Type", c.contentType}}, c.body});
        EXPECT_EQ(run("Var r As Object = Network.Get(\"" + url("/t") +
                      "\")\nPrint r.OK\nPrint r.Body\nPrint r.Headers[\"Content-Type\"]\n"),
                  "True\n" + c.text + "\n" + c.contentType + "\n");
    }
}

TEST_F(NetworkTest, BodiesAndHeaderPrecedence) {
    server.answer({201, {}, "made"});
    const std::string u = url("/items");
    // The order of these calls fixes the indexes used below: 0 to 2 are the module's own calls, 3
    // and 4 the session with stored headers, 5 a fresh session.
    run("Network.Post(\"" + u +
        "\", {\"name\": \"Ann\", \"n\": 2})\n" // a dictionary goes as JSON
        "Network.Put(\"" +
        u +
        "\", \"{\\\"raw\\\": true}\", \"not headers\")\n" // a text as it is
        "Network.Post(\"" +
        u +
        "\", \"x\", {\"content-type\": \"text/plain\", \"X-N\": 5})\n"
        "Var s As Object = Network.Session()\n"
        "s.SetHeader(\"Content-Type\", \"text/csv\")\n"
        "s.SetHeader(\"X-Token\", \"first\")\n"
        "s.SetHeader(\"X-Token\", \"second\")\n"
        "s.SetHeader(\"X-Gone\", \"1\")\n"
        "s.RemoveHeader(\"X-Gone\")\n"
        "s.RemoveHeader(\"never set\")\n"
        "s.Post(\"" +
        u +
        "\", [1, 2])\n"
        "s.Get(\"" +
        u +
        "\", {\"x-token\": \"per call\"})\n"
        "Network.Session().Delete(\"" +
        u + "\")\n");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].method, "POST");
    // The keys arrive sorted: "n" comes first although the program wrote "name" first.
    EXPECT_EQ(requests[0].body, R"({"n":2,"name":"Ann"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].method, "PUT");
    // The text passed in place of a headers dictionary did not keep the request from being sent.
    EXPECT_EQ(requests[1].body, R"({"raw": true})");
    // A per-call header replaces the JSON content type, whatever the case of its name.
    EXPECT_EQ(requests[2].header("Content-Type"), "text/plain");
    // Counting shows that the header was replaced; a second one beside it could go unnoticed by a
    // lookup of the value.
    EXPECT_EQ(requests[2].count("Content-Type"), 1);
    // A number given as a header value is sent as its text.
    EXPECT_EQ(requests[2].header("X-N"), "5");
    // A stored session header does not; the last SetHeader wins and removed ones are gone.
    EXPECT_EQ(requests[3].body, "[1,2]");
    // The session stored text/csv, but the list in this call is sent as JSON and labelled as such.
    EXPECT_EQ(requests[3].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[3].header("X-Token"), "second");
    EXPECT_FALSE(requests[3].header("X-Gone"));
    // A per-call header whose name differs in case keeps the session's value out.
    EXPECT_EQ(requests[4].header("X-Token"), "per call");
    EXPECT_EQ(requests[4].count("X-Token"), 1);
    // Another session has none of these.
    EXPECT_EQ(requests[5].method, "DELETE");
    EXPECT_FALSE(requests[5].header("X-Token"));
}

TEST_F(NetworkTest, HeadersThatWouldSplitTheRequestAreRefusedUnsent) {
    const char* programs[] = {
        "Print Network.Get(\"URL\", {\"X-A\": \"1\\r\\nX-Injected: 2\"}).Body\n",
        "Print Network.Get(\"URL\", {\"Bad Name\": \"1\"}).Body\n",
        "Var s As Object = Network.Session()\ns.SetHeader(\"X\", \"a\\nb\")\nPrint s.Get(\"URL\").Body\n",
    };
    // Taken by value, since the placeholder is replaced in it. Each program contains "URL" once,
    // so replacing the first match is enough. In the third program `SetHeader` accepts the value
    // and the refusal appears at the `Get`.
    for (std::string program : programs) {
        program.replace(program.find("URL"), 3, url("/"));
        EXPECT_EQ(run(program), "Error: Invalid header field\n") << program;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetworkTest, AnUntrustedCertificateIsRefused) {
    // Without this setting nothing vouches for the server's certificate, although the server
    // itself is unchanged.
    host.settings.erase(RunSetting::trustedCertificates);
    const std::string out =
        run("Var r As Object = Network.Get(\"" + url("/") + "\")\nPrint r.StatusCode\nPrint r.Body\n");
    // Just the start is compared, leaving the wording of the TLS error open.
    EXPECT_TRUE(out.starts_with("0\nError: ")) << out;
    // The handshake fails before a request is sent, so the server has none to record.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetworkTest, RedirectsGoToHttpsOnlyAndTakeNoHeadersToAnotherHost) {
    HttpServer other(&certificate);
    other.answer({200, {}, "other"});
    HttpServer plain;
    server.respond([&](const HttpExchange& e) -> HttpReply {
        if (e.target == "/same") return {302, {{"Location", "/final"}}, ""};
        if (e.target == "/away") return {307, {{"Location", other.base() + "/there"}}, ""};
        if (e.target == "/plain") return {301, {{"Location", plain.base() + "/x"}}, ""};
        return {200, {}, "final"};
    });
    EXPECT_EQ(run("Print Network.Get(\"" + url("/same") +
                  "\", {\"X-Key\": \"k\"}).Body\n"
                  "Print Network.Get(\"" +
                  url("/away") +
                  "\", {\"X-Key\": \"k\"}).Body\n"
                  "Var r As Object = Network.Get(\"" +
                  url("/plain") + "\")\nPrint r.StatusCode\nPrint r.Body\n"),
              "final\nother\n0\nError: A redirect to an address that is not HTTPS was refused.\n");
    const auto requests = server.requests();
    // In order: /same, its target /final, /away and /plain. The targets of the last two lie on the
    // other servers.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].target, "/final");
    // A redirect within the same server keeps the caller's header.
    EXPECT_EQ(requests[1].header("X-Key"), "k");
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].header("X-Key"));
    // The refusal comes before the redirect is followed, not after an answer has been fetched.
    EXPECT_EQ(plain.requests().size(), 0u);
}

TEST_F(NetworkTest, DownloadReplacesAFileOnlyWhenComplete) {
    const std::filesystem::path target = certificate.folder() / "data.txt";
    std::ofstream(target) << "old";
    server.respond([](const HttpExchange& e) -> HttpReply {
        if (e.target == "/file") return {200, {}, std::string(300000, 'n')};
        if (e.target == "/slow") return {200, {}, "", true};
        return {404, {}, "no such file"};
    });
    // The body of a 404 must not be saved as if it were the file, and an address that is not HTTPS
    // gives False as well.
    EXPECT_EQ(run("Print Network.Download(\"" + url("/missing") +
                  "\", \"data.txt\")\n"
                  "Print Network.Download(\"http://127.0.0.1:1/file\", \"data.txt\")\n"),
              "False\nFalse\n")
        << "relative paths resolve against the program's folder";
    EXPECT_EQ(fileText(target), "old");
    // The folder passed last is the program's own, so "data.txt" now names the target.
    EXPECT_EQ(runProgramWith("Print Network.Download(\"" + url("/file") + "\", \"data.txt\")\n", host, nullptr,
                             certificate.folder())
                  .output,
              "True\n");
    EXPECT_EQ(fileText(target), std::string(300000, 'n'));
    // Stopped half-way: the old file stays and no partial file is left behind.
    std::ofstream(target) << "old";
    const NetRun stopped = runProgramWith(
        "Network.Download(\"" + url("/slow") + "\", \"" + target.string() + "\")\nPrint 1\n", host, [&] {
            // Earlier requests are still in the server's list, so a check on its size would hold
            // at once. Waiting for /slow to be the newest makes sure that the download has begun
            // before the stop.
            const std::vector<HttpExchange> requests = server.requests();
            return !requests.empty() && requests.back().target == "/slow";
        });
    EXPECT_EQ(stopped.outcome.status, RunOutcome::Status::stopped);
    EXPECT_EQ(fileText(target), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(certificate.folder()))
        ++files;
    // A partial file left in the folder would make a fourth.
    EXPECT_EQ(files, 3); // certificate, key, data.txt
}

TEST_F(NetworkTest, ARequestEndsAfterItsTimeLimitHoweverSlowlyTheServerTrickles) {
    // Two bytes a second: too fast for an idle limit, so only the request's own time limit ends it.
    LoopbackListener trickle(endlessBody("x", 500), &certificate);
    const NetRun result = runProgramWith("Var r As Object = Network.Get(\"https://127.0.0.1:" +
                                             std::to_string(trickle.port()) +
                                             "/\")\nPrint r.StatusCode\nPrint r.Body\n",
                                         host);
    EXPECT_EQ(result.output, "0\nError: The request timed out.\n");
    // The lower bound rules out a request that failed early for another reason, and the upper one
    // a limit that starts anew with each byte received.
    EXPECT_GT(result.seconds, 29.0);
    EXPECT_LT(result.seconds, 45.0);
}

TEST_F(NetworkTest, ADownloadThatCannotBeWrittenAnswersFalseAndLeavesNoPartialFile) {
    // An endless body onto a disk that fills up.
    LoopbackListener endless(endlessBody(std::string(16384, 'z'), 0), &certificate);
    const std::filesystem::path target = certificate.folder() / "big.bin";
    std::ofstream(target) << "old";
    NetRun result;
    {
        // The ceiling of 262144 bytes is reached after 16 pieces of 16384. It has a block of its
        // own so that it is gone before the results are checked.
        FileSizeCeiling fullDisk(256 * 1024);
        // Asserted, because without the ceiling the download would run on and the test would
        // measure something else.
        ASSERT_TRUE(fullDisk.isActive());
        result = runProgramWith("Print Network.Download(\"https://127.0.0.1:" + std::to_string(endless.port()) +
                                    "/big\", \"" + target.string() + "\")\n",
                                host);
    }
    EXPECT_EQ(result.output, "False\n");
    EXPECT_EQ(fileText(target), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(certificate.folder()))
        ++files;
    EXPECT_EQ(files, 3); // certificate, key, big.bin
}

TEST_F(NetworkTest, ADownloadEndsAtItsSizeLimitWithFalseAndLeavesNoPartialFile) {
    // An endless body, under a limit lowered for the test (2 GiB or the free space less a margin else).
    LoopbackListener endless(endlessBody(std::string(16384, 'z'), 0), &certificate);
    const std::filesystem::path target = certificate.folder() / "endless.bin";
    std::ofstream(target) << "old";
    // 61 pieces make 999424 bytes and still fit; the 62nd brings the body to 1015808 and passes
    // the limit.
    ScopedDownloadLimit limit("1000000");
    const NetRun result = runProgramWith("Print Network.Download(\"https://127.0.0.1:" +
                                             std::to_string(endless.port()) + "/endless\", \"" + target.string() +
                                             "\")\nPrint \"after\"\n",
                                         host);
    // The second line shows that the failed download ends with a value and does not end the
    // program.
    EXPECT_EQ(result.output, "False\nafter\n");
    EXPECT_EQ(fileText(target), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(certificate.folder()))
        ++files;
    EXPECT_EQ(files, 3); // certificate, key, endless.bin

    // A body of exactly the limit is complete; one byte more is not.
    server.respond([](const HttpExchange&) -> HttpReply { return {200, {}, std::string(300000, 'n')}; });
    // The body has 300000 bytes, so the first limit equals it and the second is one short. Both
    // pairs deduce to pointers to characters, which gives the list a single type although the
    // literals differ in length.
    for (const auto& [bytes, answer] : {std::pair{"300000", "True\n"}, std::pair{"299999", "False\n"}}) {
        // Replaces the limit of 1000000 set above; each pass sets the variable anew because the
        // destructor removes it.
        ScopedDownloadLimit exact(bytes);
        // Put back in each pass, or the complete file from the first would still be there in the
        // second.
        std::ofstream(target) << "old";
        EXPECT_EQ(run("Print Network.Download(\"" + url("/file") + "\", \"" + target.string() + "\")\n"), answer)
            << bytes;
        // The conversion to a string makes this a comparison of the texts and not of two pointers.
        EXPECT_EQ(fileText(target), answer == std::string("True\n") ? std::string(300000, 'n') : "old") << bytes;
    }
}

TEST_F(NetworkTest, TheRunsStopEndsARequestWithoutAnswer) {
    server.answer({200, {}, "", true});
    // The fixture's server is new, so a single request in its list is this one, and the stop comes
    // while the program waits for its answer.
    const NetRun result =
        runProgramWith("Network.Get(\"" + url("/") + "\")\nPrint \"not reached\"\n", host,
                       [&] { return server.requests().size() == 1; });
    EXPECT_EQ(result.outcome.status, RunOutcome::Status::stopped);
    // Neither the next statement ran nor did the broken-off request print an error.
    EXPECT_EQ(result.output, "");
    // Far below the 29 seconds that a timed-out request takes at the least, so it was the stop
    // that ended the wait.
    EXPECT_LT(result.secondsAfterStop, 5.0);
}

} // namespace
} // namespace tolvarine
