// Database: SQLite databases in files or in memory, reached through "DatabaseConnection" objects whose
// methods run SQL with positional parameters. Parameters are always bound, never written into the SQL.
// Failures throw runtime errors (argument errors for a missing SQL text).
#include "language/values/UnicodeText.h"
#include "platform/SqliteLibrary.h"
#include "platform/Utf8.h"
#include "stdlib/core/ModuleSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tolvarine {

namespace {

// The native state behind one connection object.
struct SQLiteWrapper {
    SQLiteWrapper(const SqliteLibrary& sqlite, sqlite3* db, std::string path,
                  std::shared_ptr<std::atomic<bool>> stop)
        : sqlite(sqlite), db(db), path(std::move(path)), stop(std::move(stop)) {}
    SQLiteWrapper(const SQLiteWrapper&) = delete;
    SQLiteWrapper& operator=(const SQLiteWrapper&) = delete;
    ~SQLiteWrapper() {
        if (!isClosed) closeHandle();
    }
    // The kept statements go first: the handle does not close while any is open.
    void closeHandle() {
        for (auto& [sql, statement] : kept)
            sqlite.finalize(statement);
        kept.clear();
        sqlite.close(db);
        isClosed = true;
    }

    // The library that opened the handle: every call on it goes there.
    const SqliteLibrary& sqlite;
    sqlite3* const db;
    const std::string path;
    bool isClosed = false;
    // The connection object while it lives, so that Close can mark it closed; cleared when it ends.
    TolvarineInstance* owner = nullptr;
    // The run's stop flag: waits for a locked database and long statements give up when it is set.
    const std::shared_ptr<std::atomic<bool>> stop;
    // When the wait for the present lock began.
    std::chrono::steady_clock::time_point busySince;
    // The statements Query and Scalar compiled last, by their text, reset and without bindings: a query
    // run in a loop is compiled once (compiling cost more than running a query of one row).
    std::vector<std::pair<std::string, sqlite3_stmt*>> kept;
};

using Connection = std::shared_ptr<SQLiteWrapper>;

// Another connection (another run, another program) may hold the database locked for a moment: a statement
// waits this long for it, by the clock (the steps themselves take longer than they sleep), before
// "database is locked".
constexpr std::chrono::milliseconds kBusyWait{5000};
constexpr std::chrono::milliseconds kBusyStep{10};
// Virtual machine steps between two looks at the stop flag.
constexpr int kStopCheckSteps = 10000;

int waitWhileBusy(void* data, int attempts) {
    SQLiteWrapper& wrapper = *static_cast<SQLiteWrapper*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0) wrapper.busySince = now;
    if (now - wrapper.busySince >= kBusyWait || wrapper.stop->load()) return 0;
    std::this_thread::sleep_for(kBusyStep);
    return 1;
}

int interruptWhenStopped(void* data) {
    return static_cast<const SQLiteWrapper*>(data)->stop->load() ? 1 : 0;
}

// A statement the run's stop interrupted ends the run as stopped, not as failed.
[[noreturn]] void failWith(const char* prefix, const SQLiteWrapper& wrapper) {
    if (wrapper.stop->load()) throw TolvarineError::debugStopSignal();
    throw TolvarineError::runtimeError(prefix + std::string(wrapper.sqlite.errmsg(wrapper.db)), 0);
}

// After Close the handle is gone; every method but Close refuses to go on.
SQLiteWrapper& openConnection(const Connection& connection) {
    if (connection->isClosed) throw TolvarineError::runtimeError("Database connection is closed", 0);
    return *connection;
}

class PreparedStatement {
public:
    explicit PreparedStatement(const SQLiteWrapper& wrapper) : sqlite(wrapper.sqlite) {}
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement() { sqlite.finalize(statement); }
    sqlite3_stmt* get() const { return statement; }
    sqlite3_stmt** out() { return &statement; }

private:
    const SqliteLibrary& sqlite;
    sqlite3_stmt* statement = nullptr;
};

// Compiles the next statement of `sql`, moving `sql` past it; no statement when only blanks, comments or
// semicolons remain.
void prepareNext(SQLiteWrapper& wrapper, const char*& sql, PreparedStatement& statement) {
    const char* tail = nullptr;
    if (wrapper.sqlite.prepareV2(wrapper.db, sql, -1, statement.out(), &tail) != SQLITE_OK)
        failWith("SQL error: ", wrapper);
    // Without progress the rest holds no statement.
    sql = tail && (tail != sql || statement.get()) ? tail : sql + std::char_traits<char>::length(sql);
}

void prepareFirst(SQLiteWrapper& wrapper, const char* sql, PreparedStatement& statement) {
    while (*sql && !statement.get())
        prepareNext(wrapper, sql, statement);
}

// Binds values from `args` (starting at `first`) to the statement's positions 1, 2, ...; values beyond
// its parameters are left for the next statement, parameters without a value stay NULL.
std::size_t bindParameters(SQLiteWrapper& wrapper, sqlite3_stmt* statement, Arguments args,
                           std::size_t first) {
    const SqliteLibrary& sqlite = wrapper.sqlite;
    const int count = sqlite.bindParameterCount(statement);
    for (int position = 1; position <= count && first + std::size_t(position) - 1 < args.size(); ++position) {
        const TolvarineValue& value = args[first + std::size_t(position) - 1];
        int rc = SQLITE_OK;
        switch (value.type()) {
        case ValueType::Integer:
            rc = sqlite.bindInt64(statement, position, value.integerValue());
            break;
        case ValueType::Double:
            rc = sqlite.bindDouble(statement, position, value.doubleValue());
            break;
        case ValueType::Boolean:
            rc = sqlite.bindInt(statement, position, value.booleanValue() ? 1 : 0);
            break;
        case ValueType::Null:
            rc = sqlite.bindNull(statement, position);
            break;
        default: {
            const std::string text = value.description();
            rc = sqlite.bindText64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
        }
        }
        // A value SQLite cannot take must not silently become NULL in the database.
        if (rc != SQLITE_OK) failWith("SQL error: ", wrapper);
    }
    return first + std::size_t(count);
}

TolvarineValue columnValue(const SqliteLibrary& sqlite, sqlite3_stmt* statement, int column) {
    switch (sqlite.columnType(statement, column)) {
    case SQLITE_INTEGER:
        return TolvarineValue::makeInteger(sqlite.columnInt64(statement, column));
    case SQLITE_FLOAT:
        return TolvarineValue::makeDouble(sqlite.columnDouble(statement, column));
    case SQLITE_TEXT: {
        // Read with its length: a text may hold NUL characters. SQLite hands back whatever bytes were stored
        // (a cast blob, another program's Latin-1), which are read as outside text is: U+FFFD for each
        // sequence that is not UTF-8.
        const unsigned char* text = sqlite.columnText(statement, column);
        if (!text) return TolvarineValue();
        const int length = sqlite.columnBytes(statement, column);
        const std::string_view bytes(reinterpret_cast<const char*>(text), std::size_t(length));
        return TolvarineValue::makeText(isValidUtf8(bytes) ? std::string(bytes)
                                                           : replacingInvalidUtf8(bytes));
    }
    case SQLITE_BLOB:
        return TolvarineValue::makeText("[BLOB]");
    default:
        return {};
    }
}

// The first statement of `sql`, taken from the connection's kept ones or compiled; given back, reset and
// without its bindings, when the call is done with it (also when it failed).
class KeptStatement {
public:
    KeptStatement(SQLiteWrapper& wrapper, const std::string& sql) : wrapper_(wrapper), sql_(sql) {
        auto found = std::find_if(wrapper.kept.begin(), wrapper.kept.end(),
                                  [&](const auto& entry) { return entry.first == sql; });
        if (found != wrapper.kept.end()) {
            statement_ = found->second;
            reused_ = true;
            wrapper.kept.erase(found);
            return;
        }
        compile();
    }
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;
    ~KeptStatement() {
        if (!statement_) return;
        const SqliteLibrary& sqlite = wrapper_.sqlite;
        sqlite.reset(statement_);
        sqlite.clearBindings(statement_);
        if (wrapper_.isClosed) {
            sqlite.finalize(statement_);
            return;
        }
        if (wrapper_.kept.size() == kKept) {
            sqlite.finalize(wrapper_.kept.front().second);
            wrapper_.kept.erase(wrapper_.kept.begin());
        }
        wrapper_.kept.emplace_back(sql_, statement_);
    }
    sqlite3_stmt* get() const { return statement_; }

    // The first step of the statement with its parameters bound. A kept statement that fails there is
    // compiled afresh and stepped once more, so that a query whose table has gone fails as when it is
    // compiled (with the compiler's message), and one whose tables changed sees them as they are.
    int firstStep(Arguments args, std::size_t first) {
        bindParameters(wrapper_, statement_, args, first);
        const int rc = wrapper_.sqlite.step(statement_);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE || !reused_) return rc;
        wrapper_.sqlite.finalize(statement_);
        statement_ = nullptr;
        compile();
        if (!statement_) return SQLITE_DONE;
        bindParameters(wrapper_, statement_, args, first);
        return wrapper_.sqlite.step(statement_);
    }

private:
    void compile() {
        PreparedStatement compiled(wrapper_);
        prepareFirst(wrapper_, sql_.c_str(), compiled);
        std::swap(statement_, *compiled.out());
        reused_ = false;
    }

    static constexpr std::size_t kKept = 16;
    SQLiteWrapper& wrapper_;
    const std::string& sql_;
    sqlite3_stmt* statement_ = nullptr;
    bool reused_ = false;
};

void requireSql(Arguments args, const char* method) {
    if (args.empty())
        throw TolvarineError::argumentError(std::string(method) + " expects at least 1 argument (SQL)", 0);
}

// Every statement of the text runs, in order; the first failure stops the rest and is reported.
TolvarineValue execute(const Connection& connection, Arguments args) {
    SQLiteWrapper& wrapper = openConnection(connection);
    requireSql(args, "Execute");
    const std::string sql = args[0].description();
    const char* rest = sql.c_str();
    std::size_t nextValue = 1;
    while (*rest) {
        PreparedStatement statement(wrapper);
        prepareNext(wrapper, rest, statement);
        if (!statement.get()) continue;
        nextValue = bindParameters(wrapper, statement.get(), args, nextValue);
        const int rc = wrapper.sqlite.step(statement.get());
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) failWith("SQL execution error: ", wrapper);
    }
    return TolvarineValue::makeBoolean(true);
}

TolvarineValue query(const Connection& connection, Arguments args) {
    SQLiteWrapper& wrapper = openConnection(connection);
    requireSql(args, "Query");
    const std::string sql = args[0].description();
    KeptStatement statement(wrapper, sql);
    std::vector<TolvarineValue> rows;
    if (!statement.get()) return TolvarineValue::makeArray();
    int rc = statement.firstStep(args, 1);
    // The columns are read once the statement has stepped: a kept one may have been compiled again.
    const SqliteLibrary& sqlite = wrapper.sqlite;
    const int columns = statement.get() ? sqlite.columnCount(statement.get()) : 0;
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite.columnName(statement.get(), i);
        names.push_back(name ? replacingInvalidUtf8(name) : "col" + std::to_string(i));
    }
    for (; rc == SQLITE_ROW; rc = sqlite.step(statement.get())) {
        InstanceRef row = TolvarineInstance::make("Row");
        for (int i = 0; i < columns; ++i)
            row->properties.set(names[std::size_t(i)], columnValue(sqlite, statement.get(), i));
        rows.push_back(TolvarineValue::makeObject(std::move(row)));
    }
    if (rc != SQLITE_DONE) failWith("SQL execution error: ", wrapper);
    return TolvarineValue::makeArray(std::move(rows));
}

TolvarineValue scalar(SQLiteWrapper& wrapper, const std::string& sql, Arguments parameters) {
    KeptStatement statement(wrapper, sql);
    if (!statement.get()) return {};
    const int rc = statement.firstStep(parameters, 0);
    if (rc == SQLITE_ROW) return columnValue(wrapper.sqlite, statement.get(), 0);
    if (rc != SQLITE_DONE) failWith("SQL execution error: ", wrapper);
    return {};
}

TolvarineValue scalar(const Connection& connection, Arguments args) {
    SQLiteWrapper& wrapper = openConnection(connection);
    requireSql(args, "Scalar");
    return scalar(wrapper, args[0].description(), args.subspan(1));
}

TolvarineValue tableExists(const Connection& connection, Arguments args) {
    SQLiteWrapper& wrapper = openConnection(connection);
    const TolvarineValue name = TolvarineValue::makeText(args[0].description());
    TolvarineValue count = scalar(wrapper, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?",
                                  Arguments(&name, 1));
    return TolvarineValue::makeBoolean(count.isInteger() && count.integerValue() > 0);
}

TolvarineValue close(const Connection& connection) {
    if (!connection->isClosed) connection->closeHandle();
    if (connection->owner) connection->owner->properties.set("IsOpen", TolvarineValue::makeBoolean(false));
    return {};
}

// Every connection the run opened. Those still open close when the run ends, whatever the program still
// holds, so that the database file is free for the next run at once.
struct OpenDatabases final : RunSlot {
    static constexpr RunSlotKind kKind = RunSlotKind::databases;
    std::vector<std::weak_ptr<SQLiteWrapper>> connections;
    std::size_t pruneAt = 64;

    void add(const Connection& connection) {
        // A program that opens connections in a loop lets most of them go: forget those now and then.
        if (connections.size() >= pruneAt) {
            std::erase_if(connections, [](const std::weak_ptr<SQLiteWrapper>& c) { return c.expired(); });
            pruneAt = std::max<std::size_t>(64, 2 * connections.size());
        }
        connections.push_back(connection);
    }
    void tearDown() override {
        for (const std::weak_ptr<SQLiteWrapper>& held : connections)
            if (Connection connection = held.lock()) close(connection);
        connections.clear();
    }
};

TolvarineValue makeConnectionObject(const SqliteLibrary& sqlite, sqlite3* db, std::string path,
                                    Interpreter& interpreter) {
    Connection c = std::make_shared<SQLiteWrapper>(sqlite, db, std::move(path), interpreter.stopFlag());
    interpreter.runState().slot<OpenDatabases>().add(c);
    sqlite.busyHandler(db, waitWhileBusy, c.get());
    sqlite.progressHandler(db, kStopCheckSteps, interruptWhenStopped, c.get());

    InstanceRef object = TolvarineInstance::make("DatabaseConnection");
    object->properties.set("Path", TolvarineValue::makeText(c->path));
    object->properties.set("IsOpen", TolvarineValue::makeBoolean(true));
    object->addMethod("Execute", "Execute", -1,
                      [c](Arguments args, Interpreter&) { return execute(c, args); });
    object->addMethod("Query", "Query", -1, [c](Arguments args, Interpreter&) { return query(c, args); });
    object->addMethod("Scalar", "Scalar", -1, [c](Arguments args, Interpreter&) { return scalar(c, args); });
    object->addMethod("Close", "Close", 0, [c](Arguments, Interpreter&) { return close(c); });
    object->addMethod("TableExists", "TableExists", 1,
                      [c](Arguments args, Interpreter&) { return tableExists(c, args); });
    object->addMethod("LastInsertId", "LastInsertId", 0, [c](Arguments, Interpreter&) {
        const SQLiteWrapper& wrapper = openConnection(c);
        return TolvarineValue::makeInteger(wrapper.sqlite.lastInsertRowid(wrapper.db));
    });
    object->addMethod("Changes", "Changes", 0, [c](Arguments, Interpreter&) {
        const SQLiteWrapper& wrapper = openConnection(c);
        return TolvarineValue::makeInteger(wrapper.sqlite.changes(wrapper.db));
    });
    // Assignments to Path and IsOpen change only the property.
    c->owner = object.get();
    whenInstanceEnds(*object, [c] { c->owner = nullptr; });
    return TolvarineValue::makeObject(std::move(object));
}

TolvarineValue open(Arguments args, Interpreter& interpreter) {
    std::string path = expandHomeFolder(args[0].description());
    // The names SQLite gives a meaning of its own stay as they are; files resolve like every program path.
    if (!path.empty() && path != ":memory:") path = resolveProgramPath(interpreter, path).string();
    const SqliteLibrary* sqlite = sqliteLibrary();
    if (!sqlite)
        throw TolvarineError::runtimeError(std::string("Database.Open failed: ") + kSqliteLibraryMissing, 0);
    sqlite3* db = nullptr;
    if (sqlite->open(path.c_str(), &db) == SQLITE_OK && db)
        return makeConnectionObject(*sqlite, db, std::move(path), interpreter);
    std::string message = db ? sqlite->errmsg(db) : "Unknown error";
    sqlite->close(db);
    throw TolvarineError::runtimeError("Database.Open failed: " + message, 0);
}

TolvarineValue inMemory(Arguments, Interpreter& interpreter) {
    const SqliteLibrary* sqlite = sqliteLibrary();
    if (!sqlite)
        throw TolvarineError::runtimeError(
            std::string("Could not create in-memory database: ") + kSqliteLibraryMissing, 0);
    sqlite3* db = nullptr;
    if (sqlite->open(":memory:", &db) == SQLITE_OK && db)
        return makeConnectionObject(*sqlite, db, ":memory:", interpreter);
    sqlite->close(db);
    throw TolvarineError::runtimeError("Could not create in-memory database", 0);
}

const ModuleFunction kDatabaseFunctions[] = {
    {"Open", 1, open},         // (path): a connection to the database file, made when missing
    {"InMemory", 0, inMemory}, // (): a connection to a new empty database in memory
};

} // namespace

void registerDatabaseModule(Interpreter& interpreter) {
    bindModule(interpreter, "Database", makeModuleObject("Database", kDatabaseFunctions));
}

} // namespace tolvarine
