#include "language/VariableInspector.h"

#include <algorithm>

namespace tolvarine {

namespace {

// By Unicode scalar values, no locale: UTF-8 byte order is code point order.
void sortByName(std::vector<InspectedVariable>& rows) {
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

} // namespace

InspectedVariable InspectedVariable::make(std::string name, const TolvarineValue& value) {
    return InspectedVariable{Uuid::make(), std::move(name), value.description(), value.typeName(), value};
}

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
    for (auto& [name, value] : scope.allUserVariables())
        newRows.push_back(InspectedVariable::make(std::move(name), value));
    sortByName(newRows);
    assign(std::move(newRows));
}

void VariableInspector::clear() {
    assign({});
}

void VariableInspector::assign(std::vector<InspectedVariable> newRows) {
    rows = std::move(newRows);
    // A listener may remove itself while being told.
    std::vector<Listener*> told = listeners;
    for (Listener* listener : told)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->variablesChanged(*this);
}

void VariableInspector::addListener(Listener* listener) {
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void VariableInspector::removeListener(Listener* listener) {
    std::erase(listeners, listener);
}

} // namespace tolvarine
