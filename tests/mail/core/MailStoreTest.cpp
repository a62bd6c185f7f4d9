// The per-user mail store in temporary folders: upserts that keep the processed marks, read marks, the
// older per-project store's migration and import, two writers at once, bad store files and file modes.

#include "mail/core/MailStore.h"

#include "platform/SqliteLibrary.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tolvarine;
namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for as long as the object lives, so a test that holds one starts on an empty
// disk and clears it away on leaving, even when an ASSERT ends the test early.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable string that ends in them.
        std::string pattern = (fs::temp_directory_path() / "mailstore-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        // The overload with an error code keeps remove_all from throwing, since an exception
        // leaving a destructor would end the whole test run.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// Runs SQL on a connection; the given column of the first row as text ("" when none).
std::string sql(const MailStoreConnection& connection, const std::string& text, int column = 0) {
    // Calls go through the function table of the loaded library. The text should hold a single
    // statement: prepareV2 compiles the first one, and the tail pointer that would lead to the
    // next is passed as null.
    const SqliteLibrary& sqlite = connection.library();
    sqlite3_stmt* statement = nullptr;
    std::string first;
    if (sqlite.prepareV2(connection.handle(), text.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // A statement that does not compile fails the test here and returns "", so callers need no
        // check of their own. A "" can therefore also mean no row, a NULL or an empty text.
        ADD_FAILURE() << text << ": " << sqlite.errmsg(connection.handle());
        return first;
    }
    bool firstRow = true;
    int result;
    // Steps to the end even though one value is wanted: a write takes effect by being stepped, and
    // an error on a later row would otherwise go unseen.
    while ((result = sqlite.step(statement)) == SQLITE_ROW) {
        // columnText gives a null pointer for an SQL NULL, and building a string from that is
        // undefined, hence the test first. The text is copied because SQLite reuses the memory at
        // the next step.
        if (firstRow && sqlite.columnText(statement, column))
            first = reinterpret_cast<const char*>(sqlite.columnText(statement, column));
        firstRow = false;
    }
    EXPECT_EQ(result, SQLITE_DONE) << text << ": " << sqlite.errmsg(connection.handle());
    // An unfinished statement would keep its connection busy and could hold locks that other
    // connections in these tests wait for.
    sqlite.finalize(statement);
    return first;
}

// A stored time as SQLite writes it: "20yy-mm-dd hh:mm:ss".
bool isStoredTime(const std::string& text) {
    // In the shape, d stands for a digit and the other characters for themselves.
    const std::string shape = "20dd-dd-dd dd:dd:dd";
    // Equal lengths make text[i] valid for the whole loop. They also sort out a default stored as
    // its own expression: datetime('now') has 15 characters, the shape 19.
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

// Fills nearly every field with a value that is not the default, so a column lost on the way to
// the store or back shows up when two messages are compared whole. The UID goes into the body to
// tell messages apart.
MailMessage message(std::int64_t uid, std::string subject, std::string messageId = "<id@x>") {
    MailMessage m;
    m.uid = uid;
    m.subject = std::move(subject);
    m.messageId = std::move(messageId);
    m.from = "Ada <ada@example.org>";
    m.to = "bob@example.com";
    m.date = "Mon, 7 Dec 2026 10:00:00 +0100";
    m.body = "body of " + std::to_string(uid);
    m.html = "<p>html</p>";
    m.rawHeaders = "Subject: x";
    m.rawMessage = "Subject: x\r\n\r\nbody";
    m.contentType = "text/plain";
    m.receivedHeaders = {"from a", "from b"};
    m.attachmentCount = 2;
    return m;
}

// Every stored message whole, as the mail views load them: the list, then each one by its UID or id.
std::vector<MailMessage> wholeInbox(const MailStore& store) {
    std::vector<MailMessage> messages;
    // Keeps the order of the list, highest UID first, which the tests rely on when they index the
    // result. A message that can't be loaded is left out, so the size checks in the tests catch
    // it.
    for (const MailMessage& listed : store.loadInboxList())
        if (std::optional<MailMessage> whole = store.loadInboxMessage(listed.uid)) messages.push_back(*whole);
    return messages;
}
// The same two steps for sent mail, keyed by the row id in place of the UID.
std::vector<OutgoingMail> wholeOutbox(const MailStore& store) {
    std::vector<OutgoingMail> mails;
    for (const OutgoingMail& listed : store.loadOutboxList())
        if (std::optional<OutgoingMail> whole = store.loadOutboxMail(listed.id)) mails.push_back(*whole);
    return mails;
}

class MailStoreTest : public ::testing::Test {
protected:
    // Must stay above the store: members are built in the order of declaration, and the store
    // takes its path from this one.
    TemporaryFolder home;
    // This folder does not exist yet; making it is the store's work. The space in its name puts
    // paths with spaces through the same tests.
    MailStore store{home.path / "Tolvarine IDE"};

    MailStoreConnection open() {
        std::string error;
        std::optional<MailStoreConnection> connection = store.openGlobalStore(&error);
        // ASSERT_TRUE can't be used here, because it leaves with a plain return and this method
        // has to return a connection.
        EXPECT_TRUE(connection) << error;
        return std::move(*connection);
    }
};

TEST_F(MailStoreTest, FirstUseMakesAPrivateEmptyStore) {
    // Nothing has opened the store before these reads, so it is reading alone that makes the
    // folder and the file examined below.
    EXPECT_TRUE(wholeInbox(store).empty());
    EXPECT_TRUE(wholeOutbox(store).empty());
    EXPECT_TRUE(store.loadReadInboxUIDs().empty());
    EXPECT_TRUE(store.loadReadOutboxIDs().empty());
    struct stat folder {};
    struct stat file {};
    ASSERT_EQ(stat(store.storePath().parent_path().c_str(), &folder), 0);
    ASSERT_EQ(stat(store.storePath().c_str(), &file), 0);
    // The mask drops the file type bits that st_mode also carries. What is left must give access
    // to the owner and to nobody else.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(sql(open(), "PRAGMA journal_mode"), "wal");
}

TEST_F(MailStoreTest, UpsertKeepsMarksAndMessageId) {
    MailStoreConnection connection = open();
    ASSERT_EQ(MailStore::upsertIncoming(connection, {message(5, "first"), message(9, "nine")}), "");
    ASSERT_EQ(MailStore::markProcessed(connection, message(5, "first"), "20261207_100000.code"), "");
    ASSERT_EQ(store.markInboxRead(5), "");

    // The same UID arrives again with another subject, another message id and no received headers,
    // so the checks below can tell which columns an upsert replaces and which it keeps.
    MailMessage changed = message(5, "changed", "<other@x>");
    changed.receivedHeaders = {};
    ASSERT_EQ(MailStore::upsertIncoming(connection, {changed}), "");
    // One query checks four columns. If one of them were NULL the whole concatenation would be
    // NULL, and sql() would return "".
    EXPECT_EQ(sql(connection, "SELECT subject || '|' || message_id || '|' || ai_prompt_processed || '|' || "
                              "generated_file FROM incoming WHERE uid = 5"),
              "changed|<id@x>|1|20261207_100000.code");
    EXPECT_EQ(store.loadReadInboxUIDs(), (std::set<std::int64_t>{5}));

    // The processed mark of a UID not stored yet inserts the row.
    ASSERT_EQ(MailStore::markProcessed(connection, message(12, "new"), "x.code"), "");
    // The flag has to be set by the insert itself, as no earlier row existed to update.
    EXPECT_EQ(sql(connection, "SELECT ai_prompt_processed FROM incoming WHERE uid = 12"), "1");

    std::vector<MailMessage> inbox = wholeInbox(store);
    ASSERT_EQ(inbox.size(), 3u);
    // The highest UID comes first: 12, 9, 5.
    EXPECT_EQ(inbox[0].uid, 12);
    EXPECT_EQ(inbox[2].id(), "5");
    EXPECT_EQ(inbox[2].messageId, "<id@x>");
    // An empty header list replaces the two old headers, unlike the message id, which keeps its
    // first value.
    EXPECT_TRUE(inbox[2].receivedHeaders.empty());
    MailMessage nine = message(9, "nine");
    // Compares the whole message, to show that writing its neighbours 5 and 12 left row 9 as it
    // was.
    EXPECT_EQ(inbox[1], nine);
}

TEST_F(MailStoreTest, ReceivedHeadersAndTextsRoundTrip) {
    MailStoreConnection connection = open();
    MailMessage oneEmpty = message(1, "one empty");
    // Headers sit in one text column separated by line breaks, as the old store's row further down
    // shows. In that form one empty header looks the same as no header, so this list comes back
    // empty.
    oneEmpty.receivedHeaders = {""};
    MailMessage gaps = message(2, "gaps");
    // With a separator between entries the gaps survive: a, empty, b, empty splits into four
    // again, including the empty one at the end.
    gaps.receivedHeaders = {"a", "", "b", ""};
    // The length is given because the constructor from a plain literal would stop at the zero
    // byte. A store that bound or read texts as C strings would cut this subject to "nul".
    MailMessage nul = message(3, std::string("nul\0inside", 10));
    nul.body = std::string("a\0b", 3);
    ASSERT_EQ(MailStore::upsertIncoming(connection, {oneEmpty, gaps, nul}), "");
    std::vector<MailMessage> inbox = wholeInbox(store);
    ASSERT_EQ(inbox.size(), 3u);
    EXPECT_EQ(inbox[0], nul);
    EXPECT_EQ(inbox[1], gaps);
    EXPECT_TRUE(inbox[2].receivedHeaders.empty());
}

TEST_F(MailStoreTest, ListFormAndOneMessage) {
    MailStoreConnection connection = open();
    ASSERT_EQ(MailStore::upsertIncoming(connection, {message(3, "three"), message(40, "forty")}), "");
    std::vector<MailMessage> list = store.loadInboxList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].uid, 40);
    EXPECT_EQ(list[0].subject, "forty");
    EXPECT_EQ(list[0].from, "Ada <ada@example.org>");
    EXPECT_EQ(list[0].attachmentCount, 2);
    // List entries leave the large fields empty, so whoever needs a body has to load that message
    // by its UID.
    EXPECT_EQ(list[0].body, "");
    EXPECT_EQ(list[0].rawMessage, "");
    EXPECT_EQ(store.loadInboxMessage(3), message(3, "three"));
    // An unknown UID gives no value instead of an empty message, so callers can tell the two
    // apart.
    EXPECT_EQ(store.loadInboxMessage(4), std::nullopt);
    // The list is read from its index, not from the rows with the bodies.
    EXPECT_EQ(sql(connection,
                  "EXPLAIN QUERY PLAN SELECT uid, message_id, subject, \"from\", \"to\", cc, date, "
                  "content_type, attachment_count FROM incoming ORDER BY uid DESC",
                  3),
              "SCAN incoming USING COVERING INDEX incoming_list");
}

TEST_F(MailStoreTest, OutboxAndReadMarks) {
    MailStoreConnection connection = open();
    // Written as raw SQL without created_at, so that the column default supplies it. The names
    // from and to are SQL keywords and need the quotes.
    sql(connection, "INSERT INTO outgoing (\"from\", \"to\", subject, success) VALUES ('a', 'b', 'sent', 1)");
    sql(connection,
        "INSERT INTO outgoing (\"from\", \"to\", subject, success, error) VALUES ('a', 'b', 'odd', 2, 'e')");
    std::vector<OutgoingMail> outbox = wholeOutbox(store);
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_EQ(outbox[0].id, 2);
    // The row holds 2 in its success column, which does not count as sent.
    EXPECT_FALSE(outbox[0].success);
    EXPECT_EQ(outbox[0].error, "e");
    EXPECT_TRUE(outbox[1].success);
    // The default is the time of the write, not the text of the expression.
    EXPECT_TRUE(isStoredTime(outbox[1].createdAt)) << outbox[1].createdAt;
    ASSERT_EQ(MailStore::upsertIncoming(connection, {message(1, "m")}), "");
    EXPECT_TRUE(isStoredTime(sql(connection, "SELECT created_at FROM incoming")));

    ASSERT_EQ(store.markOutboxRead(2), "");
    // Marking the same mail twice is no error and leaves one mark.
    ASSERT_EQ(store.markOutboxRead(2), "");
    // No message 77 is stored. Read marks are kept apart from the messages, so the mark is
    // accepted and comes back below.
    ASSERT_EQ(store.markInboxRead(77), "");
    EXPECT_EQ(store.loadReadOutboxIDs(), (std::set<std::int64_t>{2}));
    EXPECT_EQ(store.loadReadInboxUIDs(), (std::set<std::int64_t>{77}));
}

TEST_F(MailStoreTest, SentMailIsRecordedWhole) {
    OutgoingMail sent;
    sent.from = "Ann <ann@x>";
    sent.to = "bob@y";
    sent.cc = "c@z";
    sent.bcc = "d@w";
    sent.subject = "Grüße";
    sent.body = std::string("a\0b", 3);
    sent.html = "<p>x</p>";
    sent.attachmentCount = 2;
    sent.error = "curl: (67) Login denied";
    sent.rawMessage = "MIME-Version: 1.0\r\n";
    ASSERT_EQ(store.recordOutgoing(sent), "");
    // The same mail is recorded again as a success. This adds a second row and leaves the failed
    // attempt in place, so the outbox shows both, newest first.
    sent.success = true;
    sent.error.clear();
    ASSERT_EQ(store.recordOutgoing(sent), "");
    std::vector<OutgoingMail> outbox = wholeOutbox(store);
    ASSERT_EQ(outbox.size(), 2u);
    EXPECT_TRUE(outbox[0].success);
    EXPECT_EQ(outbox[1].id, 1);
    EXPECT_FALSE(outbox[1].success);
    EXPECT_EQ(outbox[1].error, "curl: (67) Login denied");
    // The store assigns the id and the time. With both set back to their defaults, the remaining
    // fields must equal what was passed in.
    outbox[0].id = 0;
    outbox[0].createdAt.clear();
    EXPECT_EQ(outbox[0], sent);
}

// An older per-project store, written as an older version did: `outgoing` without raw_message.
void writeOldStore(const fs::path& project, bool withIncoming) {
    fs::create_directories(project / "Project-Mails");
    const SqliteLibrary* sqlite = sqliteLibrary();
    // An ASSERT in this helper returns from the helper, not from the test that called it; the test
    // goes on and fails at its own checks.
    ASSERT_TRUE(sqlite);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite->open((project / "Project-Mails" / "Project-Account.sqlite").c_str(), &db), SQLITE_OK);
    MailStoreConnection connection(*sqlite, db);
    // Twelve columns, with raw_message left out; opening the project store has to add it as the
    // thirteenth.
    sql(connection,
        "CREATE TABLE outgoing (id INTEGER PRIMARY KEY AUTOINCREMENT, \"from\" TEXT NOT NULL DEFAULT '', "
        "\"to\" TEXT NOT NULL DEFAULT '', cc TEXT NOT NULL DEFAULT '', bcc TEXT NOT NULL DEFAULT '', "
        "subject TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '', html TEXT NOT NULL DEFAULT '', "
        "attachment_count INTEGER NOT NULL DEFAULT 0, success INTEGER NOT NULL DEFAULT 0, "
        "error TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL DEFAULT '2020-01-01 00:00:00')");
    // Looser than the present table: the texts may be NULL and date has no declared type, so a
    // number put there stays a number.
    sql(connection,
        "CREATE TABLE incoming (uid INTEGER PRIMARY KEY, message_id TEXT, subject TEXT, \"from\" TEXT, "
        "\"to\" TEXT, cc TEXT, date, body TEXT, html TEXT, raw_headers TEXT, raw_message TEXT, "
        "content_type TEXT, received_headers TEXT, attachment_count INTEGER, "
        "ai_prompt_processed INTEGER, generated_file TEXT, created_at TEXT)");
    sql(connection, "CREATE TABLE read_inbox (uid INTEGER PRIMARY KEY)");
    sql(connection, "CREATE TABLE read_outbox (id INTEGER PRIMARY KEY)");
    // The row holds a NULL cc and a numeric date, both of which the import has to turn into text.
    // Without the row the old store has sent mail alone, which the repeated import needs.
    if (withIncoming)
        sql(connection,
            "INSERT INTO incoming VALUES (21, '<a@x>', 'old subject', 'ada', 'bob', NULL, 2.5, 'b', '', "
            "'', '', 'text/plain', 'r1\nr2', 3, 1, 'made.code', '2020-01-01 00:00:00')");
    // Ids 5 and 9 leave gaps, so copied rows that are numbered afresh can't keep their old ids by
    // chance.
    sql(connection, "INSERT INTO outgoing (id, \"from\", subject, success) VALUES (5, 'ada', 'five', 1)");
    sql(connection, "INSERT INTO outgoing (id, \"from\", subject, success) VALUES (9, 'ada', 'nine', 0)");
    sql(connection, "INSERT INTO read_inbox VALUES (21)");
    sql(connection, "INSERT INTO read_outbox VALUES (5)");
    sql(connection, "INSERT INTO read_outbox VALUES (9)");
    sql(connection, "INSERT INTO read_outbox VALUES (77)");
}

TEST_F(MailStoreTest, OldStoreGetsItsMissingColumnOnce) {
    const fs::path project = home.path / "Project";
    writeOldStore(project, true);
    {
        // Opening the old store is what adds the column. The inner block closes this connection,
        // so the second opening starts from what was written to the file.
        std::optional<MailStoreConnection> old = MailStore::openProjectStore(project);
        ASSERT_TRUE(old);
        EXPECT_EQ(sql(*old, "SELECT COUNT(*) FROM pragma_table_info('outgoing') WHERE name = 'raw_message'"),
                  "1");
        // Two rows with empty texts join to a single bar. group_concat skips NULL, so NULL values
        // would have given "" here.
        EXPECT_EQ(sql(*old, "SELECT group_concat(raw_message, '|') FROM outgoing"), "|");
    }
    std::optional<MailStoreConnection> again = MailStore::openProjectStore(project);
    ASSERT_TRUE(again);
    // Twelve old columns and one new. SQLite refuses to add a column that exists, so the second
    // opening has to notice that the work is done.
    EXPECT_EQ(sql(*again, "SELECT COUNT(*) FROM pragma_table_info('outgoing')"), "13");
}

TEST_F(MailStoreTest, ImportMovesReadMarksWithTheirRows) {
    const fs::path project = home.path / "Project";
    writeOldStore(project, true);
    MailStoreConnection connection = open();
    // A sent mail already here, so the copied ones get ids that differ from their old ones.
    sql(connection, "INSERT INTO outgoing (subject) VALUES ('already here')");

    // The sent mail inserted above does not stop the import: received mail decides whether the
    // store counts as empty, and there is none yet.
    ASSERT_EQ(store.importProjectStoreIfEmpty(project), "");
    std::vector<MailMessage> inbox = wholeInbox(store);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].uid, 21);
    EXPECT_EQ(inbox[0].cc, "");
    EXPECT_EQ(inbox[0].date, "2.5");
    // The two type names are joined into one word: the date 2.5 arrived as text and the count
    // stayed an integer.
    EXPECT_EQ(sql(connection, "SELECT typeof(date) || typeof(attachment_count) FROM incoming"),
              "textinteger");
    EXPECT_EQ(inbox[0].receivedHeaders, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(sql(connection, "SELECT ai_prompt_processed || generated_file FROM incoming"), "1made.code");
    // A received mail gets the time of the import as created_at, while a sent mail below keeps its
    // old time.
    EXPECT_NE(sql(connection, "SELECT created_at FROM incoming"), "2020-01-01 00:00:00");

    std::vector<OutgoingMail> outbox = wholeOutbox(store);
    ASSERT_EQ(outbox.size(), 3u);
    // The copies keep their old order under the new ids, so nine, the later of the two, comes
    // first and the mail that was here before comes last.
    EXPECT_EQ(outbox[0].subject, "nine");
    EXPECT_EQ(outbox[1].subject, "five");
    EXPECT_EQ(outbox[1].createdAt, "2020-01-01 00:00:00");
    // The marks of 5 and 9 follow them to their new ids; the mark of 77, which had no row, is dropped.
    EXPECT_EQ(store.loadReadOutboxIDs(), (std::set<std::int64_t>{outbox[0].id, outbox[1].id}));
    EXPECT_EQ(store.loadReadInboxUIDs(), (std::set<std::int64_t>{21}));
    // The import copies; the project's own file stays where it is.
    EXPECT_TRUE(fs::exists(project / "Project-Mails" / "Project-Account.sqlite"));

    // A store with received mail imports nothing more, from this project or another.
    const fs::path other = home.path / "Other";
    writeOldStore(other, true);
    ASSERT_EQ(store.importProjectStoreIfEmpty(other), "");
    // A second import would have added the other project's two sent mails and made five.
    EXPECT_EQ(wholeOutbox(store).size(), 3u);
}

TEST_F(MailStoreTest, RepeatedImportAddsNothing) {
    const fs::path project = home.path / "Project";
    // With no received mail in the old store, this store still has none after the first import.
    // The second call must therefore recognise the copied sent mails by other means, or there
    // would be four.
    writeOldStore(project, false);
    ASSERT_EQ(store.importProjectStoreIfEmpty(project), "");
    ASSERT_EQ(store.importProjectStoreIfEmpty(project), "");
    EXPECT_TRUE(wholeInbox(store).empty());
    EXPECT_EQ(wholeOutbox(store).size(), 2u);
    // The marks of 5 and 9 came along; the one of 77 had no row.
    EXPECT_EQ(store.loadReadOutboxIDs().size(), 2u);
    // A project without an old store imports nothing and makes nothing.
    ASSERT_EQ(store.importProjectStoreIfEmpty(home.path / "Empty"), "");
    EXPECT_FALSE(fs::exists(home.path / "Empty" / "Project-Mails"));
}

TEST_F(MailStoreTest, SecondWriterWaitsAndIsNotLost) {
    MailStoreConnection holder = open();
    // IMMEDIATE takes the write lock at once, before the thread starts. A plain BEGIN would take
    // it at the first write.
    sql(holder, "BEGIN IMMEDIATE");
    sql(holder, "INSERT INTO incoming (uid, subject) VALUES (1, 'held')");

    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::string result;
    std::thread writer([&] {
        // The thread opens a connection of its own, because the lock stands between connections
        // and not between threads.
        MailStoreConnection connection = open();
        std::string error = MailStore::upsertIncoming(connection, {message(2, "waiting")});
        std::lock_guard lock(mutex);
        // The result is set under the lock and before the flag, so whoever sees done as true also
        // sees the result.
        result = error;
        done = true;
        changed.notify_all();
    });
    {
        // While the first writer holds the store, the second waits instead of failing at once.
        std::unique_lock lock(mutex);
        EXPECT_FALSE(changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return done; })) << result;
    }
    // Gives up the write lock, after which the waiting upsert can go through.
    sql(holder, "COMMIT");
    {
        std::unique_lock lock(mutex);
        // A ceiling against hanging, not an expected time; a finished writer ends the wait at
        // once.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
    }
    // The join comes before the unlocked read of the result and before the variables the thread
    // refers to go away.
    writer.join();
    EXPECT_EQ(result, "");
    EXPECT_EQ(wholeInbox(store).size(), 2u);
}

TEST_F(MailStoreTest, CorruptStoreReadsEmptyAndWritesFail) {
    fs::create_directories(store.storePath().parent_path());
    // 8192 bytes that lack the header of an SQLite file. The temporary stream is closed at the end
    // of the statement, so the bytes are on disk before the store reads them.
    std::ofstream(store.storePath(), std::ios::binary) << std::string(8192, 'x');
    // Reads have no way to report an error, so a broken store looks like an empty one; writes
    // return the error text.
    EXPECT_TRUE(wholeInbox(store).empty());
    EXPECT_TRUE(store.loadReadInboxUIDs().empty());
    EXPECT_NE(store.markInboxRead(1), "");
    std::string error;
    std::optional<MailStoreConnection> connection = store.openGlobalStore(&error);
    // Opening still succeeds here. A connection is no proof of a usable store, and callers have to
    // check the result of the write as well.
    ASSERT_TRUE(connection);
    EXPECT_NE(MailStore::upsertIncoming(*connection, {message(1, "lost?")}), "");
}

TEST_F(MailStoreTest, StoreThatCannotBeMadeGivesNothing) {
    // The per-user folder is a file: no folder, no store.
    std::ofstream(home.path / "Tolvarine IDE") << "not a folder";
    std::string error;
    EXPECT_FALSE(store.openGlobalStore(&error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(wholeInbox(store).empty());
    EXPECT_NE(store.markOutboxRead(1), "");
}

TEST_F(MailStoreTest, ReadOnlyStoreReadsButRefusesWrites) {
    // Permission bits do not stop the superuser, so the refusals expected below would not come.
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
    {
        MailStoreConnection connection = open();
        ASSERT_EQ(MailStore::upsertIncoming(connection, {message(1, "kept")}), "");
        // A WAL database needs companion files next to it even for reading. The mode is saved in
        // the file, so after this change the file can be read on its own.
        sql(connection, "PRAGMA journal_mode=DELETE");
    }
    // Done after the block has closed its writing connection. The folder keeps its own
    // permissions, so the cleanup can still delete the file.
    fs::permissions(store.storePath(), fs::perms::owner_read);
    EXPECT_EQ(wholeInbox(store).size(), 1u);
    EXPECT_NE(store.markInboxRead(1), "");
    std::optional<MailStoreConnection> connection = store.openGlobalStore();
    // As with the corrupt file, opening works and the refusal comes with the write.
    ASSERT_TRUE(connection);
    EXPECT_NE(MailStore::upsertIncoming(*connection, {message(2, "refused")}), "");
}

TEST(SenderColor, FollowsTheWholeFromText) {
    MailMessage a, b;
    // Two separate messages that share nothing but the sender text must get the same color.
    a.from = b.from = "Ada <ada@example.org>";
    EXPECT_EQ(senderColor(a), senderColor(b));
    // Checks the upper end of the range, with Red as the highest value of the enum.
    EXPECT_LE(int(senderColor(a)), int(SenderColor::Red));
}

} // namespace
