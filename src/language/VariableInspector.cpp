/*
 * Turns the variables of a scope chain into named rows and tells listeners when the list changes.
 * An update takes each variable's text and type name from the live value, then swaps the row's
 * value for a detached copy, so later unfolding reads only the copy. Rows unfold one level per
 * call, which lets a value that contains itself be shown without endless recursion. Updating and
 * clearing both end in the same assignment, which replaces the list before it notifies.
 */
#include "language/VariableInspector.h"

#include <algorithm>
#include <unordered_map>

namespace tolvarine {

namespace {

// By Unicode scalar values, no locale: UTF-8 byte order is code point order.
void sortByName(std::vector<InspectedVariable>& rows) {
    // Stability matters: equal names keep the order they arrived in, which is how shadowed
    // variables stay ordered by scope. Bytes decide the rest, so "Zebra" sorts before "apple"
    // (0x5A < 0x61).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const InspectedVariable& a, const InspectedVariable& b) { return a.name < b.name; });
}

std::vector<InspectedVariable> rowsOf(const Dictionary& entries) {
    std::vector<InspectedVariable> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries)
        rows.push_back(InspectedVariable::make(entry.key, entry.value));
    sortByName(rows);
    return rows;
}

// A copy of a value that shares no counted storage with the program, so the rows can be kept, copied
// and unfolded on the main thread while the program runs on (see RefCounted). Objects reached twice
// are copied once, which also ends cycles. Function values keep their name and arity only: rows show
// them, nothing calls them.
class Snapshot {
public:
    TolvarineValue copy(const TolvarineValue& value) {
        switch (value.type()) {
        case ValueType::Text:
            return TolvarineValue::makeText(value.textValue());
        case ValueType::Array: {
            std::vector<TolvarineValue> items;
            items.reserve(value.arrayItems().size());
            for (const TolvarineValue& item : value.arrayItems())
                items.push_back(copy(item));
            return TolvarineValue::makeArray(std::move(items));
        }
        case ValueType::Dictionary:
            return TolvarineValue::makeDictionary(copy(value.dictionaryEntries()));
        case ValueType::Object: {
            const TolvarineInstance* original = &value.instance();
            if (auto found = objects.find(original); found != objects.end())
                return TolvarineValue::makeObject(found->second);
            InstanceRef made = TolvarineInstance::make(original->className, original->classDef);
            // Registered before its properties are copied: an object whose property leads back to
            // itself then finds this entry, where it would otherwise recurse without end.
            objects.emplace(original, made);
            made->properties = copy(original->properties);
            return TolvarineValue::makeObject(std::move(made));
        }
        case ValueType::Callable: {
            const TolvarineCallable& callable = value.callable();
            return TolvarineValue::makeCallable(TolvarineCallable::make(
                callable.name, callable.arity, [](Arguments, Interpreter&) { return TolvarineValue(); },
                callable.origin));
        }
        // Returned as it is, so a value type that holds counted storage needs a case of its own
        // above.
        default:
            return value;
        }
    }

private:
    Dictionary copy(const Dictionary& entries) {
        Dictionary result;
        for (const auto& entry : entries)
            result.set(entry.key, copy(entry.value));
        return result;
    }

    // Keyed by address without keeping the originals alive, so they must outlive the copying; a
    // reused address would be taken for the earlier object.
    std::unordered_map<const TolvarineInstance*, InstanceRef> objects;
};

} // namespace

InspectedVariable InspectedVariable::make(std::string name, const TolvarineValue& value) {
    return InspectedVariable{Uuid::make(), std::move(name), value.description(), value.typeName(), value};
}

// Built anew on each call, so unfolding the same row twice gives rows with different ids.
std::vector<InspectedVariable> InspectedVariable::children() const {
    switch (rawValue.type()) {
    case ValueType::Array: {
        const auto& items = rawValue.arrayItems();
        std::vector<InspectedVariable> rows;
        rows.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            rows.push_back(make("[" + std::to_string(i) + "]", items[i]));
        return rows;
    }
    case ValueType::Dictionary:
        return rowsOf(rawValue.dictionaryEntries());
    case ValueType::Object:
        return rowsOf(rawValue.instance().properties);
    default:
        return {};
    }
}

void VariableInspector::update(const Environment& scope) {
    std::vector<InspectedVariable> newRows;
    // One snapshot serves the whole update, so two variables that refer to the same object also
    // share one copy.
    Snapshot snapshot;
    for (auto& [name, value] : scope.allUserVariables()) {
        newRows.push_back(InspectedVariable::make(std::move(name), value));
        // Replaces the live value that the row was made from, ending the row's tie to the
        // program's storage.
        newRows.back().rawValue = snapshot.copy(value);
        value = TolvarineValue();
    }
    sortByName(newRows);
    assign(std::move(newRows));
}

void VariableInspector::clear() {
    assign({});
}

void VariableInspector::assign(std::vector<InspectedVariable> newRows) {
    // Replaced before anyone is told, so a listener that reads the list sees the new rows;
    // references into the old ones no longer hold.
    rows = std::move(newRows);
    // A listener may remove itself while being told.
    std::vector<Listener*> told = listeners;
    // Walks the copy but checks the current list first, so a listener removed by an earlier one is
    // skipped without being touched. One added meanwhile waits for the next change.
    for (Listener* listener : told)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->variablesChanged(*this);
}

void VariableInspector::addListener(Listener* listener) {
    // Adding a listener twice registers it once, so a single removal is enough. The pointer is not
    // owned: remove it before the listener is destroyed.
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void VariableInspector::removeListener(Listener* listener) {
    std::erase(listeners, listener);
}

} // namespace tolvarine
