#pragma once
// The values of the language and the types that travel with them: TolvarineValue (a 16-byte tagged
// union; texts, arrays and dictionaries are shared copy-on-write, so copying a value never copies its
// contents), TolvarineCallable, TolvarineInstance, ClassDefinition and TolvarineError.

#include "language/values/NumberText.h"
#include "language/values/OrderedMap.h"
#include "language/values/RefCounted.h"
#include "language/values/Symbol.h"
#include "language/values/UnicodeText.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarine {

class MainThreadDispatcher;

class Interpreter;
class TolvarineValue;
class TolvarineInstance;
struct TolvarineCallable;
struct ClassDefinition;

// The nine cases. The kinds that hold counted storage have bit 3 of their number set and the others
// clear (TolvarineValue::countsKind), so that a copy, an overwrite or an end of a value tells whether it
// counts by one test of its kind's byte.
enum class ValueType : std::uint8_t {
    Integer = 0,
    Double = 1,
    Boolean = 2,
    Null = 3,
    Text = 8,
    Array = 9,
    Dictionary = 10,
    Object = 11,
    Callable = 12
};

using Dictionary = OrderedMap<TolvarineValue>;
using InstanceRef = Ref<TolvarineInstance>;
using CallableRef = Ref<TolvarineCallable>;
// The arguments of a call, already evaluated, in order.
using Arguments = std::span<const TolvarineValue>;
// What a callable runs: the arguments and the running interpreter; returns a value or throws
// TolvarineError.
using CallableBody = std::function<TolvarineValue(Arguments, Interpreter&)>;
// The same as a plain function: a library function's own body (a module's table row).
using NativeFunction = TolvarineValue (*)(Arguments, Interpreter&);

// Shared storage of a text. Semantically immutable: it is changed in place only while exactly one
// value refers to it (appending in a loop stays linear).
//
// A large text extended in place keeps its bytes in a buffer of its own grown with realloc, which
// moves a large buffer by remapping its pages: growing never copies the text into memory not touched
// before (each first touch of a page costs far more than copying it). No reader ever sees that buffer:
// the first read of any kind (view() or settled()) moves the bytes into the std::string, with the
// buffer's room reserved there, before it hands anything out. So a read never frees bytes another
// reader holds: a view stays good until the value itself is written, as with any std::string. Appends
// after that read stay in the string until it is full again: a loop that appends and reads in turn
// copies the text once per growth, not once per pass.
struct TextStorage : RefCounted {
    // Taken by reference: a short text lives inside its std::string, and each move of one by value
    // copies its bytes again.
    explicit TextStorage(std::string&& s) : text(std::move(s)) {}
    // Copies the bytes straight into the text's own storage.
    explicit TextStorage(std::string_view s) : text(s) {}
    TextStorage(const TextStorage&) = delete;
    TextStorage& operator=(const TextStorage&) = delete;
    ~TextStorage() {
        if (grown) std::free(grown);
    }

    // The bytes (moved into the std::string first, when they are in the grown buffer).
    std::string_view view() const { return settled(); }
    std::size_t size() const { return grown ? grownSize : text.size(); }
    // The bytes as a std::string (moved into it first, when they are in the grown buffer).
    const std::string& settled() const {
        if (grown) [[unlikely]] settle();
        return text;
    }
    // Appends in place; only for the storage's only owner. `more` may be part of this text.
    void append(std::string_view more);

    // -1 unknown, 0 no, 1 yes; computed on first use.
    mutable std::int8_t ascii = -1;
    // Whether the text is in canonically composed form (searches then compare its own bytes): -1
    // unknown, 0 no, 1 yes; computed on first use and carried across appends that keep it.
    mutable std::int8_t composed = -1;
    // Number of user-perceived characters, -1 until first asked; carried across appends, which decide
    // only the characters from the last one on.
    mutable std::int64_t characterCount = -1;
    // Where the last character begins, while the count is known.
    mutable std::size_t lastCharacterStart = 0;
    // Where the characters begin, found as far as reads by position asked; appends leave it true.
    mutable std::unique_ptr<CharacterIndex> characterIndex;

private:
    // The value's own append measures what it appended where the bytes grow, without settling them:
    // no view of these bytes leaves it.
    friend class TolvarineValue;
    std::string_view growingView() const {
        return grown ? std::string_view(grown, grownSize) : std::string_view(text);
    }
    void settle() const;
    mutable std::string text;
    // While not null, the bytes are here and `text` is empty.
    mutable char* grown = nullptr;
    mutable std::size_t grownSize = 0;
    mutable std::size_t grownCapacity = 0;
};

namespace detail {
// The texts of one ASCII byte (below 0x80), made once for the process in one block, never released and
// shared by every thread: a walk over a text's characters (For Each, Chars, t[i]) makes most of its
// texts as a retain of one of them, not an allocation. All that is measured of them is known from the
// start, so no thread writes to them but for their counts (see RefCounted: immortal). The block is
// static storage, made before any variable of a file that includes this header (an inline variable's
// initialisation comes before those defined after it): finding a text is an address, with no test of
// whether they are made and no load.
// Inline, as every file that includes this header makes them (once) at start, whatever it links.
alignas(TextStorage) inline unsigned char asciiTextBlock[0x80 * sizeof(TextStorage)];
inline bool makeAsciiTexts() {
    auto* const texts = reinterpret_cast<TextStorage*>(asciiTextBlock);
    for (int b = 0; b < 0x80; ++b) {
        auto* const t = new (texts + b) TextStorage(std::string(1, char(b)));
        t->makeImmortal();
        t->ascii = 1;
        t->characterCount = 1;
        t->lastCharacterStart = 0;
    }
    return true;
}
inline const bool asciiTextsMade = makeAsciiTexts();
inline TextStorage* sharedAsciiText(unsigned char byte) {
    return std::launder(reinterpret_cast<TextStorage*>(asciiTextBlock)) + byte;
}
// Whether a text's storage is one of the shared texts of one ASCII byte (one subtraction and compare).
inline bool isSharedAsciiText(const TextStorage* text) {
    return reinterpret_cast<std::uintptr_t>(text) - reinterpret_cast<std::uintptr_t>(asciiTextBlock) <
           sizeof asciiTextBlock;
}
} // namespace detail

// The elements of an array. While every element is an Integer, or every one a Double, or every one a
// Boolean, they are kept unboxed in `packed` (8 bytes each, 1 for Booleans): a large array of numbers
// then costs half the memory and no per-element tag. The first element of another kind turns the
// storage into the general form, `items`, for good; so does any reader that asks for `items` itself.
// Which form holds the elements is never visible to a program.
struct ArrayStorage : RefCounted {
    enum class Packing : std::uint8_t { general, integers, doubles, booleans };

    ArrayStorage() = default;
    // Packed when the elements are all of one packable kind.
    explicit ArrayStorage(std::vector<TolvarineValue> v);
    ArrayStorage(const ArrayStorage& other);
    // Elements [from, to) of another array (from <= to <= its size), in its form: a packed range is one
    // block copy, an empty one general.
    ArrayStorage(const ArrayStorage& other, std::size_t from, std::size_t to);
    ArrayStorage& operator=(const ArrayStorage&) = delete;
    ~ArrayStorage();

    inline std::size_t size() const;
    inline TolvarineValue at(std::size_t k) const;
    // Stores at an existing position; an element of another kind turns a packed array general.
    inline void set(std::size_t k, TolvarineValue value);
    inline void append(TolvarineValue value);
    // Stores a number or Boolean at position k of a packed array of its kind, where it is stored; false
    // (nothing stored) while general, for a value of another kind, or past the end.
    inline bool storeInPacked(std::uint64_t k, const TolvarineValue& value);
    void insert(std::size_t k, TolvarineValue value);
    void erase(std::size_t k);
    void popBack();
    void reverse();
    // The cells of a packed array of Integers (std::int64_t) or Doubles (double), for algorithms that
    // work on them in place.
    template <class Cell> Cell* packedCells() { return reinterpret_cast<Cell*>(cells()); }
    template <class Cell> const Cell* packedCells() const { return reinterpret_cast<const Cell*>(cells()); }
    // The general form, unpacking the elements first.
    std::vector<TolvarineValue>& general() {
        if (packing != Packing::general) unpack();
        return items;
    }

    Packing packing = Packing::general;
    std::vector<TolvarineValue> items;

private:
    // The packed form a value of this kind is kept in, general for the kinds never packed.
    static Packing packingOf(ValueType kind) {
        switch (kind) {
        case ValueType::Integer:
            return Packing::integers;
        case ValueType::Double:
            return Packing::doubles;
        case ValueType::Boolean:
            return Packing::booleans;
        default:
            return Packing::general;
        }
    }
    std::size_t cellSize() const { return packing == Packing::booleans ? 1 : 8; }
    // The packed buffer starts with its count and room, so that the storage of a general array is no
    // larger than a vector and a count.
    struct PackedHeader {
        std::size_t size;
        std::size_t capacity;
    };
    PackedHeader* header() const { return reinterpret_cast<PackedHeader*>(packed); }
    unsigned char* cells() const { return packed + sizeof(PackedHeader); }
    // Inline: every element write and every Append of a packed array ends here.
    inline void storePacked(std::size_t k, const TolvarineValue& value);
    void appendSlow(TolvarineValue value);
    // Room for exactly `count` packed elements (at least the present ones); realloc lets a large buffer
    // grow without a copy.
    void reservePacked(std::size_t count);
    void unpack();

    unsigned char* packed = nullptr; // null while general
};

struct DictionaryStorage;

class TolvarineValue {
public:
    // Nil.
    constexpr TolvarineValue() : bits(0), kind(ValueType::Null) {}
    TolvarineValue(const TolvarineValue& other) : bits(other.bits), kind(other.kind) {
        if (hasPayload()) shared->retain();
    }
    TolvarineValue(TolvarineValue&& other) noexcept : bits(other.bits), kind(other.kind) {
        other.kind = ValueType::Null;
    }
    // Every variable read and write and every operator result goes through these. A copy between two
    // values that count nothing (numbers, Booleans, Nil) is two stores, always inline: in a large
    // function (the bytecode's loop) the compiler would otherwise call one shared copy of the whole
    // assignment.
    [[gnu::always_inline]] TolvarineValue& operator=(const TolvarineValue& other) {
        if (!hasPayload() && !other.hasPayload()) [[likely]] {
            bits = other.bits;
            kind = other.kind;
            return *this;
        }
        return assignCounted(other);
    }
    [[gnu::always_inline]] TolvarineValue& operator=(TolvarineValue&& other) noexcept {
        if (!hasPayload()) [[likely]] {
            // Read before written: a value moved onto itself stays as it is.
            const std::uint64_t movedBits = other.bits;
            const ValueType movedKind = other.kind;
            other.kind = ValueType::Null;
            bits = movedBits;
            kind = movedKind;
            return *this;
        }
        return moveAssignCounted(std::move(other));
    }
    ~TolvarineValue() {
        if (hasPayload() && shared->release()) destroyPayload();
    }

    static TolvarineValue nil() { return {}; }
    static TolvarineValue makeText(std::string text);
    static TolvarineValue makeText(std::string_view text) {
        // A walk over a text's characters makes mostly these: no std::string made for them.
        if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80)
            return makeAsciiCharacter(static_cast<unsigned char>(text[0]));
        return makeTextOfBytes(text);
    }
    // The text of one ASCII byte (below 0x80): a retain of the shared text, nothing allocated.
    static TolvarineValue makeAsciiCharacter(unsigned char byte) {
        TolvarineValue v;
        TextStorage* const text = detail::sharedAsciiText(byte);
        text->retain();
        v.shared = text;
        v.kind = ValueType::Text;
        return v;
    }
    // This value made the text of one ASCII byte (below 0x80), as makeAsciiCharacter makes it; a value
    // holding that text already is left as it is (a walk meets the same letter often).
    void assignAsciiCharacter(unsigned char byte) {
        TextStorage* const text = detail::sharedAsciiText(byte);
        if (shared == text && kind == ValueType::Text) return;
        text->retain();
        TolvarineValue old(std::move(*this));
        shared = text;
        kind = ValueType::Text;
    }
    static TolvarineValue makeText(const char* text) { return makeText(std::string_view(text)); }
    // A text copied once straight into its own storage (makeText(std::string_view) shares those of one
    // ASCII byte first).
    static TolvarineValue makeTextOfBytes(std::string_view text);
    // A text whose bytes are known to be ASCII (made from an ASCII text's): nothing reads them to learn it.
    static TolvarineValue makeAsciiText(std::string text);
    // The same from bytes where they stand (a piece of an ASCII text), copied once into its storage.
    static TolvarineValue makeAsciiText(std::string_view text);
    // A text that lasts as long as the process and that every thread may share (it is never released and
    // nothing is measured of it later): for a native class's fixed texts, kept and copied where they are
    // needed (the names of days and months). Only ASCII texts are made so; any other is an ordinary text.
    static TolvarineValue makeLastingText(std::string_view text);
    // A text followed by an integer's digits, as `+` joins them (`"k" + 7` is "k7"), made at its length.
    static TolvarineValue makeTextWithInteger(std::string_view text, std::int64_t number);
    static TolvarineValue makeInteger(std::int64_t value) {
        TolvarineValue v;
        v.integer = value;
        v.kind = ValueType::Integer;
        return v;
    }
    static TolvarineValue makeDouble(double value) {
        TolvarineValue v;
        v.real = value;
        v.kind = ValueType::Double;
        return v;
    }
    static TolvarineValue makeBoolean(bool value) {
        TolvarineValue v;
        v.bits = 0;
        v.boolean = value;
        v.kind = ValueType::Boolean;
        return v;
    }
    static TolvarineValue makeArray(std::vector<TolvarineValue> items = {});
    static TolvarineValue makeDictionary(Dictionary entries = {});
    static TolvarineValue makeObject(InstanceRef instance);
    static TolvarineValue makeCallable(CallableRef callable);
    // A new callable value (name, arity -1 for any number, body).
    static TolvarineValue makeCallable(std::string name, std::int64_t arity, CallableBody body);

    ValueType type() const { return kind; }
    bool isText() const { return kind == ValueType::Text; }
    bool isInteger() const { return kind == ValueType::Integer; }
    bool isDouble() const { return kind == ValueType::Double; }
    bool isBoolean() const { return kind == ValueType::Boolean; }
    bool isArray() const { return kind == ValueType::Array; }
    bool isDictionary() const { return kind == ValueType::Dictionary; }
    bool isObject() const { return kind == ValueType::Object; }
    bool isCallable() const { return kind == ValueType::Callable; }
    bool isNil() const { return kind == ValueType::Null; }
    bool isNumber() const { return kind == ValueType::Integer || kind == ValueType::Double; }

    // Payload accessors; each requires the matching case.
    const std::string& textValue() const { return textStore()->settled(); }
    // The text's bytes, without moving them (see TextStorage).
    std::string_view textView() const { return textStore()->view(); }
    std::int64_t integerValue() const { return integer; }
    double doubleValue() const { return real; }
    bool booleanValue() const { return boolean; }
    // The elements in their general form; a packed array is turned general first (see ArrayStorage):
    // readers that go element by element use arrayCount and arrayElement, which leave it packed.
    const std::vector<TolvarineValue>& arrayItems() const { return arrayStore()->general(); }
    std::size_t arrayCount() const { return arrayStore()->size(); }
    TolvarineValue arrayElement(std::size_t k) const { return arrayStore()->at(k); }
    // True while the array keeps its elements unboxed (all scalars of one kind).
    bool arrayIsPacked() const { return arrayStore()->packing != ArrayStorage::Packing::general; }
    // Element k of a packed array read where it is stored, as its payload bits and kind (nothing to
    // count); false while the array is general or k is not one of its positions.
    inline bool packedArrayElement(std::int64_t k, std::uint64_t& bits, ValueType& kind) const;
    const Dictionary& dictionaryEntries() const;
    TolvarineInstance& instance() const { return *objectStore(); }
    InstanceRef instanceRef() const;
    const TolvarineCallable& callable() const { return *functionStore(); }
    CallableRef callableRef() const;

    // Copy-on-write access: the contents are copied first when another value shares them, so the
    // change is seen through this value only.
    std::vector<TolvarineValue>& mutableArrayItems();
    // Element k of a packed array of the element's kind that no other value shares, stored where it is
    // (see ArrayStorage::storeInPacked); false where nothing was stored.
    bool storePackedArrayElement(std::int64_t k, const TolvarineValue& element) {
        return arrayStore()->useCount() == 1 && arrayStore()->storeInPacked(std::uint64_t(k), element);
    }
    // The array's own storage, copied first when shared (copy-on-write), in whichever form it is.
    // Inline while the value is the storage's only owner, as every element write and Append finds it.
    ArrayStorage& mutableArrayStorage() {
        if (arrayStore()->useCount() != 1) [[unlikely]] copyArrayStorage();
        return *arrayStore();
    }
    // A new array with the same elements and storage of its own; packed arrays stay packed.
    TolvarineValue arrayCopy() const;
    // A new array of elements [from, to) (from <= to <= the count), packed where this one is.
    TolvarineValue arraySlice(std::size_t from, std::size_t to) const;
    Dictionary& mutableDictionaryEntries();
    // Appends to a text value (copying first when shared).
    void appendText(std::string_view more);

    // True when no other value shares this text, array or dictionary storage.
    bool isUniquelyReferenced() const;
    // True when both values are texts, arrays, dictionaries, objects or callables on the same storage.
    bool sharesStorageWith(const TolvarineValue& other) const;

    // The text form: what Print, WriteLine, concatenation and text arguments use.
    std::string description() const;
    // Appends the text form to `out` (avoids temporaries when joining).
    void appendDescription(std::string& out) const;
    // "String", "Integer", "Double", "Boolean", "Array", "Dictionary", the class name, "Function", "Nil".
    std::string typeName() const;
    bool isTruthy() const { return kind == ValueType::Boolean ? boolean : isTruthyOther(); }
    std::optional<std::int64_t> asInteger() const;
    std::optional<double> asDouble() const;

    // Texts only: whether every byte is ASCII, and the number of user-perceived characters; both
    // measured once and kept on the storage (inline: every search and case mapping asks).
    bool textIsAscii() const {
        const std::int8_t known = textStore()->ascii;
        return known >= 0 ? known == 1 : measureTextAscii();
    }
    // Whether the text is in canonically composed form (ASCII texts are).
    bool textIsComposed() const {
        const std::int8_t known = textStore()->composed;
        return known >= 0 ? known == 1 : measureTextComposed();
    }
    // Texts only: 1 or 0 where the bytes decide whether two texts are equal (the same bytes; different
    // bytes of two texts in composed form, ASCII ones among them, which no canonical equivalence joins),
    // -1 where canonical equivalence must.
    int textEqualityByBytes(const TolvarineValue& other) const;
    // Texts only: whether this text equals the text of one ASCII byte `letter` (below 0x80), as `=`
    // decides it (canonical equivalence). Inline where it is one of the shared texts of one ASCII byte.
    bool textEqualsAsciiLetter(unsigned char letter) const {
        const TextStorage* const t = textStore();
        if (t == detail::sharedAsciiText(letter)) return true;
        if (detail::isSharedAsciiText(t)) return false;
        return equalsAsciiLetterCanonically(t->view(), letter);
    }
    std::int64_t textCharacterCount() const;
    // Texts only: the byte offset where character i begins (0 <= i <= the count; the text's size for the
    // count). Reads at any position cost a bounded walk (amortised): the storage keeps an index of
    // character starts, and the last character's start is known without one.
    std::size_t textCharacterOffset(std::int64_t i) const;
    // Texts only: the number of the character beginning at byte `at` (the count at the end), none
    // inside a character.
    std::optional<std::int64_t> textCharacterAt(std::size_t at) const;

    // Whether the value holds counted storage (a text, array, dictionary, object or callable), which
    // overwriting it must release. The bytecode marks a register not yet bound with a kind no value has
    // (kNoValueKind): it counts nothing.
    bool hasPayload() const { return countsKind(std::uint8_t(kind)); }
    // The same test on a kind's byte (the bytecode's registers read it in place).
    static constexpr bool countsKind(std::uint8_t kind) { return (kind & kCountedBit) != 0; }
    static constexpr std::uint8_t kCountedBit = 8;
    // A kind's byte that no value has and that counts nothing.
    static constexpr std::uint8_t kNoValueKind = 0xF0;

private:
    bool isTruthyOther() const;
    // The assignments where either side counts its storage.
    TolvarineValue& assignCounted(const TolvarineValue& other);
    TolvarineValue& moveAssignCounted(TolvarineValue&& other) noexcept;
    // Copy-on-write: array storage of this value's own, with the same elements.
    void copyArrayStorage();
    // The first reads of what textIsAscii and textIsComposed keep.
    bool measureTextAscii() const;
    bool measureTextComposed() const;
    // Destroys the storage after its last reference went away.
    void destroyPayload();
    // The text form of everything but arrays and dictionaries.
    void appendScalarDescription(std::string& out) const;
    TextStorage* textStore() const { return static_cast<TextStorage*>(shared); }
    ArrayStorage* arrayStore() const { return static_cast<ArrayStorage*>(shared); }
    DictionaryStorage* dictionaryStore() const;
    TolvarineInstance* objectStore() const;
    TolvarineCallable* functionStore() const;

    union {
        std::uint64_t bits;
        std::int64_t integer;
        double real;
        bool boolean;
        RefCounted* shared; // the counted storage of texts, arrays, dictionaries, objects and callables
    };
    ValueType kind;
};
static_assert(TolvarineValue::countsKind(std::uint8_t(ValueType::Text)) &&
              TolvarineValue::countsKind(std::uint8_t(ValueType::Array)) &&
              TolvarineValue::countsKind(std::uint8_t(ValueType::Dictionary)) &&
              TolvarineValue::countsKind(std::uint8_t(ValueType::Object)) &&
              TolvarineValue::countsKind(std::uint8_t(ValueType::Callable)));
static_assert(!TolvarineValue::countsKind(std::uint8_t(ValueType::Integer)) &&
              !TolvarineValue::countsKind(std::uint8_t(ValueType::Double)) &&
              !TolvarineValue::countsKind(std::uint8_t(ValueType::Boolean)) &&
              !TolvarineValue::countsKind(std::uint8_t(ValueType::Null)) &&
              !TolvarineValue::countsKind(TolvarineValue::kNoValueKind));

static_assert(sizeof(TolvarineValue) == 16, "values stay small");
static_assert(detail::kMapEntryHoldsHash<TolvarineValue> && sizeof(Dictionary::Entry) == 48,
              "a dictionary's entry keeps its key's hash in the value's padding");

// Inline: a walk over a text compares each of its characters with a letter.
inline int TolvarineValue::textEqualityByBytes(const TolvarineValue& other) const {
    const TextStorage *a = textStore(), *b = other.textStore();
    if (a == b) return 1;
    // Two of the shared texts of one ASCII byte are two bytes.
    if (detail::isSharedAsciiText(a) && detail::isSharedAsciiText(b)) return 0;
    if (a->view() == b->view()) return 1;
    // Different bytes of two texts in composed form (every ASCII text is): no canonical equivalence joins
    // them, the form being unique.
    return textIsComposed() && other.textIsComposed() ? 0 : -1;
}

inline std::size_t ArrayStorage::size() const {
    return packing == Packing::general ? items.size() : header()->size;
}

inline TolvarineValue ArrayStorage::at(std::size_t k) const {
    switch (packing) {
    case Packing::general:
        return items[k];
    case Packing::integers: {
        std::int64_t n;
        std::memcpy(&n, cells() + k * 8, 8);
        return TolvarineValue::makeInteger(n);
    }
    case Packing::doubles: {
        double d;
        std::memcpy(&d, cells() + k * 8, 8);
        return TolvarineValue::makeDouble(d);
    }
    case Packing::booleans:
        break;
    }
    return TolvarineValue::makeBoolean(cells()[k] != 0);
}

inline bool TolvarineValue::packedArrayElement(std::int64_t k, std::uint64_t& bits, ValueType& elementKind) const {
    const ArrayStorage& store = *arrayStore();
    if (store.packing == ArrayStorage::Packing::general || std::uint64_t(k) >= store.size()) return false;
    if (store.packing == ArrayStorage::Packing::booleans) {
        bits = store.packedCells<const unsigned char>()[k];
        elementKind = ValueType::Boolean;
        return true;
    }
    std::memcpy(&bits, store.packedCells<const unsigned char>() + std::size_t(k) * 8, 8);
    elementKind = store.packing == ArrayStorage::Packing::integers ? ValueType::Integer : ValueType::Double;
    return true;
}

inline void ArrayStorage::storePacked(std::size_t k, const TolvarineValue& value) {
    switch (packing) {
    case Packing::integers: {
        const std::int64_t n = value.integerValue();
        std::memcpy(cells() + k * 8, &n, 8);
        break;
    }
    case Packing::doubles: {
        const double d = value.doubleValue();
        std::memcpy(cells() + k * 8, &d, 8);
        break;
    }
    case Packing::booleans:
        cells()[k] = value.booleanValue() ? 1 : 0;
        break;
    case Packing::general:
        break;
    }
}

inline void ArrayStorage::set(std::size_t k, TolvarineValue value) {
    if (packing == Packing::general)
        items[k] = std::move(value);
    else if (packingOf(value.type()) == packing)
        storePacked(k, value);
    else
        general()[k] = std::move(value);
}

inline bool ArrayStorage::storeInPacked(std::uint64_t k, const TolvarineValue& value) {
    if (packing == Packing::general || packingOf(value.type()) != packing || k >= header()->size) return false;
    storePacked(std::size_t(k), value);
    return true;
}

inline void ArrayStorage::append(TolvarineValue value) {
    if (packing != Packing::general && packingOf(value.type()) == packing &&
        header()->size < header()->capacity) {
        storePacked(header()->size++, value);
        return;
    }
    appendSlow(std::move(value));
}

struct DictionaryStorage : RefCounted {
    DictionaryStorage() = default;
    explicit DictionaryStorage(Dictionary d) : entries(std::move(d)) {}
    Dictionary entries;
};

inline DictionaryStorage* TolvarineValue::dictionaryStore() const {
    return static_cast<DictionaryStorage*>(shared);
}
inline const Dictionary& TolvarineValue::dictionaryEntries() const {
    return dictionaryStore()->entries;
}

// A value as the key it names in a dictionary or among properties (its text form), made without a
// string where that can be done: a text's own bytes, an integer's digits written here. Lives no longer
// than the value it reads.
class KeyText {
public:
    explicit KeyText(const TolvarineValue& key) {
        if (key.isText()) [[likely]]
            view_ = key.textView();
        else
            readOther(key);
    }
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;
    std::string_view view() const { return view_; }

private:
    void readOther(const TolvarineValue& key);
    char digits_[24];
    std::string other_;
    std::string_view view_;
};

// A native method that every object of its class shares, run with the object it is called on (a "Date"
// keeps its instant in TolvarineInstance::nativeNumber; a picture's Resize writes its new Width and
// Height). A member call hands it the object; a read of the member as a value binds it to the object
// first (TolvarineInstance::methodValue).
using SharedMethodBody = TolvarineValue (*)(TolvarineInstance& self, Arguments, Interpreter&);

// What made a callable. A member call opens a scope with Me and Self only for a user method; native
// functions ignore scopes, so they get none.
enum class CallableOrigin : std::uint8_t { native, userFunction, userMethod, userClass };

// A function value: user functions, methods and every standard-library function.
struct TolvarineCallable : RefCounted {
    TolvarineCallable(std::string n, std::int64_t a, CallableBody b,
                      CallableOrigin o = CallableOrigin::native)
        : name(std::move(n)), arity(a), body(std::move(b)), origin(o) {}
    static CallableRef make(std::string name, std::int64_t arity, CallableBody body,
                            CallableOrigin origin = CallableOrigin::native) {
        return CallableRef::make(std::move(name), arity, std::move(body), origin);
    }
    // As shown in messages and the text form ("Math.Sqrt", a user function's own name). Fixed once made.
    std::string name;
    // Number of arguments; -1 for any number.
    std::int64_t arity;
    CallableBody body;
    CallableOrigin origin;
    // A library function that is a plain function (a module's table row): `body` wraps it, and a call from
    // the bytecode runs it without the wrapper. Null for everything else.
    NativeFunction function = nullptr;
    // A user Sub, Function or method: its routine (detail::UserRoutine, kept alive by `body`), which the
    // interpreter's own calls run without going through `body`. Null for everything else.
    const void* userRoutine = nullptr;
    // A user Sub's, Function's or method's number, which no other callable of the process ever has (0
    // for everything else): what a call site keeps of the callee it checked, so that finding the same
    // number there again stands for all those checks.
    std::uint64_t serial = 0;
    // A native method shared by the objects of its class: what a member call runs, with its object.
    // `body`, run without one, is only its refusal.
    SharedMethodBody sharedMethod = nullptr;

    // `name` interned, on first use (the debugger's frames of every call); any thread may ask.
    Symbol nameSymbol() const {
        if (const void* known = internedName.load(std::memory_order_acquire)) [[likely]]
            return Symbol::fromIdentity(known);
        return internName();
    }

private:
    Symbol internName() const;
    mutable std::atomic<const void*> internedName{nullptr};
};

using PropertySetter = std::function<void(const std::string& name, const TolvarineValue& value)>;

// The one reference object: user objects, module objects and native objects handed to programs.
class TolvarineInstance : public RefCounted {
public:
    TolvarineInstance(std::string className, std::shared_ptr<const ClassDefinition> classDef = nullptr)
        : className(std::move(className)), classDef(std::move(classDef)) {}
    static InstanceRef make(std::string className,
                            std::shared_ptr<const ClassDefinition> classDef = nullptr) {
        return InstanceRef::make(std::move(className), std::move(classDef));
    }

    const std::string className;
    Dictionary properties;
    OrderedMap<CallableRef> methods;
    const std::shared_ptr<const ClassDefinition> classDef;
    // Called after every property assignment made through setProperty, with the key as stored.
    PropertySetter propertySetter;
    // Native objects that own GUI resources set this to the GUI thread of their run's host: their last
    // release then happens on that thread (queued there when it happens elsewhere). Plain objects are
    // released where they are. The dispatcher must outlive the object.
    MainThreadDispatcher* releaseOnMainThread = nullptr;
    // Methods every object of a native class shares, found after the object's own (which such an
    // object has none of): the class's objects copy no method map. Objects whose keys have the same
    // layouts have the same shared methods (member sites rely on it): a native class sets them on
    // objects whose properties and methods it copies whole from kept ones of its own.
    const OrderedMap<CallableRef>* sharedMethods = nullptr;
    // What a native class keeps on each of its objects for its shared methods, out of the program's
    // reach (a "Date" its instant).
    double nativeNumber = 0.0;
    // Where a native class takes back an object whose last reference went, to make its next object of
    // it (keys and storage kept): true when it kept it, which it then owns; false and it is deleted.
    // Only for objects that may end on any thread (no releaseOnMainThread).
    bool (*recycle)(TolvarineInstance& object) = nullptr;

    // Adds a method named `name` whose callable is called `qualifiedName` (for messages).
    void addMethod(std::string_view name, std::string qualifiedName, std::int64_t arity, CallableBody body);

    // Exact property, exact method (own, then shared), then the same ignoring letter case (full Unicode
    // lower case).
    std::optional<TolvarineValue> member(std::string_view name) const;
    // One of this object's methods as a value: a shared native method bound to this object (a new
    // callable of the same name and arity), any other as it is.
    TolvarineValue methodValue(const CallableRef& method) const;
    // Stores under the exact key, else the first key equal ignoring case, else a new key; then calls
    // propertySetter with the key as stored.
    void setProperty(std::string_view name, TolvarineValue value);
    // Where setProperty stores `name`: the position of the exact key, else of the first key equal
    // ignoring case, else -1 (a new key).
    std::int64_t propertyIndex(std::string_view name) const;
    // Stores into the property at `index` (an existing one), then calls propertySetter like setProperty.
    void setPropertyAt(std::size_t index, TolvarineValue value);
    // "<" className " instance>".
    std::string description() const;
};

// Storage of arrays, dictionaries, objects and callables is destroyed through a work list: a chain of
// any length (a linked list of a million objects, arrays nested a million deep) is let go in a loop, not
// by one nested destructor per level.
void releaseValueStorage(RefCounted* storage, ValueType kind);
inline void destroyRefCounted(ArrayStorage* storage) {
    releaseValueStorage(storage, ValueType::Array);
}
inline void destroyRefCounted(DictionaryStorage* storage) {
    releaseValueStorage(storage, ValueType::Dictionary);
}
inline void destroyRefCounted(TolvarineInstance* instance) {
    releaseValueStorage(instance, ValueType::Object);
}
inline void destroyRefCounted(TolvarineCallable* callable) {
    releaseValueStorage(callable, ValueType::Callable);
}

inline TolvarineInstance* TolvarineValue::objectStore() const {
    return static_cast<TolvarineInstance*>(shared);
}
inline TolvarineCallable* TolvarineValue::functionStore() const {
    return static_cast<TolvarineCallable*>(shared);
}

// A declared class.
struct ClassDefinition {
    std::string name;
    Dictionary properties;
    OrderedMap<CallableRef> methods;
    CallableRef initializer; // none when null
    std::optional<std::string> superclassName;
};

// A user call in progress: the called function's name, the file that declares it, its declaration line.
struct CallFrame {
    Symbol name;
    Symbol fileName;
    std::int64_t line = 0;
};

// Every error of a run, and the signals by which Break, Continue and a debugger stop unwind (Return travels as a completion).
// Thrown as a C++ exception; the interpreter itself carries Return, Break and Continue as completions
// and throws the signals only when they must cross a call.
class TolvarineError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        runtimeError,
        typeError,
        undefinedVariable,
        undefinedFunction,
        argumentError,
        divisionByZero,
        indexOutOfBounds,
        propertyError,
        parseError,
        fileError,
        throwError,
        breakSignal,
        continueSignal,
        debugStopSignal,
    };

    static TolvarineError runtimeError(std::string message, std::int64_t line);
    static TolvarineError typeError(std::string message, std::int64_t line);
    static TolvarineError undefinedVariable(std::string name, std::int64_t line);
    static TolvarineError undefinedFunction(std::string name, std::int64_t line);
    static TolvarineError argumentError(std::string message, std::int64_t line);
    static TolvarineError divisionByZero(std::int64_t line);
    static TolvarineError indexOutOfBounds(std::int64_t index, std::int64_t count, std::int64_t line);
    static TolvarineError propertyError(std::string message, std::int64_t line);
    static TolvarineError parseError(std::string message, std::int64_t line);
    static TolvarineError fileError(std::string message);
    static TolvarineError throwError(TolvarineValue value, std::int64_t line);
    static TolvarineError breakSignal();
    static TolvarineError continueSignal();
    static TolvarineError debugStopSignal();
    // What a Break or Continue at `line` is where no loop can take it: a runtime error a Try catches.
    static TolvarineError outsideLoop(Kind signal, std::int64_t line);

    Kind kind() const { return kind_; }
    // Message text (or the variable or function name).
    const std::string& message() const { return message_; }
    std::int64_t line() const { return line_; }
    // A library function throws with line 0, as it does not know its line; its call gives the line.
    void placeAtCallLine(std::int64_t line) {
        if (line_ == 0 && !isSignal()) line_ = line;
    }
    std::int64_t index() const { return index_; }
    std::int64_t count() const { return count_; }
    // The returned or thrown value.
    const TolvarineValue& value() const { return value_; }

    // Break, Continue and debugger stop: passed through by Try.
    bool isSignal() const;
    // The text the console, Catch variables and the run report show.
    std::string errorDescription() const;
    const char* what() const noexcept override;

    // Where the error was raised: the file and the user calls in progress at that point. The file is set
    // by the interpreter when the error first leaves a call or an imported file, and each call the error
    // leaves adds its frame: an error caught a level up (and one thrown anew there, at every level of a
    // deep recursion) never copies the frames it does not leave.
    bool hasOrigin() const { return hasOrigin_; }
    Symbol originFileName() const { return originFile_; }
    // The frames, outermost first (as Interpreter::callStack).
    std::vector<CallFrame> originCallStack() const { return {originStack_.rbegin(), originStack_.rend()}; }
    void setOrigin(Symbol fileName);
    void addOriginFrame(const CallFrame& frame) { originStack_.push_back(frame); }

private:
    TolvarineError(Kind kind, std::string message, std::int64_t line);

    Kind kind_;
    std::string message_;
    std::int64_t line_ = 0;
    std::int64_t index_ = 0;
    std::int64_t count_ = 0;
    TolvarineValue value_;
    bool hasOrigin_ = false;
    Symbol originFile_; // set in the constructor without interning
    std::vector<CallFrame> originStack_; // innermost first
    mutable std::string whatText_;
};

} // namespace tolvarine
