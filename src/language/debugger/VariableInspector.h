#pragma once
// The program variables that the debugger panel shows while a program is paused and after it ended:
// rows built from a chain of scopes in one step, unfolded level by level through `children`.

#include "language/values/Environment.h"
#include "language/values/Value.h"
#include "platform/Uuid.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvarine {

// One row: a variable, or an element, entry or property of the value of the row above it.
struct InspectedVariable {
    Uuid id;          // new for every row made
    std::string name; // variable name, "[index]", dictionary key or property name
    // The value's text form, cut after kValuePreviewLimit bytes (at a character boundary) and then
    // ended with "…": a pause never builds the whole text of a huge value.
    std::string value;
    std::string typeName; // "String", "Integer", ..., a class name, "Function", "Nil"
    TolvarineValue rawValue;

    static constexpr std::size_t kValuePreviewLimit = 1000;

    static InspectedVariable make(std::string name, const TolvarineValue& value);

    // Elements of an array in order; entries of a dictionary and properties of an object ("_" ones
    // included) sorted by name; nothing for other values. Rows of `VariableInspector::update` hold a
    // copy taken at the pause, so they show that moment whatever the program does after it.
    std::vector<InspectedVariable> children() const;
};

// The parts of a value made one at a time, in the order of `InspectedVariable::children`, so that a
// view can show the first rows of a huge array without making the others.
class InspectedChildren {
public:
    explicit InspectedChildren(const TolvarineValue& parent);
    std::size_t size() const;
    InspectedVariable at(std::size_t index) const;

    // How many parts stand in their final order so far (dictionaries and objects put theirs in order as
    // rows ask for them: opening a dictionary of a million entries orders its first rows, not all).
    std::size_t ordered() const;

private:
    TolvarineValue parent;
    // Dictionaries and objects: entry positions, the first `sorted` of them by key, the rest not yet.
    mutable std::vector<std::size_t> order;
    mutable std::size_t sorted = 0;
};

// The text form of `value` cut after `limit` bytes (at a character boundary) and then ended with "…";
// the same as its whole text form when that is not longer.
std::string previewText(const TolvarineValue& value, std::size_t limit);

// Rows let go a slice at a time: a pause's copy of a million entries takes as long to free as to make, so
// the thread that lets it go (the window's) takes it apart a bounded number of parts per call. Only
// storage held here alone is taken apart; storage another holder shares (a detail view still open) is
// merely let go, and its holder frees it.
class SlicedRelease {
public:
    void add(std::vector<InspectedVariable> rows);
    // Frees up to `budget` parts; true while some are left.
    bool releaseSome(std::size_t budget);
    bool empty() const { return pending.empty(); }

private:
    // A value being taken apart: arrays from their end, dictionaries and objects from `next` on.
    struct Part {
        TolvarineValue value;
        std::size_t next = 0;
    };
    std::vector<Part> pending;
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

    // The rows of a scope and its parents (the innermost scope of a paused program): every program
    // variable of the chain, standard-library names left out, sorted by name; a name bound in several
    // scopes is listed once for each, the innermost first. Each row holds a copy that shares nothing with
    // the program. Any thread while nothing changes the chain: a pause makes them on the run thread, which
    // owns the values, so a program holding a million entries never holds the window while they are
    // copied.
    static std::vector<InspectedVariable> rowsOf(const Environment& scope);
    // The rows `updateAfterRun` shows, made on any thread once the run is over (the run's own, so that
    // copying a program's objects never holds the window); `show` then makes them the list.
    static std::vector<InspectedVariable> rowsAfterRun(const Environment& scope) { return rowsOf(scope, true); }
    // Main thread: `rowsOf` as the list.
    void update(const Environment& scope);
    // Main thread: rows made by `rowsOf` as the list.
    void show(std::vector<InspectedVariable> rowsMade);
    // The same for the scope a run ended in, once its thread is over and nothing else uses its values:
    // a value made of data alone (texts, numbers, arrays and dictionaries of them) is kept as it is,
    // as no program changes it any more; one reaching an object or a function is copied as `update`
    // copies it. A program that ends with a million entries then shows them without a copy.
    void updateAfterRun(const Environment& scope);
    // Empties the list (a new run, or one that was stopped).
    void clear();
    // Where rows replaced or cleared go (a SlicedRelease, say); without one they are freed at once.
    using LetGo = std::function<void(std::vector<InspectedVariable> rows)>;
    void setLetGo(LetGo letGo);

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

private:
    static std::vector<InspectedVariable> rowsOf(const Environment& scope, bool runEnded);
    void assign(std::vector<InspectedVariable> newRows);

    std::vector<InspectedVariable> rows;
    std::vector<Listener*> listeners;
    LetGo letGo_;
};

} // namespace tolvarine
