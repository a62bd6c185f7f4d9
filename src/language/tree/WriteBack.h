#pragma once
// The write-back of values. Arrays and dictionaries are values: a change to an element, or a mutating
// built-in member (array Append, Sort, ...; dictionary Remove, Clear), is stored back into the place the
// container came from, level by level, up to a variable or an object. Member and index assignments and
// the member tables (the rows marked as writing back) all come through here.

#include "language/syntax/SyntaxTree.h"
#include "language/values/Value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvarine {

class Interpreter;

// One member or index step of a place, with the container it read from.
struct PlaceStep {
    bool isMember = false;
    const std::string* member = nullptr;          // member steps: the name as written
    TolvarineValue key;                           // index steps: the index value
    TolvarineValue container;                     // the value this step reads from, as read
    const Expression* objectExpression = nullptr; // for the Nil message of a direct member assignment
    bool direct = false;                          // the assignment's own target (its messages differ)
};

// Where a value was read from: a variable or Me, then member and index steps with their index values, so
// that a changed copy can be stored back without evaluating the path again.
struct Place {
    bool rootIsVariable = false;
    Symbol variable = blankName();
    std::vector<PlaceStep> steps; // from the root outward to the target

    // A blank name without the interning that Symbol's default constructor does.
    static Symbol blankName();
};

// Evaluates an expression for reading and records how to store a changed value back into it.
TolvarineValue readPlace(Interpreter& in, const Expression& expression, Place& place);
// Stores `value` at the end of the place's path; raises what an assignment there raises.
void storeThrough(Interpreter& in, Place& place, TolvarineValue value, std::int64_t line);
// `v[key] = value` into the variable the caller holds in place (a body's register, which no name
// reaches): what storeThrough makes of the place of that one index step on a variable.
void storeElementOfVariable(TolvarineValue& variable, TolvarineValue key, TolvarineValue value,
                            std::int64_t line);
// Whether a mutating member's object expression is a path that can be read again without running
// anything twice but its index expressions: it must start at a variable or at Me.
bool rootIsPlainRead(const Expression& expression);

// Runs the change of a mutating built-in member and stores the changed container back where the object
// expression read it: a variable, or an element, dictionary entry or object property reached from a
// variable or Me, level by level as an assignment would. A direct call hands over `place`, recorded when
// the receiver was read, so the path's index expressions ran once and the element changed is the one
// read. A method value called later has no place: its path is read again at the call. A call result, a
// literal or a computed member (d.Keys, a.First) is no place: the change stays in the result. When the
// place still holds the receiver's own storage, `change` is handed that stored container to change in
// place (appending in a loop stays amortised O(1)); otherwise it changes `receiver`, which is then
// stored. Returns what `change` returns.
TolvarineValue changeAndWriteBack(Interpreter& interpreter, const ExprPtr& objectExpression, Place* place,
                                  TolvarineValue& receiver, std::int64_t line,
                                  const std::function<TolvarineValue(TolvarineValue&)>& change);

} // namespace tolvarine
