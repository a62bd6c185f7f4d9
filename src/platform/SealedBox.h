#pragma once
// Authenticated encryption under a 256-bit key, stored as one block: the 12-byte nonce, the ciphertext
// (as long as the plaintext) and the 16-byte tag. No additional authenticated data. The Crypto module,
// secret values and packages all use this one layout.

#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvarine {

enum class SealCipher { AesGcm, ChaChaPoly };

inline constexpr std::size_t kSealKeySize = 32;
inline constexpr std::size_t kSealNonceSize = 12;
inline constexpr std::size_t kSealTagSize = 16;
inline constexpr std::size_t kSealOverhead = kSealNonceSize + kSealTagSize;

// Seals under a fresh random nonce. Fails for a key that is not 32 bytes.
Result<Bytes> sealBox(SealCipher cipher, std::span<const std::uint8_t> key,
                      std::span<const std::uint8_t> plaintext);

// Opens a block made by sealBox with the same cipher and key. Fails for a wrong key size, a block under
// 28 bytes, and any block that does not authenticate (wrong key, changed bytes, the other cipher).
Result<Bytes> openBox(SealCipher cipher, std::span<const std::uint8_t> key,
                      std::span<const std::uint8_t> box);
// The same, decrypting the ciphertext where it lies: gives the plaintext, which is the box's bytes after
// the nonce. A box that does not authenticate is decrypted all the same: its bytes are of no use then.
Result<std::span<std::uint8_t>> openBoxInPlace(SealCipher cipher, std::span<const std::uint8_t> key,
                                               std::span<std::uint8_t> box);

// sealBox with a nonce chosen by the caller, for known-answer checks only: a nonce used twice under one
// key gives the plaintexts away, which is why sealBox always draws its own.
Result<Bytes> sealBoxWithNonce(SealCipher cipher, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> plaintext);

} // namespace tolvarine
