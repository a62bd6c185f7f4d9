#include "stdlib/core/SqliteLibrary.h"

#include <dlfcn.h>

namespace tolvarine {

namespace {

template <class Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const SqliteLibrary* load() {
    // The soname of the library the header belongs to; it stays loaded for the life of the process.
    void* handle = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static SqliteLibrary library;
#define TOLVARINE_RESOLVE(member, function) &&resolve(handle, #function, library.member)
    const bool complete = true TOLVARINE_SQLITE_FUNCTIONS(TOLVARINE_RESOLVE);
#undef TOLVARINE_RESOLVE
    return complete ? &library : nullptr;
}

} // namespace

const SqliteLibrary* sqliteLibrary() {
    static const SqliteLibrary* const library = load();
    return library;
}

} // namespace tolvarine
