/*
 * Maps text to symbols that can be compared by identity, and changes letter case without regard to
 * locale. Interning keeps one entry per spelling in a process-wide table, and each entry points to
 * the entry of its lower-case form, so spellings that differ only in case meet at the same
 * pointer. A mutex guards the table, and its entries are not freed.
 */
#include "language/Symbol.h"

#include <unicode/ustring.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <deque>
#include <mutex>
#include <unordered_map>

namespace tolvarine {

namespace {

bool isAscii(std::string_view text) {
    // The bytes are read as unsigned char: where plain char is signed, no byte would reach 0x80.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

enum class CaseMapping { Lower, Upper };

std::string mapCase(std::string_view text, CaseMapping mapping) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (mapping == CaseMapping::Lower && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (mapping == CaseMapping::Upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        }
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // The root locale ("") gives the locale-independent full mapping (ß -> SS, final sigma rules).
    if (mapping == CaseMapping::Lower)
        u.toLower(icu::Locale::getRoot());
    else
        u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

struct SymbolTable {
    std::mutex mutex;
    std::deque<std::string> keys;  // stable storage for the map's views
    std::unordered_map<std::string_view, void*> entries;
};

SymbolTable& table() {
    static SymbolTable* t = new SymbolTable();  // never destroyed: symbols outlive every static
    return *t;
}

} // namespace

std::string toLowerFull(std::string_view text) { return mapCase(text, CaseMapping::Lower); }
std::string toUpperFull(std::string_view text) { return mapCase(text, CaseMapping::Upper); }

Symbol::Symbol() : Symbol(intern({})) {}

Symbol Symbol::intern(std::string_view text) {
    SymbolTable& t = table();
    std::string lowered;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.entries.find(text);
        if (it != t.entries.end()) return Symbol(static_cast<const Entry*>(it->second));
    }
    lowered = toLowerFull(text);
    // The lock was open while the text was lowered, so another thread may have added either
    // spelling; make therefore looks again. Both lower pointers are set before the lock is let go.
    // Interning "Total" first makes "total", which points to itself, then "Total", which points to
    // "total".
    std::lock_guard lock(t.mutex);
    auto make = [&t](std::string_view key) -> Entry* {
        auto it = t.entries.find(key);
        if (it != t.entries.end()) return static_cast<Entry*>(it->second);
        auto* e = new Entry{std::string(key), nullptr};
        t.keys.emplace_back(key);
        t.entries.emplace(std::string_view(t.keys.back()), e);
        return e;
    };
    Entry* lowerEntry = make(lowered);
    if (!lowerEntry->lower) lowerEntry->lower = lowerEntry;
    Entry* e = make(text);
    if (!e->lower) e->lower = lowerEntry;
    return Symbol(e);
}

} // namespace tolvarine
