#include "platform/OpenSslError.h"

#include <openssl/err.h>

namespace tolvarine {

std::string takeOpenSslError(const char* fallback) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace tolvarine
