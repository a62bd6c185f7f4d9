#pragma once
// SHA-2 message digests and HMAC authentication codes over byte buffers.

#include "platform/Result.h"

#include <array>
#include <cstdint>
#include <span>

namespace tolvarine {

enum class DigestAlgorithm { Sha256, Sha384, Sha512 };

// 32, 48 or 64.
std::size_t digestSize(DigestAlgorithm algorithm);

Bytes digest(DigestAlgorithm algorithm, std::span<const std::uint8_t> data);

// SHA-256 of the bytes in one update: the key derivations of secret values and packages use it.
std::array<std::uint8_t, 32> sha256Digest(std::span<const std::uint8_t> data);

// HMAC (RFC 2104) with the given hash; the key may have any length, also zero.
Bytes hmac(DigestAlgorithm algorithm, std::span<const std::uint8_t> key,
           std::span<const std::uint8_t> message);

} // namespace tolvarine
