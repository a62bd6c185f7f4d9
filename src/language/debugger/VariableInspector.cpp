#include "language/debugger/VariableInspector.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tolvarine {

namespace {

// By Unicode scalar values, no locale: UTF-8 byte order is code point order.
void sortByName(std::vector<InspectedVariable>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const InspectedVariable& a, const InspectedVariable& b) { return a.name < b.name; });
}

const Dictionary& entriesOf(const TolvarineValue& value) {
    return value.isDictionary() ? value.dictionaryEntries() : value.instance().properties;
}

// Appends at most `budget` more bytes of the text form; false once the budget ran out. Each level
// spends at least its bracket, so the nesting followed is bounded by the budget too.
bool appendPreview(std::string& out, const TolvarineValue& value, std::size_t budget) {
    auto spend = [&](std::string_view piece) {
        std::size_t room = budget - std::min(budget, out.size());
        out.append(piece.substr(0, room));
        return piece.size() <= room;
    };
    switch (value.type()) {
    case ValueType::Text:
        return spend(value.textValue());
    case ValueType::Array: {
        if (!spend("[")) return false;
        for (std::size_t k = 0, n = value.arrayCount(); k < n; ++k) {
            if (k > 0 && !spend(", ")) return false;
            if (!appendPreview(out, value.arrayElement(k), budget)) return false;
        }
        return spend("]");
    }
    case ValueType::Dictionary: {
        if (!spend("{")) return false;
        bool first = true;
        for (const auto& entry : value.dictionaryEntries()) {
            if ((!first && !spend(", ")) || !spend(entry.key) || !spend(": ")) return false;
            first = false;
            if (!appendPreview(out, entry.value, budget)) return false;
        }
        return spend("}");
    }
    default: {
        std::string text;
        value.appendDescription(text);
        return spend(text);
    }
    }
}

// A copy of a value that shares no counted storage with the program, so the rows can be kept, copied
// and unfolded on the main thread while the program runs on (see RefCounted). Objects reached twice
// are copied once, which also ends cycles; so is storage that several arrays or dictionaries share.
// Function values keep their name and arity only: rows show them, nothing calls them. Containers are
// filled with a stack of their own, so that a linked list of a million objects or arrays nested as
// deep are copied without exhausting the thread's stack.
class Snapshot {
public:
    TolvarineValue copy(const TolvarineValue& value) {
        TolvarineValue result = copyLevel(value);
        while (!open.empty()) {
            Open& top = open.back();
            const std::size_t count = top.items ? top.items->size() : top.entries->size();
            if (top.next == count) {
                open.pop_back();
                continue;
            }
            const std::size_t at = top.next++;
            // Copying the element may open a level above this one, which moves `top`.
            if (top.items) {
                std::vector<TolvarineValue>* into = top.intoItems;
                const TolvarineValue& item = (*top.items)[at];
                into->push_back(copyLevel(item));
            } else {
                Dictionary* into = top.intoEntries;
                const auto& entry = top.entries->entries()[at];
                into->set(entry.key, copyLevel(entry.value));
            }
        }
        return result;
    }

private:
    // The copy of one level: scalars whole; a new, still empty container or object whose contents the
    // loop in `copy` adds.
    TolvarineValue copyLevel(const TolvarineValue& value) {
        switch (value.type()) {
        case ValueType::Text:
            return TolvarineValue::makeText(value.textValue());
        case ValueType::Array: {
            // Scalars of one kind: a copy of the storage shares nothing.
            if (value.arrayIsPacked()) return value.arrayCopy();
            const void* original = &value.arrayItems();
            if (auto found = containers.find(original); found != containers.end()) return found->second;
            TolvarineValue made = TolvarineValue::makeArray();
            std::vector<TolvarineValue>& items = made.mutableArrayItems();
            items.reserve(value.arrayItems().size());
            open.push_back({&value.arrayItems(), nullptr, 0, &items, nullptr});
            containers.emplace(original, made);
            return made;
        }
        case ValueType::Dictionary: {
            const void* original = &value.dictionaryEntries();
            if (auto found = containers.find(original); found != containers.end()) return found->second;
            TolvarineValue made = TolvarineValue::makeDictionary();
            open.push_back(
                {nullptr, &value.dictionaryEntries(), 0, nullptr, &made.mutableDictionaryEntries()});
            containers.emplace(original, made);
            return made;
        }
        case ValueType::Object: {
            const TolvarineInstance* original = &value.instance();
            if (auto found = objects.find(original); found != objects.end())
                return TolvarineValue::makeObject(found->second);
            InstanceRef made = TolvarineInstance::make(original->className, original->classDef);
            objects.emplace(original, made);
            open.push_back({nullptr, &original->properties, 0, nullptr, &made->properties});
            return TolvarineValue::makeObject(std::move(made));
        }
        case ValueType::Callable: {
            const TolvarineCallable& callable = value.callable();
            return TolvarineValue::makeCallable(TolvarineCallable::make(
                callable.name, callable.arity, [](Arguments, Interpreter&) { return TolvarineValue(); },
                callable.origin));
        }
        default:
            return value;
        }
    }

    // A level being filled: the program's elements or entries, and where their copies go (the storage
    // of the copy, which stays put while it is filled).
    struct Open {
        const std::vector<TolvarineValue>* items;
        const Dictionary* entries;
        std::size_t next;
        std::vector<TolvarineValue>* intoItems;
        Dictionary* intoEntries;
    };
    std::vector<Open> open;
    std::unordered_map<const TolvarineInstance*, InstanceRef> objects;
    // Storage the program shares between values (arrays and dictionaries are copied on write) is copied
    // once and shared the same way by the rows: `a = [a, a]` nested 64 deep is 64 arrays, not 2^64.
    std::unordered_map<const void*, TolvarineValue> containers;
};

// Whether a value holds nothing but data: no object (whose methods and setter belong to its run) and
// no function, at any depth. Each container is walked once, however often it is reached.
bool holdsDataAlone(const TolvarineValue& value) {
    std::vector<const TolvarineValue*> pending{&value};
    std::unordered_set<const void*> walked;
    while (!pending.empty()) {
        const TolvarineValue& next = *pending.back();
        pending.pop_back();
        switch (next.type()) {
        case ValueType::Object:
        case ValueType::Callable:
            return false;
        case ValueType::Array:
            // Scalars of one kind.
            if (next.arrayIsPacked() || !walked.insert(&next.arrayItems()).second) break;
            for (const TolvarineValue& item : next.arrayItems())
                if (item.isArray() || item.isDictionary() || item.isObject() || item.isCallable())
                    pending.push_back(&item);
            break;
        case ValueType::Dictionary:
            if (!walked.insert(&next.dictionaryEntries()).second) break;
            for (const auto& entry : next.dictionaryEntries())
                if (entry.value.isArray() || entry.value.isDictionary() || entry.value.isObject() ||
                    entry.value.isCallable())
                    pending.push_back(&entry.value);
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace

std::string previewText(const TolvarineValue& value, std::size_t limit) {
    std::string out;
    if (appendPreview(out, value, limit)) return out;
    // Drop a character that the cut split.
    out.resize(codePointStartAtOrBefore(out, out.size()));
    return out + "\u2026";
}

InspectedVariable InspectedVariable::make(std::string name, const TolvarineValue& value) {
    return InspectedVariable{Uuid::make(), std::move(name), previewText(value, kValuePreviewLimit),
                             value.typeName(), value};
}

std::vector<InspectedVariable> InspectedVariable::children() const {
    InspectedChildren parts(rawValue);
    std::vector<InspectedVariable> rows;
    rows.reserve(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
        rows.push_back(parts.at(i));
    return rows;
}

InspectedChildren::InspectedChildren(const TolvarineValue& parent) : parent(parent) {
    if (!parent.isDictionary() && !parent.isObject()) return;
    order.resize(entriesOf(parent).size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
}

std::size_t InspectedChildren::size() const {
    return parent.isArray() ? parent.arrayCount() : order.size();
}

std::size_t InspectedChildren::ordered() const {
    return parent.isArray() ? size() : sorted;
}

InspectedVariable InspectedChildren::at(std::size_t index) const {
    if (parent.isArray())
        return InspectedVariable::make("[" + std::to_string(index) + "]", parent.arrayElement(index));
    const Dictionary& entries = entriesOf(parent);
    if (index >= sorted) {
        // The next keys in order, at least as many again as are in order already: each step looks at
        // every key left once, so a few steps order the rows a view shows, and all of them together
        // cost about one sort. Keys are unique: by Unicode scalar values, no locale (UTF-8 byte order
        // is code point order).
        constexpr std::size_t kFirstOrdered = 256;
        const std::size_t end = std::min(order.size(), std::max({index + 1, 2 * sorted, kFirstOrdered}));
        std::partial_sort(order.begin() + std::ptrdiff_t(sorted), order.begin() + std::ptrdiff_t(end),
                          order.end(), [&](std::size_t a, std::size_t b) {
                              return entries.entries()[a].key < entries.entries()[b].key;
                          });
        sorted = end;
    }
    const auto& entry = entries.entries()[order[index]];
    return InspectedVariable::make(entry.key, entry.value);
}

std::vector<InspectedVariable> VariableInspector::rowsOf(const Environment& scope) {
    return rowsOf(scope, false);
}

void VariableInspector::update(const Environment& scope) {
    assign(rowsOf(scope, false));
}

void VariableInspector::show(std::vector<InspectedVariable> rowsMade) {
    assign(std::move(rowsMade));
}

void VariableInspector::updateAfterRun(const Environment& scope) {
    assign(rowsOf(scope, true));
}

std::vector<InspectedVariable> VariableInspector::rowsOf(const Environment& scope, bool runEnded) {
    std::vector<InspectedVariable> newRows;
    Snapshot snapshot;
    for (auto& [name, value] : scope.allUserVariables()) {
        newRows.push_back(InspectedVariable::make(std::move(name), value));
        if (runEnded && holdsDataAlone(value))
            newRows.back().rawValue = std::move(value);
        else
            newRows.back().rawValue = snapshot.copy(value);
        value = TolvarineValue();
    }
    sortByName(newRows);
    return newRows;
}

void VariableInspector::clear() {
    assign({});
}

void VariableInspector::setLetGo(LetGo letGo) {
    letGo_ = std::move(letGo);
}

void VariableInspector::assign(std::vector<InspectedVariable> newRows) {
    std::vector<InspectedVariable> old = std::exchange(rows, std::move(newRows));
    // A listener may remove itself while being told.
    std::vector<Listener*> told = listeners;
    for (Listener* listener : told)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->variablesChanged(*this);
    // After the listeners, which let go of their own copies of the old rows.
    if (letGo_ && !old.empty()) letGo_(std::move(old));
}

void SlicedRelease::add(std::vector<InspectedVariable> rows) {
    for (InspectedVariable& row : rows)
        pending.push_back(Part{std::move(row.rawValue), 0});
}

bool SlicedRelease::releaseSome(std::size_t budget) {
    std::vector<TolvarineValue> opened; // parts with parts of their own, taken apart after this one
    while (budget > 0 && !pending.empty()) {
        Part& part = pending.back();
        TolvarineValue& value = part.value;
        const bool apart = value.isUniquelyReferenced() && ((value.isArray() && !value.arrayIsPacked()) ||
                                                            value.isDictionary() || value.isObject());
        if (!apart) {
            pending.pop_back();
            --budget;
            continue;
        }
        const auto keep = [&](TolvarineValue taken) {
            if (taken.isArray() || taken.isDictionary() || taken.isObject())
                opened.push_back(std::move(taken));
        };
        bool done;
        if (value.isArray()) {
            std::vector<TolvarineValue>& items = value.mutableArrayItems();
            for (; budget > 0 && !items.empty(); --budget) {
                keep(std::move(items.back()));
                items.pop_back();
            }
            done = items.empty();
        } else {
            Dictionary& entries =
                value.isDictionary() ? value.mutableDictionaryEntries() : value.instance().properties;
            for (; budget > 0 && part.next < entries.size(); --budget)
                keep(std::exchange(entries.valueAt(part.next++), TolvarineValue()));
            done = part.next == entries.size();
        }
        // The container itself (and a dictionary's keys) goes once its parts are gone.
        if (done) pending.pop_back();
        for (TolvarineValue& taken : opened)
            pending.push_back(Part{std::move(taken), 0});
        opened.clear();
    }
    return !pending.empty();
}

void VariableInspector::addListener(Listener* listener) {
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void VariableInspector::removeListener(Listener* listener) {
    std::erase(listeners, listener);
}

} // namespace tolvarine
