#include "platform/Random.h"

#include "platform/OpenSslError.h"
#include "platform/OpenSslLibrary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <sys/random.h>

namespace tolvarine {

namespace {

// Up to this many bytes the kernel's generator answers whole, uninterrupted by signals, and sooner
// than OpenSSL's: a system call (about 0.6 µs for 16 bytes) against the library's generator set up anew
// at every call (about 2.5 µs). Larger requests cost the kernel more a byte than they cost the library.
constexpr std::size_t kKernelRequestBytes = 256;

// Short requests from getrandom(2), as CPython's os.urandom reads them: it waits only until the system
// has gathered its first seed and keeps nothing in this process.
Result<Bytes> kernelRandomBytes(std::size_t count) {
    Bytes bytes(count);
    for (;;) {
        const ssize_t got = ::getrandom(bytes.data(), count, 0);
        if (got == ssize_t(count)) return bytes;
        if (got < 0 && errno != EINTR)
            return platformError(std::string("secure random source failed: ") + std::strerror(errno));
    }
}

} // namespace

Result<Bytes> secureRandomBytes(std::size_t count) {
    if (count <= kKernelRequestBytes) return kernelRandomBytes(count);
    const CryptoLibrary* crypto = cryptoLibrary();
    if (!crypto) return platformError(std::string("secure random source failed: ") + kCryptoLibraryMissing);
    Bytes bytes(count);
    for (std::size_t done = 0; done < count;) {
        int piece = static_cast<int>(std::min<std::size_t>(count - done, INT_MAX));
        if (crypto->randBytes(bytes.data() + done, piece) != 1)
            return platformError("secure random source failed: " + takeOpenSslError("not seeded"));
        done += static_cast<std::size_t>(piece);
    }
    return bytes;
}

} // namespace tolvarine
