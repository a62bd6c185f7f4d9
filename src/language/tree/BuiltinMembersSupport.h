#pragma once
// Pieces shared by the member tables of texts, numbers, arrays and dictionaries: the shape of one table
// row, the arguments of a member call, and how a table answers a member access or a direct call.

#include "language/tree/BuiltinMembers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvarine::members {

// What an argument beyond those given reads as.
inline constinit const TolvarineValue kMissingArgument;

// One call of a built-in member. Arguments beyond those given read as Nil: a method value may be called
// from native code, which skips the arity test.
struct MemberCall {
    Interpreter& interpreter;
    Arguments args;
    std::int64_t line;
    const ExprPtr& objectExpression;
    Place* place; // where the receiver was read, for the write-back; nullptr when not recorded

    // Inline: most members read an argument or two, once per call.
    const TolvarineValue& arg(std::size_t i) const { return i < args.size() ? args[i] : kMissingArgument; }
    bool has(std::size_t i) const { return i < args.size(); }
    // Argument i's text form: a text's own bytes where they stand, `absent` where it is not given, and the
    // text form of any other value kept in `own`.
    std::string_view argText(std::size_t i, std::string_view absent, std::string& own) const {
        if (!has(i)) return absent;
        if (args[i].isText()) return args[i].textView();
        own = args[i].description();
        return own;
    }
};

// A property has no arity; a method has its fixed arity or -1 for any number.
inline constexpr std::int64_t kProperty = -2;

// Computes a property's value or runs a method that only reads its receiver. The receiver may be the
// program's own variable or register, where it stands: such a member changes nothing and runs none of
// the program's code (which could change that variable while the member reads it).
using MemberFunction = TolvarineValue (*)(const TolvarineValue& receiver, const MemberCall& call);
// Runs a method that changes its receiver. The receiver belongs to the member: it may let go of it so that
// the variable's own storage can be changed in place.
using ChangingMemberFunction = TolvarineValue (*)(TolvarineValue& receiver, const MemberCall& call);

// Marks a row whose method changes its receiver: its function is handed the container to change (the
// stored one itself when it can be changed in place) and the change is stored back where the receiver
// was read (changeAndWriteBack, WriteBack.h).
struct WritesBack {};
inline constexpr WritesBack writesBack{};

struct MemberRow {
    MemberRow(std::string_view n, std::int64_t a, MemberFunction r) : name(n), arity(a), run(r) {}
    MemberRow(std::string_view n, std::int64_t a, WritesBack, ChangingMemberFunction c)
        : name(n), arity(a), change(c), writesBack(true) {}

    std::string_view name;
    std::int64_t arity;
    MemberFunction run = nullptr;            // of a row that reads only
    ChangingMemberFunction change = nullptr; // of a row that writes back
    bool writesBack = false;
};

// Whether a dictionary holds a key: its ContainsKey, which a bytecode call of the row runs inline (a test
// programs make in their loops). A key of another kind is looked for as its text.
[[gnu::always_inline]] inline bool dictionaryContainsKey(const TolvarineValue& dictionary, const TolvarineValue& key) {
    if (key.isText()) [[likely]]
        return dictionary.dictionaryEntries().contains(key.textView());
    return dictionary.dictionaryEntries().contains(KeyText(key).view());
}
// ContainsKey's row function.
inline TolvarineValue dictionaryContainsKeyRow(const TolvarineValue& dictionary, const MemberCall& call) {
    return TolvarineValue::makeBoolean(dictionaryContainsKey(dictionary, call.arg(0)));
}

// The rows of one kind, found by listed name.
class MemberTable {
public:
    explicit MemberTable(std::vector<MemberRow> rows);
    const MemberRow* find(std::string_view name) const;
    // The rows in their listed order.
    const std::vector<MemberRow>& rows() const { return rows_; }

private:
    // Member names are a few ASCII letters: their length and three of their letters spread them over an
    // open-addressed table four times the rows' number, and one comparison of the whole name decides.
    static std::size_t slotHash(std::string_view name) {
        const std::size_t n = name.size();
        if (n == 0) return 0;
        return n * 0x9E37u ^ std::size_t(static_cast<unsigned char>(name[0])) * 0x85EBu ^
               std::size_t(static_cast<unsigned char>(name[n - 1])) * 0xC2B3u ^
               std::size_t(static_cast<unsigned char>(name[n / 2])) * 0x27D5u;
    }
    std::vector<MemberRow> rows_;
    std::vector<const MemberRow*> slots_;
    std::size_t mask_ = 0;
};

// A property's value, or a method value holding its own copy of the receiver (and, for write-back, the
// object expression and line); nullptr `row` is not handled here.
TolvarineValue answerMember(const MemberRow& row, const TolvarineValue& receiver, Interpreter& interpreter,
                            std::int64_t line, const ExprPtr& objectExpression);

// The table of each kind; its rows are the kind's listed member names.
const MemberTable& textTable();
const MemberTable& integerTable();
const MemberTable& doubleTable();
const MemberTable& booleanTable();
const MemberTable& arrayTable();
const MemberTable& dictionaryTable();
const MemberTable& memberTable(MemberListKind kind);

// A row that writes back run through the write-back (runMemberRow).
TolvarineValue runWritingBack(const MemberRow& row, TolvarineValue& receiver, const MemberCall& call);
// Runs a row's function on `receiver`, through the write-back for a row that writes back.
inline TolvarineValue runMemberRow(const MemberRow& row, TolvarineValue& receiver, const MemberCall& call) {
    if (!row.writesBack) return row.run(receiver, call);
    return runWritingBack(row, receiver, call);
}

// Whether a method row takes `count` arguments; false for a property. A wrong count is the arity error.
inline bool methodRowTakes(const MemberRow& row, std::size_t count, std::int64_t line) {
    // One comparison where the arity is fixed and met, as it mostly is.
    if (std::uint64_t(row.arity) == count) [[likely]]
        return true;
    if (row.arity == kProperty) return false;
    if (row.arity >= 0) checkMethodArity(row.name, row.arity, count, line);
    return true;
}

// Runs a method row directly (the arity test first); nothing for a property. A row that writes back is
// handed the receiver to change (the caller's is left Nil); one that reads only reads it where it is.
inline std::optional<TolvarineValue> callMemberRow(const MemberRow* row, TolvarineValue& receiver,
                                                   const MemberCall& call) {
    if (!row || !methodRowTakes(*row, call.args.size(), call.line)) return std::nullopt;
    if (!row->writesBack) return row->run(receiver, call);
    TolvarineValue own = std::exchange(receiver, TolvarineValue());
    return runWritingBack(*row, own, call);
}

[[noreturn]] void throwMissingMember(std::string_view typeName, const std::string& name, MemberListKind kind,
                                     std::int64_t line);

// The direct-call entry of each kind's table (see callBuiltinMethod).
std::optional<TolvarineValue> callTextMethod(TolvarineValue& receiver, const std::string& name,
                                             const MemberCall& call);
std::optional<TolvarineValue> callNumberMethod(TolvarineValue& receiver, const std::string& name,
                                               const MemberCall& call);
std::optional<TolvarineValue> callCollectionMethod(TolvarineValue& receiver, const std::string& name,
                                                   const MemberCall& call);

} // namespace tolvarine::members
