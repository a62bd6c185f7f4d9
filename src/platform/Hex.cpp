/*
 * Turns bytes into hexadecimal text and reads such text back, with one digit lookup serving all
 * the readers. The strict reader gives up on the first bad digit, while the forgiving one cuts the
 * text into chunks, passes each to the radix parser and keeps what reads. They differ on signs:
 * "+5" gives the byte 5 in the forgiving reader and nothing in the strict one.
 */
#include "platform/Hex.h"

namespace tolvarine {

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Larger than any radix the parser accepts, so one comparison with the radix rejects both
    // foreign characters and digits that are too high.
    return 99;
}

} // namespace

std::string hexString(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    return text;
}

std::optional<std::uint8_t> parseUInt8Radix(std::string_view chunk, int radix) {
    if (chunk.empty() || radix < 2 || radix > 36) return std::nullopt;
    bool negative = false;
    if (chunk.front() == '+' || chunk.front() == '-') {
        negative = chunk.front() == '-';
        chunk.remove_prefix(1);
        if (chunk.empty()) return std::nullopt;
    }
    int value = 0;
    for (char c : chunk) {
        int digit = digitValue(c);
        if (digit >= radix) return std::nullopt;
        // Subtracting keeps a negative text at or below zero, so the range check lets only zeros
        // through after a minus. Checking at each step also keeps the int small: "1ff" in radix 16
        // goes 1, 31, 511 and stops there.
        value = negative ? value * radix - digit : value * radix + digit;
        if (value < 0 || value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<Bytes> hexBytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int high = digitValue(text[2 * i]);
        int low = digitValue(text[2 * i + 1]);
        if (high >= 16 || low >= 16) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bytes;
}

Bytes hexChunkBytes(std::string_view text) {
    // Chunks count characters, not bytes: a non-ASCII character is one character of a chunk (which then
    // does not read), so it shifts the later chunks by one, as it does for the text's other readers.
    auto characterEnd = [&](std::size_t at) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
            ++at;
        return at;
    };
    Bytes bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = characterEnd(at);
        if (end < text.size()) end = characterEnd(end);
        if (auto byte = parseUInt8Radix(text.substr(at, end - at), 16)) bytes.push_back(*byte);
        at = end;
    }
    return bytes;
}

} // namespace tolvarine
