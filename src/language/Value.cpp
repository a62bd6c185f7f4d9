/*
 * Carries out the work behind values, object members, errors and the conversions between text and
 * numbers. Composite values point to counted storage: the make functions hand one reference to the
 * new value, the mutable accessors copy storage that others hold before it is written, and
 * destroyPayload lets it go with a bound on recursion. Text storage also caches an ASCII flag and
 * a character count, which are filled when asked for and corrected by appendText. Errors and
 * control-flow signals such as Return and Break travel in the same error type, told apart by kind.
 */
#include "language/Value.h"

#include "language/MainThread.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

namespace tolvarine {

// ---------------------------------------------------------------------------------------------------
// Storage and copying

ArrayStorage::ArrayStorage(std::vector<TolvarineValue> v) : items(std::move(v)) {}

namespace {

TextStorage* sharedEmptyText() {
    // Never released, and shared by every thread that runs a program.
    static TextStorage* empty = [] {
        auto* t = Ref<TextStorage>::make(std::string()).detach();
        t->makeImmortal();
        // Both caches are filled here because textIsAscii and textCharacterCount write to storage
        // whose caches are still negative. With them set, threads that share this storage only
        // read them.
        t->ascii = 1;
        t->characterCount = 0;
        return t;
    }();
    return empty;
}

} // namespace

namespace {

void destroyInstance(TolvarineInstance* instance) {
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

// The kind has to be the one the storage was made with, since it picks the type whose destructor
// runs. Kinds without storage reach the default case and have nothing to free.
void destroyStorageNow(RefCounted* storage, ValueType kind) {
    switch (kind) {
    case ValueType::Text:
        delete static_cast<TextStorage*>(storage);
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

    // Capacity starts at 256 and doubles. When realloc fails it leaves the old array intact, so
    // the entries already queued stay valid and only the new one is refused.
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

// Take 40 arrays nested in one another. The first 32 are destroyed by recursion; the 33rd finds
// depth at 32 and is queued. Once the stack has unwound to depth 1, the loop destroys it there,
// and the remaining seven recurse again from that shallow level. The stack use thus stays bounded
// for any nesting, as long as the queue can grow.
void releaseValueStorage(RefCounted* storage, ValueType kind) {
    ReleaseQueue& queue = releaseQueue;
    // Without room in the queue the storage is destroyed at once: one level deeper, never lost.
    if (queue.depth >= kDirectDepth && queue.push(storage, kind)) return;
    ++queue.depth;
    destroyStorageNow(storage, kind);
    if (queue.depth == 1 && queue.items) {
        // The outermost release empties the queue; what it destroys may queue more.
        while (queue.size > 0) {
            // The entry is copied out and taken off the queue first, because destroying it may
            // push more entries and move the array.
            PendingRelease next = queue.items[--queue.size];
            destroyStorageNow(next.storage, next.kind);
        }
        // ReleaseQueue has no destructor, so its array is given back here rather than at thread
        // end. The null pointer also tells the next outermost release that nothing has been
        // queued.
        std::free(queue.items);
        queue.items = nullptr;
        queue.capacity = 0;
    }
    --queue.depth;
}

void TolvarineValue::destroyPayload() {
    ValueType k = kind;
    // The value becomes Null before its storage goes, so it no longer claims that storage while
    // nested values are being destroyed.
    kind = ValueType::Null;
    // Texts hold no values: nothing can nest below them.
    if (k == ValueType::Text)
        delete textStore();
    else
        releaseValueStorage(shared, k);
}

InstanceRef TolvarineValue::instanceRef() const {
    return InstanceRef(objectStore());
}
CallableRef TolvarineValue::callableRef() const {
    return CallableRef(functionStore());
}

TolvarineValue TolvarineValue::makeText(std::string s) {
    TolvarineValue v;
    // Empty texts share one storage instead of allocating. It is retained all the same, so that
    // each value holding it has a reference of its own to give up.
    v.shared = s.empty() ? (sharedEmptyText()->retain(), sharedEmptyText())
                         : Ref<TextStorage>::make(std::move(s)).detach();
    // The kind is set after the storage exists: if the allocation throws, the value does not yet
    // claim to own a text.
    v.kind = ValueType::Text;
    return v;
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
    // An empty reference gives a default value, so a value of kind Object always comes with an
    // instance behind it.
    if (!instance) return {};
    TolvarineValue v;
    v.shared = instance.detach();
    v.kind = ValueType::Object;
    return v;
}

TolvarineValue TolvarineValue::makeCallable(CallableRef callable) {
    // As with objects, an empty reference gives a default value instead of a Callable without
    // storage.
    if (!callable) return {};
    TolvarineValue v;
    v.shared = callable.detach();
    v.kind = ValueType::Callable;
    return v;
}

TolvarineValue TolvarineValue::makeCallable(std::string name, std::int64_t arity, CallableBody body) {
    return makeCallable(TolvarineCallable::make(std::move(name), arity, std::move(body)));
}

const Dictionary& TolvarineValue::dictionaryEntries() const {
    return dictionaryStore()->entries;
}

// Copy on write: while two values share an array, the one about to change gets its own copy, and
// the other keeps the old items. With a count of 1 the items are changed in place. The reference
// returned should be used before the value is copied again, since a write through it would then
// show in both.
std::vector<TolvarineValue>& TolvarineValue::mutableArrayItems() {
    if (arrayStore()->useCount() != 1) {
        ArrayStorage* old = arrayStore();
        shared = Ref<ArrayStorage>::make(old->items).detach();
        // The temporary takes over the reference this value held and drops it at once. This comes
        // after the copy, so the old items are still alive while they are read, and a copy that
        // throws leaves the value as it was.
        Ref<ArrayStorage>::adopt(old);
    }
    return arrayStore()->items;
}

Dictionary& TolvarineValue::mutableDictionaryEntries() {
    // The same copy on write as for arrays. The copied map also keeps its key layout, so positions
    // remembered for that layout still fit until the keys change.
    if (dictionaryStore()->useCount() != 1) {
        DictionaryStorage* old = dictionaryStore();
        shared = Ref<DictionaryStorage>::make(old->entries).detach();
        Ref<DictionaryStorage>::adopt(old);
    }
    return dictionaryStore()->entries;
}

void TolvarineValue::appendText(std::string_view more) {
    if (more.empty()) return;
    // Shared storage must not change under its other holders, and the shared empty text must not
    // change at all, whatever its count says. Either case builds a new text.
    if (textStore()->useCount() != 1 || textStore() == sharedEmptyText()) {
        std::string joined;
        joined.reserve(textStore()->text.size() + more.size());
        joined.append(textStore()->text).append(more);
        *this = makeText(std::move(joined));
        return;
    }
    textStore()->text.append(more);
    // An ASCII text stays ASCII unless the addition is not. A flag of 0 cannot change back by
    // appending, and an unknown flag of -1 stays unknown.
    if (textStore()->ascii == 1 && !isAsciiText(more)) textStore()->ascii = 0;
    // The counts of the two parts cannot simply be added: "a\r" has two characters and "\n" has
    // one, but joined they have two, because CR LF is a single character.
    textStore()->characterCount = -1;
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
        // Numbers, booleans and Null carry their payload in the value itself, so there is nothing
        // to share.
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
        // For these kinds the payload is the storage pointer, so equal bits mean the same storage.
        // Two texts with equal content in separate storage give false, and so do two equal
        // integers, which have no storage.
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
        // Text goes in without quotes, also inside containers: an array holding the text a is
        // written as [a].
        out += textStore()->text;
        break;
    case ValueType::Integer: {
        // The longest integer, -9223372036854775808, takes 20 characters, so to_chars cannot run
        // out of room.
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
    // Containers add nothing here; appendDescription writes them and calls this method for the
    // values between.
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
    // The last element is the innermost container still being written. For [1, [2]] the outer
    // array is pushed and 1 is written; then ", " is written and the inner array is pushed; after
    // 2, both are closed by the same inner loop.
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
        // Runs until it finds another value to write or has closed every container. One pass may
        // close several that end together, and an empty container is closed right after it was
        // opened.
        while (!open.empty() && !current) {
            Open& top = open.back();
            const bool isArray = top.container->isArray();
            const std::size_t count = isArray ? top.container->arrayStore()->items.size()
                                              : top.container->dictionaryStore()->entries.size();
            if (top.next == count) {
                out += isArray ? ']' : '}';
                open.pop_back();
                continue;
            }
            if (top.next > 0) out += ", ";
            if (isArray) {
                current = &top.container->arrayStore()->items[top.next];
            } else {
                const auto& entry = top.container->dictionaryStore()->entries.entries()[top.next];
                out += entry.key;
                out += ": ";
                current = &entry.value;
            }
            // The position moves on before the element is visited, so the walk resumes behind it.
            // It also has to happen here because opening a nested container may move the stack and
            // leave `top` dangling.
            ++top.next;
        }
    }
}

std::string TolvarineValue::description() const {
    if (kind == ValueType::Text) return textStore()->text;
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
        // Objects report the name of their class, so the result is not limited to the fixed names
        // of the other kinds.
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
        // Only the length counts: the text "0" and the text "False" are both true.
        return !textStore()->text.empty();
    case ValueType::Integer:
        return integer != 0;
    case ValueType::Double:
        return real != 0.0; // NaN != 0 holds, so NaN is true
    case ValueType::Boolean:
        return boolean;
    case ValueType::Array:
        return !arrayStore()->items.empty();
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
        // The fraction is cut off towards zero: 3.9 gives 3 and -3.9 gives -3. The lower bound is
        // the next double below -2^63, so -2^63 itself is accepted, while 2^63 is not. Converting
        // a double outside this range would be undefined.
        if (std::isfinite(real) && real > -9223372036854777856.0 && real < 9223372036854775808.0)
            return std::int64_t(real);
        return std::nullopt;
    case ValueType::Boolean:
        return boolean ? 1 : 0;
    case ValueType::Text:
        return parseIntegerText(textStore()->text);
    default:
        return std::nullopt;
    }
}

std::optional<double> TolvarineValue::asDouble() const {
    switch (kind) {
    case ValueType::Double:
        return real;
    case ValueType::Integer:
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        return double(integer);
    case ValueType::Boolean:
        return boolean ? 1.0 : 0.0;
    case ValueType::Text:
        return parseDoubleText(textStore()->text);
    default:
        return std::nullopt;
    }
}

bool TolvarineValue::textIsAscii() const {
    // A negative flag means not yet known. The answer is stored with the text, so every value that
    // shares the storage profits from one scan.
    if (textStore()->ascii < 0) textStore()->ascii = isAsciiText(textStore()->text) ? 1 : 0;
    return textStore()->ascii == 1;
}

std::int64_t TolvarineValue::textCharacterCount() const {
    // A negative count means unknown, as after appendText. Later calls return the stored number
    // without walking the text.
    if (textStore()->characterCount < 0) {
        if (textIsAscii()) {
            // A CR LF pair is one character.
            std::int64_t n = std::int64_t(textStore()->text.size());
            const std::string& s = textStore()->text;
            // "a\r\nb" has four bytes and one such pair, which gives three characters.
            for (std::size_t i = 1; i < s.size(); ++i)
                if (s[i] == '\n' && s[i - 1] == '\r') --n;
            textStore()->characterCount = n;
        } else {
            textStore()->characterCount = characterCount(textStore()->text);
        }
    }
    return textStore()->characterCount;
}

// ---------------------------------------------------------------------------------------------------
// Instances

void TolvarineInstance::addMethod(std::string_view name, std::string qualifiedName, std::int64_t arity,
                                  CallableBody body) {
    // The key that member looks up is `name`; the qualified name is only what the callable itself
    // carries. Adding a name that is already there replaces the method and keeps its position.
    methods.set(name, TolvarineCallable::make(std::move(qualifiedName), arity, std::move(body)));
}

// Exact spellings are tried before any other, properties before methods. With a property "Name"
// and a method "name", asking for "name" gives the method, and asking for "NAME" gives the
// property. Among keys that differ only in case, the one inserted first wins.
std::optional<TolvarineValue> TolvarineInstance::member(std::string_view name) const {
    if (const TolvarineValue* p = properties.find(name)) return *p;
    if (const CallableRef* m = methods.find(name)) return TolvarineValue::makeCallable(*m);
    std::string lowered = toLowerFull(name);
    for (const auto& entry : properties)
        if (toLowerFull(entry.key) == lowered) return entry.value;
    for (const auto& entry : methods)
        if (toLowerFull(entry.key) == lowered) return TolvarineValue::makeCallable(entry.value);
    return std::nullopt;
}

// Looks for the exact key, then for the first one that matches without regard to case, and adds a
// new property only if both fail. Setting "total" on an object that has "Total" therefore changes
// "Total". Only properties are searched, so a property may be added under the name of a method,
// which it then hides from member.
void TolvarineInstance::setProperty(std::string_view name, TolvarineValue value) {
    std::int64_t index = properties.indexOf(name);
    if (index < 0) {
        std::string lowered = toLowerFull(name);
        const auto& entries = properties.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (toLowerFull(entries[i].key) == lowered) {
                index = std::int64_t(i);
                break;
            }
        }
    }
    if (index < 0) {
        properties.set(name, std::move(value));
        if (propertySetter) {
            std::string key(name);
            propertySetter(key, *properties.find(key));
        }
        return;
    }
    // Writing by position leaves the keys alone, so the existing spelling, the order and the map's
    // layout all stay as they were.
    properties.valueAt(std::size_t(index)) = std::move(value);
    if (propertySetter) {
        const auto& entry = properties.entries()[std::size_t(index)];
        // The setter may change the map, so it gets its own copies.
        std::string key = entry.key;
        TolvarineValue stored = entry.value;
        propertySetter(key, stored);
    }
}

std::string TolvarineInstance::description() const {
    return "<" + className + " instance>";
}

// ---------------------------------------------------------------------------------------------------
// Errors

namespace {
Symbol blankName() {
    // The blank symbol is interned once; later errors copy it instead of going through the symbol
    // table and its lock.
    static const Symbol blank;
    return blank;
}
} // namespace

TolvarineError::TolvarineError(Kind kind, std::string message, std::int64_t line)
    : kind_(kind), message_(std::move(message)), line_(line), originFile_(blankName()) {}

TolvarineError TolvarineError::runtimeError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::runtimeError, std::move(message), line);
}
TolvarineError TolvarineError::typeError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::typeError, std::move(message), line);
}
// The message holds the bare name; errorDescription puts the sentence around it. undefinedFunction
// works the same way.
TolvarineError TolvarineError::undefinedVariable(std::string name, std::int64_t line) {
    return TolvarineError(Kind::undefinedVariable, std::move(name), line);
}
TolvarineError TolvarineError::undefinedFunction(std::string name, std::int64_t line) {
    return TolvarineError(Kind::undefinedFunction, std::move(name), line);
}
TolvarineError TolvarineError::argumentError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::argumentError, std::move(message), line);
}
TolvarineError TolvarineError::divisionByZero(std::int64_t line) {
    return TolvarineError(Kind::divisionByZero, {}, line);
}
// The index and count are kept as numbers, and the text is put together only when asked for.
TolvarineError TolvarineError::indexOutOfBounds(std::int64_t index, std::int64_t count, std::int64_t line) {
    TolvarineError e(Kind::indexOutOfBounds, {}, line);
    e.index_ = index;
    e.count_ = count;
    return e;
}
TolvarineError TolvarineError::propertyError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::propertyError, std::move(message), line);
}
TolvarineError TolvarineError::parseError(std::string message, std::int64_t line) {
    return TolvarineError(Kind::parseError, std::move(message), line);
}
// File errors have no source line, so 0 is stored and errorDescription leaves the line out.
TolvarineError TolvarineError::fileError(std::string message) {
    return TolvarineError(Kind::fileError, std::move(message), 0);
}
// Carries the result of a Return statement in the field that throwError uses for the thrown value;
// the kind tells the two apart.
TolvarineError TolvarineError::returnValue(TolvarineValue value) {
    TolvarineError e(Kind::returnValue, {}, 0);
    e.value_ = std::move(value);
    return e;
}
TolvarineError TolvarineError::throwError(TolvarineValue value, std::int64_t line) {
    TolvarineError e(Kind::throwError, {}, line);
    e.value_ = std::move(value);
    return e;
}
TolvarineError TolvarineError::breakSignal() {
    return TolvarineError(Kind::breakSignal, {}, 0);
}
TolvarineError TolvarineError::continueSignal() {
    return TolvarineError(Kind::continueSignal, {}, 0);
}
TolvarineError TolvarineError::debugStopSignal() {
    return TolvarineError(Kind::debugStopSignal, {}, 0);
}

// Separates control flow from failure. A value thrown by the program is not a signal, although it
// carries a value as a Return does.
bool TolvarineError::isSignal() const {
    return kind_ == Kind::returnValue || kind_ == Kind::breakSignal || kind_ == Kind::continueSignal ||
           kind_ == Kind::debugStopSignal;
}

std::string TolvarineError::errorDescription() const {
    std::string n = std::to_string(line_);
    switch (kind_) {
    case Kind::runtimeError:
        return "Runtime Error (line " + n + "): " + message_;
    case Kind::typeError:
        return "Type Error (line " + n + "): " + message_;
    case Kind::undefinedVariable:
        return "Undefined variable '" + message_ + "' (line " + n + ")";
    case Kind::undefinedFunction:
        return "Undefined function '" + message_ + "' (line " + n + ")";
    case Kind::argumentError:
        return "Argument Error (line " + n + "): " + message_;
    case Kind::divisionByZero:
        return "Division by zero (line " + n + ")";
    case Kind::indexOutOfBounds:
        return "Index " + std::to_string(index_) + " out of bounds (count: " + std::to_string(count_) +
               ") (line " + n + ")";
    case Kind::propertyError:
        return "Property Error (line " + n + "): " + message_;
    case Kind::parseError:
        return "Parse Error (line " + n + "): " + message_;
    case Kind::fileError:
        return "File Error: " + message_;
    case Kind::throwError:
        return "Error (line " + n + "): " + value_.description();
    // The signals have no text of their own; these name the statement when one escapes a whole run.
    case Kind::returnValue:
        return "'Return' used outside of a Sub or Function";
    case Kind::breakSignal:
        return "'Break' used outside of a loop";
    case Kind::continueSignal:
        return "'Continue' used outside of a loop";
    case Kind::debugStopSignal:
        return "Stopped";
    }
    return message_;
}

// The text is kept in the error so that the returned pointer outlives the call. Each call writes
// it anew, so a pointer from an earlier call should not be used after the next one. Building the
// text may throw, which noexcept does not allow to escape, hence the fixed fallback.
const char* TolvarineError::what() const noexcept {
    try {
        whatText_ = errorDescription();
    } catch (...) {
        return "Tolvarine error";
    }
    return whatText_.c_str();
}

// A second call replaces the file and the call stack recorded by the first.
void TolvarineError::setOrigin(Symbol fileName, std::vector<CallFrame> callStack) {
    hasOrigin_ = true;
    originFile_ = fileName;
    originStack_ = std::move(callStack);
}

// ---------------------------------------------------------------------------------------------------
// Text helpers

std::string shortestDoubleText(double value) {
    // The sign of a NaN has to be read with signbit, because comparing a NaN with 0 is false
    // either way.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    double magnitude = std::fabs(value);
    std::to_chars_result result;
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    // 0.25 is written as "0.25", while 0.00005 is below the limit and becomes "5e-05". Zero is
    // kept out of the scientific form.
    if (magnitude != 0.0 && magnitude < 0.0001)
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string formatDouble(double value) {
    // Whole numbers keep one decimal, so that the double 5 can be told from the integer 5.
    // Infinities and NaN fail the first test and are written by shortestDoubleText.
    if (std::isfinite(value) && value == std::nearbyint(value)) {
        // The largest double has 309 digits before the point; with a sign, the point and one
        // decimal that makes 312 characters.
        char buffer[400];
        int n = std::snprintf(buffer, sizeof buffer, "%.1f", value);
        return std::string(buffer, std::size_t(n));
    }
    return shortestDoubleText(value);
}

namespace {

locale_t cLocale() {
    // Made once and kept. Parsing with it makes the point the decimal separator whatever locale
    // the process has set.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// Accepts a text only if strtod reads all of it, so "1.5" is a number and "1.5x" is not. The other
// forms strtod knows are accepted too, such as "inf", "nan" and hexadecimal numbers.
std::optional<double> parseDoubleText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned char first = static_cast<unsigned char>(text.front());
    // strtod would skip leading white space, so it is refused here. Trailing white space fails the
    // length check at the end.
    if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
    std::string copy(text); // strtod needs a terminated text
    // A zero byte inside the text would end it early for strtod, and whatever follows would go
    // unnoticed.
    if (copy.size() != std::strlen(copy.c_str())) return std::nullopt;
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end == copy.c_str() || std::size_t(end - copy.c_str()) != copy.size()) return std::nullopt;
    return value;
}

// Takes an optional sign and decimal digits, nothing else: "+7" gives 7, while an empty text, a
// lone "-" and "1 " give nothing. The magnitude is gathered unsigned, because that of the smallest
// integer, 2^63, does not fit the signed type.
std::optional<std::int64_t> parseIntegerText(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t limit = 9223372036854775808ull; // 2^63
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tests before multiplying whether the next step would pass 2^63. With 922337203685477580
        // gathered so far, a digit 8 reaches the limit exactly and is let through, while a 9 is
        // refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // 2^63 cannot be converted and then negated, so the smallest integer is returned directly.
        if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
        return -std::int64_t(magnitude);
    }
    // The loop lets 2^63 through for the sake of negative numbers; without a minus sign it is one
    // too large.
    if (magnitude >= limit) return std::nullopt;
    return std::int64_t(magnitude);
}

bool isAsciiText(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

namespace {

// A character break iterator per thread; ICU iterators are expensive to make and not thread-safe.
icu::BreakIterator* characterBreaker() {
    thread_local std::unique_ptr<icu::BreakIterator> breaker = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(b) : nullptr;
    }();
    // Null if ICU could not make the iterator; forEachCharacter checks for that.
    return breaker.get();
}

// Calls `visit` with a view of each character in order. In ASCII only CR LF joins two bytes, so
// that case needs no ICU: "a\r\nb" is visited as "a", "\r\n" and "b". An empty text is not visited
// at all.
template <class Visit> void forEachCharacter(std::string_view text, Visit visit) {
    if (isAsciiText(text)) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                visit(text.substr(i, 2));
                ++i;
            } else {
                visit(text.substr(i, 1));
            }
        }
        return;
    }
    icu::BreakIterator* breaker = characterBreaker();
    UErrorCode status = U_ZERO_ERROR;
    // Opening the UTF-8 bytes directly makes the iterator report byte offsets, which substr can
    // use without conversion.
    UText* ut = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &status);
    if (!breaker || U_FAILURE(status)) {
        if (ut) utext_close(ut);
        // Without a working iterator the whole text counts as one character, so no bytes are lost.
        visit(text);
        return;
    }
    breaker->setText(ut, status);
    std::int32_t start = breaker->first();
    for (std::int32_t end = breaker->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaker->next())
        visit(text.substr(std::size_t(start), std::size_t(end - start)));
    // Detach the iterator from the UText before closing it.
    breaker->setText(icu::UnicodeString());
    utext_close(ut);
}

} // namespace

// The views point into `text`, so its storage must outlive the result and stay unchanged.
std::vector<std::string_view> characterViews(std::string_view text) {
    std::vector<std::string_view> out;
    // A character takes at least one byte, so the byte length is an upper bound and the vector
    // does not grow during the walk.
    out.reserve(text.size());
    forEachCharacter(text, [&out](std::string_view c) { out.push_back(c); });
    return out;
}

std::int64_t characterCount(std::string_view text) {
    std::int64_t n = 0;
    forEachCharacter(text, [&n](std::string_view) { ++n; });
    return n;
}

// An "e" followed by U+0301 becomes the single character U+00E9. If ICU reports an error, the text
// comes back unchanged.
std::string canonicalComposition(std::string_view text) {
    if (isAsciiText(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    if (nfc->isNormalized(u, status) && U_SUCCESS(status)) return std::string(text);
    // The check before may have left an error in the status, and ICU functions do nothing when
    // handed a failed one.
    status = U_ZERO_ERROR;
    icu::UnicodeString composed = nfc->normalize(u, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    composed.toUTF8String(out);
    return out;
}

bool textsCanonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Composition leaves ASCII alone, so two different ASCII texts cannot become equal. Both must
    // be ASCII for this shortcut: the Kelvin sign U+212A composes to a plain "K".
    if (isAsciiText(a) && isAsciiText(b)) return false;
    return canonicalComposition(a) == canonicalComposition(b);
}

int compareTextsCanonically(std::string_view a, std::string_view b) {
    int c;
    if (isAsciiText(a) && isAsciiText(b)) {
        c = a.compare(b);
    } else {
        // UTF-8 byte order is code-point order.
        c = canonicalComposition(a).compare(canonicalComposition(b));
    }
    // compare promises only the sign of its result, so it is brought to exactly -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Walks the bytes one sequence at a time. The first byte gives the length and the top bits, and
// each further byte adds six: E2 82 AC goes from 0x02 to 0x82 to 0x20AC. The bytes C0, C1 and F5
// upwards are refused as first bytes. An empty text is valid.
bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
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
        // The last byte of the sequence stands at i + extra, so that index must lie inside the
        // text. E2 82 at the very end fails here before anything is read past it.
        if (i + std::size_t(extra) >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + std::size_t(k)]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses longer encodings than needed, such as E0 80 80 for 0, as well as surrogates and
        // values above 0x10FFFF. Two-byte sequences need no check: starting at C2, they begin at
        // 0x80.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

} // namespace tolvarine
