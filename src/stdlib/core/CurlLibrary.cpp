#include "stdlib/core/CurlLibrary.h"

#include <dlfcn.h>

namespace tolvarine {

namespace {

template <class Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

const CurlLibrary* load() {
    // The soname of the library the headers belong to; it stays loaded for the life of the process.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static CurlLibrary library;
    CurlLibrary& l = library;
    const bool complete =
        resolve(handle, "curl_easy_init", l.easyInit) &&
        resolve(handle, "curl_easy_cleanup", l.easyCleanup) &&
        resolve(handle, "curl_easy_setopt", l.easySetopt) &&
        resolve(handle, "curl_easy_getinfo", l.easyGetinfo) && resolve(handle, "curl_free", l.free) &&
        resolve(handle, "curl_easy_strerror", l.easyStrerror) &&
        resolve(handle, "curl_slist_append", l.slistAppend) &&
        resolve(handle, "curl_slist_free_all", l.slistFreeAll) && resolve(handle, "curl_url", l.url) &&
        resolve(handle, "curl_url_cleanup", l.urlCleanup) && resolve(handle, "curl_url_set", l.urlSet) &&
        resolve(handle, "curl_url_get", l.urlGet) && resolve(handle, "curl_multi_init", l.multiInit) &&
        resolve(handle, "curl_multi_cleanup", l.multiCleanup) &&
        resolve(handle, "curl_multi_add_handle", l.multiAddHandle) &&
        resolve(handle, "curl_multi_remove_handle", l.multiRemoveHandle) &&
        resolve(handle, "curl_multi_perform", l.multiPerform) &&
        resolve(handle, "curl_multi_poll", l.multiPoll) &&
        resolve(handle, "curl_multi_info_read", l.multiInfoRead);
    decltype(&curl_global_init) globalInit = nullptr;
    if (!complete || !resolve(handle, "curl_global_init", globalInit) ||
        globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &library;
}

} // namespace

const CurlLibrary* curlLibrary() {
    static const CurlLibrary* const library = load();
    return library;
}

} // namespace tolvarine
