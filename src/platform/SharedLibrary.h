#pragma once
// C libraries loaded on first use (OpenSSL, SQLite, libcurl): each is opened by its soname and its
// functions found by name, each into a pointer of the function's own type from the library's header.

#include <dlfcn.h>

namespace tolvarine {

// Opens a library for the life of the process (it is never closed); nullptr when it is missing.
inline void* openSharedLibrary(const char* soname) {
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// Finds `name` in an opened library; false when the library lacks it.
template <class Function> bool resolveFunction(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// One `&& resolveFunction(...)` for a row (member, function) of a library's function list, for a
// `handle` and a `library` in scope: `true LIST(TOLVARINE_RESOLVE_FUNCTION)` is whether all were found.
#define TOLVARINE_RESOLVE_FUNCTION(member, function) &&resolveFunction(handle, #function, library.member)

} // namespace tolvarine
