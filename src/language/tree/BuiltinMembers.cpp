// What every member table shares: the six name lists, the folding of written names to their listed form,
// method values, the direct-call path and the message for a member that does not exist.
#include "language/tree/BuiltinMembers.h"

#include "language/tree/BuiltinMembersSupport.h"
#include "language/tree/WriteBack.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace tolvarine {

namespace {

// The listed names of each kind, in the order of MemberListKind, taken from the tables' rows.
const std::vector<std::vector<std::string>>& allLists() {
    // Built on the first call and unchanged afterwards, so references to the lists and names stay
    // valid for later callers.
    static const std::vector<std::vector<std::string>> lists = [] {
        std::vector<std::vector<std::string>> all;
        // The order here must match the numeric values of MemberListKind, because
        // builtinMemberNames indexes the outer vector with the kind itself.
        for (MemberListKind kind : {MemberListKind::text, MemberListKind::integer, MemberListKind::double_,
                                    MemberListKind::boolean, MemberListKind::array, MemberListKind::dictionary}) {
            std::vector<std::string>& names = all.emplace_back();
            for (const members::MemberRow& row : members::memberTable(kind).rows())
                names.emplace_back(row.name);
        }
        return all;
    }();
    return lists;
}

// Listed names as written: most programs use the listed form, which then needs no lower-casing.
const std::unordered_map<std::string, std::string>& listedNames() {
    // A name listed for several kinds is stored once; emplace ignores the repeats, which would
    // carry the same value anyway.
    static const std::unordered_map<std::string, std::string> map = [] {
        std::unordered_map<std::string, std::string> m;
        for (const auto& list : allLists())
            for (const std::string& name : list)
                m.emplace(name, name);
        return m;
    }();
    return map;
}

} // namespace

const std::vector<std::string>& builtinMemberNames(MemberListKind kind) {
    return allLists()[std::size_t(kind)];
}

const std::unordered_map<std::string, std::string>& canonicalMemberNames() {
    static const std::unordered_map<std::string, std::string> map = [] {
        std::unordered_map<std::string, std::string> m;
        // Assignment lets a later list overwrite an earlier one, so if two listed names differed
        // only in letter case, the last would become the folded form.
        for (const auto& list : allLists())
            for (const std::string& name : list)
                m[toLowerFull(name)] = name;
        return m;
    }();
    return map;
}

// Tries the name as written first and lower-cases it only on a miss. An unknown name comes back as
// the reference passed in, so the result may live only as long as `written`; a caller passing a
// temporary must copy the result before that temporary ends.
const std::string& foldMemberName(const std::string& written) {
    const auto& listed = listedNames();
    if (auto it = listed.find(written); it != listed.end()) return it->second;
    const auto& map = canonicalMemberNames();
    auto it = map.find(toLowerFull(written));
    return it == map.end() ? written : it->second;
}

bool isBuiltinMemberName(const std::string& written) {
    return listedNames().count(written) != 0 || canonicalMemberNames().count(toLowerFull(written)) != 0;
}

// Counts the single-character insertions, deletions and replacements that turn one text into the
// other, ignoring letter case. Swapping two neighbours counts as two: "lenght" to "length" gives
// 2.
std::int64_t editDistance(std::string_view a, std::string_view b) {
    // The lower-cased copies need names of their own because the character views below own no
    // text.
    std::string la = toLowerFull(a), lb = toLowerFull(b);
    std::vector<std::string_view> ca = characterViews(la), cb = characterViews(lb);
    if (ca.empty()) return std::int64_t(cb.size());
    if (cb.empty()) return std::int64_t(ca.size());
    // Two rows of the table are enough: each row only reads the one above it.
    std::vector<std::int64_t> previous(cb.size() + 1), current(cb.size() + 1);
    // Row zero: reaching the first j characters of b from an empty text takes j insertions.
    for (std::size_t j = 0; j <= cb.size(); ++j)
        previous[j] = std::int64_t(j);
    for (std::size_t i = 1; i <= ca.size(); ++i) {
        current[0] = std::int64_t(i);
        for (std::size_t j = 1; j <= cb.size(); ++j) {
            std::int64_t cost = ca[i - 1] == cb[j - 1] ? 0 : 1;
            // The three choices are keeping or replacing a character (diagonal), deleting one from
            // a (above) and inserting one from b (left).
            current[j] = std::min({previous[j - 1] + cost, previous[j] + 1, current[j - 1] + 1});
        }
        std::swap(previous, current);
    }
    // The swap at the end of each round leaves the finished row in `previous`, so the answer is
    // read from there and not from `current`.
    return previous[cb.size()];
}

std::string memberNotFoundMessage(std::string_view typeName, std::string_view name,
                                  const std::vector<std::string>& candidates) {
    std::string message = std::string(typeName) + " has no member '" + std::string(name) + "'";
    // Longer names may be further off: 10 characters allow a distance of 5, while 3 characters
    // still allow 2.
    std::int64_t limit = std::max<std::int64_t>(2, characterCount(name) / 2);
    const std::string* best = nullptr;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (const std::string& candidate : candidates) {
        std::int64_t d = editDistance(name, candidate);
        // The strict comparison keeps the earliest candidate when several are equally close.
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

void textTooLong(std::int64_t line) {
    throw TolvarineError::runtimeError("Text too long: the result would exceed 256 MB", line);
}

std::string repeatText(std::string_view text, std::int64_t times, std::int64_t line) {
    if (times <= 0 || text.empty()) return {};
    // Dividing the limit avoids a product that could overflow. With a limit of 10 bytes and a
    // 3-byte text, 10 / 3 is 3, so three copies pass and a fourth throws. The early return above
    // rules out a zero divisor and a negative count.
    if (std::uint64_t(times) > kMaxTextBytes / text.size()) textTooLong(line);
    std::string out;
    appendRepeated(out, text, std::size_t(times));
    return out;
}

// Does not check the size limit itself: the caller must make sure that text.size() * times fits.
// `text` must not view the contents of `out`, since the resize may move them.
void appendRepeated(std::string& out, std::string_view text, std::size_t times) {
    if (times == 0 || text.empty()) return;
    if (text.size() == 1) {
        out.append(times, text[0]);
        return;
    }
    // One copy, then the copies made so far doubled: a few block copies, not one per copy.
    const std::size_t start = out.size(), total = text.size() * times;
    out.resize(start + total);
    char* const base = out.data() + start;
    std::memcpy(base, text.data(), text.size());
    // A 3-byte text repeated 5 times fills 3, 6, 12 and then 15 bytes, the last step copying only
    // the 3 still lacking. As n never exceeds `filled`, source and target never overlap, which
    // memcpy requires.
    for (std::size_t filled = text.size(); filled < total;) {
        const std::size_t n = std::min(filled, total - filled);
        std::memcpy(base + filled, base, n);
        filled += n;
    }
}

// A negative arity turns the check off, so such a method takes any number of arguments.
void checkMethodArity(std::string_view name, std::int64_t arity, std::size_t argumentCount,
                      std::int64_t line) {
    if (arity >= 0 && std::size_t(arity) != argumentCount)
        throw TolvarineError::argumentError(std::string(name) + ": expected " + std::to_string(arity) +
                                                " arguments but got " + std::to_string(argumentCount),
                                            line);
}

// Chooses the group of methods by the receiver's type; Integer, Double and Boolean share one. A
// type outside the six listed here gives nullopt, which leaves the caller to decide what happens
// next.
std::optional<TolvarineValue> callBuiltinMethod(Interpreter& interpreter, TolvarineValue& receiver,
                                                const std::string& name, Arguments args, std::int64_t line,
                                                const ExprPtr& objectExpression, Place* place) {
    members::MemberCall call{interpreter, args, line, objectExpression, place};
    switch (receiver.type()) {
    case ValueType::Text:
        return members::callTextMethod(receiver, name, call);
    case ValueType::Integer:
    case ValueType::Double:
    case ValueType::Boolean:
        return members::callNumberMethod(receiver, name, call);
    case ValueType::Array:
    case ValueType::Dictionary:
        return members::callCollectionMethod(receiver, name, call);
    default:
        return std::nullopt;
    }
}

// Finds the row once so that it can be handed to callBuiltinRow or answerBuiltinRow without
// another search by name. The result is null when the type has no member list or the name is not
// in it. Names are compared exactly, so a spelling in other letter case must be folded first.
const void* builtinMemberRow(ValueType type, const std::string& name) {
    // The member lists of the kinds that have them.
    const auto listOf = [](ValueType kind) -> std::optional<MemberListKind> {
        switch (kind) {
        case ValueType::Text:
            return MemberListKind::text;
        case ValueType::Integer:
            return MemberListKind::integer;
        case ValueType::Double:
            return MemberListKind::double_;
        case ValueType::Boolean:
            return MemberListKind::boolean;
        case ValueType::Array:
            return MemberListKind::array;
        case ValueType::Dictionary:
            return MemberListKind::dictionary;
        default:
            return std::nullopt;
        }
    };
    const std::optional<MemberListKind> list = listOf(type);
    return list ? members::memberTable(*list).find(name) : nullptr;
}

// `row` must come from builtinMemberRow: the cast back from void* is only valid for a pointer to a
// MemberRow.
std::optional<TolvarineValue> callBuiltinRow(Interpreter& interpreter, TolvarineValue& receiver,
                                             const void* row, Arguments args, std::int64_t line,
                                             const ExprPtr& objectExpression, Place* place) {
    return members::callMemberRow(static_cast<const members::MemberRow*>(row), receiver,
                                  members::MemberCall{interpreter, args, line, objectExpression, place});
}

// Reads a member without calling it. The row is dereferenced at once, so a null result of
// builtinMemberRow must be handled before this.
TolvarineValue answerBuiltinRow(Interpreter& interpreter, const TolvarineValue& value, const void* row,
                                std::int64_t line, const ExprPtr& objectExpression) {
    // Only the members of arrays and dictionaries write back; a text's are answered without the place.
    static const ExprPtr none;
    return members::answerMember(*static_cast<const members::MemberRow*>(row), value, interpreter, line,
                                 value.isText() ? none : objectExpression);
}

namespace members {

// Builds an open-addressing hash table whose slots point into rows_, so rows_ must not grow or be
// reordered afterwards. The loop reads rows_ because the parameter has been moved from.
MemberTable::MemberTable(std::vector<MemberRow> rows) : rows_(std::move(rows)) {
    std::size_t size = 16;
    // The size stays a power of two so that the mask can replace a division, and at least three
    // quarters of the slots stay empty: 4 rows keep 16 slots, 5 rows get 32.
    while (size < rows_.size() * 4)
        size *= 2;
    slots_.assign(size, nullptr);
    mask_ = size - 1;
    for (const MemberRow& row : rows_) {
        std::size_t s = slotHash(row.name) & mask_;
        // A slot taken by another name sends the search to the next one, wrapping round at the
        // end; find must follow the same steps to reach the row.
        while (slots_[s] && slots_[s]->name != row.name)
            s = (s + 1) & mask_;
        if (!slots_[s]) slots_[s] = &row; // the first row of a name wins, as a look-up would find it
    }
}

// The loop has no bound of its own: it ends because the constructor always leaves empty slots, and
// reaching one means the name is absent, which returns null.
const MemberRow* MemberTable::find(std::string_view name) const {
    for (std::size_t s = slotHash(name) & mask_;; s = (s + 1) & mask_) {
        const MemberRow* row = slots_[s];
        if (!row || row->name == name) return row;
    }
}

const MemberTable& memberTable(MemberListKind kind) {
    switch (kind) {
    case MemberListKind::text:
        return textTable();
    case MemberListKind::integer:
        return integerTable();
    case MemberListKind::double_:
        return doubleTable();
    case MemberListKind::boolean:
        return booleanTable();
    case MemberListKind::array:
        return arrayTable();
    case MemberListKind::dictionary:
        // Dictionary leaves the switch for the final return, which gives every path a result. A
        // kind added without a case would also get the dictionary table.
        break;
    }
    return dictionaryTable();
}

// The lambda refers to `row` and `call` without copying them, so it must not be kept beyond this
// call.
TolvarineValue runWritingBack(const MemberRow& row, TolvarineValue& receiver, const MemberCall& call) {
    return changeAndWriteBack(
        call.interpreter, call.objectExpression, call.place, receiver, call.line,
        [&row, &call](TolvarineValue& container) { return row.change(container, call); });
}

TolvarineValue answerMember(const MemberRow& row, const TolvarineValue& receiver, Interpreter& interpreter,
                            std::int64_t line, const ExprPtr& objectExpression) {
    // A property is computed straight away with no arguments; any other row becomes a callable
    // value that runs later.
    if (row.arity == kProperty)
        return row.run(receiver, MemberCall{interpreter, {}, line, objectExpression, nullptr});
    // The callable keeps a pointer to the row, so the row must outlive it, but it holds its own
    // copies of the receiver and the object expression. The interpreter is not captured; each call
    // supplies one.
    const MemberRow* method = &row;
    return TolvarineValue::makeCallable(
        std::string(row.name), row.arity,
        [method, receiver, line, objectExpression](Arguments args, Interpreter& in) {
            // Every call starts from the receiver as it was when the method was taken.
            TolvarineValue own = receiver;
            return runMemberRow(*method, own, MemberCall{in, args, line, objectExpression, nullptr});
        });
}

// The suggestion and the list of names come from `kind` alone; `typeName` affects only the
// wording, so the two must be passed to match.
void throwMissingMember(std::string_view typeName, const std::string& name, MemberListKind kind,
                        std::int64_t line) {
    throw TolvarineError::propertyError(memberNotFoundMessage(typeName, name, builtinMemberNames(kind)),
                                        line);
}

} // namespace members

} // namespace tolvarine
