#include "language/values/Symbol.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace tolvarine {

namespace {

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

// Interned once: an empty name is made on hot paths (default members of frames and values), where a
// look-up under the table's lock each time would cost more than the work around it.
Symbol::Symbol() : entry(nullptr) {
    static const Symbol empty = intern({});
    entry = empty.entry;
}

Symbol Symbol::intern(std::string_view text) {
    SymbolTable& t = table();
    std::string lowered;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.entries.find(text);
        if (it != t.entries.end()) return Symbol(static_cast<const Entry*>(it->second));
    }
    lowered = toLowerFull(text);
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
