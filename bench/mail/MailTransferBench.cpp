// Reading an inbox from a Dovecot server on this machine: 30 messages of 100 KB, as one refresh does it
// (one login), beside the same work with a login per command (31 logins, a search and 30 fetches).
// Needs root and dovecot-imapd, like the tests' servers.
//   mail_transfer_bench --benchmark_min_time=3 (seconds)

#include "mail/core/IMAPClient.h"

#include "DovecotServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

using tolvarine::IMAPClient;
using tolvarine::MailProtocol;
using tolvarine::MailSession;
using tolvarine::testing::DovecotOptions;
using tolvarine::testing::DovecotServer;

constexpr int kMessages = 30;
constexpr std::size_t kMessageSize = 100 * 1024;

// 30 plain messages of 100 KB each, in a temporary folder, and the server that holds them.
struct Inbox {
    std::filesystem::path folder;
    std::unique_ptr<DovecotServer> server;

    Inbox() {
        char pattern[] = "/tmp/tolvarine-mail-bench-XXXXXX";
        folder = mkdtemp(pattern);
        DovecotOptions options;
        options.addressSuffix = 60;
        for (int i = 1; i <= kMessages; ++i) {
            // (Appended piece by piece: GCC 12 warns wrongly about "m" + text + ".eml".)
            std::string name = std::to_string(i);
            name += ".eml";
            const std::filesystem::path path = folder / name;
            std::ofstream out(path, std::ios::binary);
            out << "From: bench@example.com\r\nTo: tester@example.com\r\nSubject: Message " << i
                << "\r\nDate: Sun, 13 Dec 2026 08:00:00 +0000\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
            std::string line(76, 'a' + i % 26);
            for (std::size_t written = 0; written < kMessageSize; written += line.size() + 2)
                out << line << "\r\n";
            options.messages.push_back(path.string());
        }
        server = std::make_unique<DovecotServer>(options);
    }
    ~Inbox() {
        server.reset();
        std::filesystem::remove_all(folder);
    }
};

Inbox& inbox() {
    static Inbox shared;
    return shared;
}

void BM_RefreshOneLogin(benchmark::State& state) {
    Inbox& box = inbox();
    if (!box.server->unavailable().empty()) {
        state.SkipWithError(box.server->unavailable().c_str());
        return;
    }
    const IMAPClient client(box.server->transportOptions());
    const auto account = box.server->account(state.range(0));
    for (auto _ : state) {
        const auto result = client.fetchInbox(account, kMessages, [](const std::string&) {});
        if (result.messages.size() != kMessages) state.SkipWithError("not every message arrived");
    }
    state.SetBytesProcessed(state.iterations() * kMessages * kMessageSize);
}
BENCHMARK(BM_RefreshOneLogin)->Arg(DovecotServer::kPlainPort)->Arg(993)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoginPerCommand(benchmark::State& state) {
    Inbox& box = inbox();
    if (!box.server->unavailable().empty()) {
        state.SkipWithError(box.server->unavailable().c_str());
        return;
    }
    const auto account = box.server->account(state.range(0));
    for (auto _ : state) {
        std::size_t fetched = 0;
        MailSession search(MailProtocol::imap, account, box.server->transportOptions());
        for (std::int64_t uid : tolvarine::parseSearchResponse(search.command("INBOX", "UID SEARCH ALL").output)) {
            MailSession one(MailProtocol::imap, account, box.server->transportOptions());
            fetched += !one.fetchMessage("INBOX", uid).output.empty();
        }
        if (fetched != kMessages) state.SkipWithError("not every message arrived");
    }
    state.SetBytesProcessed(state.iterations() * kMessages * kMessageSize);
}
BENCHMARK(BM_LoginPerCommand)->Arg(DovecotServer::kPlainPort)->Arg(993)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
