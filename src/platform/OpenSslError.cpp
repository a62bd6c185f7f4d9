#include "platform/OpenSslError.h"

#include "platform/OpenSslLibrary.h"

namespace tolvarine {

std::string takeOpenSslError(const char* fallback) {
    // Without the library there is no queue: nothing has failed in it.
    const CryptoLibrary* crypto = cryptoLibrary();
    if (!crypto) return fallback;
    unsigned long code = crypto->errGetError();
    crypto->errClearError();
    if (code == 0) return fallback;
    char text[256];
    crypto->errErrorStringN(code, text, sizeof text);
    return text;
}

} // namespace tolvarine
