// A minimal first version of the built-in members: the shared machinery in full, and of the tables only
// Length, Count, Append and ToString, enough for the interpreter's own tests. The complete tables
// replace this file.
#include "language/BuiltinMembers.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tolvarine {

namespace {

// Answers member reads and method calls on texts, numbers, Booleans, arrays and dictionaries. A
// read goes to the function for the value's type, which returns a plain value or a callable
// holding the receiver; callBuiltinMethod runs ToString and Append directly, without building that
// callable. Both routes to Append end in appendTo, which also updates the place the array came
// from. The name table here feeds case folding and the text of missing-member errors.
// builtinMemberNames indexes it by the numeric value of MemberListKind, so the lists must stay in
// the enum's order.
const std::vector<std::vector<std::string>>& allLists() {
    static const std::vector<std::vector<std::string>> lists = {
        {"Length", "ToUppercase", "ToLowercase", "Trim", "TrimStart", "TrimEnd", "Contains", "IndexOf", "Replace",
         "Split", "Left", "Right", "SubString", "StartsWith", "EndsWith", "Repeat", "PadLeft", "PadRight", "Reverse",
         "IsEmpty", "IsBlank", "IsNumeric", "Chars", "Lines", "Words", "ToString", "ToInteger", "ToDouble"},
        {"ToString", "ToDouble", "Abs", "IsEven", "IsOdd", "Clamp"},
        {"ToString", "ToInteger", "Round", "RoundBankers", "Ceil", "Floor", "Abs", "Clamp"},
        {"ToString", "ToInteger"},
        {"Count", "Append", "Insert", "Remove", "Pop", "Clear", "Contains", "IndexOf", "Reverse", "Join", "First",
         "Last", "IsEmpty", "Sort", "Slice", "Distinct", "Sum", "Average", "Min", "Max", "ToString"},
        {"Count", "Keys", "Values", "ContainsKey", "Remove", "Clear", "IsEmpty", "ToString"},
    };
    return lists;
}

// Marked noreturn because the member functions below end with this call instead of a return.
[[noreturn]] void missingMember(std::string_view typeName, const std::string& name, MemberListKind kind,
                                std::int64_t line) {
    throw TolvarineError::propertyError(memberNotFoundMessage(typeName, name, builtinMemberNames(kind)), line);
}

TolvarineValue method(std::string name, std::int64_t arity, CallableBody body) {
    return TolvarineValue::makeCallable(std::move(name), arity, std::move(body));
}

// The lambda holds its own copy of the receiver, so the method can be stored and called after the
// expression that read it is gone. The text is made at the call, not at the read.
TolvarineValue toStringMethod(const TolvarineValue& receiver) {
    return method("ToString", 0, [receiver](Arguments, Interpreter&) {
        return TolvarineValue::makeText(receiver.description());
    });
}

} // namespace

const std::vector<std::string>& builtinMemberNames(MemberListKind kind) { return allLists()[std::size_t(kind)]; }

const std::unordered_map<std::string, std::string>& canonicalMemberNames() {
    static const std::unordered_map<std::string, std::string> map = [] {
        std::unordered_map<std::string, std::string> m;
        // A name in several lists, such as Count, lands on one lower-case key, so every list must
        // capitalise it alike; otherwise the last list would decide the spelling.
        for (const auto& list : allLists())
            for (const std::string& name : list) m[toLowerFull(name)] = name;
        return m;
    }();
    return map;
}

// Gives back the argument itself when no list has the name, so user-defined names keep their
// spelling. The result may therefore refer to `written` and must not outlive it.
const std::string& foldMemberName(const std::string& written) {
    const auto& map = canonicalMemberNames();
    auto it = map.find(written);  // most programs write the listed form
    if (it != map.end()) return it->second;
    it = map.find(toLowerFull(written));
    return it == map.end() ? written : it->second;
}

// Levenshtein distance in characters rather than bytes, ignoring case, with two rows kept instead
// of the whole matrix. Swapped neighbours cost two edits: "Lenght" to "Length" gives 2.
std::int64_t editDistance(std::string_view a, std::string_view b) {
    // The lowered strings need names of their own because the character views below point into
    // them.
    std::string la = toLowerFull(a), lb = toLowerFull(b);
    std::vector<std::string_view> ca = characterViews(la), cb = characterViews(lb);
    if (ca.empty()) return std::int64_t(cb.size());
    if (cb.empty()) return std::int64_t(ca.size());
    std::vector<std::int64_t> previous(cb.size() + 1), current(cb.size() + 1);
    // Row zero: reaching the first j characters of b from nothing takes j insertions.
    for (std::size_t j = 0; j <= cb.size(); ++j) previous[j] = std::int64_t(j);
    for (std::size_t i = 1; i <= ca.size(); ++i) {
        current[0] = std::int64_t(i);
        for (std::size_t j = 1; j <= cb.size(); ++j) {
            std::int64_t cost = ca[i - 1] == cb[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j - 1] + cost, previous[j] + 1, current[j - 1] + 1});
        }
        // The finished row becomes `previous`, which is why the result is read from there after
        // the last pass.
        std::swap(previous, current);
    }
    return previous[cb.size()];
}

std::string memberNotFoundMessage(std::string_view typeName, std::string_view name,
                                  const std::vector<std::string>& candidates) {
    std::string message = std::string(typeName) + " has no member '" + std::string(name) + "'";
    // Half the name's length, but at least 2, so short names can still get a suggestion: 3
    // characters allow 2 edits, 10 allow 5.
    std::int64_t limit = std::max<std::int64_t>(2, characterCount(name) / 2);
    const std::string* best = nullptr;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const std::string& candidate : candidates) {
        std::int64_t d = editDistance(name, candidate);
        // The strict comparison keeps the earliest candidate on a tie, so the order of the
        // candidates matters.
        if (d < bestDistance && d <= limit) {
            best = &candidate;
            bestDistance = d;
        }
    }
    if (best) message += ". Did you mean '" + *best + "'?";
    message += " Available: ";
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i) message += ", ";
        message += candidates[i];
    }
    return message;
}

// A negative arity accepts any number of arguments; it has to be tested before the cast, which
// would turn -1 into a huge count.
void checkMethodArity(std::string_view name, std::int64_t arity, std::size_t argumentCount, std::int64_t line) {
    if (arity >= 0 && std::size_t(arity) != argumentCount)
        throw TolvarineError::argumentError(std::string(name) + ": expected " + std::to_string(arity) +
                                                " arguments but got " + std::to_string(argumentCount),
                                            line);
}

// Names are compared exactly, so "length" fails here unless it was folded to "Length" first.
TolvarineValue textMember(Interpreter&, const TolvarineValue& text, const std::string& name, std::int64_t line) {
    if (name == "Length") return TolvarineValue::makeInteger(text.textCharacterCount());
    if (name == "ToString") return toStringMethod(text);
    missingMember("Text", name, MemberListKind::text, line);
}

TolvarineValue integerMember(Interpreter&, std::int64_t value, const std::string& name, std::int64_t line) {
    if (name == "ToString") return toStringMethod(TolvarineValue::makeInteger(value));
    missingMember("Integer", name, MemberListKind::integer, line);
}

TolvarineValue doubleMember(Interpreter&, double value, const std::string& name, std::int64_t line) {
    if (name == "ToString") return toStringMethod(TolvarineValue::makeDouble(value));
    missingMember("Double", name, MemberListKind::double_, line);
}

TolvarineValue booleanMember(Interpreter&, bool value, const std::string& name, std::int64_t line) {
    if (name == "ToString") return toStringMethod(TolvarineValue::makeBoolean(value));
    missingMember("Boolean", name, MemberListKind::boolean, line);
}

namespace {

// Returns the array with the item added and leaves the same array in the place `objectExpression`
// names. The receiver comes by value so that this function can let go of its hold on the storage.
TolvarineValue appendTo(Interpreter& interpreter, TolvarineValue receiver, const TolvarineValue& item,
                        std::int64_t line, const ExprPtr& objectExpression) {
    TolvarineValue* slot = writeBackTarget(interpreter, objectExpression);
    // The variable is changed directly only while it still holds the very array the call was made
    // on. If it has since been given another, or there is no slot, the item is added to the
    // receiver and the result written back.
    if (slot && slot->sharesStorageWith(receiver)) {
        receiver = TolvarineValue();  // now the variable may be the only holder: change it in place
        slot->mutableArrayItems().push_back(item);
        return *slot;
    }
    receiver.mutableArrayItems().push_back(item);
    writeBack(interpreter, objectExpression, receiver, line);
    return receiver;
}

} // namespace

TolvarineValue arrayMember(Interpreter&, const TolvarineValue& array, const std::string& name, std::int64_t line,
                           const ExprPtr& objectExpression) {
    if (name == "Count") return TolvarineValue::makeInteger(std::int64_t(array.arrayItems().size()));
    if (name == "ToString") return toStringMethod(array);
    // The callable keeps the array as it was read, along with the expression and line, since the
    // write-back happens only when it is called.
    if (name == "Append")
        return method("Append", 1, [array, line, objectExpression](Arguments args, Interpreter& in) {
            return appendTo(in, array, args[0], line, objectExpression);
        });
    missingMember("Array", name, MemberListKind::array, line);
}

// Count and ToString are matched before the entries, so an entry with the key "Count" is not
// reachable this way: the read gives the number of entries.
TolvarineValue dictionaryMember(Interpreter&, const TolvarineValue& dictionary, const std::string& name,
                                std::int64_t line, const ExprPtr&) {
    if (name == "Count") return TolvarineValue::makeInteger(std::int64_t(dictionary.dictionaryEntries().size()));
    if (name == "ToString") return toStringMethod(dictionary);
    if (const TolvarineValue* entry = dictionary.dictionaryEntries().find(name)) return *entry;
    std::vector<std::string> candidates = builtinMemberNames(MemberListKind::dictionary);
    std::vector<std::string> keys;
    for (const auto& e : dictionary.dictionaryEntries()) keys.push_back(e.key);
    // Sorting keeps the error text independent of the order of the entries. The keys follow the
    // built-in names, so a tie in distance suggests the built-in one.
    std::sort(keys.begin(), keys.end());
    candidates.insert(candidates.end(), keys.begin(), keys.end());
    throw TolvarineError::propertyError(memberNotFoundMessage("Dictionary", name, candidates), line);
}

// An empty result means that nothing was called and the receiver is unchanged, so the caller has
// to resolve the call another way.
std::optional<TolvarineValue> callBuiltinMethod(Interpreter& interpreter, TolvarineValue& receiver,
                                                const std::string& name, Arguments args, std::int64_t line,
                                                const ExprPtr& objectExpression) {
    if (name == "ToString" && !receiver.isObject() && !receiver.isNil() && !receiver.isCallable()) {
        checkMethodArity("ToString", 0, args.size(), line);
        return TolvarineValue::makeText(receiver.description());
    }
    if (receiver.isArray() && name == "Append") {
        checkMethodArity("Append", 1, args.size(), line);
        // Emptying the caller's receiver drops one more holder of the storage, which lets appendTo
        // avoid copying the array. The arity check comes first so that a wrong call throws with
        // the receiver still intact.
        return appendTo(interpreter, std::exchange(receiver, TolvarineValue()), args[0], line, objectExpression);
    }
    return std::nullopt;
}

} // namespace tolvarine
