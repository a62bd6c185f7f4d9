/*
 * Loads libcurl at run time and offers its functions as a table of pointers, so the program can
 * start on a system without the library. The first call to curlLibrary runs load, which opens the
 * library, resolves every entry and initialises libcurl; later calls return the same result.
 * Callers must check for null before using the table.
 */
#include "stdlib/core/CurlLibrary.h"

#include "platform/SharedLibrary.h"

namespace tolvarine {

namespace {

const CurlLibrary* load() {
    // The soname of the library the headers belong to; it stays loaded for the life of the process.
    void* handle = openSharedLibrary("libcurl.so.4");
    if (!handle) return nullptr;
    static CurlLibrary library;
    CurlLibrary& l = library;
    // The chain stops at the first name that can't be resolved. A partly filled table never leaves
    // this function, so callers needn't test single pointers.
    const bool complete =
        resolveFunction(handle, "curl_easy_init", l.easyInit) &&
        resolveFunction(handle, "curl_easy_cleanup", l.easyCleanup) &&
        resolveFunction(handle, "curl_easy_setopt", l.easySetopt) &&
        resolveFunction(handle, "curl_easy_getinfo", l.easyGetinfo) && resolveFunction(handle, "curl_free", l.free) &&
        resolveFunction(handle, "curl_easy_strerror", l.easyStrerror) &&
        resolveFunction(handle, "curl_slist_append", l.slistAppend) &&
        resolveFunction(handle, "curl_slist_free_all", l.slistFreeAll) && resolveFunction(handle, "curl_url", l.url) &&
        resolveFunction(handle, "curl_url_cleanup", l.urlCleanup) && resolveFunction(handle, "curl_url_set", l.urlSet) &&
        resolveFunction(handle, "curl_url_get", l.urlGet) && resolveFunction(handle, "curl_multi_init", l.multiInit) &&
        resolveFunction(handle, "curl_multi_cleanup", l.multiCleanup) &&
        resolveFunction(handle, "curl_multi_add_handle", l.multiAddHandle) &&
        resolveFunction(handle, "curl_multi_remove_handle", l.multiRemoveHandle) &&
        resolveFunction(handle, "curl_multi_perform", l.multiPerform) &&
        resolveFunction(handle, "curl_multi_poll", l.multiPoll) &&
        resolveFunction(handle, "curl_multi_info_read", l.multiInfoRead);
    // Kept out of the table because it is needed only here. It must succeed before any other
    // libcurl function is used.
    decltype(&curl_global_init) globalInit = nullptr;
    if (!complete || !resolveFunction(handle, "curl_global_init", globalInit) ||
        globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &library;
}

} // namespace

const CurlLibrary* curlLibrary() {
    // Initialisation of a local static runs once even when threads race to it. A null result is
    // kept too, so a failed load isn't retried.
    static const CurlLibrary* const library = load();
    return library;
}

} // namespace tolvarine
