/*
 * Seals and opens authenticated boxes with AES-256-GCM or ChaCha20-Poly1305, through the OpenSSL
 * functions loaded at run time. A box is the nonce, the ciphertext and the tag in that order, and
 * the ciphertext is exactly as long as the plaintext. sealBox draws a random nonce and hands over
 * to sealBoxWithNonce; openBox and openBoxInPlace share openInto and differ in where the plaintext
 * lands. Failures return as errors that start with the cipher's name.
 */
#include "platform/SealedBox.h"

#include "platform/OpenSslError.h"
#include "platform/OpenSslLibrary.h"
#include "platform/Random.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>

namespace tolvarine {

namespace {

// A context exists only when the library was loaded.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { cryptoLibrary()->cipherContextFree(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

const EVP_CIPHER* evpCipher(const CryptoLibrary& crypto, SealCipher cipher) {
    return cipher == SealCipher::AesGcm ? crypto.aes256Gcm() : crypto.chacha20Poly1305();
}

const char* cipherName(SealCipher cipher) {
    return cipher == SealCipher::AesGcm ? "AES-GCM" : "ChaCha20-Poly1305";
}

PlatformError failure(SealCipher cipher, const std::string& what) {
    return platformError(std::string(cipherName(cipher)) + ": " + what);
}

// Reads and clears the thread's OpenSSL error queue, so call it straight after the failing step,
// before another OpenSSL call on this thread.
PlatformError openSslFailure(SealCipher cipher, const char* step) {
    return failure(cipher, std::string(step) + " failed: " + takeOpenSslError("no detail"));
}

// EVP update calls take int lengths; packages may come close to that, so feed large inputs in pieces.
// Each piece is whole cipher blocks, which decrypting in place needs.
bool update(const CryptoLibrary& crypto, EVP_CIPHER_CTX* context, bool encrypt, const std::uint8_t* in,
            std::size_t size, std::uint8_t* out) {
    while (size > 0) {
        // INT_MAX / 2 is 1073741823, and clearing the low four bits gives 1073741808, a multiple
        // of 16, so only the last piece can end inside a block.
        int piece = static_cast<int>(std::min<std::size_t>(size, (INT_MAX / 2) & ~15));
        int written = 0;
        int ok = encrypt ? crypto.encryptUpdate(context, out, &written, in, piece)
                         : crypto.decryptUpdate(context, out, &written, in, piece);
        // Both ciphers give out one byte for each byte taken in; any other count would leave `out`
        // out of step with `in` for the next piece.
        if (ok != 1 || written != piece) return false;
        in += piece;
        out += piece;
        size -= static_cast<std::size_t>(piece);
    }
    return true;
}

} // namespace

// The caller must never use a nonce twice with the same key: for both ciphers a repeat exposes
// relations between the plaintexts and lets tags be forged.
Result<Bytes> sealBoxWithNonce(SealCipher cipher, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> plaintext) {
    if (key.size() != kSealKeySize)
        return failure(cipher, "key must be 32 bytes, not " + std::to_string(key.size()));
    if (nonce.size() != kSealNonceSize)
        return failure(cipher, "nonce must be 12 bytes, not " + std::to_string(nonce.size()));
    const CryptoLibrary* crypto = cryptoLibrary();
    if (!crypto) return failure(cipher, kCryptoLibraryMissing);
    CipherContext context(crypto->cipherContextNew());
    if (!context) return openSslFailure(cipher, "creating the cipher");
    // A plaintext of 100 bytes makes a box of 128: nonce in bytes 0 to 11, ciphertext in 12 to
    // 111, tag in 112 to 127.
    Bytes box(kSealOverhead + plaintext.size());
    std::copy(nonce.begin(), nonce.end(), box.begin());
    std::uint8_t* ciphertext = box.data() + kSealNonceSize;
    int finalBytes = 0;
    const EVP_CIPHER* algorithm = evpCipher(*crypto, cipher);
    // The nonce length is not set because 12 bytes is OpenSSL's default for both ciphers.
    if (crypto->encryptInit(context.get(), algorithm, nullptr, key.data(), nonce.data()) != 1)
        return openSslFailure(cipher, "initialising encryption");
    if (!update(*crypto, context.get(), true, plaintext.data(), plaintext.size(), ciphertext))
        return openSslFailure(cipher, "encryption");
    if (crypto->encryptFinal(context.get(), ciphertext + plaintext.size(), &finalBytes) != 1 ||
        finalBytes != 0)
        return openSslFailure(cipher, "finishing encryption");
    // The tag exists only once encryptFinal has run, so this step must stay after it.
    if (crypto->cipherContextCtrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kSealTagSize),
                                  ciphertext + plaintext.size()) != 1)
        return openSslFailure(cipher, "reading the tag");
    return box;
}

Result<Bytes> sealBox(SealCipher cipher, std::span<const std::uint8_t> key,
                      std::span<const std::uint8_t> plaintext) {
    // Checked here as well so that a wrong key is reported before any random bytes are drawn.
    if (key.size() != kSealKeySize)
        return failure(cipher, "key must be 32 bytes, not " + std::to_string(key.size()));
    auto nonce = secureRandomBytes(kSealNonceSize);
    if (!nonce) return failure(cipher, nonce.error());
    return sealBoxWithNonce(cipher, key, nonce.value(), plaintext);
}

namespace {

// Decrypts the box's ciphertext into `out` (which may be the ciphertext itself) and checks the tag.
std::optional<PlatformError> openInto(SealCipher cipher, std::span<const std::uint8_t> key,
                                      std::span<const std::uint8_t> box, std::uint8_t* out) {
    if (key.size() != kSealKeySize)
        return failure(cipher, "key must be 32 bytes, not " + std::to_string(key.size()));
    // Keeps the subtraction below from wrapping round. A box of exactly 28 bytes passes and opens
    // to an empty plaintext, provided its tag matches.
    if (box.size() < kSealOverhead)
        return failure(cipher, "sealed box of " + std::to_string(box.size()) +
                                   " bytes is too short to hold a 12-byte nonce and a 16-byte tag");
    auto nonce = box.first(kSealNonceSize);
    auto ciphertext = box.subspan(kSealNonceSize, box.size() - kSealOverhead);
    auto tag = box.last(kSealTagSize);
    const CryptoLibrary* crypto = cryptoLibrary();
    if (!crypto) return failure(cipher, kCryptoLibraryMissing);
    CipherContext context(crypto->cipherContextNew());
    if (!context) return openSslFailure(cipher, "creating the cipher");
    int finalBytes = 0;
    const EVP_CIPHER* algorithm = evpCipher(*crypto, cipher);
    if (crypto->decryptInit(context.get(), algorithm, nullptr, key.data(), nonce.data()) != 1)
        return openSslFailure(cipher, "initialising decryption");
    // Plaintext reaches `out` before the tag has been checked, so whatever `out` holds must be
    // discarded when this function returns an error.
    if (!update(*crypto, context.get(), false, ciphertext.data(), ciphertext.size(), out))
        return openSslFailure(cipher, "decryption");
    // OpenSSL only reads the expected tag, but its interface takes a mutable pointer.
    std::uint8_t expectedTag[kSealTagSize];
    std::copy(tag.begin(), tag.end(), expectedTag);
    // Must come before decryptFinal, which compares this tag with the one computed over the
    // ciphertext.
    if (crypto->cipherContextCtrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kSealTagSize),
                                  expectedTag) != 1)
        return openSslFailure(cipher, "setting the tag");
    // Stream ciphers write nothing at the end; the buffer only spares OpenSSL a null pointer.
    std::uint8_t finalOut[EVP_MAX_BLOCK_LENGTH];
    if (crypto->decryptFinal(context.get(), finalOut, &finalBytes) != 1 || finalBytes != 0) {
        // Called only to empty the error queue, so that a later OpenSSL failure on this thread
        // does not report this one's leftovers.
        takeOpenSslError("");
        return failure(cipher, "authentication failed (wrong key, altered data or another cipher's box)");
    }
    return std::nullopt;
}

} // namespace

Result<Bytes> openBox(SealCipher cipher, std::span<const std::uint8_t> key,
                      std::span<const std::uint8_t> box) {
    // A box that is too short gets an empty buffer instead of a wrapped size, and openInto then
    // refuses it with the proper message.
    Bytes plaintext(box.size() < kSealOverhead ? 0 : box.size() - kSealOverhead);
    if (auto error = openInto(cipher, key, box, plaintext.data())) return std::move(*error);
    return plaintext;
}

// The returned span points into `box`, so it lives only as long as the caller's buffer. The
// ciphertext is overwritten even when authentication fails, so a box cannot be tried again with
// another key.
Result<std::span<std::uint8_t>> openBoxInPlace(SealCipher cipher, std::span<const std::uint8_t> key,
                                               std::span<std::uint8_t> box) {
    // A box too short to open is refused before `out` is used.
    std::uint8_t* out = box.size() < kSealOverhead ? nullptr : box.data() + kSealNonceSize;
    if (auto error = openInto(cipher, key, box, out)) return std::move(*error);
    return box.subspan(kSealNonceSize, box.size() - kSealOverhead);
}

} // namespace tolvarine
