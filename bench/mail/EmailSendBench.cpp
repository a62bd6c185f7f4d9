// Email.Send with a 10 MB attachment to the tests' SMTP sink on this machine (plain 2525 and TLS 465):
// the whole call as a program makes it, building the message in memory and submitting it from there.
// The counter "peak_per_file" is the growth of the process's peak memory over the attachment's size.
// Needs root (the sink's TLS port) and python3-aiosmtpd, like the tests' sink.
//   email_send_bench --benchmark_min_time=3 (seconds)

#include "language/RunHost.h"
#include "language/RunPipeline.h"
#include "stdlib/StandardModuleList.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

using namespace tolvarine;

constexpr std::size_t kAttachmentSize = 10 * 1024 * 1024;

struct Sink {
    std::filesystem::path folder;
    bool running = false;

    Sink() {
        char pattern[] = "/tmp/tolvarine-email-bench-XXXXXX";
        folder = mkdtemp(pattern);
        const std::string command = "bash '" TOLVARINE_MAIL_SERVERS "/smtp_sink.sh' start '" + (folder / "sink").string() +
                                    "' >/dev/null 2>&1";
        running = std::system(command.c_str()) == 0;
        std::ofstream out(folder / "attachment.bin", std::ios::binary);
        std::string block(1 << 20, '\0');
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 2654435761u >> 13);
        for (std::size_t written = 0; written < kAttachmentSize; written += block.size()) out << block;
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1); // the outbox rows go here
    }
    ~Sink() {
        const std::string command = "bash '" TOLVARINE_MAIL_SERVERS "/smtp_sink.sh' stop '" + (folder / "sink").string() +
                                    "' >/dev/null 2>&1";
        if (running) std::system(command.c_str());
        std::filesystem::remove_all(folder);
    }
};

Sink& sink() {
    static Sink shared;
    return shared;
}

class BenchHost : public RunHost {
public:
    BenchHost(std::int64_t port, std::string certificates) : port(port), certificates(std::move(certificates)) {}
    std::optional<MailAccount> mailAccount() const override {
        MailAccount account;
        account.smtpHost = "127.0.0.61";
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
    std::int64_t port;
    std::string certificates;
};

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_EmailSendTenMegabytes(benchmark::State& state) {
    Sink& shared = sink();
    if (!shared.running) {
        state.SkipWithError("the SMTP sink did not start (root and python3-aiosmtpd are needed)");
        return;
    }
    BenchHost host(state.range(0), (shared.folder / "sink" / "cert.pem").string());
    const std::string program = "Print Email.Send(\"to@example.com\", \"Bench\", \"Body\", \"\", \"" +
                                (shared.folder / "attachment.bin").string() + "\")";
    const long before = peakKilobytes();
    for (auto _ : state) {
        std::string printed;
        RunRequest request;
        request.source = program;
        request.output = [&printed](const std::string& text) { printed += text; };
        request.input = [](const std::string&) { return std::string(); };
        request.registerModules = [](Interpreter& interpreter) { registerEmailModule(interpreter); };
        request.host = &host;
        runProgram(request);
        if (printed != "True") state.SkipWithError(("the send answered " + printed).c_str());
    }
    state.counters["peak_per_file"] = double(peakKilobytes() - before) * 1024.0 / double(kAttachmentSize);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kAttachmentSize));
}
BENCHMARK(BM_EmailSendTenMegabytes)->Arg(2525)->Arg(465)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
