#pragma once
// The per-user mail store "Mail/Account.sqlite": received messages (`incoming`), mail that programs sent
// (`outgoing`), read marks, and the one-time import of an older per-project store
// ("Project-Mails/Project-Account.sqlite"). No state is kept between calls: each operation opens its own
// connection, except the writes that take the caller's. Reads that fail give empty results; writes that
// fail give the reason, for the caller's log.

#include "mail/core/MailRecords.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace tolvarine {

struct SqliteLibrary;

// An open store connection, closed with its owner.
class MailStoreConnection {
public:
    MailStoreConnection(const SqliteLibrary& library, sqlite3* handle) : sqlite(&library), db(handle) {}
    MailStoreConnection(MailStoreConnection&& other) noexcept;
    MailStoreConnection& operator=(MailStoreConnection&& other) noexcept;
    ~MailStoreConnection();

    sqlite3* handle() const { return db; }
    const SqliteLibrary& library() const { return *sqlite; }

private:
    const SqliteLibrary* sqlite;
    sqlite3* db;
};

class MailStore {
public:
    // `supportFolder` is the per-user folder ("Tolvarine IDE" in the user's data folder); the store lives
    // in its folder "Mail".
    explicit MailStore(std::filesystem::path supportFolder) : folder(std::move(supportFolder)) {}

    std::filesystem::path storePath() const;

    // The per-user store with its tables, or nothing (and why in `error`). Made on first use: the folder
    // "Mail" with mode 0700, the file with mode 0600.
    std::optional<MailStoreConnection> openGlobalStore(std::string* error = nullptr) const;
    // A project's older store, made and brought to the current columns when needed.
    static std::optional<MailStoreConnection> openProjectStore(const std::filesystem::path& projectFolder,
                                                               std::string* error = nullptr);

    // Copies a project's older store into the per-user store while the per-user inbox is empty, once per
    // project store. Sent mail gets new ids and its read marks follow them. "" or why it failed (then
    // nothing was copied).
    std::string importProjectStoreIfEmpty(const std::filesystem::path& projectFolder) const;

    // Every received message, highest UID first, without bodies, raw texts and Received headers: what the
    // lists show.
    std::vector<MailMessage> loadInboxList() const;
    // One whole message, or nothing when its UID is not stored.
    std::optional<MailMessage> loadInboxMessage(std::int64_t uid) const;
    // Every sent mail, highest id first, without bodies and MIME texts: what the lists show.
    std::vector<OutgoingMail> loadOutboxList() const;
    // One whole sent mail, or nothing when its id is not stored.
    std::optional<OutgoingMail> loadOutboxMail(std::int64_t id) const;
    std::set<std::int64_t> loadReadInboxUIDs() const;
    std::set<std::int64_t> loadReadOutboxIDs() const;

    // Stores fetched messages in one transaction: a new UID is inserted; a stored one takes the new
    // header fields, bodies and raw texts and keeps its Message-ID, processed mark, generated file and
    // time. "" or why nothing was stored.
    static std::string upsertIncoming(const MailStoreConnection& connection,
                                      const std::vector<MailMessage>& messages);
    // Whether the message with this UID was handled as a magic-code mail (false when the test fails).
    static bool isProcessed(const MailStoreConnection& connection, std::int64_t uid);
    // Writes the message whole with its processed mark and the name of the file made from it.
    static std::string markProcessed(const MailStoreConnection& connection, const MailMessage& message,
                                     std::string_view generatedFile);

    // Adds a sent mail (its id and time left to the table); "" or why no row was written.
    std::string recordOutgoing(const OutgoingMail& mail) const;

    std::string markInboxRead(std::int64_t uid) const;
    std::string markOutboxRead(std::int64_t id) const;

private:
    std::filesystem::path folder;
};

} // namespace tolvarine
