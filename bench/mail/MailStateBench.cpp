// A window's mail client: opening a project whose user store holds 50,000 received messages (each with a
// 4 KB body and its raw text), until the mail lists are filled; and how long the end of a 30-message fetch
// from the tests' Dovecot server holds up the GUI thread (the longest stretch without a turn of the event
// loop while the fetch runs and ends). The fetch needs root and dovecot-imapd, like the tests' servers.
//
//   build/bin/mail_state_bench

#include "DovecotInbox.h"
#include "GuiStall.h"
#include "ide/state/AppState.h"
#include "mail/core/MailStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace tolvarine;
using tolvarine::testing::DovecotServer;

constexpr int kStoredMessages = 50000;
constexpr int kFetched = bench::DovecotInbox::kMessages;

struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    QString project;

    Setup() {
        settings = std::make_unique<AppSettings>(dir.filePath(QStringLiteral("settings")));
        project = dir.filePath(QStringLiteral("Bench.tolvarine"));
        QDir().mkpath(project);
        QFile main(project + QStringLiteral("/Main.code"));
        (void)main.open(QIODevice::WriteOnly);
        main.write("Print 1\n");
    }
};

// The user store with 50,000 messages.
Setup& largeStore() {
    static Setup* setup = [] {
        auto* made = new Setup();
        const MailStore store(made->settings->folder().toStdString());
        std::optional<MailStoreConnection> connection = store.openGlobalStore();
        std::vector<MailMessage> batch;
        const std::string body(4096, 'b');
        for (int uid = 1; uid <= kStoredMessages; ++uid) {
            MailMessage message;
            message.uid = uid;
            message.from = "Sender " + std::to_string(uid % 97) + " <sender@example.com>";
            message.to = "tester@example.com";
            message.subject = "Stored message " + std::to_string(uid);
            message.date = "Sun, 13 Dec 2026 08:00:00 +0000";
            message.body = body;
            message.rawMessage = "Subject: Stored message\r\n\r\n" + body;
            message.messageId = "<" + std::to_string(uid) + "@example.com>";
            batch.push_back(std::move(message));
            if (batch.size() == 5000) {
                (void)MailStore::upsertIncoming(*connection, batch);
                batch.clear();
            }
        }
        return made;
    }();
    return *setup;
}

void BM_OpenProjectWith50000StoredMessages(benchmark::State& state) {
    Setup& setup = largeStore();
    for (auto _ : state) {
        AppStateOptions options;
        options.settings = setup.settings.get();
        AppState window(options);
        const auto start = bench::Clock::now();
        window.openProject(setup.project);
        state.SetIterationTime(bench::msSince(start) / 1000.0);
        if (window.mail().inboxMessages().size() != std::size_t(kStoredMessages))
            state.SkipWithError("not every message");
    }
}
BENCHMARK(BM_OpenProjectWith50000StoredMessages)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Reported time: the longest the GUI thread went without turning its event loop during the fetch.
void BM_FetchGuiBlock(benchmark::State& state) {
    static bench::DovecotInbox inbox(64);
    if (!inbox.server->unavailable().empty()) {
        state.SkipWithError(inbox.server->unavailable().c_str());
        return;
    }
    Setup& setup = largeStore();
    const MailServer account = inbox.server->account(DovecotServer::kPlainPort);
    setup.settings->setImapHost(QString::fromStdString(account.host));
    setup.settings->setImapPort(account.port);
    setup.settings->setImapUser(QString::fromStdString(account.user));
    setup.settings->setImapPassword(QString::fromStdString(account.password));
    AppStateOptions options;
    options.settings = setup.settings.get();
    AppState window(options);
    window.openProject(setup.project);
    for (auto _ : state) {
        window.mail().fetchMail();
        const double longest = bench::runLoopUntil([&] { return !window.mail().isLoadingMail(); });
        state.SetIterationTime(longest / 1000.0);
        if (window.mail().inboxMessages().size() != std::size_t(kFetched))
            state.SkipWithError("not every message arrived");
    }
}
BENCHMARK(BM_FetchGuiBlock)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
