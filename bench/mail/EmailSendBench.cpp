// Email.Send with a 10 MB attachment to the tests' SMTP sink on this machine (plain 2525 and TLS 465),
// and to a plain peer in this process (argument 0) that reads the DATA in large pieces: the Python sink
// reads it a line at a time and takes about a second of its own for 10 MB, so only the native peer shows
// what the call itself costs. The whole call as a program makes it: building the message in memory,
// submitting it from there and recording it in the outbox. The counter "peak_per_file" is the growth of
// the process's peak memory over the attachment's size, from after a first small mail (which loads
// libcurl, OpenSSL and SQLite). Needs root (the sink's TLS port) and python3-aiosmtpd, like the tests'
// sink.
//   email_send_bench --benchmark_min_time=3 (seconds)

#include "language/run/RunPipeline.h"
#include "language/tree/RunHost.h"
#include "platform/ProgramFolder.h"
#include "stdlib/core/StandardModuleList.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tolvarine;

constexpr std::size_t kAttachmentSize = 10 * 1024 * 1024;

// The tests' SMTP sink, found from this program's own folder.
std::string sinkScript() {
    return (besideProgram(TOLVARINE_MAIL_SERVERS) / "smtp_sink.sh").string();
}

struct Sink {
    std::filesystem::path folder;
    bool running = false;

    Sink() {
        char pattern[] = "/tmp/tolvarine-email-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string command =
            "bash '" + sinkScript() + "' start '" + (folder / "sink").string() + "' >/dev/null 2>&1";
        running = std::system(command.c_str()) == 0;
        std::ofstream out(folder / "attachment.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 2654435761u >> 13);
        for (std::size_t written = 0; written < kAttachmentSize; written += block.size()) out << block;
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1); // the outbox rows go here
    }
    ~Sink() {
        const std::string command =
            "bash '" + sinkScript() + "' stop '" + (folder / "sink").string() + "' >/dev/null 2>&1";
        if (running) std::system(command.c_str());
        std::filesystem::remove_all(folder);
    }
};

Sink& sink() {
    static Sink shared;
    return shared;
}

// A plain SMTP peer on 127.0.0.1 that accepts every command (it offers no AUTH, so none is sent) and
// drops what the DATA holds.
class NativeSink {
public:
    NativeSink() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        server = std::thread([this] { serve(); });
    }
    ~NativeSink() {
        stopped = true;
        if (server.joinable()) server.join();
        ::close(listener);
    }
    int port = 0;

private:
    void serve() {
        while (!stopped) {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 100) != 1) continue;
            const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0) continue;
            converse(peer);
            ::close(peer);
        }
    }
    static void say(int peer, std::string_view text) { (void)!::write(peer, text.data(), text.size()); }
    void converse(int peer) {
        say(peer, "220 native sink\r\n");
        std::string pending;
        bool inData = false;
        std::string buffer(1 << 18, '\0');
        for (;;) {
            const ssize_t got = ::read(peer, buffer.data(), buffer.size());
            if (got <= 0) return;
            pending.append(buffer.data(), std::size_t(got));
            for (;;) {
                if (inData) {
                    const std::size_t end = pending.find("\r\n.\r\n");
                    if (end == std::string::npos) {
                        if (pending.size() > 4) pending.erase(0, pending.size() - 4);
                        break;
                    }
                    pending.erase(0, end + 5);
                    inData = false;
                    say(peer, "250 OK\r\n");
                    continue;
                }
                const std::size_t line = pending.find("\r\n");
                if (line == std::string::npos) break;
                const std::string command = pending.substr(0, 4);
                pending.erase(0, line + 2);
                if (command == "EHLO" || command == "HELO") {
                    say(peer, "250-native sink\r\n250 SIZE 104857600\r\n");
                } else if (command == "DATA") {
                    inData = true;
                    say(peer, "354 go on\r\n");
                } else if (command == "QUIT") {
                    say(peer, "221 bye\r\n");
                    return;
                } else {
                    say(peer, "250 OK\r\n");
                }
            }
        }
    }

    int listener = -1;
    std::thread server;
    std::atomic<bool> stopped{false};
};

class BenchHost : public RunHost {
public:
    BenchHost(std::string host, std::int64_t port, std::string certificates)
        : host(std::move(host)), port(port), certificates(std::move(certificates)) {}
    std::optional<MailAccount> mailAccount() const override {
        MailAccount account;
        account.smtpHost = host;
        account.smtpPort = port;
        account.smtpUser = "bench";
        account.smtpPassword = "secret";
        account.from = "bench@example.com";
        return account;
    }
    std::optional<std::string> setting(RunSetting which) const override {
        if (which == RunSetting::trustedCertificates) return certificates;
        return std::nullopt;
    }

private:
    std::string host;
    std::int64_t port;
    std::string certificates;
};

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs one program that prints what Email.Send answers; "" when it answered True.
std::string sendOnce(BenchHost& host, const std::string& attachment) {
    const std::string program =
        "Print Email.Send(\"to@example.com\", \"Bench\", \"Body\", \"\", \"" + attachment + "\")";
    std::string printed;
    RunRequest request;
    request.source = program;
    request.output = [&printed](const std::string& text) { printed += text; };
    request.input = [](const std::string&) { return std::string(); };
    request.registerModules = [](Interpreter& interpreter) { registerEmailModule(interpreter); };
    request.host = &host;
    runProgram(request);
    return printed == "True" ? std::string() : "the send answered " + printed;
}

void BM_EmailSendTenMegabytes(benchmark::State& state) {
    Sink& shared = sink();
    static NativeSink native;
    const bool toNative = state.range(0) == 0;
    if (!toNative && !shared.running) {
        state.SkipWithError("the SMTP sink did not start (root and python3-aiosmtpd are needed)");
        return;
    }
    BenchHost host(toNative ? "127.0.0.1" : "127.0.0.61", toNative ? native.port : state.range(0),
                   (shared.folder / "sink" / "cert.pem").string());
    static const bool warmed = sendOnce(host, "").empty();
    if (!warmed) state.SkipWithError("the first small mail was not sent");
    const long before = peakKilobytes();
    for (auto _ : state) {
        if (std::string failure = sendOnce(host, (shared.folder / "attachment.bin").string()); !failure.empty())
            state.SkipWithError(failure.c_str());
    }
    state.counters["peak_per_file"] = double(peakKilobytes() - before) * 1024.0 / double(kAttachmentSize);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kAttachmentSize));
}
BENCHMARK(BM_EmailSendTenMegabytes)->Arg(0)->Arg(2525)->Arg(465)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
