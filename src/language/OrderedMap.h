#pragma once
// A map from text keys to values that keeps insertion order: dictionaries, the properties and methods
// of instances and classes. Small maps are scanned; larger ones get an open-addressing index.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvarine {

namespace detail {
// The last key layout handed out, shared by every map of every run so that no two layouts are ever equal.
inline std::atomic<std::uint64_t> lastKeyLayout{0};
} // namespace detail

template <class V> class OrderedMap {
public:
    struct Entry {
        std::string key;
        V value;
    };
    using value_type = Entry;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = const_iterator;  // keys never change in place; values through find or valueAt

    OrderedMap() = default;
    OrderedMap(const OrderedMap&) = default;
    OrderedMap& operator=(const OrderedMap&) = default;
    // A map moved from is empty, and has lost its layout with its keys.
    OrderedMap(OrderedMap&& other) noexcept
        : entries_(std::move(other.entries_)), slots_(std::move(other.slots_)),
          layout_(std::exchange(other.layout_, 0)) {
        other.entries_.clear();
        other.slots_.clear();
    }
    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this != &other) {
            entries_ = std::move(other.entries_);
            slots_ = std::move(other.slots_);
            layout_ = std::exchange(other.layout_, 0);
            other.entries_.clear();
            other.slots_.clear();
        }
        return *this;
    }

    // The layout of the keys: two maps have the same layout only when they hold the same keys in the same
    // order (a copy keeps the layout of its source; a change of keys gives the map a new one when next
    // asked). Member caches remember a layout with the position of a key in it.
    std::uint64_t layout() const {
        if (layout_ == 0) layout_ = detail::lastKeyLayout.fetch_add(1, std::memory_order_relaxed) + 1;
        return layout_;
    }
    // The layout if it was asked since the keys last changed, else 0, which no cache holds.
    std::uint64_t knownLayout() const { return layout_; }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    const V* find(std::string_view key) const {
        std::int64_t i = indexOf(key);
        return i < 0 ? nullptr : &entries_[std::size_t(i)].value;
    }
    V* find(std::string_view key) {
        std::int64_t i = indexOf(key);
        return i < 0 ? nullptr : &entries_[std::size_t(i)].value;
    }
    bool contains(std::string_view key) const { return indexOf(key) >= 0; }
    // The position of a key in insertion order, or -1.
    std::int64_t indexOf(std::string_view key) const {
        if (slots_.empty()) {
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (sameKey(entries_[i].key, key)) return std::int64_t(i);
            return -1;
        }
        std::size_t mask = slots_.size() - 1;
        for (std::size_t s = hashKey(key) & mask;; s = (s + 1) & mask) {
            std::uint32_t slot = slots_[s];
            if (slot == 0) return -1;
            if (entries_[slot - 1].key == key) return std::int64_t(slot - 1);
        }
    }

    // Sets the value of a key; a new key goes at the end, an existing one keeps its place.
    V& set(std::string_view key, V value) {
        if (V* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        if (entries_.size() == entries_.capacity() && entries_.size() >= kLargeMap)
            // A large map grows fourfold: each growth moves every entry into memory never touched
            // before, which costs more than the move, and room not yet written takes no memory.
            entries_.reserve(entries_.size() * 4);
        entries_.push_back(Entry{std::string(key), std::move(value)});
        layout_ = 0;
        if (!slots_.empty() || entries_.size() > kLinearLimit) {
            if (slots_.size() < entries_.size() * 2)
                rebuildIndex();
            else
                insertSlot(entries_.size() - 1);
        }
        return entries_.back().value;
    }

    bool erase(std::string_view key) {
        std::int64_t i = indexOf(key);
        if (i < 0) return false;
        // The index is mended rather than rebuilt: many erasures from a large map would otherwise hash
        // every key again each time.
        if (!slots_.empty()) {
            if (entries_.size() - 1 <= kLinearLimit)
                slots_.clear();
            else
                eraseSlot(std::size_t(i));
        }
        entries_.erase(entries_.begin() + i);
        layout_ = 0;
        return true;
    }

    void clear() {
        entries_.clear();
        layout_ = 0;
        slots_.clear();
    }
    void reserve(std::size_t n) { entries_.reserve(n); }
    // Entry i in insertion order, for changing values in place.
    V& valueAt(std::size_t i) { return entries_[i].value; }

private:
    static constexpr std::size_t kLinearLimit = 8;
    static constexpr std::size_t kLargeMap = 4096;

    // Small maps are mostly the properties and methods of objects, whose names are short: compared in
    // place, a mismatch costs a byte or two instead of a library call.
    static bool sameKey(const std::string& stored, std::string_view key) {
        if (stored.size() != key.size()) return false;
        if (key.size() > 16) return stored == key;
        for (std::size_t i = 0; i < key.size(); ++i)
            if (stored[i] != key[i]) return false;
        return true;
    }

    static std::size_t hashKey(std::string_view key) { return std::hash<std::string_view>()(key); }

    void insertSlot(std::size_t entryIndex) {
        std::size_t mask = slots_.size() - 1;
        std::size_t s = hashKey(entries_[entryIndex].key) & mask;
        while (slots_[s] != 0)
            s = (s + 1) & mask;
        slots_[s] = std::uint32_t(entryIndex + 1);
    }

    // Frees the slot of entry `entryIndex` (before the entry leaves the vector), shifting back the
    // entries after it in its probe run so that every lookup still finds them, and renumbers the
    // slots of the entries after it, which move one place forward.
    void eraseSlot(std::size_t entryIndex) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t hole = hashKey(entries_[entryIndex].key) & mask;
        while (slots_[hole] != std::uint32_t(entryIndex + 1))
            hole = (hole + 1) & mask;
        for (std::size_t s = (hole + 1) & mask; slots_[s] != 0; s = (s + 1) & mask) {
            const std::size_t home = hashKey(entries_[slots_[s] - 1].key) & mask;
            // An entry may move back into the hole unless its home lies after the hole, up to its slot.
            const bool homeBetween = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
            if (homeBetween) continue;
            slots_[hole] = slots_[s];
            hole = s;
        }
        slots_[hole] = 0;
        const std::uint32_t erased = std::uint32_t(entryIndex + 1);
        for (std::uint32_t& slot : slots_)
            slot -= slot > erased ? 1 : 0;
    }

    void rebuildIndex() {
        if (entries_.size() <= kLinearLimit) {
            slots_.clear();
            return;
        }
        std::size_t capacity = 16;
        while (capacity < entries_.size() * 4)
            capacity *= 2;
        slots_.assign(capacity, 0);
        for (std::size_t i = 0; i < entries_.size(); ++i)
            insertSlot(i);
    }

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_; // 0 = free, else entry index + 1
    mutable std::uint64_t layout_ = 0; // 0 until asked after the last change of keys
};

} // namespace tolvarine
