#pragma once
// The fields of the window's state and of its parts: whether a whole-value assignment announces a change,
// and the accessors each field gets.

namespace tolvarine {

// By value for plain values; a part whose values have no equality (lists of records) declares an overload
// that always answers false, so that every assignment of them announces.
template <typename T> bool fieldEquals(const T& a, const T& b) {
    return a == b;
}

} // namespace tolvarine

// The getter and the setter of one member of `fields`; the setter emits `changed` when the value differs.
#define TOLVARINE_STATE_FIELD_ACCESSORS(type, name, setter, changed)                                         \
    const type& name() const {                                                                               \
        return fields.name;                                                                                  \
    }                                                                                                        \
    void setter(type value) {                                                                                \
        const bool same = fieldEquals(fields.name, value);                                                   \
        fields.name = std::move(value);                                                                      \
        if (!same) Q_EMIT changed();                                                                         \
    }
