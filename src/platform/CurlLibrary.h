#pragma once
// libcurl, loaded on first use. It brings some thirty libraries of its own (TLS, Kerberos, LDAP, SSH,
// ...), and loading them at start-up would add several milliseconds to every program run, although
// few programs go online. The header is used for its types and constants only; every call goes through
// the functions found here. Below the library: the pieces every transfer shares (HTTP, mail, the
// assistant), so that stopping, certificates and handle ownership are decided once.

#include <curl/curl.h>

#include <functional>
#include <string>

namespace tolvarine {

struct CurlLibrary {
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_reset) easyReset;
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

// Owners of libcurl's handles, for use with std::unique_ptr. A handle exists only when the library was
// loaded. CURL and CURLM are both void to C++, so the multi handle has a deleter of its own.
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curlLibrary()->multiCleanup(multi); }
};
struct CurlDeleter {
    void operator()(CURL* curl) const { curlLibrary()->easyCleanup(curl); }
    void operator()(CURLU* url) const { curlLibrary()->urlCleanup(url); }
    void operator()(char* text) const { curlLibrary()->free(text); }
    void operator()(curl_slist* list) const { curlLibrary()->slistFreeAll(list); }
};

// Runs the transfer set up on `curl` on the calling thread, looking at `stopRequested` between waits of
// at most 50 ms; a stop ends it at once with `stopped` set (and CURLE_ABORTED_BY_CALLBACK).
CURLcode runCurlTransfer(const CurlLibrary& library, CURL* curl, const std::function<bool()>& stopRequested,
                         bool& stopped);
// The same on a multi handle the caller keeps, whose connections (and their logins) serve the next
// transfer of the same handle.
CURLcode runCurlTransfer(const CurlLibrary& library, CURLM* multi, CURL* curl,
                         const std::function<bool()>& stopRequested, bool& stopped);

// Verifies the peer's certificate and host name, trusting the system's certificates and, when
// `certificateFile` names one, the certificates in that file as well (for this transfer only). The text
// must outlive the transfer.
void verifyPeer(const CurlLibrary& library, CURL* curl, const std::string& certificateFile);

} // namespace tolvarine
