#include "platform/OpenSslLibrary.h"

#include <dlfcn.h>

namespace tolvarine {

namespace {

template <class Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

#define TOLVARINE_RESOLVE(member, function) &&resolve(handle, #function, library.member)

// The sonames of the libraries the headers belong to; they stay loaded for the life of the process.
const CryptoLibrary* loadCrypto() {
    void* handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static CryptoLibrary library;
    const bool complete = true TOLVARINE_CRYPTO_FUNCTIONS(TOLVARINE_RESOLVE);
    return complete ? &library : nullptr;
}

const TlsLibrary* loadTls() {
    const CryptoLibrary* crypto = cryptoLibrary();
    if (!crypto) return nullptr;
    void* handle = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static TlsLibrary library;
    library.crypto = crypto;
    const bool complete = true TOLVARINE_TLS_FUNCTIONS(TOLVARINE_RESOLVE);
    return complete ? &library : nullptr;
}

#undef TOLVARINE_RESOLVE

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
