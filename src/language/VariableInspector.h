#pragma once
// The program variables that the debugger panel shows while a program is paused and after it ended:
// rows built from a chain of scopes in one step, unfolded level by level through `children`.

#include "language/Environment.h"
#include "language/Uuid.h"
#include "language/Value.h"

#include <string>
#include <vector>

namespace tolvarine {

// One row: a variable, or an element, entry or property of the value of the row above it.
struct InspectedVariable {
    Uuid id;              // new for every row made
    std::string name;     // variable name, "[index]", dictionary key or property name
    std::string value;    // the value's text form
    std::string typeName; // "String", "Integer", ..., a class name, "Function", "Nil"
    TolvarineValue rawValue;

    static InspectedVariable make(std::string name, const TolvarineValue& value);

    // Elements of an array in order; entries of a dictionary and properties of an object ("_" ones
    // included) sorted by name; nothing for other values. Rows of `VariableInspector::update` hold a
    // copy taken at the pause, so they show that moment whatever the program does after it.
    std::vector<InspectedVariable> children() const;
};

// Observable on the main thread: every change of `variables` is one assignment and one notification.
class VariableInspector {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void variablesChanged(const VariableInspector& inspector) = 0;
    };

    VariableInspector() = default;
    VariableInspector(const VariableInspector&) = delete;
    VariableInspector& operator=(const VariableInspector&) = delete;

    const std::vector<InspectedVariable>& variables() const { return rows; }

    // Rebuilds the list from a scope and its parents (the innermost scope of a paused or ended program):
    // every program variable of the chain, standard-library names left out, sorted by name; a name
    // bound in several scopes is listed once for each, the innermost first. Main thread, while nothing
    // changes the chain.
    void update(const Environment& scope);
    // Empties the list (a new run, or one that was stopped).
    void clear();

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

private:
    void assign(std::vector<InspectedVariable> newRows);

    std::vector<InspectedVariable> rows;
    std::vector<Listener*> listeners;
};

} // namespace tolvarine
