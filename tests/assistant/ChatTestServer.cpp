// An HTTPS server on 127.0.0.1 that answers every assistant request with a slow event stream holding a
// code block, for the end-to-end test of the IDE. Writes its address and certificate file, one a line,
// to OUTPUT_FILE and serves until its standard input closes.
//   chat_test_server OUTPUT_FILE

#include "Loopback.h"

#include <cstdio>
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    TestCertificate certificate;
    HttpServer server(&certificate);
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    for (const char* piece : {"Here is a loop. Insert it:\n\n```tolvarine\n", "For i = 1 To 3\n", "    Print i\n",
                              "End For\n```\n"})
        reply.pieces.push_back(delta(piece));
    reply.pieces.push_back("data: [DONE]\n\n");
    reply.gapMs = 150;
    server.answer(reply);
    {
        std::ofstream out(argv[1]);
        out << server.base() << "\n" << certificate.certificateFile().string() << "\n";
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
