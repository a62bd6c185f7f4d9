/*
 * Computes SHA-2 digests and HMACs with one-shot OpenSSL calls from the table cryptoLibrary()
 * returns. Each function sizes its output buffer, passes non-null pointers even for empty input
 * and turns a missing library or a failed call into a std::runtime_error, so callers receive plain
 * values with no error to check.
 */
#include "platform/Digest.h"

#include "platform/OpenSslError.h"
#include "platform/OpenSslLibrary.h"

#include <stdexcept>

namespace tolvarine {

namespace {

const EVP_MD* messageDigest(const CryptoLibrary& crypto, DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::Sha256:
        return crypto.sha256();
    case DigestAlgorithm::Sha384:
        return crypto.sha384();
    case DigestAlgorithm::Sha512:
        return crypto.sha512();
    }
    // Reached only by a value outside the enumeration; digestSize() falls back to SHA-256's 32
    // bytes as well, so buffer and hash still agree.
    return crypto.sha256();
}

// OpenSSL treats a null pointer as "no data" only in some entry points; an empty span may hold one.
const unsigned char* dataPointer(std::span<const std::uint8_t> data) {
    // Gives empty input a valid address; with a length of 0 the byte is not read.
    static const unsigned char kEmpty = 0;
    return data.empty() ? &kEmpty : data.data();
}

// Hashing only fails when OpenSSL cannot allocate its context: nothing a caller could handle.
[[noreturn]] void digestFailed(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + takeOpenSslError("internal failure"));
}

// Nor can a caller do anything about a missing library; it fails the same way.
const CryptoLibrary& crypto(const char* what) {
    const CryptoLibrary* library = cryptoLibrary();
    if (!library) throw std::runtime_error(std::string(what) + ": " + kCryptoLibraryMissing);
    return *library;
}

} // namespace

std::size_t digestSize(DigestAlgorithm algorithm) {
    switch (algorithm) {
    case DigestAlgorithm::Sha256:
        return 32;
    case DigestAlgorithm::Sha384:
        return 48;
    case DigestAlgorithm::Sha512:
        return 64;
    }
    return 32;
}

Bytes digest(DigestAlgorithm algorithm, std::span<const std::uint8_t> data) {
    const CryptoLibrary& library = crypto("digest");
    // OpenSSL writes the whole hash without being told the buffer's size, so this must be the full
    // digest length.
    Bytes out(digestSize(algorithm));
    unsigned int length = 0;
    if (library.digest(dataPointer(data), data.size(), out.data(), &length, messageDigest(library, algorithm),
                       nullptr) != 1)
        digestFailed("digest");
    out.resize(length);
    return out;
}

std::array<std::uint8_t, 32> sha256Digest(std::span<const std::uint8_t> data) {
    const CryptoLibrary& library = crypto("SHA-256");
    std::array<std::uint8_t, 32> out{};
    unsigned int length = 0;
    if (library.digest(dataPointer(data), data.size(), out.data(), &length, library.sha256(), nullptr) != 1)
        digestFailed("SHA-256");
    return out;
}

Bytes hmac(DigestAlgorithm algorithm, std::span<const std::uint8_t> key,
           std::span<const std::uint8_t> message) {
    // Room for the longest digest OpenSSL has; the resize below cuts it to the length written,
    // such as 48 bytes for SHA-384.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // OpenSSL takes the key length as an int, so a longer key would be narrowed to a wrong length
    // by the cast below.
    if (key.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("HMAC key too long");
    const CryptoLibrary& library = crypto("HMAC");
    // Returns a pointer, null on failure, unlike the digest call with its status of 1.
    if (!library.hmac(messageDigest(library, algorithm), dataPointer(key), static_cast<int>(key.size()),
                      dataPointer(message), message.size(), out.data(), &length))
        digestFailed("HMAC");
    out.resize(length);
    return out;
}

} // namespace tolvarine
