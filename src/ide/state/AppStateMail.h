#pragma once
// The window's mail client behind AppState's mail operations: its workers, refresh timer and the flag that
// abandons its transfers when the window closes. Only AppState's own files include this.

#include "ide/state/AppState.h"
#include "mail/core/MailStore.h"

#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>
#include <set>

namespace tolvarine {

struct AppState::MailClient {
    // Fetches and deletes run here; the pool goes (after its workers, which a stop ends within 50 ms)
    // with the window.
    QThreadPool workers;
    std::unique_ptr<QTimer> timer;
    // Set when the window closes: transfers end at once, and nothing of theirs is stored or applied.
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    // A fetch of this window is under way.
    bool fetching = false;
    // Magic-code mails from other senders whose refusal was logged by this window.
    std::set<std::int64_t> refusedSenders;
    // The user's store, held open while the window shows it and never used: the connection of each
    // operation is then never the store's last, so closing it neither copies the log into the store nor
    // starts a new log, and a fetch is stored with one write of its pages and one sync.
    std::optional<MailStoreConnection> storeKept;

    ~MailClient() {
        stopped->store(true);
        workers.waitForDone();
    }
};

} // namespace tolvarine
