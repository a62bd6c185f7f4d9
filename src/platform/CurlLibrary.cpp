/*
 * Opens libcurl at run time, fills a table with its functions and runs transfers through its multi
 * interface, so that a stop request is seen between short waits. A caller takes the table from
 * curlLibrary(), sets up an easy handle, with verifyPeer() for the certificate checks, and hands
 * both to runCurlTransfer(). The overload without a multi handle makes a temporary one and passes
 * it to the other, which does the work.
 */
#include "platform/CurlLibrary.h"

#include "platform/OpenSslLibrary.h"
#include "platform/SharedLibrary.h"

#include <memory>

namespace tolvarine {

namespace {

const CurlLibrary* load() {
    // The soname of the library the headers belong to; it stays loaded for the life of the process.
    void* handle = openSharedLibrary("libcurl.so.4");
    if (!handle) return nullptr;
    static CurlLibrary library;
    CurlLibrary& l = library;
    const bool complete =
        resolveFunction(handle, "curl_easy_init", l.easyInit) &&
        resolveFunction(handle, "curl_easy_cleanup", l.easyCleanup) &&
        resolveFunction(handle, "curl_easy_reset", l.easyReset) &&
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
    // Not part of the table, since it is called only here, and only once every other function has
    // been found.
    decltype(&curl_global_init) globalInit = nullptr;
    if (!complete || !resolveFunction(handle, "curl_global_init", globalInit) ||
        globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    return &library;
}

} // namespace

const CurlLibrary* curlLibrary() {
    // The initialiser runs once even when threads arrive together. A null result is kept too, so a
    // failed load is not tried again.
    static const CurlLibrary* const library = load();
    return library;
}

CURLcode runCurlTransfer(const CurlLibrary& library, CURL* curl, const std::function<bool()>& stopRequested,
                         bool& stopped) {
    std::unique_ptr<CURLM, CurlMultiDeleter> multi(library.multiInit());
    if (!multi) return CURLE_FAILED_INIT;
    return runCurlTransfer(library, multi.get(), curl, stopRequested, stopped);
}

CURLcode runCurlTransfer(const CurlLibrary& library, CURLM* multi, CURL* curl,
                         const std::function<bool()>& stopRequested, bool& stopped) {
    if (library.multiAddHandle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    // Stands as the result when a stop ends the loop.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    // Starts at 1 to enter the loop. The stop check comes first, so a request already pending ends
    // the transfer before any of it is performed.
    for (int running = 1; running;) {
        if (stopRequested && stopRequested()) {
            // Only ever set here, never cleared, so the caller has to pass it in as false.
            stopped = true;
            break;
        }
        if (library.multiPerform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running) {
            int queued = 0;
            // CURLM_OK above covers only the multi handle; how the transfer itself ended is in
            // this message. It has to be read before the handle is removed, because the message
            // does not survive that.
            CURLMsg* message = library.multiInfoRead(multi, &queued);
            result = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
        } else {
            library.multiPoll(multi, nullptr, 0, 50, nullptr);
        }
    }
    // Reached after success, failure and stop alike, so the caller can use or free both handles
    // afterwards.
    library.multiRemoveHandle(multi, curl);
    return result;
}

namespace {

// Adds the extra trusted certificates to the system's. The context is libcurl's, from the libssl it has
// loaded; ours is the same library.
CURLcode addTrustedCertificates(CURL*, void* context, void* file) {
    const TlsLibrary* tls = tlsLibrary();
    if (!tls) return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = tls->contextGetCertStore(static_cast<SSL_CTX*>(context));
    // Adds to the store and leaves the certificates already in it. A file that cannot be loaded
    // fails the connection.
    if (!store || tls->crypto->storeLoadFile(store, static_cast<const std::string*>(file)->c_str()) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

} // namespace

void verifyPeer(const CurlLibrary& library, CURL* curl, const std::string& certificateFile) {
    library.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    library.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!certificateFile.empty()) {
        // libcurl can keep a certificate store for later transfers; 0 turns that off, so the
        // additions made by the callback do not reach them.
        library.easySetopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        library.easySetopt(curl, CURLOPT_SSL_CTX_FUNCTION, addTrustedCertificates);
        // Passes the address of the string object, not of its text, to match the cast in the
        // callback.
        library.easySetopt(curl, CURLOPT_SSL_CTX_DATA, &certificateFile);
    }
}

} // namespace tolvarine
