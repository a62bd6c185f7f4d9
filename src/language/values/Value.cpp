// Values: their shared storage, copying and letting go, and their text forms and conversions.
#include "language/values/Value.h"

#include "language/values/MainThread.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <cmath>
#include <memory>

#include <sys/mman.h>

namespace tolvarine {

// ---------------------------------------------------------------------------------------------------
// Storage and copying

ArrayStorage::ArrayStorage(std::vector<TolvarineValue> v) {
    const Packing wanted = v.empty() ? Packing::general : packingOf(v.front().type());
    if (wanted == Packing::general ||
        !std::all_of(v.begin(), v.end(), [wanted](const TolvarineValue& e) { return packingOf(e.type()) == wanted; })) {
        items = std::move(v);
        return;
    }
    packing = wanted;
    reservePacked(v.size());
    for (const TolvarineValue& e : v)
        storePacked(header()->size++, e);
}

ArrayStorage::ArrayStorage(const ArrayStorage& other) : RefCounted(other), packing(other.packing), items(other.items) {
    if (packing == Packing::general) return;
    const std::size_t n = other.header()->size;
    reservePacked(n);
    if (n) std::memcpy(cells(), other.cells(), n * cellSize());
    header()->size = n;
}

ArrayStorage::ArrayStorage(const ArrayStorage& other, std::size_t from, std::size_t to) {
    if (other.packing == Packing::general) {
        items.assign(other.items.begin() + std::ptrdiff_t(from), other.items.begin() + std::ptrdiff_t(to));
        return;
    }
    if (from == to) return;
    packing = other.packing;
    const std::size_t n = to - from;
    reservePacked(n);
    std::memcpy(cells(), other.cells() + from * cellSize(), n * cellSize());
    header()->size = n;
}

ArrayStorage::~ArrayStorage() {
    std::free(packed);
}

void ArrayStorage::reservePacked(std::size_t count) {
    const std::size_t present = packed ? header()->size : 0;
    if (packed && count <= header()->capacity) return;
    // A first buffer from malloc itself: realloc of none costs a few more steps to reach it.
    const std::size_t bytes = sizeof(PackedHeader) + count * cellSize();
    void* moved = packed ? std::realloc(packed, bytes) : std::malloc(bytes);
    if (!moved) throw std::bad_alloc();
    packed = static_cast<unsigned char*>(moved);
    header()->size = present;
    header()->capacity = count;
}

void ArrayStorage::appendSlow(TolvarineValue value) {
    // The first element decides whether an empty array starts packed.
    if (packing == Packing::general && items.empty()) {
        const Packing wanted = packingOf(value.type());
        if (wanted == Packing::general) {
            items.push_back(std::move(value));
            return;
        }
        packing = wanted;
        try {
            reservePacked(4);
        } catch (...) {
            packing = Packing::general;
            throw;
        }
    }
    if (packing != Packing::general && packingOf(value.type()) == packing) {
        // Grows by half again: realloc moves a large buffer by remapping its pages, so a growing array
        // never holds its old and new buffers at once.
        const std::size_t n = header()->size;
        if (n == header()->capacity) reservePacked(std::max<std::size_t>(n + n / 2, 4));
        storePacked(header()->size++, value);
        return;
    }
    general().push_back(std::move(value));
}

void ArrayStorage::insert(std::size_t k, TolvarineValue value) {
    if (packing == Packing::general || packingOf(value.type()) != packing) {
        auto& all = general();
        all.insert(all.begin() + std::ptrdiff_t(k), std::move(value));
        return;
    }
    const std::size_t n = header()->size;
    if (n == header()->capacity) reservePacked(std::max<std::size_t>(n + n / 2, 4));
    const std::size_t cell = cellSize();
    std::memmove(cells() + (k + 1) * cell, cells() + k * cell, (n - k) * cell);
    ++header()->size;
    storePacked(k, value);
}

void ArrayStorage::erase(std::size_t k) {
    if (packing == Packing::general) {
        items.erase(items.begin() + std::ptrdiff_t(k));
        return;
    }
    const std::size_t cell = cellSize();
    std::memmove(cells() + k * cell, cells() + (k + 1) * cell, (header()->size - k - 1) * cell);
    --header()->size;
}

void ArrayStorage::popBack() {
    if (packing == Packing::general)
        items.pop_back();
    else
        --header()->size;
}

void ArrayStorage::reverse() {
    switch (packing) {
    case Packing::general:
        std::reverse(items.begin(), items.end());
        break;
    case Packing::booleans:
        std::reverse(cells(), cells() + header()->size);
        break;
    default: {
        auto* all = reinterpret_cast<std::uint64_t*>(cells());
        std::reverse(all, all + header()->size);
        break;
    }
    }
}

void ArrayStorage::unpack() {
    const std::size_t n = header()->size;
    std::vector<TolvarineValue> all;
    all.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        all.push_back(at(k));
    std::free(packed);
    packed = nullptr;
    packing = Packing::general;
    items = std::move(all);
}

namespace {

// Text storage released on this thread, kept for the next text made here: a text made and dropped at
// each pass of a loop (a key built, looked up and released) then makes no trip through the allocator.
struct SpareTexts {
    static constexpr std::size_t kKept = 32;
    void* blocks[kKept];
    std::size_t count = 0;
    ~SpareTexts() {
        while (count != 0)
            ::operator delete(blocks[--count]);
    }
};
thread_local SpareTexts spareTexts;

// A text's storage made from `text` (a std::string moved in, or bytes copied in). Inline in each maker,
// which then hands its bytes over in registers.
template <class Text> [[gnu::always_inline]] inline TextStorage* newText(Text&& text) {
    SpareTexts& spare = spareTexts;
    void* block = spare.count != 0 ? spare.blocks[--spare.count] : ::operator new(sizeof(TextStorage));
    auto* made = new (block) TextStorage(std::forward<Text>(text));
    made->retain();
    return made;
}

// The decimal digits of `number` written backwards, ending just before `end`; returns where they start.
[[gnu::always_inline]] inline char* digitsBefore(char* end, std::int64_t number) {
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    std::uint64_t n = number < 0 ? 0 - std::uint64_t(number) : std::uint64_t(number);
    while (n >= 100) {
        const std::size_t pair = std::size_t(n % 100) * 2;
        n /= 100;
        *--end = kPairs[pair + 1];
        *--end = kPairs[pair];
    }
    if (n >= 10) {
        *--end = kPairs[n * 2 + 1];
        *--end = kPairs[n * 2];
    } else {
        *--end = char('0' + n);
    }
    if (number < 0) *--end = '-';
    return end;
}

void deleteText(TextStorage* text) {
    text->~TextStorage();
    SpareTexts& spare = spareTexts;
    if (spare.count < SpareTexts::kKept)
        spare.blocks[spare.count++] = text;
    else
        ::operator delete(text);
}

TextStorage* sharedEmptyText() {
    // Never released, and shared by every thread that runs a program.
    static TextStorage* empty = [] {
        auto* t = Ref<TextStorage>::make(std::string()).detach();
        t->makeImmortal();
        t->ascii = 1;
        t->characterCount = 0;
        return t;
    }();
    return empty;
}

} // namespace

namespace {

void destroyInstance(TolvarineInstance* instance) {
    if (instance->recycle && instance->recycle(*instance)) return;
    if (!isMainThread(instance->releaseOnMainThread)) {
        // The main thread runs the release while this thread goes on, so the values this object shares
        // with the program are let go here first (see RefCounted). What stays for the main thread is the
        // native part: the setter and the bodies of methods that nothing else holds.
        Dictionary properties = std::move(instance->properties);
        OrderedMap<CallableRef> methods = std::move(instance->methods);
        instance->properties = Dictionary();
        instance->methods = OrderedMap<CallableRef>();
        auto nativeParts = std::make_shared<std::vector<CallableBody>>();
        for (const auto& entry : methods)
            if (entry.value->useCount() == 1) nativeParts->push_back(std::move(entry.value->body));
        std::shared_ptr<TolvarineInstance> owned(instance);
        postToMain(instance->releaseOnMainThread, [owned, nativeParts]() mutable {
            nativeParts.reset();
            owned.reset();
        });
        return;
    }
    delete instance;
}

void destroyStorageNow(RefCounted* storage, ValueType kind) {
    switch (kind) {
    case ValueType::Text:
        deleteText(static_cast<TextStorage*>(storage));
        break;
    case ValueType::Array:
        delete static_cast<ArrayStorage*>(storage);
        break;
    case ValueType::Dictionary:
        delete static_cast<DictionaryStorage*>(storage);
        break;
    case ValueType::Object:
        destroyInstance(static_cast<TolvarineInstance*>(storage));
        break;
    case ValueType::Callable:
        delete static_cast<TolvarineCallable*>(storage);
        break;
    default:
        break;
    }
}

// Storage whose count reached zero while another release of this thread was running, waiting for the
// outermost release to destroy it. Releases up to kDirectDepth deep destroy their storage at once (the
// common case: a small array of arrays); only deeper ones are queued. Plain data, so that nothing of it
// has to be torn down when a thread ends.
struct PendingRelease {
    RefCounted* storage;
    ValueType kind;
};
struct ReleaseQueue {
    PendingRelease* items = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    int depth = 0;

    bool push(RefCounted* storage, ValueType kind) {
        if (size == capacity) {
            std::size_t grown = capacity ? capacity * 2 : 256;
            void* moved = std::realloc(items, grown * sizeof(PendingRelease));
            if (!moved) return false;
            items = static_cast<PendingRelease*>(moved);
            capacity = grown;
        }
        items[size++] = {storage, kind};
        return true;
    }
};
constexpr int kDirectDepth = 32;
constinit thread_local ReleaseQueue releaseQueue;

} // namespace

void releaseValueStorage(RefCounted* storage, ValueType kind) {
    ReleaseQueue& queue = releaseQueue;
    // Without room in the queue the storage is destroyed at once: one level deeper, never lost.
    if (queue.depth >= kDirectDepth && queue.push(storage, kind)) return;
    ++queue.depth;
    destroyStorageNow(storage, kind);
    if (queue.depth == 1 && queue.items) {
        // The outermost release empties the queue; what it destroys may queue more.
        while (queue.size > 0) {
            PendingRelease next = queue.items[--queue.size];
            destroyStorageNow(next.storage, next.kind);
        }
        std::free(queue.items);
        queue.items = nullptr;
        queue.capacity = 0;
    }
    --queue.depth;
}

void TolvarineValue::destroyPayload() {
    ValueType k = kind;
    kind = ValueType::Null;
    // Texts hold no values: nothing can nest below them.
    if (k == ValueType::Text)
        deleteText(textStore());
    else
        releaseValueStorage(shared, k);
}

TolvarineValue& TolvarineValue::assignCounted(const TolvarineValue& other) {
    if (this != &other) {
        if (other.hasPayload()) other.shared->retain();
        // Released after the new contents are in place: what the old storage's release destroys may
        // be what `other` lived in.
        TolvarineValue old(std::move(*this));
        bits = other.bits;
        kind = other.kind;
    }
    return *this;
}

TolvarineValue& TolvarineValue::moveAssignCounted(TolvarineValue&& other) noexcept {
    if (this != &other) {
        TolvarineValue old(std::move(*this));
        bits = other.bits;
        kind = other.kind;
        other.kind = ValueType::Null;
    }
    return *this;
}

InstanceRef TolvarineValue::instanceRef() const {
    return InstanceRef(objectStore());
}
CallableRef TolvarineValue::callableRef() const {
    return CallableRef(functionStore());
}

TolvarineValue TolvarineValue::makeText(std::string s) {
    if (s.size() == 1 && static_cast<unsigned char>(s[0]) < 0x80)
        return makeAsciiCharacter(static_cast<unsigned char>(s[0]));
    TolvarineValue v;
    v.shared = s.empty() ? (sharedEmptyText()->retain(), sharedEmptyText())
                         : newText(std::move(s));
    v.kind = ValueType::Text;
    return v;
}

TolvarineValue TolvarineValue::makeTextOfBytes(std::string_view text) {
    TolvarineValue v;
    v.shared = text.empty() ? (sharedEmptyText()->retain(), sharedEmptyText()) : newText(text);
    v.kind = ValueType::Text;
    return v;
}

TolvarineValue TolvarineValue::makeAsciiText(std::string s) {
    TolvarineValue v = makeText(std::move(s));
    // The empty text and those of one byte are shared and know it already.
    TextStorage* const t = v.textStore();
    if (t->ascii < 0) {
        t->ascii = 1;
        t->composed = 1;
    }
    return v;
}

TolvarineValue TolvarineValue::makeAsciiText(std::string_view s) {
    if (s.size() < 2) return makeText(s); // shared, and known ASCII
    TolvarineValue v;
    TextStorage* const t = newText(s);
    t->ascii = 1;
    t->composed = 1;
    v.shared = t;
    v.kind = ValueType::Text;
    return v;
}

TolvarineValue TolvarineValue::makeLastingText(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return makeText(text);
    TolvarineValue v = makeText(text);
    if (text.size() < 2) return v; // the empty text and the texts of one byte are shared already
    // Every measure a reader could ask for is taken now, so that no reader writes to it.
    TextStorage* const t = v.textStore();
    t->makeImmortal();
    t->ascii = 1;
    t->composed = 1;
    t->characterCount = std::int64_t(text.size());
    t->lastCharacterStart = text.size() - 1;
    return v;
}

TolvarineValue TolvarineValue::makeTextWithInteger(std::string_view text, std::int64_t number) {
    // The digits go at the end of a buffer with room for a short text before them; the joined bytes are
    // then copied once, into the text's storage.
    char bytes[64];
    char* const end = bytes + sizeof bytes;
    char* const digits = digitsBefore(end, number);
    TolvarineValue v;
    if (text.size() <= std::size_t(digits - bytes)) {
        char* const start = digits - text.size();
        std::memcpy(start, text.data(), text.size());
        v.shared = newText(std::string_view(start, std::size_t(end - start)));
    } else {
        std::string joined;
        joined.reserve(text.size() + std::size_t(end - digits));
        joined.append(text).append(digits, std::size_t(end - digits));
        v.shared = newText(std::move(joined));
    }
    v.kind = ValueType::Text;
    return v;
}

void KeyText::readOther(const TolvarineValue& key) {
    if (key.isInteger()) {
        char* const end = digits_ + sizeof digits_;
        const char* const start = digitsBefore(end, key.integerValue());
        view_ = std::string_view(start, std::size_t(end - start));
    } else {
        other_ = key.description();
        view_ = other_;
    }
}

TolvarineValue TolvarineValue::makeArray(std::vector<TolvarineValue> items) {
    TolvarineValue v;
    v.shared = Ref<ArrayStorage>::make(std::move(items)).detach();
    v.kind = ValueType::Array;
    return v;
}

TolvarineValue TolvarineValue::makeDictionary(Dictionary entries) {
    TolvarineValue v;
    v.shared = Ref<DictionaryStorage>::make(std::move(entries)).detach();
    v.kind = ValueType::Dictionary;
    return v;
}

TolvarineValue TolvarineValue::makeObject(InstanceRef instance) {
    if (!instance) return {};
    TolvarineValue v;
    v.shared = instance.detach();
    v.kind = ValueType::Object;
    return v;
}

TolvarineValue TolvarineValue::makeCallable(CallableRef callable) {
    if (!callable) return {};
    TolvarineValue v;
    v.shared = callable.detach();
    v.kind = ValueType::Callable;
    return v;
}

Symbol TolvarineCallable::internName() const {
    Symbol symbol = Symbol::intern(name);
    internedName.store(symbol.identity(), std::memory_order_release);
    return symbol;
}

TolvarineValue TolvarineValue::makeCallable(std::string name, std::int64_t arity, CallableBody body) {
    return makeCallable(TolvarineCallable::make(std::move(name), arity, std::move(body)));
}

void TolvarineValue::copyArrayStorage() {
    ArrayStorage* old = arrayStore();
    shared = Ref<ArrayStorage>::make(*old).detach();
    Ref<ArrayStorage>::adopt(old);
}

std::vector<TolvarineValue>& TolvarineValue::mutableArrayItems() {
    return mutableArrayStorage().general();
}

TolvarineValue TolvarineValue::arrayCopy() const {
    TolvarineValue v;
    v.shared = Ref<ArrayStorage>::make(*arrayStore()).detach();
    v.kind = ValueType::Array;
    return v;
}

TolvarineValue TolvarineValue::arraySlice(std::size_t from, std::size_t to) const {
    TolvarineValue v;
    v.shared = Ref<ArrayStorage>::make(*arrayStore(), from, to).detach();
    v.kind = ValueType::Array;
    return v;
}

Dictionary& TolvarineValue::mutableDictionaryEntries() {
    if (dictionaryStore()->useCount() != 1) {
        DictionaryStorage* old = dictionaryStore();
        shared = Ref<DictionaryStorage>::make(old->entries).detach();
        Ref<DictionaryStorage>::adopt(old);
    }
    return dictionaryStore()->entries;
}

namespace {
// Texts shorter than this grow as the standard string grows them (doubling).
constexpr std::size_t kLargeText = std::size_t(1) << 16;
// No text's room grows by more than this at once.
constexpr std::size_t kLargestGrowth = std::size_t(1) << 28;

std::size_t grownRoom(std::size_t room, std::size_t needed) {
    return std::max(needed, room + std::min(room, kLargestGrowth));
}

// A grown text's room is made writable a step ahead of its end, some pages at once: one request for
// many pages costs far less than a fault on each page's first write. At most two steps of room not yet
// written take memory.
constexpr std::size_t kPrepareStep = std::size_t(1) << 18;

// Prepares [from, to) of a buffer of `capacity` bytes, whole pages only.
void prepareRoom(char* buffer, std::size_t from, std::size_t to, std::size_t capacity) {
    if (from >= std::min(capacity, to)) return;
    const std::size_t page = 4096;
    const auto start = (reinterpret_cast<std::uintptr_t>(buffer + from) + page - 1) & ~std::uintptr_t(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(buffer + std::min(capacity, to)) & ~std::uintptr_t(page - 1);
    // Only a way to fewer faults: where the system cannot, the pages come as they are written.
    if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}
} // namespace

void TextStorage::append(std::string_view more) {
    if (!grown) {
        if (text.size() < kLargeText || text.size() + more.size() <= text.capacity()) {
            text.append(more);
            return;
        }
        // Copied once into a buffer that grows with realloc from now on.
        const std::size_t size = text.size() + more.size();
        const std::size_t room = grownRoom(text.capacity(), size);
        char* buffer = static_cast<char*>(std::malloc(room));
        if (!buffer) throw std::bad_alloc();
        std::memcpy(buffer, text.data(), text.size());
        std::memcpy(buffer + text.size(), more.data(), more.size());
        std::string().swap(text);
        grown = buffer;
        grownSize = size;
        grownCapacity = room;
        prepareRoom(grown, grownSize, (grownSize / kPrepareStep + 2) * kPrepareStep, grownCapacity);
        return;
    }
    if (grownSize + more.size() > grownCapacity) {
        const auto at = reinterpret_cast<std::uintptr_t>(more.data());
        const auto begin = reinterpret_cast<std::uintptr_t>(grown);
        const bool ownBytes = at >= begin && at < begin + grownSize;
        const std::size_t room = grownRoom(grownCapacity, grownSize + more.size());
        void* moved = std::realloc(grown, room);
        if (!moved) throw std::bad_alloc();
        grown = static_cast<char*>(moved);
        grownCapacity = room;
        if (ownBytes) more = std::string_view(grown + (at - begin), more.size());
    }
    // Never overlapping: `more` lies before grownSize, if within the buffer at all.
    std::memcpy(grown + grownSize, more.data(), more.size());
    const std::size_t before = grownSize;
    grownSize += more.size();
    // The end entered a new step: the next step's pages are prepared.
    if (before / kPrepareStep != grownSize / kPrepareStep) {
        const std::size_t next = (grownSize / kPrepareStep + 1) * kPrepareStep;
        prepareRoom(grown, next, next + kPrepareStep, grownCapacity);
    }
}

void TextStorage::settle() const {
    // Room for a growth more than the buffer had: a loop that appends and reads in turn settles once
    // per fourfold growth (room not yet written takes no memory).
    std::string bytes;
    bytes.reserve(grownRoom(grownCapacity, grownSize));
    bytes.assign(grown, grownSize);
    text = std::move(bytes);
    std::free(grown);
    grown = nullptr;
    grownSize = 0;
    grownCapacity = 0;
}

namespace {
// The characters of an ASCII text's tail appended to an ASCII text of `known` characters ending in
// `last` (0 when empty): one per byte, a CR LF pair one, also where the pair spans the two.
std::int64_t asciiCountAfter(std::int64_t known, char last, std::string_view more) {
    std::int64_t n = known + std::int64_t(more.size());
    if (last == '\r' && more.front() == '\n') --n;
    // Only a LF counts less, and most pieces hold none: found by memchr, not looked for byte by byte.
    const char* const end = more.data() + more.size();
    for (const char* p = more.data() + 1; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!p) break;
        if (p[-1] == '\r') --n;
    }
    return n;
}
} // namespace

namespace {
// The count and last character of a text that was `count` characters, its last beginning at `lastStart`,
// before `size` bytes, and has had more appended: no break rule moves a boundary before a text's last
// character when more comes after it, so only what follows is decided, from the last code point on.
void countAcrossSeam(const TextStorage& text, std::string_view bytes, std::int64_t count,
                     std::size_t lastStart, std::size_t size) {
    if (size == 0) {
        const CharacterTally tally = tallyCharacters(bytes);
        text.characterCount = tally.count;
        text.lastCharacterStart = tally.lastStart;
        return;
    }
    const CharacterTally tally = tallyAcrossSeam(bytes, lastStart, size);
    text.characterCount = count - 1 + tally.count;
    text.lastCharacterStart = tally.lastStart;
}
} // namespace

void TolvarineValue::appendText(std::string_view more) {
    if (more.empty()) return;
    TextStorage* storage = textStore();
    // What is known of the text carries over to the longer one, so that measuring a text built by
    // appends never reads it whole. Measured before the append: `more` may be part of this text.
    const std::size_t size = storage->size();
    std::int64_t count = storage->characterCount;
    const std::size_t lastStart = storage->lastCharacterStart;
    std::int8_t ascii = -1;
    bool counted = false;
    if (storage->ascii == 1) {
        ascii = isAsciiText(more) ? 1 : 0;
        if (ascii == 1 && count >= 0) {
            const std::string_view text = storage->growingView();
            count = asciiCountAfter(count, text.empty() ? '\0' : text.back(), more);
            counted = true;
        }
    }
    // A composed text stays composed by what no code point joins or changes (ASCII bytes never do); one
    // that is not stays not (what wants composing or reordering in it still does, whatever follows).
    const std::int8_t composed =
        storage->composed == 0                                                       ? 0
        : storage->composed == 1 && (ascii == 1 || isComposedBeforeMarks(more)) ? 1
                                                                                  : -1;
    // Bytes that continue a code point the text ended inside change what its end meant: nothing of the
    // old text's characters holds then.
    const auto head = static_cast<unsigned char>(more.front());
    const bool continuesCodePoint = head >= 0x80 && head < 0xC0;
    if (continuesCodePoint) count = -1;
    TextStorage* target = storage;
    if (storage->useCount() != 1 || storage == sharedEmptyText()) {
        std::string joined;
        joined.reserve(storage->size() + more.size());
        joined.append(storage->growingView()).append(more);
        *this = makeText(std::move(joined));
        target = textStore();
    } else {
        storage->append(more);
        if (continuesCodePoint) storage->characterIndex.reset();
    }
    if (ascii != -1) target->ascii = ascii;
    target->composed = composed;
    target->characterCount = -1;
    if (count < 0) return;
    if (counted) {
        const std::string_view text = target->growingView();
        target->characterCount = count;
        target->lastCharacterStart = text.size() - (text.ends_with("\r\n") ? 2 : 1);
    } else {
        countAcrossSeam(*target, target->growingView(), count, lastStart, size);
    }
}

bool TolvarineValue::isUniquelyReferenced() const {
    switch (kind) {
    case ValueType::Text:
        return textStore()->useCount() == 1;
    case ValueType::Array:
        return arrayStore()->useCount() == 1;
    case ValueType::Dictionary:
        return dictionaryStore()->useCount() == 1;
    case ValueType::Object:
        return objectStore()->useCount() == 1;
    case ValueType::Callable:
        return functionStore()->useCount() == 1;
    default:
        return true;
    }
}

bool TolvarineValue::sharesStorageWith(const TolvarineValue& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case ValueType::Text:
    case ValueType::Array:
    case ValueType::Dictionary:
    case ValueType::Object:
    case ValueType::Callable:
        return bits == other.bits;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Conversions

void TolvarineValue::appendScalarDescription(std::string& out) const {
    switch (kind) {
    case ValueType::Text:
        out += textStore()->view();
        break;
    case ValueType::Integer: {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, integer);
        out.append(buffer, result.ptr);
        break;
    }
    case ValueType::Double:
        out += formatDouble(real);
        break;
    case ValueType::Boolean:
        out += boolean ? "True" : "False";
        break;
    case ValueType::Object:
        out += objectStore()->description();
        break;
    case ValueType::Callable:
        out += '<';
        out += functionStore()->name;
        out += '>';
        break;
    case ValueType::Null:
        out += "Nil";
        break;
    case ValueType::Array:
    case ValueType::Dictionary:
        break;
    }
}

void TolvarineValue::appendDescription(std::string& out) const {
    if (kind != ValueType::Array && kind != ValueType::Dictionary) {
        appendScalarDescription(out);
        return;
    }
    // Containers are walked with a stack of their own, so that any depth the memory holds can be
    // written: the thread's stack would end after some ten thousand levels.
    struct Open {
        const TolvarineValue* container;
        std::size_t next;
    };
    std::vector<Open> open;
    const TolvarineValue* current = this;
    while (current) {
        if (current->isArray()) {
            out += '[';
            open.push_back({current, 0});
        } else if (current->isDictionary()) {
            out += '{';
            open.push_back({current, 0});
        } else {
            current->appendScalarDescription(out);
        }
        current = nullptr;
        while (!open.empty() && !current) {
            Open& top = open.back();
            const bool isArray = top.container->isArray();
            const std::size_t count = isArray ? top.container->arrayStore()->size()
                                              : top.container->dictionaryStore()->entries.size();
            if (top.next == count) {
                out += isArray ? ']' : '}';
                open.pop_back();
                continue;
            }
            if (top.next > 0) out += ", ";
            if (isArray) {
                const ArrayStorage& array = *top.container->arrayStore();
                if (array.packing != ArrayStorage::Packing::general) {
                    // Scalars only: written here, nothing to open.
                    array.at(top.next).appendScalarDescription(out);
                    ++top.next;
                    continue;
                }
                current = &array.items[top.next];
            } else {
                const auto& entry = top.container->dictionaryStore()->entries.entries()[top.next];
                out += entry.key;
                out += ": ";
                current = &entry.value;
            }
            ++top.next;
        }
    }
}

std::string TolvarineValue::description() const {
    if (kind == ValueType::Text) return std::string(textStore()->view());
    std::string out;
    appendDescription(out);
    return out;
}

std::string TolvarineValue::typeName() const {
    switch (kind) {
    case ValueType::Text:
        return "String";
    case ValueType::Integer:
        return "Integer";
    case ValueType::Double:
        return "Double";
    case ValueType::Boolean:
        return "Boolean";
    case ValueType::Array:
        return "Array";
    case ValueType::Dictionary:
        return "Dictionary";
    case ValueType::Object:
        return objectStore()->className;
    case ValueType::Callable:
        return "Function";
    case ValueType::Null:
        return "Nil";
    }
    return "Nil";
}

bool TolvarineValue::isTruthyOther() const {
    switch (kind) {
    case ValueType::Text:
        return textStore()->size() != 0;
    case ValueType::Integer:
        return integer != 0;
    case ValueType::Double:
        return real != 0.0; // NaN != 0 holds, so NaN is true
    case ValueType::Boolean:
        return boolean;
    case ValueType::Array:
        return arrayStore()->size() != 0;
    case ValueType::Dictionary:
        return !dictionaryStore()->entries.empty();
    case ValueType::Object:
    case ValueType::Callable:
        return true;
    case ValueType::Null:
        return false;
    }
    return false;
}

std::optional<std::int64_t> TolvarineValue::asInteger() const {
    switch (kind) {
    case ValueType::Integer:
        return integer;
    case ValueType::Double:
        if (std::isfinite(real) && real > -9223372036854777856.0 && real < 9223372036854775808.0)
            return std::int64_t(real);
        return std::nullopt;
    case ValueType::Boolean:
        return boolean ? 1 : 0;
    case ValueType::Text:
        return parseIntegerText(textStore()->view());
    default:
        return std::nullopt;
    }
}

std::optional<double> TolvarineValue::asDouble() const {
    switch (kind) {
    case ValueType::Double:
        return real;
    case ValueType::Integer:
        return double(integer);
    case ValueType::Boolean:
        return boolean ? 1.0 : 0.0;
    case ValueType::Text:
        return parseDoubleText(textStore()->view());
    default:
        return std::nullopt;
    }
}

bool TolvarineValue::measureTextAscii() const {
    textStore()->ascii = isAsciiText(textStore()->view()) ? 1 : 0;
    return textStore()->ascii == 1;
}

bool TolvarineValue::measureTextComposed() const {
    TextStorage* t = textStore();
    t->composed = textIsAscii() || isCanonicallyComposed(t->view()) ? 1 : 0;
    return t->composed == 1;
}

std::int64_t TolvarineValue::textCharacterCount() const {
    TextStorage* t = textStore();
    if (t->characterCount < 0) {
        const std::string_view s = t->view();
        if (textIsAscii()) {
            // A CR LF pair is one character.
            std::int64_t n = std::int64_t(s.size());
            for (std::size_t i = 1; i < s.size(); ++i)
                if (s[i] == '\n' && s[i - 1] == '\r') --n;
            t->lastCharacterStart = s.empty() ? 0 : s.size() - (s.ends_with("\r\n") ? 2 : 1);
            t->characterCount = n;
        } else {
            t->lastCharacterStart = lastCharacterStart(s);
            t->characterCount = characterCount(s);
        }
    }
    return t->characterCount;
}

std::size_t TolvarineValue::textCharacterOffset(std::int64_t i) const {
    const std::int64_t count = textCharacterCount();
    const TextStorage* t = textStore();
    const std::string_view s = t->view();
    // As many characters as bytes: one byte each.
    if (count == std::int64_t(s.size())) return std::size_t(std::clamp<std::int64_t>(i, 0, count));
    if (i <= 0) return 0;
    if (i >= count) return s.size();
    if (i == count - 1) return t->lastCharacterStart;
    if (!t->characterIndex) t->characterIndex = std::make_unique<CharacterIndex>();
    return t->characterIndex->offset(s, std::size_t(i));
}

std::optional<std::int64_t> TolvarineValue::textCharacterAt(std::size_t at) const {
    const std::int64_t count = textCharacterCount();
    const TextStorage* t = textStore();
    const std::string_view s = t->view();
    if (count == std::int64_t(s.size())) return std::int64_t(std::min(at, s.size()));
    if (at >= s.size()) return count;
    if (at == t->lastCharacterStart) return count - 1;
    if (at > t->lastCharacterStart) return std::nullopt;
    if (!t->characterIndex) t->characterIndex = std::make_unique<CharacterIndex>();
    const std::optional<std::size_t> found = t->characterIndex->characterAt(s, at);
    return found ? std::optional<std::int64_t>(std::int64_t(*found)) : std::nullopt;
}

} // namespace tolvarine
