#pragma once
// SQLite, loaded when a program first opens a database. Its relocated pages would cost every program run
// about a quarter of a megabyte of memory, and few programs use a database. The header is used for its
// types and constants only; every call goes through the functions found here.

#include <sqlite3.h>

namespace tolvarine {

// The member and the exported function it is found as.
#define TOLVARINE_SQLITE_FUNCTIONS(X)                                                                        \
    X(open, sqlite3_open)                                                                                    \
    X(close, sqlite3_close)                                                                                  \
    X(errmsg, sqlite3_errmsg)                                                                                \
    X(busyHandler, sqlite3_busy_handler)                                                                     \
    X(busyTimeout, sqlite3_busy_timeout)                                                                     \
    X(progressHandler, sqlite3_progress_handler)                                                             \
    X(prepareV2, sqlite3_prepare_v2)                                                                         \
    X(finalize, sqlite3_finalize)                                                                            \
    X(step, sqlite3_step)                                                                                    \
    X(reset, sqlite3_reset)                                                                                  \
    X(clearBindings, sqlite3_clear_bindings)                                                                 \
    X(bindParameterCount, sqlite3_bind_parameter_count)                                                      \
    X(bindInt, sqlite3_bind_int)                                                                             \
    X(bindInt64, sqlite3_bind_int64)                                                                         \
    X(bindDouble, sqlite3_bind_double)                                                                       \
    X(bindNull, sqlite3_bind_null)                                                                           \
    X(bindText64, sqlite3_bind_text64)                                                                       \
    X(columnCount, sqlite3_column_count)                                                                     \
    X(columnName, sqlite3_column_name)                                                                       \
    X(columnType, sqlite3_column_type)                                                                       \
    X(columnInt64, sqlite3_column_int64)                                                                     \
    X(columnDouble, sqlite3_column_double)                                                                   \
    X(columnText, sqlite3_column_text)                                                                       \
    X(columnBytes, sqlite3_column_bytes)                                                                     \
    X(lastInsertRowid, sqlite3_last_insert_rowid)                                                            \
    X(changes, sqlite3_changes)

struct SqliteLibrary {
#define TOLVARINE_SQLITE_MEMBER(member, function) decltype(&function) member;
    TOLVARINE_SQLITE_FUNCTIONS(TOLVARINE_SQLITE_MEMBER)
#undef TOLVARINE_SQLITE_MEMBER
};

// What a caller reports when the library is missing or lacks a function.
inline constexpr const char* kSqliteLibraryMissing = "SQLite's libsqlite3.so.0 could not be loaded";

// The library, loaded once per process (any thread); nullptr when it cannot be loaded or lacks a
// function.
const SqliteLibrary* sqliteLibrary();

} // namespace tolvarine
