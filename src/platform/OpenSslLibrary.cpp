#include "platform/OpenSslLibrary.h"

#include "platform/SharedLibrary.h"

namespace tolvarine {

namespace {

// The sonames of the libraries the headers belong to; they stay loaded for the life of the process.
const CryptoLibrary* loadCrypto() {
    void* handle = openSharedLibrary("libcrypto.so.3");
    if (!handle) return nullptr;
    static CryptoLibrary library;
    const bool complete = true TOLVARINE_CRYPTO_FUNCTIONS(TOLVARINE_RESOLVE_FUNCTION);
    return complete ? &library : nullptr;
}

const TlsLibrary* loadTls() {
    const CryptoLibrary* crypto = cryptoLibrary();
    if (!crypto) return nullptr;
    void* handle = openSharedLibrary("libssl.so.3");
    if (!handle) return nullptr;
    static TlsLibrary library;
    library.crypto = crypto;
    const bool complete = true TOLVARINE_TLS_FUNCTIONS(TOLVARINE_RESOLVE_FUNCTION);
    return complete ? &library : nullptr;
}

} // namespace

const CryptoLibrary* cryptoLibrary() {
    static const CryptoLibrary* const library = loadCrypto();
    return library;
}

const TlsLibrary* tlsLibrary() {
    static const TlsLibrary* const library = loadTls();
    return library;
}

} // namespace tolvarine
