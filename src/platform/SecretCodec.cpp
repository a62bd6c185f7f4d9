/*
 * Turns a secret text into a prefixed hex string and back, under one key that the constructor
 * derives from the passphrase. Encrypting runs from the plaintext through sealBox to hex;
 * decrypting checks the prefix, undoes the hex, opens the box and accepts the result only as
 * UTF-8. Both directions must use the same passphrase, since the key is its digest.
 */
#include "platform/SecretCodec.h"

#include "platform/Digest.h"
#include "platform/Hex.h"
#include "platform/SealedBox.h"

#include <span>

namespace tolvarine {

namespace {

constexpr std::string_view kPrefix = "ENC:";

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80           ? 1
                             : (c >> 5) == 0x6  ? 2
                             : (c >> 4) == 0xE  ? 3
                             : (c >> 3) == 0x1E ? 4
                                                : 0;
        // Length 0 marks a stray continuation byte or a lead from 0xF8 up. The size test keeps the
        // loop below from reading past the end.
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

} // namespace

SecretCodec::SecretCodec(std::string_view passphrase) : key(sha256Digest(bytesOf(passphrase))) {}

std::string SecretCodec::encryptValue(std::string_view plain) const {
    // Stored without a prefix, so decryptValue hands the empty text back unchanged.
    if (plain.empty()) return {};
    auto box = sealBox(SealCipher::AesGcm, key, bytesOf(plain));
    if (!box) return {};
    return std::string(kPrefix) + hexString(box.value());
}

std::string SecretCodec::decryptValue(std::string_view stored) const {
    if (!stored.starts_with(kPrefix)) return std::string(stored);
    Bytes box = hexChunkBytes(stored.substr(kPrefix.size()));
    if (box.size() < kSealOverhead) return {};
    auto plain = openBox(SealCipher::AesGcm, key, box);
    if (!plain) return {};
    const Bytes& bytes = plain.value();
    std::string text(bytes.begin(), bytes.end());
    return isUtf8(text) ? text : std::string();
}

} // namespace tolvarine
