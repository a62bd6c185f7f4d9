#pragma once
// The built-in members of values that are not objects: texts, integers, doubles, Booleans, arrays and
// dictionaries, and the shared machinery (member-name lists, case folding, the missing-member message).
//
// How the interpreter reaches them:
// - `Interpreter::accessMember` folds the written name with `foldMemberName` and calls the table
//   function of the receiver's kind. A property gives its value at once; a method gives a callable
//   value (named by the member's listed name, e.g. "Contains", with its arity or -1) whose body holds
//   its own copy of the receiver taken at the moment of access.
// - A call `receiver.Name(args)` on such a value goes through `callBuiltinMethod` first, which runs the
//   method directly without building the callable: same results, errors and write-back as taking the
//   method value and calling it. It may take the receiver over, so a mutating method can drop that
//   reference and change the variable's own storage in place when nothing else shares it (appending in
//   a loop stays amortised O(1)).
//
// Write-back: a mutating method (array Append, Insert, Remove, Pop, Clear, Reverse, Sort; dictionary
// Remove, Clear: the rows its table marks `writesBack`) stores its new container back where the object
// expression read it, through `changeAndWriteBack` (WriteBack.h) at the member expression's line: a
// variable, or an element, entry or property reached from one (list[0], d.items, obj.items), level by
// level, through the path recorded when the receiver was read (its index expressions run once). A call
// result, a literal or a computed member keeps the change in the result only. A place that holds the
// receiver's own storage, shared with nothing else, is changed in place.
//
// Errors: a name that is not a member throws TolvarineError::propertyError(memberNotFoundMessage(...),
// line). Arguments of the wrong kind never throw: each member answers with its neutral result.

#include "language/syntax/SyntaxTree.h"
#include "language/values/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvarine {

class Interpreter;
struct Place;

// The six member-name lists in the kind order text, integer, double, boolean, array, dictionary: the
// names of each kind's table rows, in their order.
enum class MemberListKind { text, integer, double_, boolean, array, dictionary };
const std::vector<std::string>& builtinMemberNames(MemberListKind kind);

// Lower-cased listed name -> listed name, built once from the six lists (thread-safe, read-only).
const std::unordered_map<std::string, std::string>& canonicalMemberNames();
// The listed form of a name written in any letter case, or the name unchanged when it is not listed.
const std::string& foldMemberName(const std::string& written);
// Whether some kind of value (text, number, Boolean, array, dictionary) has a member of this name, in
// any letter case.
bool isBuiltinMemberName(const std::string& written);

// "<typeName> has no member '<name>'", an optional ". Did you mean '<candidate>'?", then " Available: "
// and the candidates joined by ", ".
std::string memberNotFoundMessage(std::string_view typeName, std::string_view name,
                                  const std::vector<std::string>& candidates);
// Single-character insertions, deletions and substitutions between two texts, ignoring letter case,
// counted in user-perceived characters.
std::int64_t editDistance(std::string_view a, std::string_view b);

// Table functions; `name` is already folded. Each returns a property's value or a method value, or
// throws propertyError for a name that is not a member.
TolvarineValue textMember(Interpreter& interpreter, const TolvarineValue& text, const std::string& name,
                          std::int64_t line);
TolvarineValue integerMember(Interpreter& interpreter, std::int64_t value, const std::string& name,
                             std::int64_t line);
TolvarineValue doubleMember(Interpreter& interpreter, double value, const std::string& name,
                            std::int64_t line);
TolvarineValue booleanMember(Interpreter& interpreter, bool value, const std::string& name,
                             std::int64_t line);
// Arrays and dictionaries also get the object expression, for write-back.
TolvarineValue arrayMember(Interpreter& interpreter, const TolvarineValue& array, const std::string& name,
                           std::int64_t line, const ExprPtr& objectExpression);
// Members first, then an entry whose key equals the name exactly.
TolvarineValue dictionaryMember(Interpreter& interpreter, const TolvarineValue& dictionary,
                                const std::string& name, std::int64_t line, const ExprPtr& objectExpression);

// Calls the method `name` (folded) of a text, number, Boolean, array or dictionary directly, as if its
// method value had been taken and called with `args`: the arity test first (argumentError "<Name>:
// expected N arguments but got M" at `line`), then the method with write-back. Returns nothing, and
// leaves `receiver` untouched, when `name` is not a method of that kind (a property, a dictionary key,
// or no member), so that the caller falls back to `accessMember` on the same receiver. When it runs a
// method it may take `receiver` over (a mutating method lets go of it so that the variable's storage
// can be changed in place when nothing else shares it). `place` is where the receiver was read, when the
// caller recorded it, for the write-back; nullptr reads the object expression again.
std::optional<TolvarineValue> callBuiltinMethod(Interpreter& interpreter, TolvarineValue& receiver,
                                                const std::string& name, Arguments args, std::int64_t line,
                                                const ExprPtr& objectExpression, Place* place);

// The table row of the member `name` (folded) of values of type `type`, or nullptr when that kind has no
// such member or no table (objects, functions, Nil). A row lives as long as the process, so a member site
// may keep it for the next value of the same type.
const void* builtinMemberRow(ValueType type, const std::string& name);
// The rows whose value is the receiver's count: a text's Length (its characters), an array's and a
// dictionary's Count, which a member site that holds one of them answers without running the row.
struct CountRows {
    const void* text;
    const void* array;
    const void* dictionary;
};
inline const CountRows& builtinCountRows() {
    static const CountRows rows{builtinMemberRow(ValueType::Text, "Length"), builtinMemberRow(ValueType::Array, "Count"),
                                builtinMemberRow(ValueType::Dictionary, "Count")};
    return rows;
}
// callBuiltinMethod with the row already found: `row` is builtinMemberRow of the receiver's type and the
// member's name (nullptr gives nothing, as for a name that is no method).
std::optional<TolvarineValue> callBuiltinRow(Interpreter& interpreter, TolvarineValue& receiver,
                                             const void* row, Arguments args, std::int64_t line,
                                             const ExprPtr& objectExpression, Place* place);
// Interpreter::accessMember of a text, array or dictionary whose member's row is known (not nullptr).
TolvarineValue answerBuiltinRow(Interpreter& interpreter, const TolvarineValue& value, const void* row,
                                std::int64_t line, const ExprPtr& objectExpression);

// Whether `name` (folded) is a method of arrays or dictionaries that stores its changed receiver back (a
// row marked `writesBack`).
bool writesBackReceiver(const std::string& name);

// The largest text that `+`, interpolation, Join, repetition and padding may make, in bytes: a bigger
// result is a runtime error rather than an allocation that exhausts memory.
inline constexpr std::size_t kMaxTextBytes = std::size_t(1) << 28;
// runtimeError "Text too long: the result would exceed 256 MB" at `line`.
[[noreturn]] void textTooLong(std::int64_t line);
inline void checkTextLength(std::size_t bytes, std::int64_t line) {
    if (bytes > kMaxTextBytes) textTooLong(line);
}
// Whether `left + right` is a text followed by an integer's digits (keys such as `"k" + i`), made at once
// by makeTextWithInteger: the longest number's digits fit under the limit.
inline bool joinsTextAndInteger(const TolvarineValue& left, const TolvarineValue& right) {
    return left.isText() && right.isInteger() && left.textView().size() <= kMaxTextBytes - 20;
}
// `text` written `times` times (none for 0 or less); runtimeError at `line` when the result would pass
// kMaxTextBytes.
std::string repeatText(std::string_view text, std::int64_t times, std::int64_t line);
// Appends `times` copies of `text` (not part of `out`) to `out`, its size checked by the caller.
void appendRepeated(std::string& out, std::string_view text, std::size_t times);

// The arity test of the general call path, for method bodies that are run directly.
void checkMethodArity(std::string_view name, std::int64_t arity, std::size_t argumentCount,
                      std::int64_t line);

} // namespace tolvarine
