#include "platform/Random.h"

#include "platform/OpenSslError.h"
#include "platform/OpenSslLibrary.h"

#include <algorithm>
#include <climits>

namespace tolvarine {

Result<Bytes> secureRandomBytes(std::size_t count) {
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
