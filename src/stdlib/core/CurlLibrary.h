#pragma once
// libcurl, loaded on first use. It brings some thirty libraries of its own (TLS, Kerberos, LDAP, SSH,
// ...), and loading them at start-up would add several milliseconds to every program run, although
// few programs go online. The header is used for its types and constants only; every call goes through
// the functions found here.

#include <curl/curl.h>

namespace tolvarine {

struct CurlLibrary {
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_free) free;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFreeAll;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) urlCleanup;
    decltype(&curl_url_set) urlSet;
    decltype(&curl_url_get) urlGet;
    decltype(&curl_multi_init) multiInit;
    decltype(&curl_multi_cleanup) multiCleanup;
    decltype(&curl_multi_add_handle) multiAddHandle;
    decltype(&curl_multi_remove_handle) multiRemoveHandle;
    decltype(&curl_multi_perform) multiPerform;
    decltype(&curl_multi_poll) multiPoll;
    decltype(&curl_multi_info_read) multiInfoRead;
};

// The library, loaded and initialised once per process (any thread); nullptr when it cannot be
// loaded or lacks a function, which callers treat as a failed transfer.
const CurlLibrary* curlLibrary();

} // namespace tolvarine
