// The Messages client against an HTTPS server on 127.0.0.1 that replays recorded event streams.

#include "AssistantTestSupport.h"
#include "TestSupport.h"
#include "assistant/ClaudeService.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

namespace tolvarine::testing {
namespace {

// What one call of sendRequest delivered, kept apart because a failed answer may still have handed
// over text before it failed.
struct Received {
    // One entry for each call of the callback, in order, so the tests also see how the text was
    // divided and not just its sum.
    std::vector<std::string> pieces;
    StreamEnd end;
};

// Gives each test its own HTTPS server and a request that succeeds against it unless the test
// changes something.
class ClientTest : public ::testing::Test {
protected:
    // Declared before the server, which is given its address: members are built in this order and
    // destroyed in reverse, so the certificate outlives its user.
    TestCertificate certificate;
    HttpServer server{&certificate};

    // The default request has a conversation of three turns, a system text with a line feed and a
    // character outside ASCII, so the body test also covers escaping and UTF-8.
    ClaudeRequest request(std::string key = "sk-secret-123") {
        ClaudeRequest r;
        r.apiKey = std::move(key);
        r.model = "claude-test";
        r.systemPrompt = "You help.\nTwo lines.";
        r.messages = {{"user", "Hi ✓"}, {"assistant", "Hello"}, {"user", "Again"}};
        r.endpoint = server.base();
        // The server's certificate is made for the test, so the client has to be told to trust it
        // or the TLS handshake would fail.
        r.trustedCertificates = certificate.certificateFile().string();
        return r;
    }

    // Blocks until the stream has ended. The callback writes to a local by reference, which works
    // because the pieces arrive before sendRequest returns.
    Received run(const ClaudeRequest& r, const std::atomic<bool>& cancel) {
        Received received;
        received.end = ClaudeService::sendRequest(
            r, [&](std::string piece) { received.pieces.push_back(std::move(piece)); }, cancel);
        return received;
    }
    // For tests that don't cancel: the flag stays false and lives as long as the call that reads
    // it.
    Received run(const ClaudeRequest& r) {
        std::atomic<bool> cancel{false};
        return run(r, cancel);
    }
};

TEST_F(ClientTest, SendsOnePostWithTheHeadersAndTheBody) {
    server.answer(streamReply(eventStream({"A"})));
    run(request());
    const std::vector<HttpExchange> requests = server.requests();
    // Stops the test here if the count is wrong, because the next line indexes the list.
    ASSERT_EQ(requests.size(), 1u);
    const HttpExchange& sent = requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/messages");
    EXPECT_EQ(sent.header("x-api-key"), "sk-secret-123");
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    const nlohmann::json body = nlohmann::json::parse(sent.body);
    // Nested braces of two elements starting with a string become JSON objects, so each message is
    // an object and the list around them an array. The comparison covers the whole body: an
    // additional field fails too, while the order of fields doesn't matter.
    const nlohmann::json expected = {
        {"model", "claude-test"},
        {"max_tokens", 16384},
        {"stream", true},
        {"system", "You help.\nTwo lines."},
        {"messages",
         {{{"role", "user"}, {"content", "Hi ✓"}},
          {{"role", "assistant"}, {"content", "Hello"}},
          {{"role", "user"}, {"content", "Again"}}}}};
    EXPECT_EQ(body, expected);
    // Needed besides the comparison, since the JSON library treats 16384 and 16384.0 as equal.
    EXPECT_TRUE(body["max_tokens"].is_number_integer());
}

// Each body goes through the whole client, and the pieces show which lines were taken as text. An
// "X" too many in the first two cases would mean that reading went on after the end event.
TEST_F(ClientTest, ReadsTheEventStream) {
    // A single delta without "data: " in front, so the cases can vary the prefix and the line end
    // around it.
    const std::string delta = R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"X"}})";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> pieces;
    } cases[] = {
        {"two deltas, the end event, lines after it", eventStream({"A", "B"}) + "data: " + delta + "\n",
         {"A", "B"}},
        {"[DONE] ends it too", "data: " + delta + "\ndata: [DONE]\n" + "data: " + delta + "\n", {"X"}},
        {"data: without the space is ignored", "data:" + delta + "\n" + "data: " + delta + "\n" + kMessageStop,
         {"X"}},
        {"other events, a delta without text, bad JSON and an error event are skipped",
         "event: ping\ndata: {\"type\":\"ping\"}\n\n"
         "data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\"}}\n"
         "data: {not json\n"
         "data: {\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Overloaded\"}}\n"
         ": a comment\n" +
             eventStream({"ok"}),
         {"ok"}},
        {"CR LF line ends, last line without an end",
         "data: " + delta + "\r\n\r\ndata: " + delta + "\r\ndata: {\"type\":\"message_stop\"}", {"X", "X"}},
    };
    for (const Case& c : cases) {
        server.answer(streamReply(c.body));
        const Received received = run(request());
        EXPECT_EQ(received.pieces, c.pieces) << c.name;
        // Skipped events must not make the answer fail, not even an error event, as long as the
        // end event follows. In the last case that event has no line end, so it counts only if the
        // remainder is read as a line.
        EXPECT_FALSE(received.end.failed) << c.name << ": " << received.end.description;
    }
}

// The description is built from the status and the best text at hand: the error object's message,
// else the body with its line feeds removed, else "Unknown error". So "line one\nline two\n"
// becomes "line oneline two", and an error object without a message is shown as raw JSON.
TEST_F(ClientTest, ReportsFailedResponses) {
    const auto reply = [](int status, std::string body) {
        HttpReply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    };
    struct Case {
        HttpReply reply;
        std::string description;
    } cases[] = {
        {reply(401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"),
         "API error 401: invalid x-api-key"},
        {reply(529, "Overloaded"), "API error 529: Overloaded"},
        {reply(529, ""), "API error 529: Unknown error"},
        {reply(400, "{\"error\":{\"code\":5}}\n"), "API error 400: {\"error\":{\"code\":5}}"},
        {reply(500, "line one\nline two\n"), "API error 500: line oneline two"},
    };
    for (const Case& c : cases) {
        server.answer(c.reply);
        const Received received = run(request());
        EXPECT_TRUE(received.end.failed) << c.description;
        EXPECT_EQ(received.end.description, c.description);
        // An error body is not an answer, so none of it may reach the callback.
        EXPECT_TRUE(received.pieces.empty());
    }
}

TEST_F(ClientTest, ABodyCutShortKeepsWhatCameAndFails) {
    const std::string body = eventStream({"A", "B"}, false);
    HttpReply cut;
    // Announces 500 bytes more than are sent. When the connection closes, the client can tell from
    // the length that the body is incomplete.
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
              std::to_string(body.size() + 500) + "\r\nConnection: close\r\n\r\n" + body;
    server.answer(cut);
    const Received received = run(request());
    EXPECT_EQ(received.pieces, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(received.end.failed);
    EXPECT_EQ(received.end.description, "The network connection was lost.");
}

// Here the transfer itself is complete, unlike a body shorter than its announced length, so the
// absence of the end event is the sole sign that the answer is unfinished.
TEST_F(ClientTest, AnAnswerWithoutItsEndEventWasCutOff) {
    // A body that ends in good order inside a code block, by closing or by its last chunk: what came is
    // kept, and it fails.
    for (bool chunked : {false, true}) {
        const std::string body = eventStream({"Sure:\n```tolvarine\n", "Print 1\n"}, false);
        char size[32];
        // A chunk starts with its size in hexadecimal and CR LF. A 64-bit size takes at most 16
        // digits, so the buffer of 32 has room.
        std::snprintf(size, sizeof size, "%zx\r\n", body.size());
        HttpReply reply;
        // The chunk of size 0 ends the chunked body properly; the other form has neither length
        // nor chunks, so closing the connection is its regular end.
        reply.raw = chunked ? "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                  std::string(size) + body + "\r\n0\r\n\r\n"
                            : "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n" + body;
        server.answer(reply);
        const Received received = run(request());
        EXPECT_EQ(received.pieces, (std::vector<std::string>{"Sure:\n```tolvarine\n", "Print 1\n"}));
        EXPECT_TRUE(received.end.failed);
        EXPECT_EQ(received.end.description, ClaudeService::kCutOffDescription);
    }
}

// Two separate limits, each with its own description: one on the text of the whole answer, one on
// a single line of the stream.
TEST_F(ClientTest, AnswersAndLinesAreBounded) {
    const std::string piece(64 * 1024, 'x');
    std::vector<std::string> many(70, piece); // 4.4 MB of valid pieces, with the end event after them
    server.answer(streamReply(eventStream(many)));
    Received received = run(request());
    EXPECT_TRUE(received.end.failed);
    EXPECT_EQ(received.end.description, ClaudeService::kTooLongDescription);
    std::size_t total = 0;
    for (const std::string& p : received.pieces)
        total += p.size();
    // Text up to the limit may have been handed over before the failure, but the sum must not pass
    // it.
    EXPECT_LE(total, ClaudeService::kLargestAnswer);

    // One line of 9 MB (9 << 20 is 9437184 bytes) that has no line end, so it has to be refused
    // while it is still being collected.
    server.answer(streamReply("data: " + std::string(9 << 20, 'y')));
    received = run(request());
    EXPECT_TRUE(received.end.failed);
    EXPECT_EQ(received.end.description, ClaudeService::kLineTooLongDescription);
    EXPECT_TRUE(received.pieces.empty());
}

TEST_F(ClientTest, AnErrorBodyThatNeverEndsEndsWithTheTimeOut) {
    // The time-out also bounds the connection and each wait for bytes, so it is long enough for a TLS
    // handshake under the sanitizers at load; the body outlasts the test's ceiling, so only the time-out
    // can end it in time (a body that ended would give the same description).
    HttpReply endless;
    endless.status = 503;
    endless.pieces.assign(3000, "busy "); // 150 s of body
    endless.gapMs = 50;
    server.answer(endless);
    ClaudeRequest r = request();
    r.timeoutSeconds = 10;
    // Runs the request on another thread so that the wait below can have a ceiling. The request is
    // declared earlier and therefore outlives the future, whose destructor waits for the thread.
    auto done = std::async(std::launch::async, [&] { return run(r); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const Received received = done.get();
    EXPECT_TRUE(received.end.failed);
    // Compares just the beginning, because how many repetitions arrive before the time-out depends
    // on timing.
    EXPECT_EQ(received.end.description.rfind("API error 503: busy busy ", 0), 0u) << received.end.description;
}

TEST_F(ClientTest, AReplyThatIsNotHttpIsAnInvalidResponse) {
    HttpReply other;
    other.raw = "SSH-2.0-OpenSSH_9.2\r\n";
    server.answer(other);
    const Received received = run(request());
    EXPECT_TRUE(received.end.failed);
    // Status 0 stands for a reply from which no status could be read.
    EXPECT_EQ(received.end.description, "API error 0: Invalid response");
}

TEST_F(ClientTest, CancellingWhileWaitingForTheFirstByteEndsWithoutAnError) {
    HttpReply silent;
    silent.silent = true;
    server.answer(silent);
    // Declared before the future, so it still exists while the future's destructor waits for the
    // thread that reads it.
    std::atomic<bool> cancel{false};
    const ClaudeRequest r = request();
    auto done = std::async(std::launch::async, [&] { return run(r, cancel); });
    // Cancels after the server has the request, so that the client is waiting for a reply and not
    // still connecting.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    cancel = true;
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const Received received = done.get();
    // Stopping on request is a regular end, distinct from a failure, and needs no message.
    EXPECT_FALSE(received.end.failed) << received.end.description;
    EXPECT_TRUE(received.pieces.empty());
}

TEST_F(ClientTest, AKeyThatCannotBeAHeaderIsNeverSentNorShown) {
    // A good answer stands ready, so a key that slipped through would give a successful result and
    // a recorded request.
    server.answer(streamReply(eventStream({"A"})));
    // The length 6 keeps the zero byte and what follows; without it the string would end at "sk".
    for (std::string key : {std::string("sk-abc\r\nX-Evil: 1"), std::string("sk-abc\n"), std::string("sk\0abc", 6)}) {
        const Received received = run(request(key));
        EXPECT_TRUE(received.end.failed);
        EXPECT_EQ(received.end.description.find("sk"), std::string::npos) << received.end.description;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientTest, PlainHttpGoesToThisMachineOnly) {
    // Made without a certificate, so it speaks plain HTTP on the loopback address.
    HttpServer plain;
    plain.answer(streamReply(eventStream({"local"})));
    ClaudeRequest r = request();
    r.endpoint = plain.base();
    EXPECT_EQ(run(r).pieces, (std::vector<std::string>{"local"}));
    // Names under .invalid are reserved and don't resolve, so the test can't reach a real host.
    r.endpoint = "http://example.invalid";
    const Received refused = run(r);
    EXPECT_TRUE(refused.end.failed);
}

// Chunks are cut where the network happens to cut them. Here one ends within "data" and another
// between CR and LF, and the lines must come out as if they had arrived whole.
TEST(LineSplitterTest, SplitsAtLineFeedsAcrossChunks) {
    ClaudeService::LineSplitter splitter;
    std::vector<std::string> lines;
    const auto take = [&](std::string_view line) {
        // Copies the view, as the text behind it need not outlive the call.
        lines.emplace_back(line);
        return true;
    };
    for (std::string_view chunk : {"da", "ta: a\r", "\nb\n\nc"})
        splitter.feed(chunk, take);
    // The last line "c" has no line feed, so feed holds it back until finish hands it over.
    splitter.finish(take);
    EXPECT_EQ(lines, (std::vector<std::string>{"data: a", "b", "", "c"}));
}

} // namespace
} // namespace tolvarine::testing
