/*
 * Scans and checks UTF-8 text. The validator leaps over ASCII runs with firstHighByte and decodes
 * only the sequences between them, while the cut helper looks at no more than three bytes before
 * the cut.
 */
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tolvarine {

std::size_t firstHighByte(std::string_view text, std::size_t from) {
    const char* p = text.data();
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // The mask holds the top bit of each byte, so one test covers eight. The loop below then
        // finds the exact byte, and also handles a tail shorter than eight.
        if (word & 0x8080808080808080ull) break;
    }
    while (i < text.size() && static_cast<unsigned char>(p[i]) < 0x80)
        ++i;
    return i;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        i = firstHighByte(bytes, i);
        if (i >= n) break;
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // C0 and C1 could only encode values below 0x80, so starting at C2 rules out two-byte
        // overlong forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + std::size_t(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + std::size_t(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            // E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

std::size_t codePointStartAtOrBefore(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    // ICU's test reads at most three bytes back and knows which second bytes each lead allows.
    auto length = static_cast<std::int32_t>(std::min<std::size_t>(at, 3));
    // Points at the window's first byte. For "a€" cut at 3 the window is 61 E2 82; the macro
    // shortens it from 3 to 1, so the result is 3 - 2 = 1, before the E2.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at) - length;
    const std::int32_t whole = length;
    U8_TRUNCATE_IF_INCOMPLETE(bytes, 0, length);
    return at - std::size_t(whole - length);
}

} // namespace tolvarine
