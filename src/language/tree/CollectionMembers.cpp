// The members of arrays and dictionaries. Both are values: a method works on its own copy of the receiver,
// and a mutating method makes its change visible by storing the new container back where the member
// expression read it (a variable, or an element, entry or property reached from one). When that place
// holds the very storage the method received, and nothing else shares it, the change is made in place,
// so appending in a loop stays amortised O(1).
#include "language/tree/BuiltinMembers.h"
#include "language/tree/BuiltinMembersSupport.h"
#include "language/tree/FastArithmetic.h"
#include "language/tree/Interpreter.h"
#include "language/values/StableSort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <forward_list>
#include <unordered_set>

namespace tolvarine {

namespace {

using members::kProperty;
using members::arrayTable;
using members::dictionaryTable;
using members::MemberCall;
using members::MemberTable;
using members::writesBack;

// Equality of Contains and IndexOf: same kind and equal; 1 and 1.0 differ, containers and Nil never match.
bool sameElement(const TolvarineValue& a, const TolvarineValue& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case ValueType::Text:
        // Equal bytes, or two composed texts apart, decide without composing either.
        if (const int byBytes = a.textEqualityByBytes(b); byBytes >= 0) return byBytes == 1;
        return textsCanonicallyEqual(a.textValue(), b.textValue());
    case ValueType::Integer:
        return a.integerValue() == b.integerValue();
    case ValueType::Double:
        return a.doubleValue() == b.doubleValue();
    case ValueType::Boolean:
        return a.booleanValue() == b.booleanValue();
    default:
        return false;
    }
}

// Where the first element equal to `wanted` (as sameElement decides) stands. A packed array holds one
// kind: only a value of that kind can be among its cells, which are compared where they are stored.
std::optional<std::size_t> findElement(const TolvarineValue& array, const TolvarineValue& wanted) {
    if (array.arrayIsPacked()) {
        const std::size_t n = array.arrayCount();
        std::uint64_t bits;
        ValueType kind;
        if (n == 0 || !array.packedArrayElement(0, bits, kind) || kind != wanted.type()) return std::nullopt;
        for (std::size_t k = 0; k < n; ++k) {
            array.packedArrayElement(std::int64_t(k), bits, kind);
            switch (kind) {
            case ValueType::Integer:
                if (std::int64_t(bits) == wanted.integerValue()) return k;
                break;
            case ValueType::Double: {
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (d == wanted.doubleValue()) return k;
                break;
            }
            default:
                if ((bits != 0) == wanted.booleanValue()) return k;
                break;
            }
        }
        return std::nullopt;
    }
    const std::vector<TolvarineValue>& items = array.arrayItems();
    for (std::size_t k = 0; k < items.size(); ++k)
        if (sameElement(items[k], wanted)) return k;
    return std::nullopt;
}

// The order of Sort: texts among texts, numbers among numbers (an integer read as a double against a
// double); every other pair is unordered.
bool goesBefore(const TolvarineValue& a, const TolvarineValue& b) {
    switch (a.type()) {
    case ValueType::Text:
        return b.isText() && compareTextsCanonically(a.textValue(), b.textValue()) < 0;
    case ValueType::Integer:
        if (b.isInteger()) return a.integerValue() < b.integerValue();
        return b.isDouble() && double(a.integerValue()) < b.doubleValue();
    case ValueType::Double:
        if (b.isDouble()) return a.doubleValue() < b.doubleValue();
        return b.isInteger() && a.doubleValue() < double(b.integerValue());
    default:
        return false;
    }
}

// Sorting millions of elements takes seconds: the run's stop is looked at every few thousand comparisons
// and ends the sort by the stop signal. Each sort orders keys, indices or a copy and moves the elements
// only once it is complete, so a stopped Sort leaves its array as it was.
class SortStop {
public:
    SortStop() = default; // never stops (the keys an error message lists)
    explicit SortStop(const Interpreter& interpreter) : interpreter(&interpreter) {}
    void tick() {
        if (--untilLook != 0) [[likely]]
            return;
        untilLook = kComparisonsPerLook;
        if (interpreter && interpreter->stopRequested()) throw TolvarineError::debugStopSignal();
    }

private:
    static constexpr unsigned kComparisonsPerLook = 4096;
    const Interpreter* interpreter = nullptr;
    unsigned untilLook = kComparisonsPerLook;
};

// Ascending numbers in a copy, `stable` for doubles (0.0 and -0.0 are equal and keep their order).
template <class Number> void sortNumbers(std::vector<Number>& numbers, SortStop& stop, bool stable) {
    const auto less = [&stop](Number a, Number b) {
        stop.tick();
        return a < b;
    };
    if (stable)
        std::stable_sort(numbers.begin(), numbers.end(), less);
    else
        std::sort(numbers.begin(), numbers.end(), less);
}

// Moves the elements into the stable order of their texts' composed forms, each computed once so that
// comparing them is comparing bytes (code-point order). Texts composed already (most are, as `isComposed`
// tells) are compared where they stand, uncopied.
template <class T, class TextOf, class IsComposed>
void sortByText(std::vector<T>& items, TextOf textOf, IsComposed isComposed, SortStop& stop) {
    std::forward_list<std::string> composed; // the composed copies, where their elements needed one
    // The first eight bytes as a number in byte order decide most comparisons; the position breaks ties,
    // which keeps equal texts in their order.
    struct Key {
        std::uint64_t head;
        std::string_view text;
        std::size_t position;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        stop.tick();
        std::string_view text = textOf(items[i]);
        if (!isComposed(items[i])) text = composed.emplace_front(canonicalComposition(text));
        std::uint64_t head = 0;
        for (std::size_t k = 0; k < 8; ++k)
            head = head << 8 | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
        keys.push_back({head, text, i});
    }
    std::sort(keys.begin(), keys.end(), [&stop](const Key& a, const Key& b) {
        stop.tick();
        if (a.head != b.head) return a.head < b.head;
        if (const int c = a.text.compare(b.text); c != 0) return c < 0;
        return a.position < b.position;
    });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(items[key.position]));
    items = std::move(sorted);
}

// Whether bytes `a` come before bytes `b` (unsigned, a prefix first): the first bytes compared here, the
// rest of two long texts by memcmp.
inline bool bytesBefore(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::size_t here = std::min<std::size_t>(n, 16);
    for (std::size_t k = 0; k < here; ++k)
        if (a[k] != b[k]) return static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]);
    if (n > here)
        if (const int c = std::memcmp(a.data() + here, b.data() + here, n - here); c != 0) return c < 0;
    return a.size() < b.size();
}

// A few texts in composed form sorted where they stand, by insertion (stable: a text moves only past
// greater ones), comparing their bytes as sortByText does; false, with nothing moved, where there are
// more or one is not composed. Too few comparisons for the run's stop to be looked at.
bool sortFewComposedTexts(std::vector<TolvarineValue>& items) {
    constexpr std::size_t kFew = 16;
    if (items.size() > kFew) return false;
    for (const TolvarineValue& v : items)
        if (!v.textIsComposed()) return false;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const std::string_view text = items[i].textView();
        std::size_t j = i;
        while (j > 0 && bytesBefore(text, items[j - 1].textView()))
            --j;
        if (j == i) continue;
        TolvarineValue moving = std::move(items[i]);
        std::move_backward(items.begin() + std::ptrdiff_t(j), items.begin() + std::ptrdiff_t(i),
                           items.begin() + std::ptrdiff_t(i) + 1);
        items[j] = std::move(moving);
    }
    return true;
}

// Sorts by goesBefore, stably. Arrays of one kind take shortcuts that give the same order: there every
// pair is ordered or equivalent, and equal integers cannot be told apart.
void sortValues(std::vector<TolvarineValue>& items, SortStop& stop) {
    auto allOf = [&items](auto test) { return std::all_of(items.begin(), items.end(), test); };
    if (allOf([](const TolvarineValue& v) { return v.isInteger(); })) {
        std::vector<std::int64_t> numbers;
        numbers.reserve(items.size());
        for (const TolvarineValue& v : items)
            numbers.push_back(v.integerValue());
        sortNumbers(numbers, stop, false);
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i] = TolvarineValue::makeInteger(numbers[i]);
        return;
    }
    if (allOf([](const TolvarineValue& v) { return v.isText(); })) {
        if (sortFewComposedTexts(items)) return;
        sortByText(
            items, [](const TolvarineValue& v) { return v.textView(); },
            [](const TolvarineValue& v) { return v.textIsComposed(); }, stop);
        return;
    }
    if (allOf([](const TolvarineValue& v) { return v.isDouble() && !std::isnan(v.doubleValue()); })) {
        std::vector<double> numbers;
        numbers.reserve(items.size());
        for (const TolvarineValue& v : items)
            numbers.push_back(v.doubleValue());
        sortNumbers(numbers, stop, true);
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i] = TolvarineValue::makeDouble(numbers[i]);
        return;
    }
    std::vector<TolvarineValue> sorted = items;
    stableSort(sorted, [&stop](const TolvarineValue& a, const TolvarineValue& b) {
        stop.tick();
        return goesBefore(a, b);
    });
    items = std::move(sorted);
}

// Sorted ascending in text order (keys of a dictionary).
void sortTexts(std::vector<std::string>& texts) {
    SortStop never;
    sortByText(
        texts, [](const std::string& t) { return std::string_view(t); },
        [](const std::string& t) { return isComposedBeforeMarks(t); }, never);
}

// Calls `visit` with each element in order, without turning a packed array general.
template <class Visit> void visitElements(const TolvarineValue& array, Visit visit) {
    if (!array.arrayIsPacked()) {
        for (const TolvarineValue& v : array.arrayItems())
            visit(v);
        return;
    }
    for (std::size_t k = 0, n = array.arrayCount(); k < n; ++k)
        visit(array.arrayElement(k));
}

// Sorts a packed array of numbers, in the order sortValues gives; false for the other forms (and for
// doubles with a NaN among them), which sortValues sorts.
template <class Number> void sortCells(Number* first, std::size_t count, SortStop& stop, bool stable) {
    std::vector<Number> numbers(first, first + count);
    sortNumbers(numbers, stop, stable);
    std::copy(numbers.begin(), numbers.end(), first);
}

bool sortPacked(ArrayStorage& storage, SortStop& stop) {
    switch (storage.packing) {
    case ArrayStorage::Packing::integers:
        sortCells(storage.packedCells<std::int64_t>(), storage.size(), stop, false);
        return true;
    case ArrayStorage::Packing::doubles: {
        double* first = storage.packedCells<double>();
        if (std::any_of(first, first + storage.size(), [](double d) { return std::isnan(d); })) return false;
        sortCells(first, storage.size(), stop, true);
        return true;
    }
    default:
        return false;
    }
}

// The numeric reading of Sum and Average.
std::optional<double> numericReading(const TolvarineValue& v) {
    switch (v.type()) {
    case ValueType::Integer:
    case ValueType::Double:
    case ValueType::Boolean:
    case ValueType::Text:
        return v.asDouble();
    default:
        return std::nullopt;
    }
}

// The numeric readings added in order by the rule of `+` on doubles, so that a NaN's sign is the same
// in every build; `allIntegers` tells whether every element is an Integer.
double readingsTotal(const TolvarineValue& array, bool& allIntegers) {
    double total = 0.0;
    allIntegers = true;
    visitElements(array, [&](const TolvarineValue& v) {
        if (!v.isInteger()) allIntegers = false;
        if (std::optional<double> x = numericReading(v)) total = addDoubles(total, *x);
    });
    return total;
}

TolvarineValue sum(const TolvarineValue& array) {
    bool allIntegers = true;
    const double total = readingsTotal(array, allIntegers);
    if (!allIntegers) return TolvarineValue::makeDouble(total);
    // Integers add up exactly while they fit in 64 bits; past that the double sum is the answer.
    std::int64_t exact = 0;
    bool overflowed = false;
    visitElements(array, [&](const TolvarineValue& v) {
        if (!overflowed && __builtin_add_overflow(exact, v.integerValue(), &exact)) overflowed = true;
    });
    return overflowed ? TolvarineValue::makeDouble(total) : TolvarineValue::makeInteger(exact);
}

// Min and Max: only integers against integers and doubles against doubles; the earlier wins ties.
template <class Better> TolvarineValue extreme(const TolvarineValue& array, Better better) {
    if (array.arrayCount() == 0) return {};
    TolvarineValue best = array.arrayElement(0);
    visitElements(array, [&](const TolvarineValue& v) {
        if (v.isInteger() && best.isInteger()) {
            if (better(v.integerValue(), best.integerValue())) best = v;
        } else if (v.isDouble() && best.isDouble()) {
            if (better(v.doubleValue(), best.doubleValue())) best = v;
        }
    });
    return best;
}

// Whether every element is a text (a packed array holds none).
bool holdsOnlyTexts(const TolvarineValue& array) {
    if (array.arrayIsPacked()) return false;
    const std::vector<TolvarineValue>& items = array.arrayItems();
    return std::all_of(items.begin(), items.end(), [](const TolvarineValue& v) { return v.isText(); });
}

// Join of an array of texts only: the result's length added up first and its bytes written once, a short
// result on the stack and then straight into its storage.
TolvarineValue joinTexts(const TolvarineValue& array, std::string_view separator, std::int64_t line) {
    const std::vector<TolvarineValue>& items = array.arrayItems();
    std::size_t total = items.empty() ? 0 : separator.size() * (items.size() - 1);
    for (const TolvarineValue& v : items)
        total += v.textView().size();
    checkTextLength(total, line);
    // A piece of a few bytes is copied by hand: a call of memcpy per piece costs more than its bytes.
    const auto put = [](char* to, std::string_view bytes) {
        if (bytes.size() > 16) return static_cast<char*>(std::memcpy(to, bytes.data(), bytes.size())) + bytes.size();
        for (const char c : bytes)
            *to++ = c;
        return to;
    };
    const auto write = [&](char* to) {
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (k != 0) to = put(to, separator);
            to = put(to, items[k].textView());
        }
    };
    constexpr std::size_t kShort = 128;
    if (total <= kShort) {
        char bytes[kShort];
        write(bytes);
        return TolvarineValue::makeText(std::string_view(bytes, total));
    }
    std::string out(total, '\0');
    write(out.data());
    return TolvarineValue::makeText(std::move(out));
}

// Clear of arrays and dictionaries: Nil, and the empty container written back.
TolvarineValue clearContainer(TolvarineValue& container, const MemberCall&) {
    container = container.isArray() ? TolvarineValue::makeArray() : TolvarineValue::makeDictionary();
    return TolvarineValue();
}

std::int64_t count(const TolvarineValue& array) {
    return std::int64_t(array.arrayCount());
}

} // namespace

const MemberTable& members::arrayTable() {
    static const MemberTable table({
        {"Count", kProperty,
         [](const TolvarineValue& a, const MemberCall&) { return TolvarineValue::makeInteger(count(a)); }},
        {"Append", 1, writesBack,
         [](TolvarineValue& array, const MemberCall& call) {
             array.mutableArrayStorage().append(call.arg(0));
             return array;
         }},
        {"Insert", 2, writesBack,
         [](TolvarineValue& array, const MemberCall& call) {
             std::int64_t n = count(array);
             std::int64_t at = std::clamp<std::int64_t>(call.arg(0).asInteger().value_or(0), 0, n);
             array.mutableArrayStorage().insert(std::size_t(at), call.arg(1));
             return array;
         }},
        {"Remove", 1, writesBack,
         [](TolvarineValue& array, const MemberCall& call) {
             std::optional<std::int64_t> at = call.arg(0).asInteger();
             if (at && *at >= 0 && *at < count(array)) array.mutableArrayStorage().erase(std::size_t(*at));
             return array;
         }},
        {"Pop", 0, writesBack,
         [](TolvarineValue& array, const MemberCall&) {
             if (count(array) == 0) return TolvarineValue();
             ArrayStorage& storage = array.mutableArrayStorage();
             TolvarineValue last = storage.at(storage.size() - 1);
             storage.popBack();
             return last;
         }},
        {"Clear", 0, writesBack, clearContainer},
        {"Contains", 1,
         [](const TolvarineValue& a, const MemberCall& call) {
             return TolvarineValue::makeBoolean(findElement(a, call.arg(0)).has_value());
         }},
        {"IndexOf", 1,
         [](const TolvarineValue& a, const MemberCall& call) {
             const std::optional<std::size_t> at = findElement(a, call.arg(0));
             return TolvarineValue::makeInteger(at ? std::int64_t(*at) : -1);
         }},
        {"Reverse", 0, writesBack,
         [](TolvarineValue& array, const MemberCall&) {
             array.mutableArrayStorage().reverse();
             return array;
         }},
        {"Join", -1,
         [](const TolvarineValue& a, const MemberCall& call) {
             std::string ownSeparator;
             const std::string_view separator = call.argText(0, ", ", ownSeparator);
             if (holdsOnlyTexts(a)) return joinTexts(a, separator, call.line);
             std::string out;
             bool first = true;
             visitElements(a, [&](const TolvarineValue& v) {
                 if (!first) out += separator;
                 first = false;
                 if (v.isText()) checkTextLength(out.size() + v.textValue().size(), call.line);
                 v.appendDescription(out);
                 checkTextLength(out.size(), call.line);
             });
             return TolvarineValue::makeText(std::move(out));
         }},
        {"First", kProperty,
         [](const TolvarineValue& a, const MemberCall&) {
             return count(a) == 0 ? TolvarineValue() : a.arrayElement(0);
         }},
        {"Last", kProperty,
         [](const TolvarineValue& a, const MemberCall&) {
             return count(a) == 0 ? TolvarineValue() : a.arrayElement(a.arrayCount() - 1);
         }},
        {"IsEmpty", kProperty,
         [](const TolvarineValue& a, const MemberCall&) {
             return TolvarineValue::makeBoolean(count(a) == 0);
         }},
        {"Sort", 0, writesBack,
         [](TolvarineValue& array, const MemberCall& call) {
             SortStop stop(call.interpreter);
             if (!sortPacked(array.mutableArrayStorage(), stop)) sortValues(array.mutableArrayItems(), stop);
             return array;
         }},
        {"Slice", -1,
         [](const TolvarineValue& a, const MemberCall& call) {
             std::int64_t n = count(a);
             std::int64_t start = call.has(0) ? call.arg(0).asInteger().value_or(0) : 0;
             std::int64_t end = call.has(1) ? call.arg(1).asInteger().value_or(n) : n;
             std::int64_t s = std::clamp<std::int64_t>(start, 0, n);
             std::int64_t e = std::clamp<std::int64_t>(end, s, n);
             return a.arraySlice(std::size_t(s), std::size_t(e));
         }},
        {"Distinct", 0,
         [](const TolvarineValue& a, const MemberCall&) {
             std::unordered_set<std::string> seen;
             std::vector<TolvarineValue> kept;
             visitElements(a, [&](const TolvarineValue& v) {
                 if (seen.insert(canonicalComposition(v.description())).second) kept.push_back(v);
             });
             return TolvarineValue::makeArray(std::move(kept));
         }},
        {"Sum", kProperty, [](const TolvarineValue& a, const MemberCall&) { return sum(a); }},
        {"Average", kProperty,
         [](const TolvarineValue& a, const MemberCall&) {
             if (count(a) == 0) return TolvarineValue::makeDouble(0.0);
             bool allIntegers = true;
             return TolvarineValue::makeDouble(
                 divideDoubles(readingsTotal(a, allIntegers), double(a.arrayCount())));
         }},
        {"Min", kProperty,
         [](const TolvarineValue& a, const MemberCall&) {
             return extreme(a, [](auto x, auto best) { return x < best; });
         }},
        {"Max", kProperty,
         [](const TolvarineValue& a, const MemberCall&) {
             return extreme(a, [](auto x, auto best) { return x > best; });
         }},
        {"ToString", 0,
         [](const TolvarineValue& a, const MemberCall&) {
             return TolvarineValue::makeText(a.description());
         }},
    });
    return table;
}

const MemberTable& members::dictionaryTable() {
    static const MemberTable table({
        {"Count", kProperty,
         [](const TolvarineValue& d, const MemberCall&) {
             return TolvarineValue::makeInteger(std::int64_t(d.dictionaryEntries().size()));
         }},
        {"Keys", kProperty,
         [](const TolvarineValue& d, const MemberCall& call) {
             // Sorted as views of the keys where they stand; each is copied once, into its text value.
             std::vector<std::string_view> keys;
             keys.reserve(d.dictionaryEntries().size());
             for (const auto& entry : d.dictionaryEntries())
                 keys.push_back(entry.key);
             SortStop stop(call.interpreter);
             sortByText(
                 keys, [](std::string_view key) { return key; },
                 [](std::string_view key) { return isComposedBeforeMarks(key); }, stop);
             std::vector<TolvarineValue> items;
             items.reserve(keys.size());
             for (std::string_view key : keys)
                 items.push_back(TolvarineValue::makeText(key));
             return TolvarineValue::makeArray(std::move(items));
         }},
        {"Values", kProperty,
         [](const TolvarineValue& d, const MemberCall&) {
             std::vector<TolvarineValue> items;
             items.reserve(d.dictionaryEntries().size());
             for (const auto& entry : d.dictionaryEntries())
                 items.push_back(entry.value);
             return TolvarineValue::makeArray(std::move(items));
         }},
        {"ContainsKey", 1, members::dictionaryContainsKeyRow},
        {"Remove", 1, writesBack,
         [](TolvarineValue& dictionary, const MemberCall& call) {
             const KeyText key(call.arg(0));
             if (dictionary.dictionaryEntries().contains(key.view()))
                 dictionary.mutableDictionaryEntries().erase(key.view());
             return dictionary;
         }},
        {"Clear", 0, writesBack, clearContainer},
        {"IsEmpty", kProperty,
         [](const TolvarineValue& d, const MemberCall&) {
             return TolvarineValue::makeBoolean(d.dictionaryEntries().empty());
         }},
        {"ToString", 0,
         [](const TolvarineValue& d, const MemberCall&) {
             return TolvarineValue::makeText(d.description());
         }},
    });
    return table;
}


TolvarineValue arrayMember(Interpreter& interpreter, const TolvarineValue& array, const std::string& name,
                           std::int64_t line, const ExprPtr& objectExpression) {
    const members::MemberRow* row = arrayTable().find(name);
    if (!row) members::throwMissingMember("Array", name, MemberListKind::array, line);
    return members::answerMember(*row, array, interpreter, line, objectExpression);
}

TolvarineValue dictionaryMember(Interpreter& interpreter, const TolvarineValue& dictionary,
                                const std::string& name, std::int64_t line, const ExprPtr& objectExpression) {
    if (const members::MemberRow* row = dictionaryTable().find(name))
        return members::answerMember(*row, dictionary, interpreter, line, objectExpression);
    if (const TolvarineValue* entry = dictionary.dictionaryEntries().find(name)) return *entry;
    std::vector<std::string> keys;
    for (const auto& entry : dictionary.dictionaryEntries())
        keys.push_back(entry.key);
    sortTexts(keys);
    std::vector<std::string> candidates = builtinMemberNames(MemberListKind::dictionary);
    candidates.insert(candidates.end(), keys.begin(), keys.end());
    throw TolvarineError::propertyError(memberNotFoundMessage("Dictionary", name, candidates), line);
}

namespace members {

std::optional<TolvarineValue> callCollectionMethod(TolvarineValue& receiver, const std::string& name,
                                                   const MemberCall& call) {
    const MemberTable& table = receiver.isArray() ? arrayTable() : dictionaryTable();
    return callMemberRow(table.find(name), receiver, call);
}

} // namespace members

bool writesBackReceiver(const std::string& name) {
    for (const MemberTable* table : {&members::arrayTable(), &members::dictionaryTable()})
        if (const members::MemberRow* row = table->find(name); row && row->writesBack) return true;
    return false;
}

} // namespace tolvarine
