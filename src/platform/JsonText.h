#pragma once
// A text as a JSON string the way our own writers spell it: UTF-8 kept as it is, "/" escaped as "\/",
// the five control characters with short forms as those, every other one below U+0020 as \u00xx. The
// JSON module and the package manifest write their strings through it.

#include <string>
#include <string_view>

namespace tolvarine {

inline void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += kDigits[(c >> 4) & 15];
                out += kDigits[c & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace tolvarine
