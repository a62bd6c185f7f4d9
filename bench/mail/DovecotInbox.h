#pragma once
// An inbox of 30 plain messages of 100 KB each on a Dovecot server of the benchmark's own (the tests'
// server: root and dovecot-imapd), in a temporary folder.

#include "DovecotServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace tolvarine::bench {

struct DovecotInbox {
    static constexpr int kMessages = 30;
    static constexpr std::size_t kMessageSize = 100 * 1024;

    std::filesystem::path folder;
    std::unique_ptr<testing::DovecotServer> server;

    // The server listens on 127.0.0.(40 + addressSuffix).
    explicit DovecotInbox(int addressSuffix) {
        char pattern[] = "/tmp/tolvarine-mail-bench-XXXXXX";
        folder = mkdtemp(pattern);
        testing::DovecotOptions options;
        options.addressSuffix = addressSuffix;
        for (int i = 1; i <= kMessages; ++i) {
            // (Appended piece by piece: GCC 12 warns wrongly about "m" + text + ".eml".)
            std::string name = std::to_string(i);
            name += ".eml";
            const std::filesystem::path path = folder / name;
            std::ofstream out(path, std::ios::binary);
            out << "From: bench@example.com\r\nTo: tester@example.com\r\nSubject: Message " << i
                << "\r\nDate: Sun, 13 Dec 2026 08:00:00 +0000\r\nContent-Type: text/plain; "
                   "charset=utf-8\r\n\r\n";
            std::string line(76, 'a' + i % 26);
            for (std::size_t written = 0; written < kMessageSize; written += line.size() + 2)
                out << line << "\r\n";
            options.messages.push_back(path.string());
        }
        server = std::make_unique<testing::DovecotServer>(options);
    }
    ~DovecotInbox() {
        server.reset();
        std::filesystem::remove_all(folder);
    }
};

} // namespace tolvarine::bench
