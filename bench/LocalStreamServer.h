#pragma once
// For the benchmarks of the assistant: a server on 127.0.0.1 that answers one request with an event
// stream of the chat provider's kind, as fast as the socket takes it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <QString>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tolvarine::bench {

// Serves one request with `pieces` text deltas as fast as the socket takes them.
class StreamServer {
public:
    explicit StreamServer(int pieces) {
        for (int i = 0; i < pieces; ++i) {
            const nlohmann::json event = {{"type", "content_block_delta"},
                                          {"delta", {{"type", "text_delta"}, {"text", std::to_string(i) + (i % 12 == 11 ? "\n" : " ")}}}};
            body += "data: " + event.dump() + "\n\n";
        }
        body += "data: [DONE]\n\n";
        start();
    }
    // Serves this event-stream body.
    explicit StreamServer(std::string events) : body(std::move(events)) { start(); }
    void start() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 4);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        server = std::thread([this] {
            const int connection = accept(listener, nullptr, nullptr);
            std::string request;
            char buffer[65536];
            // The request's headers and its body (whose length the headers give).
            while (true) {
                const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, std::size_t(n));
                const std::size_t end = request.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                const std::size_t at = request.find("Content-Length: ");
                const std::size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
                if (request.size() >= end + 4 + length) break;
            }
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
            send(connection, head.data(), head.size(), MSG_NOSIGNAL);
            send(connection, body.data(), body.size(), MSG_NOSIGNAL);
            close(connection);
        });
    }
    ~StreamServer() {
        server.join();
        close(listener);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

private:
    int listener = -1;
    int port = 0;
    std::string body;
    std::thread server;
};

} // namespace tolvarine::bench
