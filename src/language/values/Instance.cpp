// The one reference object: properties and methods found exactly or ignoring letter case, and the
// property setter that native objects watch.
#include "language/values/Value.h"

namespace tolvarine {

void TolvarineInstance::addMethod(std::string_view name, std::string qualifiedName, std::int64_t arity,
                                  CallableBody body) {
    // The short name is the key for look-ups, while the callable itself carries the qualified one.
    methods.set(name, TolvarineCallable::make(std::move(qualifiedName), arity, std::move(body)));
}

// Tries all three places for the exact spelling before any of them ignoring case, each time
// properties first, then own methods, then shared ones. With a property "Name" and a method
// "name", "name" gives the method and "NAME" the property.
std::optional<TolvarineValue> TolvarineInstance::member(std::string_view name) const {
    if (const TolvarineValue* p = properties.find(name)) return *p;
    if (const CallableRef* m = methods.find(name)) return methodValue(*m);
    if (sharedMethods)
        if (const CallableRef* m = sharedMethods->find(name)) return methodValue(*m);
    // Only an exact miss gets this far; from here each key is lowered and compared in turn, so a
    // name found nowhere costs a pass over all of them.
    std::string lowered = toLowerFull(name);
    for (const auto& entry : properties)
        if (toLowerFull(entry.key) == lowered) return entry.value;
    for (const auto& entry : methods)
        if (toLowerFull(entry.key) == lowered) return methodValue(entry.value);
    if (sharedMethods)
        for (const auto& entry : *sharedMethods)
            if (toLowerFull(entry.key) == lowered) return methodValue(entry.value);
    return std::nullopt;
}

TolvarineValue TolvarineInstance::methodValue(const CallableRef& method) const {
    const SharedMethodBody shared = method->sharedMethod;
    // A method without a shared body needs no object passed to it, so its callable is handed out
    // as it is.
    if (!shared) return TolvarineValue::makeCallable(method);
    // The value may be called anywhere later, with no object at hand: it holds its own.
    InstanceRef self(const_cast<TolvarineInstance*>(this));
    // The captured reference keeps the object alive for as long as the callable exists.
    return TolvarineValue::makeCallable(method->name, method->arity,
                                        [self, shared](Arguments args, Interpreter& interpreter) {
                                            return shared(*self, args, interpreter);
                                        });
}

std::int64_t TolvarineInstance::propertyIndex(std::string_view name) const {
    std::int64_t index = properties.indexOf(name);
    if (index >= 0) return index;
    std::string lowered = toLowerFull(name);
    const auto& entries = properties.entries();
    // When several keys differ only in case, the earliest entry wins.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (toLowerFull(entries[i].key) == lowered) return std::int64_t(i);
    return -1;
}

void TolvarineInstance::setProperty(std::string_view name, TolvarineValue value) {
    std::int64_t index = propertyIndex(name);
    if (index >= 0) {
        // The entry keeps its first spelling: setting "NAME" where "Name" exists changes "Name",
        // and the setter is told "Name".
        setPropertyAt(std::size_t(index), std::move(value));
        return;
    }
    properties.set(name, std::move(value));
    if (propertySetter) {
        std::string key(name);
        // The value was moved into the map, so it is read back from there.
        propertySetter(key, *properties.find(key));
    }
}

// The index must be that of an existing entry, as from propertyIndex. The value is stored before
// the setter runs, so the setter finds it in place.
void TolvarineInstance::setPropertyAt(std::size_t index, TolvarineValue value) {
    properties.valueAt(index) = std::move(value);
    if (propertySetter) {
        const auto& entry = properties.entries()[index];
        // The setter may change the map, so it gets its own copies.
        std::string key = entry.key;
        TolvarineValue stored = entry.value;
        propertySetter(key, stored);
    }
}

std::string TolvarineInstance::description() const {
    return "<" + className + " instance>";
}

} // namespace tolvarine
