#pragma once
// A map from text keys to values that keeps insertion order: dictionaries, the properties and methods
// of instances and classes. Small maps are scanned; larger ones get an open-addressing index.
//
// Erasing from an indexed map leaves a hole where the entry was (its key and value let go at once) and
// moves nothing: removing the keys of a large map one by one costs each removal a constant, not the
// map's size. Every reader that is handed positions or the entries in order (entries(), begin(),
// indexOf(), layout()) finds the holes closed first, so no position it keeps ever names a hole; finding,
// setting and erasing a key, and the count, leave them. The holes also go once they are as many as the
// entries kept: either way each hole is closed once.

#include "language/values/SameBytes.h"
#include "platform/HugePages.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvarine {

namespace detail {
// The last key layout handed out, shared by every map of every run so that no two layouts are ever equal.
inline std::atomic<std::uint64_t> lastKeyLayout{0};

// The entries and the index of a large map are mapped on huge pages: a large map is filled at length,
// and a page fault for every 4 KB of fresh storage was most of the cost of filling it.
void* allocateMapBlock(std::size_t bytes);
void releaseMapBlock(void* block, std::size_t bytes) noexcept;

template <class T> struct MapAllocator {
    using value_type = T;
    MapAllocator() = default;
    template <class U> MapAllocator(const MapAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        if (n * sizeof(T) >= kHugePage) return static_cast<T*>(allocateMapBlock(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* block, std::size_t n) noexcept {
        if (n * sizeof(T) >= kHugePage)
            releaseMapBlock(block, n * sizeof(T));
        else
            std::allocator<T>().deallocate(block, n);
    }
    template <class U> bool operator==(const MapAllocator<U>&) const noexcept { return true; }
};

// An entry keeps its key's hash where that costs no room (in the tail padding of a value such as ours,
// whose last member is a byte): growing a large map then hashes no key again. Entries of values without
// such padding hash their key again when the index is rebuilt, which only small maps of them ever need.
template <class V> struct HashedMapEntry {
    // The key's bytes copied once, straight into the entry.
    HashedMapEntry(std::string_view k, V&& v) : key(k), value(std::move(v)) {}
    std::string key;
    [[no_unique_address]] V value;
    std::uint32_t hash = 0; // set once the map has an index

    // Taken apart as (key, value), like a plain entry.
    template <std::size_t I> auto& get() & {
        if constexpr (I == 0)
            return key;
        else
            return value;
    }
    template <std::size_t I> const auto& get() const& {
        if constexpr (I == 0)
            return key;
        else
            return value;
    }
};
template <class V> struct PlainMapEntry {
    PlainMapEntry(std::string_view k, V&& v) : key(k), value(std::move(v)) {}
    std::string key;
    V value;
};
template <class V>
inline constexpr bool kMapEntryHoldsHash = sizeof(HashedMapEntry<V>) == sizeof(PlainMapEntry<V>);
template <class V>
using MapEntry = std::conditional_t<kMapEntryHoldsHash<V>, HashedMapEntry<V>, PlainMapEntry<V>>;
} // namespace detail
} // namespace tolvarine

template <class V>
struct std::tuple_size<tolvarine::detail::HashedMapEntry<V>> : std::integral_constant<std::size_t, 2> {};
template <std::size_t I, class V> struct std::tuple_element<I, tolvarine::detail::HashedMapEntry<V>> {
    using type = std::conditional_t<I == 0, std::string, V>;
};

namespace tolvarine {

template <class V> class OrderedMap {
public:
    using Entry = detail::MapEntry<V>;
    using value_type = Entry;
    using size_type = std::size_t;
    using Entries = std::vector<Entry, detail::MapAllocator<Entry>>;
    using const_iterator = typename Entries::const_iterator;
    using iterator = const_iterator;  // keys never change in place; values through find or valueAt

    OrderedMap() = default;
    OrderedMap(const OrderedMap&) = default;
    OrderedMap& operator=(const OrderedMap&) = default;
    // A map moved from is empty, and has lost its layout with its keys.
    OrderedMap(OrderedMap&& other) noexcept
        : entries_(std::move(other.entries_)), slots_(std::move(other.slots_)),
          layout_(std::exchange(other.layout_, 0)), holes_(std::exchange(other.holes_, 0)) {
        other.entries_.clear();
        other.slots_.clear();
    }
    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this != &other) {
            entries_ = std::move(other.entries_);
            slots_ = std::move(other.slots_);
            layout_ = std::exchange(other.layout_, 0);
            holes_ = std::exchange(other.holes_, 0);
            other.entries_.clear();
            other.slots_.clear();
        }
        return *this;
    }

    // The layout of the keys: two maps have the same layout only when they hold the same keys in the same
    // order (a copy keeps the layout of its source; a change of keys gives the map a new one when next
    // asked). Member caches remember a layout with the position of a key in it.
    std::uint64_t layout() const {
        if (holes_ != 0) [[unlikely]]
            closeHoles();
        if (layout_ == 0) layout_ = detail::lastKeyLayout.fetch_add(1, std::memory_order_relaxed) + 1;
        return layout_;
    }
    // The layout if it was asked since the keys last changed, else 0, which no cache holds.
    std::uint64_t knownLayout() const { return layout_; }

    std::size_t size() const { return entries_.size() - holes_; }
    bool empty() const { return size() == 0; }
    // The entries in insertion order (the holes erasures left closed first).
    const Entries& entries() const {
        if (holes_ != 0) [[unlikely]]
            closeHoles();
        return entries_;
    }
    auto begin() const { return entries().begin(); }
    auto end() const { return entries().end(); }

    const V* find(std::string_view key) const {
        std::int64_t i = placeOf(key);
        return i < 0 ? nullptr : &entries_[std::size_t(i)].value;
    }
    V* find(std::string_view key) {
        std::int64_t i = placeOf(key);
        return i < 0 ? nullptr : &entries_[std::size_t(i)].value;
    }
    bool contains(std::string_view key) const { return placeOf(key) >= 0; }
    // The position of a key in insertion order, or -1: what valueAt and entries() read there, until the
    // keys change.
    std::int64_t indexOf(std::string_view key) const {
        if (holes_ != 0) [[unlikely]]
            closeHoles();
        return placeOf(key);
    }

private:
    // Where a key's entry lies in `entries_` (holes counted), or -1.
    // Inline as far as a small map's scan, which needs few registers; an index is read apart.
    std::int64_t placeOf(std::string_view key) const {
        if (slots_.empty()) return scan(key);
        return placeInIndex(key);
    }
    [[gnu::noinline]] std::int64_t placeInIndex(std::string_view key) const {
        const std::uint32_t slot = slots_[findSlot(key, hashKey(key))];
        return slot == 0 ? -1 : std::int64_t(entryOf(slot));
    }

public:
    // Sets the value of a key; a new key goes at the end, an existing one keeps its place.
    V& set(std::string_view key, V value) {
        if (slots_.empty()) {
            if (const std::int64_t i = scan(key); i >= 0) return entries_[std::size_t(i)].value = std::move(value);
            entries_.emplace_back(key, std::move(value));
            layout_ = 0;
            if (entries_.size() > kLinearLimit) rebuildIndex(entries_.size());
            return entries_.back().value;
        }
        const std::uint32_t hash = hashKey(key);
        std::size_t s = findSlot(key, hash);
        if (slots_[s] != 0) return entries_[entryOf(slots_[s])].value = std::move(value);
        // The index grows before the entry is added, so that a failure to allocate leaves the map as it was.
        if ((entries_.size() + 1) * 3 > slots_.size() * 2) {
            if (holes_ != 0) closeHoles();
            if ((entries_.size() + 1) * 3 > slots_.size() * 2) rebuildIndex(entries_.size() + 1);
            s = findSlot(key, hash);
        }
        growEntries();
        entries_.emplace_back(key, std::move(value));
        keepHash(entries_.back(), hash);
        layout_ = 0;
        slots_[s] = slotFor(hash, entries_.size() - 1);
        return entries_.back().value;
    }

    bool erase(std::string_view key) {
        if (slots_.empty()) {
            const std::int64_t i = scan(key);
            if (i < 0) return false;
            entries_.erase(entries_.begin() + std::ptrdiff_t(i));
            layout_ = 0;
            return true;
        }
        const std::size_t s = findSlot(key, hashKey(key));
        if (slots_[s] == 0) return false;
        Entry& erased = entries_[entryOf(slots_[s])];
        // The index is mended rather than rebuilt: many erasures from a large map would otherwise hash
        // every key again each time.
        eraseSlot(s);
        // What the entry held goes now; its place waits for the holes to be closed.
        std::string().swap(erased.key);
        erased.value = V();
        ++holes_;
        layout_ = 0;
        if (holes_ * 2 >= entries_.size() || size() <= kLinearLimit) closeHoles();
        return true;
    }

    void clear() {
        entries_.clear();
        layout_ = 0;
        slots_.clear();
        holes_ = 0;
    }
    void reserve(std::size_t n) { entries_.reserve(n); }
    // Entry i in insertion order (a position indexOf gave), for changing values in place.
    V& valueAt(std::size_t i) { return entries_[i].value; }

private:
    static constexpr std::size_t kLinearLimit = 8;
    static constexpr std::size_t kLargeMap = 4096;

    // Keys are mostly names and made-up keys (`"k" + i`), of 16 bytes or fewer: such a key is hashed from
    // two words that hold every one of its bytes, and compared as such words (sameBytes). Comparing and
    // hashing them costs a few instructions instead of a library call.
    static constexpr std::size_t kShortKey = 16;
    struct KeyWords {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
    };
    static KeyWords shortKeyWords(std::string_view key) {
        const std::size_t n = key.size();
        const char* p = key.data();
        KeyWords words;
        if (n >= 8) {
            std::memcpy(&words.first, p, 8);
            std::memcpy(&words.last, p + n - 8, 8);
        } else if (n >= 4) {
            std::uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + n - 4, 4);
            words.first = a;
            words.last = b;
        } else if (n > 0) {
            words.first = std::uint64_t(std::uint8_t(p[0])) << 16 |
                          std::uint64_t(std::uint8_t(p[n / 2])) << 8 | std::uint8_t(p[n - 1]);
        }
        return words;
    }

    // A small map's entry of `key` by a scan, or -1: an entry is passed by its size or its first byte where
    // they differ (most keys of a small map do), and only one that has both is compared whole.
    std::int64_t scan(std::string_view key) const {
        const std::size_t n = key.size();
        const char* const bytes = key.data();
        for (auto entry = entries_.begin(), end = entries_.end(); entry != end; ++entry) {
            const std::string& stored = entry->key;
            if (stored.size() == n &&
                (n == 0 || (stored[0] == bytes[0] && sameBytes(stored.data(), bytes, n))))
                return entry - entries_.begin();
        }
        return -1;
    }

    static bool sameKey(const std::string& stored, std::string_view key) {
        return stored.size() == key.size() && sameBytes(stored.data(), key.data(), key.size());
    }

    // A slot of the index is 32 bits: 0 when free, else the position of its entry + 1 in the bits that
    // number the slots, below the bits of its key's hash that do not choose the slot. A probe passes
    // other keys' slots by those bits without reading their entries, and the index of a million keys
    // is 8 MB, read at random once for every key that is looked up.
    using Index = std::vector<std::uint32_t, detail::MapAllocator<std::uint32_t>>;

    // A short key's words mixed by two wide multiplications; longer keys take the library's hash.
    static std::uint32_t hashKey(std::string_view key) {
        if (key.size() > kShortKey) {
            const std::size_t h = std::hash<std::string_view>()(key);
            return std::uint32_t(h ^ (std::uint64_t(h) >> 32));
        }
        const KeyWords words = shortKeyWords(key);
        const std::uint64_t h = mix(mix(words.first ^ 0x2d358dccaa6c78a5u, words.last ^ 0x8bb84b93962eacc9u),
                                    key.size() ^ 0x4b33a62ed433d4a3u);
        return std::uint32_t(h ^ (h >> 32));
    }
    // The two halves of the full product folded together: every bit of each word reaches the middle.
    static std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
        return std::uint64_t(product) ^ std::uint64_t(product >> 64);
    }

    static void keepHash(Entry& entry, std::uint32_t hash) {
        if constexpr (detail::kMapEntryHoldsHash<V>) entry.hash = hash;
    }
    static std::uint32_t hashOf(const Entry& entry) {
        if constexpr (detail::kMapEntryHoldsHash<V>)
            return entry.hash;
        else
            return hashKey(entry.key);
    }

    // The bits of a slot that number the slots (the index never holds as many entries as slots).
    std::uint32_t slotMask() const { return std::uint32_t(slots_.size() - 1); }
    std::size_t entryOf(std::uint32_t slot) const { return (slot & slotMask()) - 1; }
    std::uint32_t slotFor(std::uint32_t hash, std::size_t entry) const {
        return (hash & ~slotMask()) | std::uint32_t(entry + 1);
    }

    // The slot holding `key`, else the free slot that ends its probe run (where it would go).
    std::size_t findSlot(std::string_view key, std::uint32_t hash) const {
        const std::uint32_t mask = slotMask();
        const std::uint32_t hashBits = hash & ~mask;
        for (std::size_t s = hash & mask;; s = (s + 1) & mask) {
            const std::uint32_t slot = slots_[s];
            if (slot == 0 || ((slot & ~mask) == hashBits && sameKey(entries_[(slot & mask) - 1].key, key)))
                return s;
        }
    }

    // Room for one more entry.
    void growEntries() {
        if (entries_.size() == entries_.capacity() && entries_.size() >= kLargeMap)
            // A large map grows fourfold: each growth moves every entry into memory never touched
            // before, which costs more than the move, and room not yet written takes no memory.
            entries_.reserve(entries_.size() * 4);
    }

    // Slots for `entries` at most two thirds full: longer probe runs would cost more misses than a larger
    // index does.
    static std::size_t indexCapacity(std::size_t entries) {
        std::size_t capacity = 16;
        while (capacity * 2 < entries * 3)
            capacity *= 2;
        return capacity;
    }

    // An index of every entry, with room for `entries` of them, built from the hashes the entries keep;
    // a map that outgrows the scan hashes its keys here once.
    void rebuildIndex(std::size_t entries) const {
        if (slots_.empty())
            for (Entry& entry : entries_)
                keepHash(entry, hashKey(entry.key));
        Index table(indexCapacity(entries), 0);
        const std::uint32_t mask = std::uint32_t(table.size() - 1);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const std::uint32_t hash = hashOf(entries_[i]);
            std::size_t s = hash & mask;
            while (table[s] != 0)
                s = (s + 1) & mask;
            table[s] = (hash & ~mask) | std::uint32_t(i + 1);
        }
        slots_ = std::move(table);
    }

    // Frees slot `hole`, shifting back the entries after it in its probe run so that every lookup still
    // finds them.
    void eraseSlot(std::size_t hole) {
        const std::uint32_t mask = slotMask();
        for (std::size_t s = (hole + 1) & mask; slots_[s] != 0; s = (s + 1) & mask) {
            const std::size_t home = hashOf(entries_[entryOf(slots_[s])]) & mask;
            // An entry may move back into the hole unless its home lies after the hole, up to its slot.
            const bool homeBetween = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
            if (homeBetween) continue;
            slots_[hole] = slots_[s];
            hole = s;
        }
        slots_[hole] = 0;
    }

    // Moves the entries kept together, in their order, over the holes erasures left, and indexes them
    // again (a small map is scanned once more). Every position changes: so does the layout. Only the
    // index knows which places are holes: an entry is kept when a slot names it.
    void closeHoles() const {
        std::vector<bool> kept(entries_.size(), false);
        for (const std::uint32_t slot : slots_)
            if (slot != 0) kept[entryOf(slot)] = true;
        std::size_t to = 0;
        for (std::size_t from = 0; from < entries_.size(); ++from) {
            if (!kept[from]) continue;
            if (to != from) entries_[to] = std::move(entries_[from]);
            ++to;
        }
        while (entries_.size() > to)
            entries_.pop_back();
        holes_ = 0;
        layout_ = 0;
        if (entries_.size() <= kLinearLimit)
            slots_.clear();
        else
            rebuildIndex(entries_.size());
    }

    // Mutable for closing the holes, which changes no key and no value (the layout is given anew).
    mutable Entries entries_;
    mutable Index slots_;              // empty while the map is scanned
    mutable std::uint64_t layout_ = 0; // 0 until asked after the last change of keys
    mutable std::size_t holes_ = 0;    // erased entries still in `entries_` (only while indexed)
};

} // namespace tolvarine
