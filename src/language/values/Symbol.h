#pragma once
// Interned names. The parser interns every identifier, member and parameter name once, so scopes and
// member tables compare and hash pointers instead of texts at run time.

#include "language/values/UnicodeText.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tolvarine {

class Symbol {
public:
    // The empty name.
    Symbol();
    // Interns a name; thread-safe. The same text always gives the same Symbol for the whole process.
    static Symbol intern(std::string_view text);

    const std::string& str() const { return entry->text; }
    // The name in lower case (full Unicode lower-casing), itself interned: case-insensitive member
    // lookup compares `lower()` pointers.
    Symbol lower() const { return Symbol(entry->lower); }
    bool empty() const { return entry->text.empty(); }

    bool operator==(const Symbol& other) const { return entry == other.entry; }
    bool operator!=(const Symbol& other) const { return entry != other.entry; }
    std::size_t hash() const { return std::hash<const void*>()(entry); }
    // The symbol as one pointer and back, for a symbol kept where only a pointer fits (an atomic).
    const void* identity() const { return entry; }
    static Symbol fromIdentity(const void* identity) { return Symbol(static_cast<const Entry*>(identity)); }

private:
    struct Entry {
        std::string text;
        const Entry* lower = nullptr;
    };
    explicit Symbol(const Entry* e) : entry(e) {}
    const Entry* entry;
};

} // namespace tolvarine

template <> struct std::hash<tolvarine::Symbol> {
    std::size_t operator()(const tolvarine::Symbol& s) const noexcept { return s.hash(); }
};
