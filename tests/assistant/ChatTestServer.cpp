// An HTTPS server on 127.0.0.1 for the end-to-end tests of the IDE's assistant. By default: a slow event
// stream holding a code block, then streams that break inside a code block. With "repairs": three answers
// whose code does not parse, each the answer to the one before's correction request, then one that does.
// With "huge": an answer of one line of 4 MB between two short ones.
// Writes its address and certificate file, one a line, to OUTPUT_FILE and serves until its standard input
// closes.
//   chat_test_server OUTPUT_FILE [repairs|huge]

#include "Loopback.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

using namespace tolvarine::testing;

namespace {

std::string delta(const std::string& text) {
    const nlohmann::json event = {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", text}}}};
    return "event: content_block_delta\ndata: " + event.dump() + "\n\n";
}

// Answer N (from 0) of the repairs: the first three leave an If open at their line 3, the last is whole.
HttpReply repairAnswer(int n) {
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    const std::string attempt = "// attempt " + std::to_string(n + 1) + "\n";
    const std::string code = n < 3 ? attempt + "Var x As Integer = " + std::to_string(n + 1) +
                                         "\nIf x > 0 Then\n    Print x\n"
                                   : attempt + "For i = 1 To 10\n    Print i\nEnd For\n";
    const std::string words = n < 3 ? "Here it is:\n\n" : "Fixed for good:\n\n";
    reply.pieces = {delta(words + "```tolvarine\n" + code + "```\n"),
                    "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"};
    return reply;
}

// "Start", a line of 4 MB of digits (just below the largest answer), "End", in pieces of 64 KB.
HttpReply hugeAnswer() {
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    std::string line;
    while (line.size() < 4000000)
        line += "0123456789";
    reply.pieces.push_back(delta("Start\n"));
    for (std::size_t at = 0; at < line.size(); at += 64 * 1024)
        reply.pieces.push_back(delta(line.substr(at, 64 * 1024)));
    reply.pieces.push_back(delta("\nEnd"));
    reply.pieces.push_back("event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
    return reply;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string scenario = argc > 2 ? argv[2] : "stream";
    TestCertificate certificate;
    HttpServer server(&certificate);
    // By default the first question gets a loop, every later one an answer whose connection drops inside
    // its code block. Each request is recorded, one line each, in OUTPUT_FILE.requests.
    const std::string log = std::string(argv[1]) + ".requests";
    auto answered = std::make_shared<std::atomic<int>>(0);
    server.respond([answered, log, scenario](const HttpExchange& exchange) {
        {
            std::ofstream out(log, std::ios::app);
            out << nlohmann::json::parse(exchange.body, nullptr, false)["messages"].size() << "\n";
        }
        if (scenario == "repairs") return repairAnswer(std::min((*answered)++, 3));
        if (scenario == "huge") return hugeAnswer();
        HttpReply reply;
        if ((*answered)++ == 0) {
            reply.headers = {{"Content-Type", "text/event-stream"}};
            for (const char* piece : {"Here is a loop. Insert it:\n\n```tolvarine\n", "For i = 1 To 3\n",
                                      "    Print i\n", "End For\n```\n"})
                reply.pieces.push_back(delta(piece));
            reply.pieces.push_back("event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n");
            reply.gapMs = 150;
            return reply;
        }
        const std::string body = delta("Checked:\n```tolvarine\nVar x As Integer = 1\nIf x > 0 Then\n");
        reply.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
                    std::to_string(body.size() + 200) + "\r\n\r\n" + body;
        return reply;
    });
    {
        std::ofstream out(argv[1]);
        out << server.base() << "\n" << certificate.certificateFile().string() << "\n";
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
