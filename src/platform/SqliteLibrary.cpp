#include "platform/SqliteLibrary.h"

#include "platform/SharedLibrary.h"

namespace tolvarine {

namespace {

const SqliteLibrary* load() {
    // The soname of the library the header belongs to; it stays loaded for the life of the process.
    void* handle = openSharedLibrary("libsqlite3.so.0");
    if (!handle) return nullptr;
    static SqliteLibrary library;
    const bool complete = true TOLVARINE_SQLITE_FUNCTIONS(TOLVARINE_RESOLVE_FUNCTION);
    return complete ? &library : nullptr;
}

} // namespace

const SqliteLibrary* sqliteLibrary() {
    static const SqliteLibrary* const library = load();
    return library;
}

} // namespace tolvarine
