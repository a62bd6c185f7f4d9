// Reading an inbox from a Dovecot server on this machine: 30 messages of 100 KB, as one refresh does it
// (one login), beside the same work with a login per command (31 logins, a search and 30 fetches).
// Needs root and dovecot-imapd, like the tests' servers.
//   mail_transfer_bench --benchmark_min_time=3 (seconds)

#include "DovecotInbox.h"
#include "mail/core/IMAPClient.h"

#include <benchmark/benchmark.h>

namespace {

using tolvarine::IMAPClient;
using tolvarine::MailProtocol;
using tolvarine::MailSession;
using tolvarine::testing::DovecotServer;

using tolvarine::bench::DovecotInbox;
constexpr int kMessages = DovecotInbox::kMessages;
constexpr std::size_t kMessageSize = DovecotInbox::kMessageSize;

// The server is set up on the first call and then kept until the program ends, so both benchmarks
// and both ports read the same mailbox and its setup stays outside the timed loops.
DovecotInbox& inbox() {
    static DovecotInbox shared(60);
    return shared;
}

void BM_RefreshOneLogin(benchmark::State& state) {
    DovecotInbox& box = inbox();
    // Where the server can't run, the benchmark reports the server's own reason and returns before
    // the loop, so nothing is timed.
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
    // Counts the messages' nominal size, not what crosses the connection, so both benchmarks give
    // rates for the same payload.
    state.SetBytesProcessed(state.iterations() * kMessages * kMessageSize);
}
// The argument is the port the account is made for. Wall time is measured because much of a
// refresh is waiting for the server, which this thread's CPU time would leave out.
BENCHMARK(BM_RefreshOneLogin)
    ->Arg(DovecotServer::kPlainPort)
    ->Arg(993)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoginPerCommand(benchmark::State& state) {
    DovecotInbox& box = inbox();
    if (!box.server->unavailable().empty()) {
        state.SkipWithError(box.server->unavailable().c_str());
        return;
    }
    const auto account = box.server->account(state.range(0));
    for (auto _ : state) {
        std::size_t fetched = 0;
        // This session only searches and stays alive until the iteration ends; each message then
        // gets a session of its own, destroyed before the next is made.
        MailSession search(MailProtocol::imap, account, box.server->transportOptions());
        for (std::int64_t uid :
             tolvarine::parseSearchResponse(search.command("INBOX", "UID SEARCH ALL").output)) {
            MailSession one(MailProtocol::imap, account, box.server->transportOptions());
            // Adds 1 for a fetch with output and 0 for an empty one, so a single empty answer
            // leaves the count short of kMessages.
            fetched += !one.fetchMessage("INBOX", uid).output.empty();
        }
        if (fetched != kMessages) state.SkipWithError("not every message arrived");
    }
    state.SetBytesProcessed(state.iterations() * kMessages * kMessageSize);
}
BENCHMARK(BM_LoginPerCommand)
    ->Arg(DovecotServer::kPlainPort)
    ->Arg(993)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
