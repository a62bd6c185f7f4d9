#include "mail/core/MailStore.h"

#include "platform/SqliteLibrary.h"

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tolvarine {

namespace fs = std::filesystem;

namespace {

// `created_at` defaults to the time of the write: the expression in parentheses, not its text.
constexpr const char* kCreateIncoming =
    "CREATE TABLE IF NOT EXISTS incoming (uid INTEGER PRIMARY KEY, message_id TEXT NOT NULL DEFAULT '', "
    "subject TEXT NOT NULL DEFAULT '', \"from\" TEXT NOT NULL DEFAULT '', \"to\" TEXT NOT NULL DEFAULT '', "
    "cc TEXT NOT NULL DEFAULT '', date TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '', "
    "html TEXT NOT NULL DEFAULT '', raw_headers TEXT NOT NULL DEFAULT '', "
    "raw_message TEXT NOT NULL DEFAULT '', content_type TEXT NOT NULL DEFAULT '', "
    "received_headers TEXT NOT NULL DEFAULT '', attachment_count INTEGER NOT NULL DEFAULT 0, "
    "ai_prompt_processed INTEGER NOT NULL DEFAULT 0, generated_file TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')))";
constexpr const char* kCreateOutgoing =
    "CREATE TABLE IF NOT EXISTS outgoing (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "\"from\" TEXT NOT NULL DEFAULT '', \"to\" TEXT NOT NULL DEFAULT '', cc TEXT NOT NULL DEFAULT '', "
    "bcc TEXT NOT NULL DEFAULT '', subject TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '', "
    "html TEXT NOT NULL DEFAULT '', attachment_count INTEGER NOT NULL DEFAULT 0, "
    "success INTEGER NOT NULL DEFAULT 0, error TEXT NOT NULL DEFAULT '', "
    "raw_message TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')))";
constexpr const char* kCreateReadInbox = "CREATE TABLE IF NOT EXISTS read_inbox (uid INTEGER PRIMARY KEY)";
constexpr const char* kCreateReadOutbox = "CREATE TABLE IF NOT EXISTS read_outbox (id INTEGER PRIMARY KEY)";
// Which project stores were imported, so none is imported twice.
constexpr const char* kCreateMeta =
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')";
#define TOLVARINE_MAIL_LIST_COLUMNS                                                                          \
    "uid, message_id, subject, \"from\", \"to\", cc, date, content_type, attachment_count"
// The lists read only these columns: from this index, without touching the large rows.
constexpr const char* kCreateListIndex =
    "CREATE INDEX IF NOT EXISTS incoming_list ON incoming (" TOLVARINE_MAIL_LIST_COLUMNS ")";
// What the lists show, then the rest of a whole message.
constexpr const char* kListColumns = TOLVARINE_MAIL_LIST_COLUMNS;
constexpr const char* kMessageColumns =
    TOLVARINE_MAIL_LIST_COLUMNS ", body, html, raw_headers, raw_message, received_headers";
#undef TOLVARINE_MAIL_LIST_COLUMNS
#define TOLVARINE_MAIL_INBOX_COLUMNS                                                                         \
    "uid, message_id, subject, \"from\", \"to\", cc, date, body, html, raw_headers, raw_message, "           \
    "content_type, received_headers, attachment_count"
// The order of the upsert's parameters; with the two marks, of the processed mark's and the import's.
constexpr const char* kInboxColumns = TOLVARINE_MAIL_INBOX_COLUMNS;
constexpr const char* kImportedIncomingColumns =
    TOLVARINE_MAIL_INBOX_COLUMNS ", ai_prompt_processed, generated_file";
#undef TOLVARINE_MAIL_INBOX_COLUMNS
constexpr const char* kImportedOutgoingColumns = "\"from\", \"to\", cc, bcc, subject, body, html, "
                                                 "attachment_count, success, error, raw_message, created_at";

constexpr int kBusyTimeoutMilliseconds = 5000;

class Statement {
public:
    Statement(const MailStoreConnection& connection, std::string_view sql)
        : sqlite(connection.library()), db(connection.handle()) {
        if (sqlite.prepareV2(db, sql.data(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
            sqlite.finalize(statement);
            statement = nullptr;
        }
    }
    ~Statement() {
        if (statement) sqlite.finalize(statement);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return statement != nullptr; }

    // Texts are bound by length and copied, so a NUL inside stays and the text need not outlive the call.
    void bind(int index, std::string_view text) {
        sqlite.bindText64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    // The same without the copy, for a large text that outlives the statement's next step.
    void bindKept(int index, std::string_view text) {
        sqlite.bindText64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    void bind(int index, std::int64_t value) { sqlite.bindInt64(statement, index, value); }
    // Ready to run again with new values.
    void reset() { sqlite.reset(statement); }

    // The next row: SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return sqlite.step(statement); }
    // Runs the statement to its end; "" or the reason it failed.
    std::string run() {
        if (!statement) return sqlite.errmsg(db);
        int result;
        while ((result = step()) == SQLITE_ROW) {
        }
        return result == SQLITE_DONE ? std::string() : std::string(sqlite.errmsg(db));
    }

    int type(int column) { return sqlite.columnType(statement, column); }
    std::int64_t integer(int column) { return sqlite.columnInt64(statement, column); }
    // A NULL reads as the empty text.
    std::string text(int column) {
        auto text = reinterpret_cast<const char*>(sqlite.columnText(statement, column));
        return text ? std::string(text, std::size_t(sqlite.columnBytes(statement, column))) : std::string();
    }

private:
    const SqliteLibrary& sqlite;
    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
};

std::string run(const MailStoreConnection& connection, std::string_view sql) {
    Statement statement(connection, sql);
    return statement.run();
}

// A write transaction, rolled back unless committed. It takes the write lock at once, so a second writer
// waits (up to the busy time-out) at the start rather than failing in the middle.
class WriteTransaction {
public:
    explicit WriteTransaction(const MailStoreConnection& connection) : connection(connection) {
        error = run(connection, "BEGIN IMMEDIATE");
        open = error.empty();
    }
    ~WriteTransaction() {
        if (open) (void)run(connection, "ROLLBACK");
    }
    std::string commit() {
        std::string failure = run(connection, "COMMIT");
        if (failure.empty()) open = false;
        return failure;
    }
    std::string error;

private:
    const MailStoreConnection& connection;
    bool open = false;
};

std::optional<MailStoreConnection> openConnection(const fs::path& path, std::string* error) {
    const SqliteLibrary* sqlite = sqliteLibrary();
    if (!sqlite) {
        if (error) *error = kSqliteLibraryMissing;
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    if (sqlite->open(path.c_str(), &db) != SQLITE_OK) {
        if (error) *error = db ? sqlite->errmsg(db) : "out of memory";
        sqlite->close(db);
        return std::nullopt;
    }
    sqlite->busyTimeout(db, kBusyTimeoutMilliseconds);
    return MailStoreConnection(*sqlite, db);
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

// ?1 to ?14 of the upsert and the processed mark. The message must outlive the statement's next step:
// its large texts are not copied.
void bindMessage(Statement& statement, const MailMessage& message, const std::string& receivedHeaders) {
    statement.bind(1, message.uid);
    statement.bind(2, message.messageId);
    statement.bind(3, message.subject);
    statement.bind(4, message.from);
    statement.bind(5, message.to);
    statement.bind(6, message.cc);
    statement.bind(7, message.date);
    statement.bindKept(8, message.body);
    statement.bindKept(9, message.html);
    statement.bindKept(10, message.rawHeaders);
    statement.bindKept(11, message.rawMessage);
    statement.bind(12, message.contentType);
    statement.bindKept(13, receivedHeaders);
    statement.bind(14, std::int64_t(message.attachmentCount));
}

// The columns of kListColumns, in order.
MailMessage readListColumns(Statement& row) {
    MailMessage message;
    message.uid = row.integer(0);
    message.messageId = row.text(1);
    message.subject = row.text(2);
    message.from = row.text(3);
    message.to = row.text(4);
    message.cc = row.text(5);
    message.date = row.text(6);
    message.contentType = row.text(7);
    message.attachmentCount = int(row.integer(8));
    return message;
}

// The columns of kMessageColumns, in order.
MailMessage readMessageColumns(Statement& row) {
    MailMessage message = readListColumns(row);
    message.body = row.text(9);
    message.html = row.text(10);
    message.rawHeaders = row.text(11);
    message.rawMessage = row.text(12);
    message.receivedHeaders = splitLines(row.text(13));
    return message;
}

// An imported value: integers stay integers, anything else (text, real, blob, NULL) becomes text.
void bindImported(Statement& insert, int index, Statement& row, int column) {
    if (row.type(column) == SQLITE_INTEGER)
        insert.bind(index, row.integer(column));
    else
        insert.bind(index, row.text(column));
}

void makeFolder(const fs::path& path) {
    std::error_code ignored;
    if (fs::exists(path, ignored)) return;
    fs::create_directories(path.parent_path(), ignored);
    if (::mkdir(path.c_str(), 0700) == 0) ::chmod(path.c_str(), 0700);
}

// The store file is made owner-only before SQLite opens it; SQLite's journal files take its mode.
void makePrivateFile(const fs::path& path) {
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return;
    ::fchmod(descriptor, 0600);
    ::close(descriptor);
}

std::set<std::int64_t> loadIdSet(const MailStore& store, std::string_view sql) {
    std::set<std::int64_t> ids;
    std::optional<MailStoreConnection> connection = store.openGlobalStore();
    if (!connection) return ids;
    Statement select(*connection, sql);
    if (!select.prepared()) return ids;
    while (select.step() == SQLITE_ROW)
        ids.insert(select.integer(0));
    return ids;
}

std::string insertId(const MailStore& store, std::string_view sql, std::int64_t id) {
    std::string error;
    std::optional<MailStoreConnection> connection = store.openGlobalStore(&error);
    if (!connection) return error;
    Statement insert(*connection, sql);
    insert.bind(1, id);
    return insert.run();
}

} // namespace

MailStoreConnection::MailStoreConnection(MailStoreConnection&& other) noexcept
    : sqlite(other.sqlite), db(std::exchange(other.db, nullptr)) {}

MailStoreConnection& MailStoreConnection::operator=(MailStoreConnection&& other) noexcept {
    if (this != &other) {
        if (db) sqlite->close(db);
        sqlite = other.sqlite;
        db = std::exchange(other.db, nullptr);
    }
    return *this;
}

MailStoreConnection::~MailStoreConnection() {
    if (db) sqlite->close(db);
}

fs::path MailStore::storePath() const {
    return folder / "Mail" / "Account.sqlite";
}

std::optional<MailStoreConnection> MailStore::openGlobalStore(std::string* error) const {
    const fs::path path = storePath();
    makeFolder(path.parent_path());
    makePrivateFile(path);
    std::optional<MailStoreConnection> connection = openConnection(path, error);
    if (!connection) return connection;
    // Pages of 64 KB hold a typical message whole: storing a fetch writes a few large pages rather than
    // chains of small ones (only a new store takes the size; an older one keeps its own).
    (void)run(*connection, "PRAGMA page_size=65536");
    // Readers go on while a writer writes; a store that cannot change its journal keeps the old one.
    // Each commit waits for its log to reach the disk, so neither a crash of the program nor a power cut
    // loses a stored fetch or mark. While the window keeps a connection open, closing another leaves the
    // log as it is, and the store file takes it at the automatic checkpoints.
    (void)run(*connection, "PRAGMA journal_mode=WAL");
    (void)run(*connection, "PRAGMA synchronous=FULL");
    // The log is copied into the store when it passes 256 pages (16 MB): a dozen fetches only append to
    // it before one pays for the copy and its syncs.
    (void)run(*connection, "PRAGMA wal_autocheckpoint=256");
    for (const char* sql : {kCreateIncoming, kCreateOutgoing, kCreateReadInbox, kCreateReadOutbox,
                            kCreateMeta, kCreateListIndex})
        (void)run(*connection, sql);
    return connection;
}

std::optional<MailStoreConnection> MailStore::openProjectStore(const fs::path& projectFolder,
                                                               std::string* error) {
    const fs::path mailFolder = projectFolder / "Project-Mails";
    std::error_code ignored;
    fs::create_directories(mailFolder, ignored);
    std::optional<MailStoreConnection> connection =
        openConnection(mailFolder / "Project-Account.sqlite", error);
    if (!connection) return connection;
    (void)run(*connection, kCreateIncoming);
    (void)run(*connection, kCreateOutgoing);
    // Stores written before sent mail kept its MIME text lack that column.
    bool hasRawMessage = false;
    Statement columns(*connection, "PRAGMA table_info(outgoing)");
    while (columns.prepared() && !hasRawMessage && columns.step() == SQLITE_ROW)
        hasRawMessage = columns.text(1) == "raw_message";
    if (!hasRawMessage)
        (void)run(*connection, "ALTER TABLE outgoing ADD COLUMN raw_message TEXT NOT NULL DEFAULT ''");
    (void)run(*connection, kCreateReadInbox);
    (void)run(*connection, kCreateReadOutbox);
    return connection;
}

std::string MailStore::importProjectStoreIfEmpty(const fs::path& projectFolder) const {
    std::string error;
    std::optional<MailStoreConnection> store = openGlobalStore(&error);
    if (!store) return error;
    {
        Statement count(*store, "SELECT COUNT(*) FROM incoming");
        if (count.prepared() && count.step() == SQLITE_ROW && count.integer(0) >= 1) return {};
    }
    const fs::path oldPath = projectFolder / "Project-Mails" / "Project-Account.sqlite";
    std::error_code ignored;
    if (!fs::exists(oldPath, ignored)) return {};
    const fs::path canonical = fs::weakly_canonical(oldPath, ignored);
    const std::string importKey = "imported " + (canonical.empty() ? oldPath : canonical).string();
    {
        Statement imported(*store, "SELECT 1 FROM meta WHERE key = ?1");
        imported.bind(1, importKey);
        if (imported.prepared() && imported.step() == SQLITE_ROW) return {};
    }
    std::optional<MailStoreConnection> old = openProjectStore(projectFolder, &error);
    if (!old) return error;

    WriteTransaction transaction(*store);
    if (!transaction.error.empty()) return transaction.error;

    // Received mail: the old rows keep their UIDs; a UID already stored stays as it is.
    Statement incoming(*old, std::string("SELECT ") + kImportedIncomingColumns + " FROM incoming");
    while (incoming.prepared() && incoming.step() == SQLITE_ROW) {
        Statement insert(*store, std::string("INSERT OR IGNORE INTO incoming (") + kImportedIncomingColumns +
                                     ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)");
        for (int column = 0; column < 16; ++column)
            bindImported(insert, column + 1, incoming, column);
        if (std::string failure = insert.run(); !failure.empty()) return failure;
    }

    // Sent mail gets new ids; the map lets its read marks follow.
    std::map<std::int64_t, std::int64_t> newIds;
    Statement outgoing(*old, std::string("SELECT id, ") + kImportedOutgoingColumns + " FROM outgoing");
    while (outgoing.prepared() && outgoing.step() == SQLITE_ROW) {
        Statement insert(*store, std::string("INSERT INTO outgoing (") + kImportedOutgoingColumns +
                                     ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
        for (int column = 0; column < 12; ++column)
            bindImported(insert, column + 1, outgoing, column + 1);
        if (std::string failure = insert.run(); !failure.empty()) return failure;
        newIds[outgoing.integer(0)] = store->library().lastInsertRowid(store->handle());
    }

    Statement readInbox(*old, "SELECT uid FROM read_inbox");
    while (readInbox.prepared() && readInbox.step() == SQLITE_ROW) {
        Statement insert(*store, "INSERT OR IGNORE INTO read_inbox (uid) VALUES (?1)");
        insert.bind(1, readInbox.integer(0));
        if (std::string failure = insert.run(); !failure.empty()) return failure;
    }

    // A mark of a sent mail the old store no longer holds would point at some other copied row: dropped.
    Statement readOutbox(*old, "SELECT id FROM read_outbox");
    while (readOutbox.prepared() && readOutbox.step() == SQLITE_ROW) {
        auto found = newIds.find(readOutbox.integer(0));
        if (found == newIds.end()) continue;
        Statement insert(*store, "INSERT OR IGNORE INTO read_outbox (id) VALUES (?1)");
        insert.bind(1, found->second);
        if (std::string failure = insert.run(); !failure.empty()) return failure;
    }

    Statement record(*store,
                     "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, datetime('now', 'localtime'))");
    record.bind(1, importKey);
    if (std::string failure = record.run(); !failure.empty()) return failure;
    return transaction.commit();
}

std::vector<MailMessage> MailStore::loadInboxList() const {
    std::vector<MailMessage> messages;
    std::optional<MailStoreConnection> connection = openGlobalStore();
    if (!connection) return messages;
    Statement select(*connection, std::string("SELECT ") + kListColumns + " FROM incoming ORDER BY uid DESC");
    while (select.prepared() && select.step() == SQLITE_ROW)
        messages.push_back(readListColumns(select));
    return messages;
}

std::optional<MailMessage> MailStore::loadInboxMessage(std::int64_t uid) const {
    std::optional<MailStoreConnection> connection = openGlobalStore();
    if (!connection) return std::nullopt;
    Statement select(*connection, std::string("SELECT ") + kMessageColumns + " FROM incoming WHERE uid = ?1");
    select.bind(1, uid);
    if (!select.prepared() || select.step() != SQLITE_ROW) return std::nullopt;
    return readMessageColumns(select);
}

namespace {

// What the outbox lists show, then the rest of a whole sent mail.
constexpr const char* kOutboxListColumns =
    "id, \"from\", \"to\", cc, bcc, subject, attachment_count, success, error, created_at";
constexpr const char* kOutboxColumns = "id, \"from\", \"to\", cc, bcc, subject, attachment_count, success, "
                                       "error, created_at, body, html, raw_message";

OutgoingMail readOutboxColumns(Statement& row, bool whole) {
    OutgoingMail mail;
    mail.id = row.integer(0);
    mail.from = row.text(1);
    mail.to = row.text(2);
    mail.cc = row.text(3);
    mail.bcc = row.text(4);
    mail.subject = row.text(5);
    mail.attachmentCount = int(row.integer(6));
    mail.success = int(row.integer(7)) == 1;
    mail.error = row.text(8);
    mail.createdAt = row.text(9);
    if (whole) {
        mail.body = row.text(10);
        mail.html = row.text(11);
        mail.rawMessage = row.text(12);
    }
    return mail;
}

} // namespace

std::vector<OutgoingMail> MailStore::loadOutboxList() const {
    std::vector<OutgoingMail> mails;
    std::optional<MailStoreConnection> connection = openGlobalStore();
    if (!connection) return mails;
    Statement select(*connection,
                     std::string("SELECT ") + kOutboxListColumns + " FROM outgoing ORDER BY id DESC");
    while (select.prepared() && select.step() == SQLITE_ROW)
        mails.push_back(readOutboxColumns(select, false));
    return mails;
}

std::optional<OutgoingMail> MailStore::loadOutboxMail(std::int64_t id) const {
    std::optional<MailStoreConnection> connection = openGlobalStore();
    if (!connection) return std::nullopt;
    Statement select(*connection, std::string("SELECT ") + kOutboxColumns + " FROM outgoing WHERE id = ?1");
    select.bind(1, id);
    if (!select.prepared() || select.step() != SQLITE_ROW) return std::nullopt;
    return readOutboxColumns(select, true);
}

std::set<std::int64_t> MailStore::loadReadInboxUIDs() const {
    return loadIdSet(*this, "SELECT uid FROM read_inbox");
}

std::set<std::int64_t> MailStore::loadReadOutboxIDs() const {
    return loadIdSet(*this, "SELECT id FROM read_outbox");
}

std::string MailStore::upsertIncoming(const MailStoreConnection& connection,
                                      const std::vector<MailMessage>& messages) {
    if (messages.empty()) return {};
    WriteTransaction transaction(connection);
    if (!transaction.error.empty()) return transaction.error;
    std::string receivedHeaders; // bound without a copy: it outlives the statement
    Statement upsert(
        connection,
        std::string("INSERT INTO incoming (") + kInboxColumns +
            ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14) ON CONFLICT(uid) DO UPDATE "
            "SET subject = excluded.subject, \"from\" = excluded.\"from\", \"to\" = excluded.\"to\", "
            "cc = excluded.cc, date = excluded.date, body = excluded.body, html = excluded.html, "
            "raw_headers = excluded.raw_headers, raw_message = excluded.raw_message, "
            "content_type = excluded.content_type, received_headers = excluded.received_headers, "
            "attachment_count = excluded.attachment_count");
    for (const MailMessage& message : messages) {
        receivedHeaders = joinLines(message.receivedHeaders);
        bindMessage(upsert, message, receivedHeaders);
        if (std::string failure = upsert.run(); !failure.empty()) return failure;
        upsert.reset();
    }
    return transaction.commit();
}

bool MailStore::isProcessed(const MailStoreConnection& connection, std::int64_t uid) {
    Statement select(connection, "SELECT 1 FROM incoming WHERE uid = ?1 AND ai_prompt_processed = 1");
    select.bind(1, uid);
    return select.prepared() && select.step() == SQLITE_ROW;
}

std::string MailStore::markProcessed(const MailStoreConnection& connection, const MailMessage& message,
                                     std::string_view generatedFile) {
    const std::string receivedHeaders = joinLines(message.receivedHeaders);
    Statement replace(connection, std::string("INSERT OR REPLACE INTO incoming (") +
                                      kImportedIncomingColumns +
                                      ") VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,1,?15)");
    bindMessage(replace, message, receivedHeaders);
    replace.bind(15, generatedFile);
    return replace.run();
}

std::string MailStore::markInboxRead(std::int64_t uid) const {
    return insertId(*this, "INSERT OR IGNORE INTO read_inbox (uid) VALUES (?1)", uid);
}

std::string MailStore::markOutboxRead(std::int64_t id) const {
    return insertId(*this, "INSERT OR IGNORE INTO read_outbox (id) VALUES (?1)", id);
}

std::string MailStore::recordOutgoing(const OutgoingMail& mail) const {
    std::string error;
    std::optional<MailStoreConnection> connection = openGlobalStore(&error);
    if (!connection) return error;
    Statement insert(*connection, "INSERT INTO outgoing (\"from\", \"to\", cc, bcc, subject, body, html, "
                                  "attachment_count, success, error, raw_message) "
                                  "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
    if (!insert.prepared()) return insert.run();
    insert.bind(1, mail.from);
    insert.bind(2, mail.to);
    insert.bind(3, mail.cc);
    insert.bind(4, mail.bcc);
    insert.bind(5, mail.subject);
    insert.bindKept(6, mail.body);
    insert.bindKept(7, mail.html);
    insert.bind(8, std::int64_t(mail.attachmentCount));
    insert.bind(9, std::int64_t(mail.success ? 1 : 0));
    insert.bind(10, mail.error);
    insert.bindKept(11, mail.rawMessage);
    return insert.run();
}

} // namespace tolvarine
