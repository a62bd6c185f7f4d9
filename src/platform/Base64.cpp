/*
 * Turns bytes into Base64 text and back by packing three bytes into 24 bits and reading them as
 * four digits of six. The encoder looks digits up in the alphabet table, and both decoders use
 * base64Digit, its inverse. The strict decoder gives up at the first wrong character, while the
 * lenient one skips it and carries on.
 */
#include "platform/Base64.h"

#include <cstdint>

namespace tolvarine {

namespace {
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives 0 to 63, e.g. 27 for 'b', or -1 outside the alphabet. "=" also gives -1, so the decoders
// deal with padding themselves.
int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
} // namespace

std::string base64Encode(std::string_view bytes) {
    // Sized once and written through a pointer: a mail attachment is megabytes.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* to = out.data();
    auto byteAt = [&](std::size_t i) { return std::uint32_t(std::uint8_t(bytes[i])); };
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
        *to++ = kBase64Alphabet[(n >> 18) & 63];
        *to++ = kBase64Alphabet[(n >> 12) & 63];
        *to++ = kBase64Alphabet[(n >> 6) & 63];
        *to++ = kBase64Alphabet[n & 63];
    }
    // One byte left over gives two characters, two give three; the "=" the string was filled with
    // stays in the other places. "A" (0x41) becomes "QQ==".
    if (std::size_t rest = bytes.size() - i) {
        const std::uint32_t n = byteAt(i) << 16 | (rest == 2 ? byteAt(i + 1) << 8 : 0);
        *to++ = kBase64Alphabet[(n >> 18) & 63];
        *to++ = kBase64Alphabet[(n >> 12) & 63];
        if (rest == 2) *to = kBase64Alphabet[(n >> 6) & 63];
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The size is a multiple of four here, so a non-empty text has a character at size - 2. A
    // third "=" stays among the digits and is refused there.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        int digit = base64Digit(text[i]);
        if (digit < 0) return std::nullopt;
        n = n << 6 | std::uint32_t(digit);
        if (i % 4 == 3) {
            out.push_back(std::uint8_t(n >> 16));
            out.push_back(std::uint8_t(n >> 8));
            out.push_back(std::uint8_t(n));
            n = 0;
        }
    }
    // Three digits hold 18 bits, of which the low 2 are dropped; two digits hold 12, of which the
    // low 4 are.
    if (padding == 1) {
        out.push_back(std::uint8_t(n >> 10));
        out.push_back(std::uint8_t(n >> 2));
    } else if (padding == 2) {
        out.push_back(std::uint8_t(n >> 4));
    }
    return out;
}

std::string base64DecodeLenient(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int held = 0; // characters in `bits`
    // The shift held * 6 - 8 brings down the topmost byte: by 4 for two characters, by 10 for
    // three. With nothing held it adds nothing, so the second "=" of a pair does no harm.
    const auto endGroup = [&] {
        // Two characters give one byte, three give two.
        if (held >= 2) bytes += char(bits >> (held * 6 - 8) & 0xFF);
        if (held == 3) bytes += char(bits >> 2 & 0xFF);
        bits = 0;
        held = 0;
    };
    for (char c : text) {
        if (c == '=') {
            endGroup();
            continue;
        }
        const int digit = base64Digit(c);
        if (digit < 0) continue;
        bits = bits << 6 | std::uint32_t(digit);
        if (++held == 4) {
            bytes += char(bits >> 16 & 0xFF);
            bytes += char(bits >> 8 & 0xFF);
            bytes += char(bits & 0xFF);
            bits = 0;
            held = 0;
        }
    }
    endGroup();
    return bytes;
}

} // namespace tolvarine
